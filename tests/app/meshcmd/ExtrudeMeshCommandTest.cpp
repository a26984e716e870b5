// Sweeping open surface meshes into closed solids.
#include "app/meshcmd/ExtrudeMeshCommand.h"
#include "app/frame/ResultView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/model/RuntimeClassDownCast.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ModelShapes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/support/TestMeshes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

namespace {

using TestMeshes::MakeMesh;
using TestMeshes::MeshPtr;
using Vy::VyaMeshPrimitive;
using TI = VyaMeshPrimitive::TriangleIndex;

constexpr UINT kExtrude = 33091;
const ON_3dVector kUp(0, 0, 1);

size_t Triangles(const VyaMeshPrimitive& mesh) { return mesh.GetVertexIndexArray()->size(); }
size_t Vertices(const VyaMeshPrimitive& mesh) { return mesh.GetVertexArray()->size(); }

size_t FreeEdges(const VyaMeshPrimitive& mesh)
{
    std::vector<VyaMeshPrimitive::FreeEdge> edges;
    mesh.GetFreeEdges(edges);
    return edges.size();
}

// Two triangles of area 0.5 that share no edge, over one vertex array.
MeshPtr TwoSeparateTriangles()
{
    return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {9, 9, 9}},
                    {{0, 1, 2}, {3, 4, 5}});
}

class ExtrudeCommand : public ProgramFrameTest::ProgramFrame
{
};

} // namespace

// A triangle either way round, a closed box and two triangles that meet an
// edge in the same direction: the vertex and triangle counts of the solid,
// and for the consistent ones no free edge and the enclosed volume (area x
// 1, positive: outward).
TEST(ExtrudeMeshPrimitive, SolidsOfOpenAndClosedSurfaces)
{
    const MeshPtr box = MakeMesh({}, {});
    box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const struct {
        const char* name;
        MeshPtr mesh;
        size_t vertices;
        size_t triangles;
        bool consistent;
        double volume;
    } cases[] = {
        {"counter-clockwise", MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), 6, 8, true, 0.5},
        {"clockwise", MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}}), 6, 8, true, 0.5},
        {"closed", box, 2 * Vertices(*box), 2 * Triangles(*box), true, 0.0},
        // Edge (0, 1) twice in one direction: five boundary edges, stored once each.
        {"edge twice alike", MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 1, 3}}), 8,
         14, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExtrudeMeshPrimitive(c.mesh, kUp);
        EXPECT_EQ(Vertices(*c.mesh), c.vertices);
        EXPECT_EQ(Triangles(*c.mesh), c.triangles);
        if (c.consistent) {
            EXPECT_EQ(FreeEdges(*c.mesh), 0u);
            EXPECT_NEAR(c.mesh->CalcVolume(ON_3dPoint(0.2, 0.2, 0.5)), c.volume, 1e-12);
        }
        ASSERT_TRUE(c.mesh->GetNormalIndexArray());
        EXPECT_EQ(Vy::IndexArraySize(*c.mesh->GetNormalIndexArray()), c.triangles);
    }
}

// The triangle order: reversed bottom, top at +1, then the down and the up
// wall triangle of each boundary edge in ascending edge order.
TEST(ExtrudeMeshPrimitive, TrianglesComeInTheirOrder)
{
    const MeshPtr mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ExtrudeMeshPrimitive(mesh, kUp);
    const std::vector<TI> expected{{2, 1, 0}, {3, 4, 5}, {0, 1, 3}, {1, 2, 4}, {2, 0, 5},
                                   {3, 1, 4}, {4, 2, 5}, {5, 0, 3}};
    EXPECT_EQ(*mesh->GetVertexIndexArray(), expected);
    EXPECT_EQ((*mesh->GetVertexArray())[4], ON_3dPoint(1, 0, 1));
}

// Colours stay with their triangles (the walls take the colour of their
// edge's triangle, per corner the colours of the edge's ends); texture
// coordinates go; a mesh that shared the arrays keeps them.
TEST(ExtrudeMeshPrimitive, ColoursFollowAndSharedArraysStay)
{
    const MeshPtr square = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    square->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(2, ON_Color(1, 2, 3)));
    square->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<size_t>{0, 1}));
    square->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(4));
    const MeshPtr sharing = MakeMesh({}, {});
    sharing->SetVertexArray(square->GetModifiableVertexArray());
    sharing->SetVertexIndexArray(square->GetModifiableVertexIndexArray());

    ExtrudeMeshPrimitive(square, kUp);
    // Boundary edges in order: (0,1) and (1,2) of triangle 0, (2,3) and (3,0) of triangle 1.
    const std::vector<size_t> colours{0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    EXPECT_EQ(std::get<0>(*square->GetColorIndexArray()), colours);
    EXPECT_EQ(square->GetColorArray()->size(), 2u);
    EXPECT_FALSE(square->GetUVArray());
    EXPECT_EQ(Vertices(*sharing), 4u);
    EXPECT_EQ(Triangles(*sharing), 2u);

    const MeshPtr corner = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}});
    corner->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(3));
    corner->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<TI>{{10, 12, 11}}));
    ExtrudeMeshPrimitive(corner, kUp);
    // Turned to (1, 2, 0) with corner colours (11, 12, 10) first.
    const std::vector<TI> perCorner{{10, 12, 11}, {11, 12, 10}, {10, 11, 10}, {11, 12, 11}, {12, 10, 12},
                                    {10, 11, 11}, {11, 12, 12}, {12, 10, 10}};
    EXPECT_EQ(std::get<1>(*corner->GetColorIndexArray()), perCorner);
}

// A closed surface shows no area along the sweep (its normals sum to
// nothing), so it is swept as given: the bottom is its reversed copy, the
// top its shifted copy, wherever it lies, mirrored or with its triangles
// apart (a soup whose shared corners are copies). A triangle facing down is
// turned as far out as at the origin.
TEST(ExtrudeMeshPrimitive, AClosedSurfaceIsNeverTurnedAnOpenOneWherever)
{
    const auto moved = [](MeshPtr mesh, double d, bool mirrored) {
        for (ON_3dPoint& p : *mesh->GetModifiableVertexArray())
            p = ON_3dPoint((mirrored ? -p.x : p.x) + d, p.y - d, p.z + d);
        if (mirrored)
            for (TI& t : *mesh->GetModifiableVertexIndexArray())
                t = TI(t[0], t[2], t[1]);
        return mesh;
    };
    const auto soup = [](MeshPtr mesh) {
        std::vector<ON_3dPoint> points;
        std::vector<TI> triangles;
        for (const TI& t : *mesh->GetVertexIndexArray()) {
            for (int k = 0; k < 3; ++k)
                points.push_back((*mesh->GetVertexArray())[t[k]]);
            triangles.emplace_back(points.size() - 3, points.size() - 2, points.size() - 1);
        }
        return MakeMesh(std::move(points), std::move(triangles));
    };
    const auto sphere = [] { return TestMeshes::MakeSphere(ON_3dPoint(0.3, -0.2, 0.1), 0.7, 3); };
    const auto box = [] {
        const MeshPtr mesh = MakeMesh({}, {});
        mesh->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0.1, 0.2, 0.3), ON_3dPoint(1.3, 0.9, 0.7)));
        return mesh;
    };
    const auto down = [] { return MakeMesh({{0.1, 0, 0.2}, {0.4, 0.7, 0}, {1.1, 0.1, 0.3}}, {{0, 1, 2}}); };
    for (const double d : {0.0, 1e5, 1e6, 1e8})
        for (const bool mirrored : {false, true}) {
            const struct {
                const char* name;
                MeshPtr mesh;
                bool turned;
            } cases[] = {
                {"sphere", moved(sphere(), d, mirrored), false},
                {"box", moved(box(), d, mirrored), false},
                {"sphere soup", moved(soup(sphere()), d, mirrored), false},
                {"triangle facing down", moved(down(), d, mirrored), true},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(d) + (mirrored ? ", mirrored" : ""));
                const std::vector<TI> given = *c.mesh->GetVertexIndexArray();
                const size_t n = Vertices(*c.mesh);
                ExtrudeMeshPrimitive(c.mesh, kUp);
                const auto& solid = *c.mesh->GetVertexIndexArray();
                ASSERT_GE(solid.size(), 2 * given.size());
                for (size_t j = 0; j < given.size(); ++j) {
                    const TI& g = given[j];
                    const TI bottom = c.turned ? g : TI(g[2], g[1], g[0]);
                    const TI top = c.turned ? TI(g[2] + n, g[1] + n, g[0] + n) : TI(g[0] + n, g[1] + n, g[2] + n);
                    ASSERT_EQ(solid[j], bottom) << "triangle " << j;
                    ASSERT_EQ(solid[given.size() + j], top) << "triangle " << j;
                }
            }
        }
}

TEST(ExtrudeMeshPrimitive, ACornerBeyondTheVerticesIsRefused)
{
    const MeshPtr mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}});
    EXPECT_THROW(ExtrudeMeshPrimitive(mesh, kUp), std::out_of_range);
    EXPECT_EQ(Vertices(*mesh), 3u);
}

// Parts own only their vertices, in ascending order; colours go with them.
TEST(SplitIntoOwnParts, EachPartHoldsItsOwnCompactedArrays)
{
    const MeshPtr mesh = TwoSeparateTriangles();
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(2));
    mesh->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<size_t>{1, 0}));
    const auto parts = SplitIntoOwnParts(boost::static_pointer_cast<const Vy::VyaMesh>(mesh));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(*parts[1]->GetVertexArray(), (VyaMeshPrimitive::VertexArray{{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}));
    EXPECT_EQ(*parts[1]->GetVertexIndexArray(), (std::vector<TI>{{0, 1, 2}}));
    EXPECT_EQ(std::get<0>(*parts[0]->GetColorIndexArray()), std::vector<size_t>{1});
    EXPECT_NE(parts[0]->GetVertexArray(), parts[1]->GetVertexArray());
    EXPECT_NE(parts[0]->GetColorArray(), mesh->GetColorArray());
    EXPECT_TRUE(SplitIntoOwnParts(boost::static_pointer_cast<const Vy::VyaMesh>(MakeMesh({{0, 0, 0}}, {}))).empty());
}

// Through the menu: a two-part mesh whose body two instances show becomes
// two closed solids of volume 0.5 in the other view, once; the source stays.
TEST_F(ExtrudeCommand, EachPartBecomesAClosedSolidInTheOtherView)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    auto& model = *document.GetVymModel();
    const MeshPtr source = TwoSeparateTriangles();
    const auto shape = MeshCommandTest::AddInOwnBody(model, source);
    MeshCommandTest::InstanceAgain(model, shape->GetParentBody());

    const std::vector<std::wstring> texts = Run(*view, kExtrude);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 4), L" sec");
    EXPECT_EQ(Vertices(*source), 7u);
    EXPECT_EQ(Triangles(*source), 2u);
    EXPECT_EQ(shape->GetPrimitive(), source);

    const auto& solids = other->GetModel()->GetWorkBody()->GetShapes();
    ASSERT_EQ(solids.size(), 2u) << "each part once";
    for (const auto& solid : solids) {
        const auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(solid.get());
        ASSERT_TRUE(mesh);
        const auto& primitive = *mesh->GetPrimitive();
        EXPECT_EQ(Vertices(primitive), 6u);
        EXPECT_EQ(Triangles(primitive), 8u);
        EXPECT_EQ(FreeEdges(primitive), 0u);
        EXPECT_NEAR(primitive.CalcVolume(ON_3dPoint(0, 0, 0)), 0.5, 1e-12);
        EXPECT_TRUE(mesh->GetMaterial());
    }
}

// The solids lie where the view shows the surfaces: a rectangle shown
// under its instance's placement (none, moved, mirrored) is swept up from
// where the placement shows it, the solid enclosing its volume facing out,
// and the body's own data stays as it was.
TEST_F(ExtrudeCommand, TheSolidsLieWhereThePlacementShowsTheSurface)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    auto& model = *document.GetVymModel();
    for (const auto& [name, placement] : HealTest::InstancePlacements()) {
        SCOPED_TRACE(name);
        model.Initialize();
        const MeshPtr rectangle = MakeMesh({{1, 2, 3}, {2, 2, 3}, {2, 4, 3}, {1, 4, 3}}, {{0, 1, 2}, {0, 2, 3}});
        HealTest::AddPlacedMesh(model, placement, rectangle);

        Run(*view, kExtrude);
        EXPECT_EQ((*rectangle->GetVertexArray())[0], ON_3dPoint(1, 2, 3));
        const auto& solids = other->GetModel()->GetWorkBody()->GetShapes();
        ASSERT_EQ(solids.size(), 1u);
        const auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(solids.front().get());
        ASSERT_TRUE(mesh && mesh->GetPrimitive());
        ON_BoundingBox expected(ON_3dPoint(1, 2, 3), ON_3dPoint(2, 4, 3));
        expected.Transform(placement);
        expected.m_max.z += 1.0;
        ON_BoundingBox box;
        mesh->GetPrimitive()->CalcBoundingBox(box);
        EXPECT_LT(box.m_min.DistanceTo(expected.m_min), 1e-12);
        EXPECT_LT(box.m_max.DistanceTo(expected.m_max), 1e-12);
        EXPECT_NEAR(mesh->GetPrimitive()->CalcVolume(ON_3dPoint(0, 0, 0)), 2.0, 1e-12) << "faces out";
    }
}

// Without another view: the message, and nothing else. Without meshes: the
// notice, an emptied other view and the time.
TEST_F(ExtrudeCommand, MissingViewOrMeshesAreSaid)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    MeshCommandTest::AddInOwnBody(*document.GetVymModel(), TwoSeparateTriangles());
    EXPECT_EQ(Run(*view, kExtrude), std::vector<std::wstring>{kNoOtherViewMessage});

    document.GetVymModel()->Initialize();
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    other->GetModel()->GetWorkBody()->AddShape(other->GetModel()->Create<Vy::VymMesh>());
    const std::vector<std::wstring> texts = Run(*view, kExtrude);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], L"ポリゴンが存在しません");
    EXPECT_EQ(texts[1].substr(texts[1].size() - 4), L" sec");
    EXPECT_TRUE(other->GetModel()->GetWorkBody()->GetShapes().empty());
}
