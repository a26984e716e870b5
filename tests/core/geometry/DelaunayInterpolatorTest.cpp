// Scattered-data interpolation over the triangulator.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/DelaunayInterpolatorImple.h"
#include "tests/core/geometry/DelaunayTestSupport.h"

namespace {

namespace Cdt = Vy::DelaunayTriangulator;

// Values at the base points; interpolated data are appended.
class ValueInterpolator : public Cdt::DelaunayInterpolatorImple
{
public:
    std::vector<double> m_values;
    std::vector<double> m_fractions;

    size_t InterpolateDatum(size_t a, size_t b, double t) override
    {
        m_fractions.push_back(t);
        m_values.push_back((1.0 - t) * m_values.at(a) + t * m_values.at(b));
        return m_values.size() - 1;
    }

    void Base(const std::vector<ON_2dPoint>& points, const std::vector<double>& values,
              const std::vector<Cdt::Constraint>& constraints)
    {
        m_values = values;
        std::vector<Cdt::Point> input;
        for (size_t i = 0; i < points.size(); ++i)
            input.push_back({points[i].x, points[i].y, IndexToAttr(i)});
        TriangulateBaseDatum(input, constraints);
    }

    // The interpolated value at p.
    double ValueAt(const ON_2dPoint& p) const
    {
        boost::array<size_t, 3> indices{};
        ON_2dPoint uv;
        GetNearestTriangleDatumUV(p, indices, uv);
        return (1.0 - uv.x - uv.y) * m_values.at(indices[0]) + uv.x * m_values.at(indices[1]) +
               uv.y * m_values.at(indices[2]);
    }

    using Cdt::DelaunayInterpolatorImple::GetNearestTriangleDatumUV;
    using Cdt::DelaunayInterpolatorImple::InterpolateFaceImple;
};

TEST(DelaunayInterpolator, LinearDataAreReproducedInsideTheHull)
{
    ValueInterpolator interpolator;
    const std::vector<ON_2dPoint> points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 3}, {3, 1}};
    std::vector<double> values;
    for (const ON_2dPoint& p : points)
        values.push_back(2.0 * p.x - p.y + 1.0);
    interpolator.Base(points, values, {});
    for (const ON_2dPoint& p : {ON_2dPoint(0.5, 0.5), ON_2dPoint(2, 2), ON_2dPoint(3.9, 0.1), ON_2dPoint(1, 3)})
        EXPECT_NEAR(interpolator.ValueAt(p), 2.0 * p.x - p.y + 1.0, 1e-9);

    // Exactly on a base vertex: that vertex's index and a unit weight.
    boost::array<size_t, 3> indices{};
    ON_2dPoint uv;
    interpolator.GetNearestTriangleDatumUV({1, 3}, indices, uv);
    const double weights[3] = {1.0 - uv.x - uv.y, uv.x, uv.y};
    bool found = false;
    for (int i = 0; i < 3; ++i)
        if (indices[i] == 4)
        {
            EXPECT_NEAR(weights[i], 1.0, 1e-12);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(DelaunayInterpolator, PointsOutsideTheHullTakeTheNearestNeighboursData)
{
    ValueInterpolator interpolator;
    interpolator.Base({{0, 0}, {1, 0}, {0, 1}}, {10, 20, 30}, {});
    // Outside the hull but inside the super triangle: corners carry the
    // datum of their nearest base point, so the value stays within the data.
    const double outside = interpolator.ValueAt({-0.5, -0.5});
    EXPECT_GE(outside, 10.0);
    EXPECT_LE(outside, 30.0);
    // Far outside the super triangle: clamped onto it, still located.
    const double far = interpolator.ValueAt({1e6, -1e6});
    EXPECT_GE(far, 10.0);
    EXPECT_LE(far, 30.0);
}

TEST(DelaunayInterpolator, NonFiniteQueriesAreRefusedLikeNonFiniteBasePoints)
{
    // A NaN or infinite query reached the exact predicates, whose big-number
    // library raised SIGFPE and ended the process.
    ValueInterpolator interpolator;
    interpolator.Base({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {1, 2, 3, 4}, {});
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    for (const ON_2dPoint& p :
         {ON_2dPoint(nan, 1), ON_2dPoint(1, nan), ON_2dPoint(inf, 1), ON_2dPoint(1, -inf), ON_2dPoint(-inf, inf)}) {
        boost::array<size_t, 3> indices{7, 7, 7};
        ON_2dPoint uv(5, 5);
        try {
            interpolator.GetNearestTriangleDatumUV(p, indices, uv);
            ADD_FAILURE() << "no error for " << p.x << ", " << p.y;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "cannot find triangle node");
        }
        EXPECT_EQ(indices[0], 7u);
        EXPECT_EQ(uv.x, 5.0);
    }
    // The interpolator still answers afterwards.
    EXPECT_NEAR(interpolator.ValueAt({1, 0}), 1.25, 1e-12);
    // Non-finite base points are refused with the interpolator's error.
    ValueInterpolator refused;
    EXPECT_THROW(refused.Base({{0, 0}, {4, 0}, {nan, 4}}, {1, 2, 3}, {}), std::runtime_error);
}

TEST(DelaunayInterpolator, CrossingConstraintsGetAnInterpolatedDatum)
{
    ValueInterpolator interpolator;
    // Constraint 0 from (0, 0) to (2, 2), constraint 1 from (2, 0) to (0, 2);
    // they cross at (1, 1), half way along constraint 0.
    interpolator.Base({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {0, 8, 100, 200},
                      {{0, 1, 0, 0}, {2, 3, 0, 0}});
    ASSERT_EQ(interpolator.m_fractions.size(), 1u);
    EXPECT_NEAR(interpolator.m_fractions[0], 0.5, 1e-12);
    EXPECT_NEAR(interpolator.ValueAt({1, 1}), 4.0, 1e-9);
}

TEST(DelaunayInterpolator, FaceWithTheBasePointsIsTriangulatedInsideItsLoops)
{
    ValueInterpolator interpolator;
    interpolator.Base({{1, 1}, {3, 1}, {2, 3}}, {1, 2, 3}, {});
    Vy::TrimmedFace2D face;
    face.m_outerLoop = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    face.m_innerLoops = {{{1.5, 1.5}, {1.5, 2.0}, {2.0, 2.0}, {2.0, 1.5}}};
    Vy::Test::Retrieved out;
    interpolator.InterpolateFaceImple(face, {{{0.5, 3.5}, {3.5, 3.5}}}, out.faces, out.halfEdges, out.vertices,
                                      out.pieces);
    const double area = out.Area();
    const auto& pieces = out.pieces;
    EXPECT_NEAR(area, 16.0 - 0.25, 1e-12);
    EXPECT_EQ(pieces.size(), 4u + 4u + 2u) << "the polyline is reported both ways";
}

} // namespace
