// The planar parameterisation on grids with known developments, and the
// meshes it refuses.
#include "app/simulate/Polyhedron.h"
#include "app/simulate/UnfoldRefused.h"
#include "tests/app/simulate/UnfoldMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <tuple>

using namespace UnfoldTest;

namespace {

void ExpectFinite(const Polyhedron& polyhedron)
{
    for (int i = 0; i < polyhedron.VertexCount(); ++i)
        ASSERT_TRUE(std::isfinite(polyhedron.U(i)) && std::isfinite(polyhedron.V(i))) << i;
}

// Every vertex of a flat grid of side `size` at its own position / size.
void ExpectGridDevelopment(const Polyhedron& polyhedron, const MeshPtr& grid, double size, double tolerance)
{
    const auto& points = *grid->GetVertexArray();
    for (int i = 0; i < polyhedron.VertexCount(); ++i) {
        EXPECT_NEAR(polyhedron.U(i), points[static_cast<size_t>(i)].x / size, tolerance) << i;
        EXPECT_NEAR(polyhedron.V(i), points[static_cast<size_t>(i)].y / size, tolerance) << i;
    }
}

std::wstring RefusalOf(const MeshPtr& mesh)
{
    Polyhedron polyhedron;
    try {
        polyhedron.Load(*mesh);
        polyhedron.Run();
    } catch (const UnfoldRefused& refused) {
        return refused.Message();
    }
    return L"(unfolded)";
}

} // namespace

// The boundary runs from vertex 0 counter-clockwise at steps of 1 / cells,
// and the corners land exactly on the square's corners also where the sums
// of the steps round below a whole side (ten steps of 0.1); the interior
// follows the grid, and a flat grid keeps the stretch of an isometry.
TEST(Polyhedron, FlatGridsUnfoldOntoTheSquareWithExactCorners)
{
    for (int cells : {3, 4, 10}) {
        SCOPED_TRACE(cells);
        const MeshPtr grid = MakeGrid(cells, 7.0);
        Polyhedron polyhedron;
        polyhedron.Load(*grid);
        polyhedron.Run();
        EXPECT_EQ(polyhedron.BoundaryVertexCount(), 4 * cells);
        ASSERT_EQ(polyhedron.BoundaryOrder().size(), static_cast<size_t>(4 * cells));
        EXPECT_EQ(polyhedron.BoundaryOrder()[0], 0);
        EXPECT_EQ(polyhedron.BoundaryOrder()[1], 1);
        const int last = cells * (cells + 1);
        for (auto [vertex, u, v] : {std::tuple{0, 0.0, 0.0}, std::tuple{cells, 1.0, 0.0},
                                    std::tuple{last + cells, 1.0, 1.0}, std::tuple{last, 0.0, 1.0}}) {
            EXPECT_EQ(polyhedron.U(vertex), u) << vertex;
            EXPECT_EQ(polyhedron.V(vertex), v) << vertex;
        }
        ExpectGridDevelopment(polyhedron, grid, 7.0, 1e-5);
        EXPECT_NEAR(polyhedron.L2Stretch(), 1.0, 1e-5);
    }
}

// A flat grid whose stretch never rises runs the full 2000 accepted
// iterations. At 100 units a side every vertex has a stretch of 100: weights
// divided by it again and again would underflow after some 160 iterations;
// the result stays the exact grid.
TEST(Polyhedron, ALargeFlatGridRunsEveryIterationAndStaysTheGrid)
{
    const MeshPtr grid = MakeGrid(4, 100.0);
    Polyhedron polyhedron;
    polyhedron.Load(*grid);
    polyhedron.Run();
    ExpectFinite(polyhedron);
    EXPECT_EQ(polyhedron.AcceptedIterations(), 2000);
    ExpectGridDevelopment(polyhedron, grid, 100.0, 1e-12);
}

// A bowl: the reweighting lowers the stretch of the first solve and ends as
// soon as it would grow again, inside the square with the bowl's corners on
// the square's corners.
TEST(Polyhedron, ABowlEndsWithLessStretchThanItsFirstSolve)
{
    const MeshPtr bowl =
        MakeGrid(8, 10.0, [](double x, double y) { return 0.05 * ((x - 5) * (x - 5) + (y - 5) * (y - 5)); });
    Polyhedron polyhedron;
    polyhedron.Load(*bowl);
    polyhedron.Run();
    ExpectFinite(polyhedron);
    EXPECT_GT(polyhedron.AcceptedIterations(), 0);
    EXPECT_LT(polyhedron.AcceptedIterations(), 2000);
    EXPECT_LT(polyhedron.L2Stretch(), polyhedron.InitialStretch());
    EXPECT_GT(polyhedron.L2Stretch(), 1.0);
    for (auto [vertex, u, v] : {std::tuple{0, 0.0, 0.0}, std::tuple{8, 1.0, 0.0}, std::tuple{80, 1.0, 1.0},
                                std::tuple{72, 0.0, 1.0}}) {
        EXPECT_EQ(polyhedron.U(vertex), u) << vertex;
        EXPECT_EQ(polyhedron.V(vertex), v) << vertex;
    }
    for (int i = 0; i < polyhedron.VertexCount(); ++i) {
        EXPECT_TRUE(polyhedron.U(i) >= 0.0 && polyhedron.U(i) <= 1.0 && polyhedron.V(i) >= 0.0 &&
                    polyhedron.V(i) <= 1.0)
            << i;
    }
}

// Meshes without one simple boundary loop, with vertices outside any
// triangle, with triangles turned against their neighbours or with an index
// outside the vertices are refused with a reason; a triangle with a repeated
// corner is only left out.
TEST(Polyhedron, MeshesWithoutOneOrientedDiscAreRefusedWithAReason)
{
    const MeshPtr grid = MakeGrid(4, 1.0);
    MeshPtr repeated = MakeGrid(4, 1.0);
    repeated->GetModifiableVertexIndexArray()->push_back(TI(6, 6, 7));
    MeshPtr outside = MakeGrid(4, 1.0);
    outside->GetModifiableVertexIndexArray()->push_back(TI(0, 1, 25));
    const struct
    {
        const char* name;
        MeshPtr mesh;
        std::wstring message;
    } cases[] = {
        {"open tube", MakeOpenTube(3, 8), UnfoldText::kNotOneLoop},
        {"closed cube", MakeClosedCube(), UnfoldText::kClosed},
        {"bowtie", MakeBowtie(), UnfoldText::kNotOneLoop},
        {"stray vertex", WithStrayVertex(grid), UnfoldText::kUnusedVertex},
        {"flipped triangle", WithFlippedTriangle(grid, 10), UnfoldText::kNotOriented},
        {"index outside", outside, UnfoldText::kBadIndex},
        {"no triangles", TestMeshes::MakeMesh({ON_3dPoint(0, 0, 0)}, {}), UnfoldText::kNoTriangles},
        {"repeated corner", repeated, L"(unfolded)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusalOf(c.mesh), c.message) << c.name;
}

// The other boundary shapes, weights and iteration schemes: on a flat grid
// whose interior is irregular, the weights that reproduce planar meshes give
// the grid back; the uniform and mixed weights stay inside; the circle puts
// the boundary at equal angles on radius 0.5.
TEST(Polyhedron, OptionsGiveTheirDevelopments)
{
    const MeshPtr grid = MakeJitteredGrid(6, 3.0);
    const struct
    {
        const char* name;
        Polyhedron::Options options;
        bool reproducesThePlane;
    } cases[] = {
        {"shape-preserving", {}, true},
        {"uniform", {.weightKind = 1}, false},
        {"cotangent", {.weightKind = 2}, true},
        {"mixed", {.weightKind = 3}, false},
        {"mean value", {.weightKind = 4}, true},
        {"edge placement", {.stretchPlacement = 2}, true},
        {"single reweighting", {.solveMode = 1}, true},
        {"interior stretch only", {.allTrianglesInStretch = false}, true},
        {"free boundary", {.boundaryShape = 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Polyhedron polyhedron(c.options);
        polyhedron.Load(*grid);
        polyhedron.Run();
        ExpectFinite(polyhedron);
        if (c.reproducesThePlane) {
            ExpectGridDevelopment(polyhedron, grid, 3.0, 1e-4);
        } else {
            for (int i = 0; i < polyhedron.VertexCount(); ++i)
                EXPECT_TRUE(polyhedron.U(i) > -1e-9 && polyhedron.U(i) < 1 + 1e-9 && polyhedron.V(i) > -1e-9 &&
                            polyhedron.V(i) < 1 + 1e-9)
                    << i;
        }
    }

    Polyhedron circle({.boundaryShape = 1});
    circle.Load(*grid);
    circle.Run();
    ExpectFinite(circle);
    const auto& order = circle.BoundaryOrder();
    for (size_t k = 0; k < order.size(); ++k) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(order.size());
        EXPECT_NEAR(circle.U(order[k]), 0.5 * std::cos(angle), 1e-15);
        EXPECT_NEAR(circle.V(order[k]), 0.5 * std::sin(angle), 1e-15);
    }
    for (int i = 0; i < circle.VertexCount(); ++i) {
        if (!circle.IsBoundary(i)) {
            EXPECT_LT(std::hypot(circle.U(i), circle.V(i)), 0.5) << i;
        }
    }
}
