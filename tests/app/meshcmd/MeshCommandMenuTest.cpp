// Every menu identifier of the mesh check, repair and editing commands
// builds its own command, in the table of the view that answers it.
#include "app/frame/ViewCommandTable.h"
#include "core/framework/VycCommand.h"

#include <gtest/gtest.h>

#include <string>

// Takes each row's table, finds the entry with the row's identifier, compares the class name
// stored there, then calls the entry's factory and expects a non-null result.
TEST(MeshCommandMenu, EachIdentifierBuildsItsCommand)
{
    struct Case
    {
        // Kept as a function, so the table is fetched only when its row is checked, and an
        // identifier is looked up in that table alone.
        std::span<const ViewCommandEntry> (*table)();
        unsigned id;
        const char* className;
    };
    const Case cases[] = {
        {GetViewCommandTable, 32895, "CCheckFaceCommand"},
        {GetViewCommandTable, 33090, "CheckMeshCollisionCommand"},
        {GetViewCommandTable, 33100, "CheckMeshCollisionCommand"},
        {GetViewCommandTable, 33085, "SmoothMeshByNormalCommand"},
        {GetViewCommandTable, 33087, "SimplifyPolygonCommand"},
        {GetViewCommandTable, 33098, "CreateInnerOuterMeshCommand"},
        {GetViewCommandTable, 32997, "CreateMeshNormalVectorCommand"},
        {GetViewCommandTable, 33095, "HealMeshDegenCommand"},
        {GetViewCommandTable, 33081, "HealMeshFreeEdgeCommand"},
        {GetViewCommandTable, 33144, "TransformCommand"},
        {GetViewCommandTable, 32789, "DeleteShapeCommand"},
        {GetViewCommandTable, 32985, "MeasureElementPropertyCommand"},
        {GetFacetViewCommandTable, 32896, "CheckMeshCommand"},
        {GetFacetViewCommandTable, 32986, "MergeMeshCommand"},
        {GetBrepViewCommandTable, 33009, "CountFaceCommand"},
    };
    for (const Case& c : cases) {
        const ViewCommandEntry* found = nullptr;
        // The entry is bound by reference because its address is kept after the loop; without a
        // break, the last of several equal identifiers would win.
        for (const ViewCommandEntry& entry : c.table())
            if (entry.nID == c.id)
                found = &entry;
        // Must be an assertion that ends the test, since the lines below dereference the pointer;
        // later rows then go unchecked.
        ASSERT_TRUE(found) << c.id;
        EXPECT_EQ(std::string(found->className), c.className) << c.id;
        EXPECT_TRUE(found->make) << c.id << " is still a stand-in";
        // The expectation above does not stop the test, so this guard keeps an empty factory from
        // being called.
        if (found->make) {
            EXPECT_TRUE(found->make(nullptr, found->extra)) << c.id;
        }
    }
}
