// The unfolding's measuring formulas on small triangles with known answers.
#include "app/simulate/PointTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

void ExpectPoint(const Point3d& p, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    EXPECT_DOUBLE_EQ(p.z, z);
}

} // namespace

TEST(PointTool, VectorFormulas)
{
    const PointTool tool;
    const Point3d a{1, 2, 3}, b{4, 6, 3};
    ExpectPoint(tool.Difference(a, b), 3, 4, 0);
    EXPECT_DOUBLE_EQ(tool.Distance(a, b), 5.0);
    EXPECT_DOUBLE_EQ(tool.Dot(a, b), 4 + 12 + 9);
    ExpectPoint(tool.Cross({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
    ExpectPoint(tool.Cross(a, b), 2 * 3 - 3 * 6, 3 * 4 - 1 * 3, 1 * 6 - 2 * 4);
    EXPECT_DOUBLE_EQ(tool.Angle({0, 0, 0}, {1, 0, 0}, {0, 2, 0}), std::numbers::pi / 2);
    // Parallel sides whose normalised cosine rounds past 1 stay a number.
    EXPECT_EQ(tool.Angle({0, 0, 0}, {0.1, 0.2, 0.3}, {0.3, 0.6, 0.9}), 0.0);
    EXPECT_DOUBLE_EQ(tool.Angle({0, 0, 0}, {0.1, 0.2, 0.3}, {-0.3, -0.6, -0.9}), std::numbers::pi);
    EXPECT_EQ(tool.Angle({0, 0, 0}, {0, 0, 0}, {1, 0, 0}), 0.0);
}

// The signed plane area, 1 for a degenerate triangle; the stretch
// derivatives of a map that doubles u and triples v are (2, 0, 0) and
// (0, 3, 0), whatever the corner order; a degenerate plane triangle keeps
// them finite.
TEST(PointTool, AreasAndStretchDerivatives)
{
    const PointTool tool;
    EXPECT_DOUBLE_EQ(tool.ParamArea(0, 0, 1, 0, 0, 1), 0.5);
    EXPECT_DOUBLE_EQ(tool.ParamArea(0, 0, 0, 1, 1, 0), -0.5);
    EXPECT_EQ(tool.ParamArea(0, 0, 1, 1, 2, 2), 1.0);

    const double u[3] = {0.2, 1.0, 0.4}, v[3] = {0.1, 0.3, 0.9};
    for (int order = 0; order < 2; ++order) {
        const int i0 = 0, i1 = order ? 2 : 1, i2 = order ? 1 : 2;
        const Point3d p0{2 * u[i0], 3 * v[i0], 7}, p1{2 * u[i1], 3 * v[i1], 7}, p2{2 * u[i2], 3 * v[i2], 7};
        const double area = tool.ParamArea(u[i0], v[i0], u[i1], v[i1], u[i2], v[i2]);
        const Point3d s = tool.StretchS(p0, p1, p2, v[i0], v[i1], v[i2], area);
        const Point3d t = tool.StretchT(p0, p1, p2, u[i0], u[i1], u[i2], area);
        EXPECT_NEAR(s.x, 2, 1e-12);
        EXPECT_NEAR(s.y, 0, 1e-12);
        EXPECT_NEAR(s.z, 0, 1e-12);
        EXPECT_NEAR(t.x, 0, 1e-12);
        EXPECT_NEAR(t.y, 3, 1e-12);
        EXPECT_NEAR(t.z, 0, 1e-12);
    }
    const double flat = tool.ParamArea(0, 0, 1, 1, 2, 2);
    const Point3d s = tool.StretchS({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 1, 2, flat);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
}

// o0 is the reciprocal signed distance from P to AB, and (o1, o2, o3) are
// -o0 times the barycentric coordinates of P in (C, A, B) at A, B and C.
TEST(PointTool, OppositeBarycentricGivesDistanceAndBarycentricCoordinates)
{
    const PointTool tool;
    const Point2d p{0, 0}, a{2, -1}, b{2, 3}, c{-1, 0};
    const OppositeWeights o = tool.OppositeBarycentric(p, a, b, c);
    EXPECT_DOUBLE_EQ(o.o0, 0.5);   // AB is the line x = 2, P runs counter-clockwise with A, B
    // P = tA A + tB B + tC C with tA + tB + tC = 1; C is twice as far from AB as P.
    const double tA = -o.o1 / o.o0, tB = -o.o2 / o.o0, tC = -o.o3 / o.o0;
    EXPECT_NEAR(tA + tB + tC, 1.0, 1e-14);
    EXPECT_NEAR(tA * a.x + tB * b.x + tC * c.x, p.x, 1e-14);
    EXPECT_NEAR(tA * a.y + tB * b.y + tC * c.y, p.y, 1e-14);
    EXPECT_NEAR(tC, 2.0 / 3.0, 1e-14);

    const OppositeWeights flipped = tool.OppositeBarycentric(p, b, a, c);
    EXPECT_DOUBLE_EQ(flipped.o0, -0.5);
}
