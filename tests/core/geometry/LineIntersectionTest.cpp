#include "core/geometry/LineIntersection.h"

#include "core/geometry/TransformBuilders.h"
#include "tests/core/geometry/GeometryTestMeshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

const ON_3dPoint A(0, 0, 0);
const ON_3dPoint B(2, 0, 0);
const ON_3dPoint C(0, 2, 0);

// A vertical line through (x, y).
ON_Line Vertical(double x, double y, double dz = 1.0)
{
    return ON_Line(ON_3dPoint(x, y, -1), ON_3dPoint(x, y, -1 + dz));
}

} // namespace

TEST(LineTriangle, HitsThroughInteriorEdgesAndCorners)
{
    struct Case {
        const char* what;
        ON_Line line;
        bool hits;
        double t; // where the line meets the plane z = 0
    };
    const Case cases[] = {
        {"interior", Vertical(0.5, 0.5), true, 1.0},
        {"corner a", Vertical(0, 0), true, 1.0},
        {"corner c", Vertical(0, 2), true, 1.0},
        {"edge ab", Vertical(1, 0), true, 1.0},
        {"edge bc", Vertical(1, 1), true, 1.0},
        {"outside", Vertical(1.5, 1.5), false, 0.0},
        {"beyond a", Vertical(-0.1, 0.5), false, 0.0},
        {"slanted", ON_Line(ON_3dPoint(0, 0, 2), ON_3dPoint(0.25, 0.25, 1)), true, 2.0},
        {"downwards", ON_Line(ON_3dPoint(0.5, 0.5, 3), ON_3dPoint(0.5, 0.5, 1)), true, 1.5},
        {"hit behind the from-point", ON_Line(ON_3dPoint(0.5, 0.5, 1), ON_3dPoint(0.5, 0.5, 2)), true, -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vy::IsIntersectLineTriangle(c.line, A, B, C), c.hits) << c.what;
        EXPECT_EQ(Vy::IsIntersectLineTriangle(c.line, A, C, B), c.hits) << c.what << " (other side)";
        double t = 99.0;
        EXPECT_EQ(Vy::CalcIntersectionLineTriangle(c.line, A, B, C, t), c.hits) << c.what;
        EXPECT_DOUBLE_EQ(t, c.hits ? c.t : 99.0) << c.what;
    }
}

TEST(LineTriangle, LineInThePlaneCountsOnlyForTheSignTest)
{
    const ON_Line through(ON_3dPoint(-1, 0.5, 0), ON_3dPoint(3, 0.5, 0));
    const ON_Line beside(ON_3dPoint(-1, 5, 0), ON_3dPoint(3, 5, 0));
    for (const ON_Line& line : {through, beside}) {
        EXPECT_TRUE(Vy::IsIntersectLineTriangle(line, A, B, C));
        double t = 99.0;
        EXPECT_FALSE(Vy::CalcIntersectionLineTriangle(line, A, B, C, t));
        EXPECT_EQ(t, 99.0);
        double u = 7.0;
        double v = 8.0;
        EXPECT_FALSE(Vy::VyaCalcIntersectionLineTriangle(0.0, line, A, B, C, t, u, v));
        EXPECT_EQ(t, 99.0);
    }
}

TEST(LineTriangle, DegenerateLineAndTriangle)
{
    const ON_Line point(ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(0.5, 0.5, 0));
    EXPECT_FALSE(Vy::IsIntersectLineTriangle(point, A, B, C));
    double t = 0.0;
    double u = 0.0;
    double v = 0.0;
    EXPECT_FALSE(Vy::VyaCalcIntersectionLineTriangle(0.0, point, A, B, C, t, u, v));
    // Collinear corners span no plane: no parameter to report.
    const ON_3dPoint D(4, 0, 0);
    EXPECT_FALSE(Vy::CalcIntersectionLineTriangle(Vertical(1, 0), A, B, D, t));
}

TEST(LineTriangle, MollerTrumboreGivesBarycentricCoordinatesFromBothSides)
{
    struct Case {
        ON_Line line;
        bool hits;
        double t, u, v;
    };
    const Case cases[] = {
        {Vertical(0.5, 0.25), true, 1.0, 0.25, 0.125},
        {ON_Line(ON_3dPoint(0.5, 0.25, 1), ON_3dPoint(0.5, 0.25, 0.5)), true, 2.0, 0.25, 0.125},
        {Vertical(1, 1), true, 1.0, 0.5, 0.5},  // on edge b-c: u + v = 1 accepted with eps 0
        {Vertical(0, 0), true, 1.0, 0.0, 0.0},  // corner a
        {Vertical(1.2, 1), false, 0, 0, 0},
        {Vertical(-0.5, 1), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool flipped : {false, true}) {
            // Reversing the corner order b <-> c swaps u and v and the sign of
            // the determinant.
            const ON_3dPoint& second = flipped ? C : B;
            const ON_3dPoint& third = flipped ? B : C;
            double t = -7.0;
            double u = -7.0;
            double v = -7.0;
            EXPECT_EQ(Vy::VyaCalcIntersectionLineTriangle(0.0, c.line, A, second, third, t, u, v), c.hits);
            if (c.hits) {
                EXPECT_DOUBLE_EQ(t, c.t);
                EXPECT_DOUBLE_EQ(flipped ? v : u, c.u);
                EXPECT_DOUBLE_EQ(flipped ? u : v, c.v);
                const ON_3dPoint hit = c.line.PointAt(t);
                const ON_3dPoint bary = (1 - u - v) * A + u * second + v * third;
                EXPECT_NEAR(hit.DistanceTo(bary), 0.0, 1e-15);
            } else {
                EXPECT_EQ(t, -7.0);
                EXPECT_EQ(u, -7.0);
                EXPECT_EQ(v, -7.0);
            }
        }
    }
}

TEST(LineTriangle, EpsilonComparesWithTheUnnormalisedDeterminant)
{
    // The determinant of this vertical line and triangle is |e1 x e2| * |d| = 4 * 2.
    const ON_Line line = Vertical(0.5, 0.5, 2.0);
    double t = 0.0;
    double u = 0.0;
    double v = 0.0;
    EXPECT_TRUE(Vy::VyaCalcIntersectionLineTriangle(7.9, line, A, B, C, t, u, v));
    EXPECT_FALSE(Vy::VyaCalcIntersectionLineTriangle(8.0, line, A, B, C, t, u, v));
}

TEST(LineMesh, CubeHitsOrderedByParameter)
{
    const auto cube = Vy::Test::UnitCube();
    std::multimap<double, size_t> hits{{5.0, 5}};
    // Through the centre, off every edge: one triangle of each of two faces.
    Vy::CalcIntersectionLineMesh(ON_Line(ON_3dPoint(0.3, 0.4, -1), ON_3dPoint(0.3, 0.4, 0)), *cube, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_DOUBLE_EQ(hits.begin()->first, 1.0);
    EXPECT_DOUBLE_EQ(std::next(hits.begin())->first, 2.0);
    // The bottom face z = 0 is triangles 0 and 1, the top face 2 and 3.
    EXPECT_LE(hits.begin()->second, 1u);
    EXPECT_GE(std::next(hits.begin())->second, 2u);
    EXPECT_LE(std::next(hits.begin())->second, 3u);

    // Along a face diagonal both triangles of a face are hit, in triangle order.
    Vy::CalcIntersectionLineMesh(ON_Line(ON_3dPoint(0.5, 0.5, 3), ON_3dPoint(0.5, 0.5, 2)), *cube, hits);
    ASSERT_EQ(hits.size(), 4u);
    auto it = hits.begin();
    EXPECT_DOUBLE_EQ(it->first, 2.0);
    EXPECT_EQ(it->second, 2u);
    EXPECT_EQ((++it)->second, 3u);
    EXPECT_DOUBLE_EQ((++it)->first, 3.0);
    EXPECT_EQ(it->second, 0u);
    EXPECT_EQ((++it)->second, 1u);
}

TEST(LineMesh, NothingForDegenerateLinesOrIncompleteMeshes)
{
    const auto cube = Vy::Test::UnitCube();
    std::multimap<double, size_t> hits{{1.0, 1}};
    Vy::CalcIntersectionLineMesh(ON_Line(ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(0.5, 0.5, 0.5)), *cube, hits);
    EXPECT_TRUE(hits.empty());
    boost::intrusive_ptr<Vy::VyaMesh> bare(new Vy::VyaMesh);
    hits.emplace(1.0, 1);
    Vy::CalcIntersectionLineMesh(Vertical(0.5, 0.5), *bare, hits);
    EXPECT_TRUE(hits.empty());
}

TEST(LineMesh, CornerIndexBeyondTheVerticesIsRefused)
{
    const auto mesh = Vy::Test::MeshOf({{0, 1, 7}}, {A, B, C});
    std::multimap<double, size_t> hits;
    EXPECT_THROW(Vy::CalcIntersectionLineMesh(Vertical(0.5, 0.5), *mesh, hits), std::out_of_range);
}

TEST(ModelViewBox, IdenticalBoxesGiveTheirEightCorners)
{
    const ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    std::vector<ON_3dPoint> inModel;
    std::vector<ON_3dPoint> inView;
    Vy::VyaCalcIntersectonModelViewBox(box, box, ON_Xform(1.0), &inModel, &inView);
    std::vector<ON_3dPoint> corners;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                corners.push_back(box.Corner(i, j, k)); // already in lexicographic order
    EXPECT_EQ(inModel, corners);
    EXPECT_EQ(inView, corners);
}

TEST(ModelViewBox, DisjointBoxesGiveNothing)
{
    const ON_BoundingBox model(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    const ON_BoundingBox view(ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6));
    std::vector<ON_3dPoint> inModel{ON_3dPoint(9, 9, 9)};
    std::vector<ON_3dPoint> inView{ON_3dPoint(9, 9, 9)};
    Vy::VyaCalcIntersectonModelViewBox(model, view, ON_Xform(1.0), &inModel, &inView);
    EXPECT_TRUE(inModel.empty());
    EXPECT_TRUE(inView.empty());
    Vy::VyaCalcIntersectonModelViewBox(model, view, ON_Xform(1.0), nullptr, nullptr); // outputs optional
}

TEST(ModelViewBox, OverlapThroughATranslation)
{
    // The model box [0,2]^3 moved by (-1, 0, 0) into view space covers
    // [-1,1] x [0,2]^2; the view box is [0,4] x [0,2] x [0,2]. Where the
    // model's edges lie in the view box: the x-edges from x = 0 to 1 (view
    // coordinates) and the whole edges at x = 1; where the view's edges lie in
    // the model (model coordinates): the x-edges from x = 1 to 2 and the
    // edges at view x = 0, model x = 1.
    const ON_BoundingBox model(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
    const ON_BoundingBox view(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 2, 2));
    std::vector<ON_3dPoint> inModel;
    std::vector<ON_3dPoint> inView;
    Vy::VyaCalcIntersectonModelViewBox(model, view, Vy::TranslateMatrix(-1, 0, 0), &inModel, &inView);
    std::vector<ON_3dPoint> expectedView;
    std::vector<ON_3dPoint> expectedModel;
    for (double x : {0.0, 1.0})
        for (double y : {0.0, 2.0})
            for (double z : {0.0, 2.0}) {
                expectedView.emplace_back(x, y, z);
                expectedModel.emplace_back(x + 1, y, z);
            }
    EXPECT_EQ(inView, expectedView);
    EXPECT_EQ(inModel, expectedModel);
}

// A line through a corner of a closed mesh leaves it there: one of the
// triangles around the corner is hit, however nearly the line runs along
// their shared edges. From points inside the cube, through each corner,
// also far from the origin.
TEST(LineMesh, LinesThroughACornerHitATriangleAroundIt)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> inside(0.05, 0.95);
    for (const double offset : {0.0, 1e5})
    {
        const auto cube = Vy::Test::UnitCube(offset);
        const auto& corners = *cube->GetVertexArray();
        int missed = 0;
        for (const ON_3dPoint& corner : corners)
            for (int k = 0; k < 300; ++k)
            {
                const ON_3dPoint from(offset + inside(random), offset + inside(random), offset + inside(random));
                std::multimap<double, size_t> hits;
                // Beyond the corner: the line's ends are no corner's.
                Vy::CalcIntersectionLineMesh(ON_Line(from, from + 1.7 * (corner - from)), *cube, hits);
                const bool leaves = std::any_of(hits.begin(), hits.end(), [](const auto& hit) {
                    return std::fabs(hit.first - 1.0 / 1.7) < 1e-9;
                });
                const bool enters = !hits.empty() && hits.begin()->first < 0.0;
                missed += !(leaves && enters);
            }
        EXPECT_EQ(missed, 0) << "offset " << offset;
    }
}
