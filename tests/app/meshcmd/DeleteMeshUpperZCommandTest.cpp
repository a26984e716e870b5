// Cutting away the upper quarter of each mesh by its own height range.
#include "app/meshcmd/DeleteMeshUpperZCommand.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/framework/VycPickTool.h"
#include "tests/app/meshcmd/ModelShapes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/support/TestMeshes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using TestMeshes::MakeMesh;
using TestMeshes::MeshPtr;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

constexpr UINT kDeleteUpper = 33129;

// A vertical strip over z = z0 .. z0 + bands, two triangles per unit band;
// vertices (0, 0, z0 + k) and (1, 0, z0 + k) are 2k and 2k + 1.
MeshPtr Strip(double z0, int bands)
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (int k = 0; k <= bands; ++k) {
        points.emplace_back(0, 0, z0 + k);
        points.emplace_back(1, 0, z0 + k);
    }
    for (size_t k = 0; k < static_cast<size_t>(bands); ++k) {
        triangles.emplace_back(2 * k, 2 * k + 1, 2 * k + 3);
        triangles.emplace_back(2 * k, 2 * k + 3, 2 * k + 2);
    }
    return MakeMesh(points, triangles);
}

size_t Triangles(const MeshPtr& mesh) { return mesh->GetVertexIndexArray()->size(); }
size_t Vertices(const MeshPtr& mesh) { return mesh->GetVertexArray()->size(); }

double HighestZ(const MeshPtr& mesh)
{
    ON_BoundingBox box;
    EXPECT_TRUE(mesh->CalcBoundingBox(box));
    return box.m_max.z;
}

class DeleteUpper : public ProgramFrameTest::ProgramFrame
{
};

} // namespace

// The level is zmin + 0.75 (zmax - zmin): a corner exactly on it keeps its
// triangle, one just above deletes it whatever its other corners; a flat
// mesh keeps everything. Unused vertices go, and the per-triangle colour
// index stays with its triangle.
TEST(DeleteUpperQuarter, CornersStrictlyAboveTheLevelDeleteTheirTriangle)
{
    const double justAbove = std::nextafter(3.0, 4.0);
    const struct {
        const char* name;
        std::vector<ON_3dPoint> points;
        std::vector<TI> triangles;
        size_t deleted;
        size_t verticesLeft;
    } cases[] = {
        {"flat", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}, 0, 4},
        {"corner on the level", {{0, 0, 0}, {1, 0, 0}, {0, 0, 3}, {5, 5, 4}, {6, 5, 4}, {5, 6, 4}},
         {{0, 1, 2}, {3, 4, 5}}, 1, 3},
        {"one corner just above", {{0, 0, 0}, {1, 0, 0}, {0, 0, justAbove}, {5, 5, 4}, {6, 5, 4}, {5, 6, 4}},
         {{0, 1, 2}, {3, 4, 5}}, 2, 0},
        {"unused vertex without a cut", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {{0, 1, 2}}, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshPtr mesh = MakeMesh(c.points, c.triangles);
        auto colours = std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(std::vector<size_t>{7, 8});
        std::get<0>(*colours).resize(c.triangles.size());
        mesh->SetColorIndexArray(colours);
        EXPECT_EQ(DeleteUpperQuarter(*mesh), c.deleted);
        EXPECT_EQ(Triangles(mesh), c.triangles.size() - c.deleted);
        EXPECT_EQ(Vertices(mesh), c.verticesLeft);
        const auto& kept = std::get<0>(*mesh->GetColorIndexArray());
        ASSERT_EQ(kept.size(), Triangles(mesh));
        if (!kept.empty()) {
            EXPECT_EQ(kept.front(), 7u);
        }
    }
}

// A mesh that shares its vertex and index arrays with another is cut on
// copies: the other keeps its arrays as they were.
TEST(DeleteUpperQuarter, ArraysSharedWithAnotherMeshStayForIt)
{
    const MeshPtr mesh = Strip(0, 4);
    const MeshPtr other = MakeMesh({}, {});
    other->SetVertexArray(mesh->GetModifiableVertexArray());
    other->SetVertexIndexArray(mesh->GetModifiableVertexIndexArray());

    EXPECT_EQ(DeleteUpperQuarter(*mesh), 2u);
    EXPECT_EQ(Triangles(mesh), 6u);
    EXPECT_EQ(Vertices(mesh), 8u);
    EXPECT_EQ(Triangles(other), 8u);
    ASSERT_EQ(Vertices(other), 10u);
    EXPECT_EQ((*other->GetVertexArray())[9], ON_3dPoint(1, 0, 4));
}

TEST(DeleteUpperQuarter, ACornerBeyondTheVerticesIsRefusedBeforeAnyChange)
{
    const MeshPtr mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 4}}, {{0, 1, 2}, {0, 1, 5}});
    EXPECT_THROW(DeleteUpperQuarter(*mesh), std::out_of_range);
    EXPECT_EQ(Triangles(mesh), 2u);
}

// Through the menu: each mesh loses its own upper quarter once, also one in
// a body under two instances (which a second cut would bring down to half).
TEST_F(DeleteUpper, EachMeshLosesItsOwnUpperQuarterOnce)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    auto& model = *document.GetVymModel();
    const MeshPtr low = Strip(0, 4);
    const MeshPtr high = Strip(100, 8);
    MeshCommandTest::AddInOwnBody(model, low);
    const auto shown = MeshCommandTest::AddInOwnBody(model, high);
    MeshCommandTest::InstanceAgain(model, shown->GetParentBody());

    EXPECT_TRUE(Run(*view, kDeleteUpper).empty());
    EXPECT_EQ(Triangles(low), 6u);
    EXPECT_EQ(HighestZ(low), 3.0);
    EXPECT_EQ(Triangles(high), 12u) << "cut once, not twice";
    EXPECT_EQ(HighestZ(high), 106.0);
    EXPECT_EQ(Vertices(high), 14u);
}

// A pick selection of triangles the cut removes does not outlive them: no
// record names a triangle beyond its mesh afterwards (the view would draw the
// highlight of triangles that are gone).
TEST_F(DeleteUpper, NoSelectedTriangleOutlivesTheCut)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    auto& model = *document.GetVymModel();
    const MeshPtr high = Strip(100, 8);
    const auto shape = MeshCommandTest::AddInOwnBody(model, high);
    auto triangles = std::make_shared<Vy::VyvMeshSelectionTrianglePortion>();
    triangles->m_elements = {1, 15};
    auto tool = std::make_shared<Vy::VycPickTool>();
    view->SetCurrentTool(tool);
    tool->SetSelectedElements({Vy::VyvSelectionInfo({}, shape, triangles)});

    EXPECT_TRUE(Run(*view, kDeleteUpper).empty());
    ASSERT_EQ(Triangles(high), 12u);
    for (const auto& element : tool->GetSelectedElements()) {
        if (const auto* portion = dynamic_cast<const Vy::VyvMeshSelectionTrianglePortion*>(element.m_portion.get())) {
            for (size_t t : portion->m_elements)
                EXPECT_LT(t, Triangles(high));
        }
    }
    view->SetCurrentTool(nullptr);
}
