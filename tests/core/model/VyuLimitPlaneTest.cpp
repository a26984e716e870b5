// Limit planes: construction, copies, equality and the strict ordering.
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/VyuLimitPlane.h"

namespace Vy {
namespace {

// These tests treat a limit plane as a value: it is built, copied, compared and used as a map key.
// Make supplies most operands, a plane with normal (0, 0, 1) at a given origin with the given
// extents, and a test changes single axes afterwards where it needs them to differ. A table checks
// equality and ordering in both directions, and the last test relies on that same ordering to sort
// and find keys.
VyuLimitPlane Make(const ON_3dPoint& origin, double width, double height)
{
    VyuLimitPlane plane(ON_Plane(origin, ON_3dVector(0, 0, 1)));
    plane.SetWidth(width);
    plane.SetHeight(height);
    return plane;
}

TEST(VyuLimitPlaneTest, DefaultIsTheWorldXYPlaneWithoutExtent)
{
    const VyuLimitPlane plane;
    // The cast selects the comparison of the base class, so width and height play no part here and
    // get their own checks.
    EXPECT_TRUE(static_cast<const ON_Plane&>(plane) == ON_Plane());
    EXPECT_EQ(plane.plane_equation, ON_Plane().plane_equation);
    EXPECT_EQ(plane.Width(), 0.0);
    EXPECT_EQ(plane.Height(), 0.0);
}

TEST(VyuLimitPlaneTest, ConstructionFromAPlaneKeepsItWholeWithoutExtent)
{
    // The axes are not those of the default plane; the z axis comes out as (1, 0, 0). A
    // constructor that dropped an axis would therefore be noticed.
    const ON_Plane source(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
    const VyuLimitPlane plane(source);
    EXPECT_EQ(plane.origin, ON_3dPoint(1, 2, 3));
    EXPECT_EQ(plane.xaxis, source.xaxis);
    EXPECT_EQ(plane.yaxis, source.yaxis);
    EXPECT_EQ(plane.zaxis, source.zaxis);
    EXPECT_EQ(plane.plane_equation, source.plane_equation);
    EXPECT_EQ(plane.Width(), 0.0);
    EXPECT_EQ(plane.Height(), 0.0);
}

TEST(VyuLimitPlaneTest, CopiesTakePlaneWidthAndHeight)
{
    const VyuLimitPlane source = Make(ON_3dPoint(4, 5, 6), 2.0, -3.0);
    const VyuLimitPlane copy(source);
    EXPECT_TRUE(copy == source);
    VyuLimitPlane assigned;
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_EQ(assigned.origin, ON_3dPoint(4, 5, 6));
    EXPECT_EQ(assigned.Width(), 2.0);
    EXPECT_EQ(assigned.Height(), -3.0) << "negative extents are kept as given";
}

TEST(VyuLimitPlaneTest, EqualityAndOrdering)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        VyuLimitPlane a, b;
        // When all three are false, the planes are neither equal nor ordered, which happens in the
        // NaN rows.
        bool equal, aLess, bLess;
    };
    VyuLimitPlane otherEquation = Make(ON_3dPoint(0, 0, 0), 1, 1);
    otherEquation.plane_equation.d = 42.0;   // not consulted by either comparison
    // Turned a quarter about z, so its x axis begins with 0 where the one from Make begins with 1.
    // That makes it the smaller plane although its width of 1 exceeds the other's 0.
    VyuLimitPlane tilted = Make(ON_3dPoint(0, 0, 0), 1, 1);
    tilted.xaxis = ON_3dVector(0, 1, 0);
    tilted.yaxis = ON_3dVector(-1, 0, 0);
    VyuLimitPlane flipped = Make(ON_3dPoint(0, 0, 0), 1, 1);
    flipped.zaxis = ON_3dVector(0, 0, -1);
    // Every comparison with NaN is false, so this plane is not even equal to its own copy. Nor is
    // it ordered against width 1 or any other width, which breaks the rules of an ordered key, so
    // such a plane must not go into a map or set.
    const VyuLimitPlane nanWidth = Make(ON_3dPoint(0, 0, 0), nan, 1);
    // The first field that differs decides, and later ones are not consulted. With origins (1, 0,
    // 0) and (0, 5, 0), x makes the second plane smaller despite its larger y, width and height.
    // In the last row the differing widths end the comparison, so the heights 1 and 0 do not order
    // the planes.
    const std::vector<Case> cases = {
        {"two defaults", VyuLimitPlane(), VyuLimitPlane(), true, false, false},
        {"height decides last", Make({0, 0, 0}, 1, 1), Make({0, 0, 0}, 1, 2), false, true, false},
        {"width decides before height", Make({0, 0, 0}, 1, 9), Make({0, 0, 0}, 2, 0), false, true, false},
        {"origin decides before width", Make({1, 0, 0}, 0, 0), Make({0, 5, 0}, 9, 9), false, false, true},
        {"origin by x, then y, then z", Make({0, 0, 5}, 0, 0), Make({0, 1, 0}, 0, 0), false, true, false},
        {"x axis before width", tilted, Make({0, 0, 0}, 0, 0), false, true, false},
        {"z axis before width", flipped, Make({0, 0, 0}, 5, 5), false, true, false},
        {"plane equation is ignored", otherEquation, Make({0, 0, 0}, 1, 1), true, false, false},
        {"NaN width against its copy", nanWidth, nanWidth, false, false, false},
        {"NaN width against a number", nanWidth, Make({0, 0, 0}, 1, 0), false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // Equality is asked both ways round, as a comparison that favoured its left operand could
        // pass in one direction only.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a < c.b, c.aLess);
        EXPECT_EQ(c.b < c.a, c.bLess);
    }
}

TEST(VyuLimitPlaneTest, ServesAsAnOrderedKey)
{
    std::map<VyuLimitPlane, int> byPlane;
    // The keys differ only in height and go in as 3, 1, 2, so the sorted walk below shows that
    // height takes part in the ordering.
    byPlane[Make({0, 0, 0}, 1, 3)] = 3;
    byPlane[Make({0, 0, 0}, 1, 1)] = 1;
    byPlane[Make({0, 0, 0}, 1, 2)] = 2;
    byPlane[Make({0, 0, 0}, 1, 1)] = 10;   // the same key again
    ASSERT_EQ(byPlane.size(), 3u);
    std::vector<double> heights;
    for (const auto& [plane, value] : byPlane)
        heights.push_back(plane.Height());
    EXPECT_EQ(heights, (std::vector<double>{1, 2, 3}));
    // The map treats two keys as the same when neither is less than the other. The second write
    // with height 1 therefore replaces the value 1 with 10 and leaves three entries.
    EXPECT_EQ(byPlane.begin()->second, 10);
}

} // namespace
} // namespace Vy
