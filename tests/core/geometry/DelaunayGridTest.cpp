// Structured starting grids of the triangulator.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/DelaunayGrid.h"
#include "tests/core/geometry/DelaunayTestSupport.h"

namespace {

namespace Cdt = Vy::DelaunayTriangulator;
using Vy::Test::CheckTriangulation;
using Vy::Test::InspectableTriangulator;
using Vy::Test::Retrieve;
using Vy::Test::Retrieved;

// Grid coordinates scaled by (sx, sy) and moved by (ox, oy).
class ScaledGrid : public Cdt::Grid
{
public:
    ScaledGrid(size_t nu, size_t nv, double sx = 1.0, double sy = 1.0, double ox = 0.0, double oy = 0.0)
        : Grid(nu, nv), m_sx(sx), m_sy(sy), m_ox(ox), m_oy(oy)
    {
    }
    ON_2dPoint GetPoint(const ON_2dPoint& c) const override { return {m_ox + m_sx * c.x, m_oy + m_sy * c.y}; }
    ON_2dPoint GetGridCoordinate(const ON_2dPoint& p) const override
    {
        return {(p.x - m_ox) / m_sx, (p.y - m_oy) / m_sy};
    }

private:
    double m_sx, m_sy, m_ox, m_oy;
};


TEST(DelaunayGrid, SingleCellsGiveTheirFixedPattern)
{
    const ScaledGrid grid(1, 1);
    InspectableTriangulator cross;
    ASSERT_TRUE(cross.GridTriangulate(grid, {}, {}, nullptr));
    Retrieved out = Retrieve(cross);
    EXPECT_EQ(out.faces.size(), 4u);
    EXPECT_EQ(out.vertices.size(), 5u);
    EXPECT_TRUE(out.pieces.empty()) << "grid sides are never reported";

    const std::vector<char> codes{0};
    InspectableTriangulator twin;
    ASSERT_TRUE(twin.GridTriangulate(grid, {}, {}, &codes));
    out = Retrieve(twin);
    ASSERT_EQ(out.faces.size(), 2u);
    // Both triangles hold the diagonal BL (0, 0) - TR (1, 1).
    for (const auto& f : out.faces)
    {
        bool bl = false, tr = false;
        for (char k = 0; k < 3; ++k)
        {
            const ON_2dPoint& p = out.vertices[f.GetVertex(out.halfEdges, k)].m_point;
            bl = bl || p == ON_2dPoint(0, 0);
            tr = tr || p == ON_2dPoint(1, 1);
        }
        EXPECT_TRUE(bl && tr);
    }

    const std::vector<char> wrongCount{0, 1};
    EXPECT_FALSE(twin.GridTriangulate(grid, {}, {}, &wrongCount));
    const std::vector<char> unsupported{2};
    EXPECT_FALSE(twin.GridTriangulate(grid, {}, {}, &unsupported));
}

TEST(DelaunayGrid, CellsShareSidesAsTwinsAndKeepTheirEdgesUnderInsertion)
{
    const ScaledGrid grid(3, 2, 1.0, 1.0);
    const std::vector<char> codes{0, 1, 0, 1, 0, 1};
    // A point on a cell side, points near diagonals that the Delaunay rule
    // would flip, and a point on the last row's upper border.
    const std::vector<Cdt::Point> points = {{1.0, 0.5, 1}, {0.5, 0.45, 2}, {2.3, 1.9, 3}, {3.0, 2.0, 4}, {1.5, 2.0, 5}};
    InspectableTriangulator twin;
    ASSERT_TRUE(twin.GridTriangulate(grid, points, {}, &codes));
    for (const std::string& fault : CheckTriangulation(twin, {}, 0, false))
        ADD_FAILURE() << fault;
    const Retrieved out = Retrieve(twin);
    EXPECT_NEAR(out.Area(), 6.0, 1e-12);
    size_t interiorTwins = 0;
    for (const auto& h : out.halfEdges)
        interiorTwins += h.m_nTwin >= 0 ? 1 : 0;
    // Border half edges of the 3 x 2 domain have no twin; all others do.
    const size_t borderSides = 2 * (3 + 2) + 1 /* (1.5, 2) splits the top side */;
    EXPECT_EQ(out.halfEdges.size() - interiorTwins, borderSides);
    // The duplicate of the grid node (3, 2) adds no vertex; four points do.
    EXPECT_EQ(out.vertices.size(), 12u + 4u);
}

// A loop that runs along the domain border and leaves it inward at a border
// vertex: the fan of that vertex must be walked on both sides of its
// recorded half edge.
TEST(DelaunayGrid, LoopLeavingTheBorderAtAVertexIsInserted)
{
    const ScaledGrid grid(2, 2, 0.5, 0.5);
    const std::vector<char> twinCodes{0, 1, 1, 0};
    for (const std::vector<char>* codes : {static_cast<const std::vector<char>*>(nullptr), &twinCodes})
    {
        SCOPED_TRACE(codes ? "twin grid" : "cross grid");
        const std::vector<Cdt::Point> points = {{0, 0, 1}, {1, 0, 2}, {1, 0.5, 3}, {0.5, 1, 4}, {0, 1, 5}};
        std::vector<Cdt::Constraint> loop;
        for (size_t i = 0; i < points.size(); ++i)
            loop.push_back({i, (i + 1) % points.size(), 1, i + 1});
        InspectableTriangulator triangulator;
        ASSERT_TRUE(triangulator.GridTriangulate(grid, points, loop, codes));
        EXPECT_FALSE(triangulator.IsFailedToInsertConstraint());
        const size_t offset = codes ? 9 : 9 + 4; // the grid's own vertices come first
        for (const std::string& fault : CheckTriangulation(triangulator, loop, offset, false))
            ADD_FAILURE() << fault;
        const Retrieved out = Retrieve(triangulator);
        EXPECT_FALSE(triangulator.IsFailedToTraceLoop());
        EXPECT_NEAR(out.Area(), 1.0 - 0.125, 1e-12) << "the corner beyond the slanted side is cut off";
    }
}

// An open loop chain from border to border keeps its left side; the walk
// that orders the pieces cannot close and leaves the order as handed out.
TEST(DelaunayGrid, OpenLoopChainSetsTheTraceFailure)
{
    const ScaledGrid grid(2, 1);
    InspectableTriangulator triangulator;
    ASSERT_TRUE(triangulator.GridTriangulate(grid, {{1, 0, 1}, {1, 0.25, 2}, {1, 1, 3}}, {{0, 1, 1, 5}, {1, 2, 1, 6}},
                                             nullptr));
    const Retrieved out = Retrieve(triangulator);
    EXPECT_TRUE(triangulator.IsFailedToTraceLoop());
    EXPECT_NEAR(out.Area(), 1.0, 1e-12) << "the right of the chain is removed";
    ASSERT_EQ(out.pieces.size(), 2u);
    EXPECT_EQ(out.pieces[0].m_nDatum + out.pieces[1].m_nDatum, 11u);
}

} // namespace
