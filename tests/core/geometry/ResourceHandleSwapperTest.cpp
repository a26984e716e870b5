/*
 * Checks that a scoped guard makes a given module handle the current MFC resource handle while it
 * lives and puts the previous one back on destruction, and that an integer vector starts at zero
 * and indexes, assigns and compares its components. The resource handle is state that outlives a
 * single test, so each guard test first sets it to a known value and compares with that value once
 * the guard's scope has closed.
 */
#include "core/geometry/ResourceHandleSwapper.h"

#include "core/base/LibraryEntry.h"
#include "core/geometry/Vector3i.h"

#include <gtest/gtest.h>

namespace {
// The handles are only distinct addresses within one static array, good for comparing; n must stay
// within 0 to 3.
HINSTANCE Handle(int n)
{
    static char modules[4];
    return reinterpret_cast<HINSTANCE>(&modules[n]);
}
} // namespace

TEST(ResourceHandleSwapper, NestedGuardsRestoreInReverseOrder)
{
    const HINSTANCE before = Handle(0);
    AfxSetResourceHandle(before);
    {
        Vy::ResourceHandleSwapper outer(Handle(1));
        EXPECT_EQ(AfxGetResourceHandle(), Handle(1));
        {
            Vy::ResourceHandleSwapper inner(Handle(2));
            EXPECT_EQ(AfxGetResourceHandle(), Handle(2));
        }
        EXPECT_EQ(AfxGetResourceHandle(), Handle(1));
    }
    EXPECT_EQ(AfxGetResourceHandle(), before);
}

TEST(ResourceHandleSwapper, NullHandleIsCurrentWhileTheGuardLives)
{
    AfxSetResourceHandle(Handle(3));
    {
        Vy::ResourceHandleSwapper guard(nullptr);
        EXPECT_EQ(AfxGetResourceHandle(), nullptr);
    }
    EXPECT_EQ(AfxGetResourceHandle(), Handle(3));
}

TEST(ResourceHandleSwapper, SwapsToTheCoreLibrary)
{
    AfxSetResourceHandle(nullptr);
    {
        Vy::ResourceHandleSwapper guard(Vy::GetVyrenneCoreInstanceHandle());
        EXPECT_EQ(AfxGetResourceHandle(), Vy::GetVyrenneCoreInstanceHandle());
    }
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
}

TEST(Vector3i, DefaultIndexingAndCopy)
{
    const Vy::vector3i zero;
    EXPECT_EQ(zero[0], 0u);
    EXPECT_EQ(zero[1], 0u);
    EXPECT_EQ(zero[2], 0u);
    Vy::vector3i v(4, 5, 6);
    EXPECT_EQ(v[0], 4u);
    EXPECT_EQ(v[1], 5u);
    EXPECT_EQ(v[2], 6u);
    v[1] = 0xFFFFFFFFFFull; // wider than 32 bits
    EXPECT_EQ(v.j, 0xFFFFFFFFFFull);
    Vy::vector3i copy;
    copy = v;
    EXPECT_EQ(copy, v);
}
