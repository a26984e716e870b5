// Point statistics against data with known answers.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/VyaPointsStatistics.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/support/ExpectGeometry.h"

namespace {

using Vy::Test::ExpectNear;
using Vy::VyaPointsStatistics;

// v equals +-expected (the sign of a principal direction is the solver's).
void ExpectAxis(const ON_3dVector& expected, const ON_3dVector& v, double tol)
{
    // If v points against the expected axis it is flipped before comparing: (-0.57735, 0, 0)
    // passes for (0.57735, 0, 0). A wrong length or direction still fails.
    const double sign = ON_DotProduct(expected, v) < 0.0 ? -1.0 : 1.0;
    ExpectNear(expected, sign * v, tol);
}

TEST(PointsStatistics, OnePoint)
{
    const std::vector<ON_3dPoint> points = {{1, 2, 3}};
    const VyaPointsStatistics statistics(&points);
    EXPECT_EQ(statistics.GetMean(), ON_3dPoint(1, 2, 3));
    // Despite the getter's name these are plain sums of squared deviations, divided by neither n
    // nor n - 1; the three-point test below expects 2, not 1.
    const ON_Matrix scatter = statistics.GetCovariance();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(scatter[i][j], 0.0);
    // One point is a case of its own: sqrt(eigenvalue / n / (n - 1)) would be 0 / 0, and the
    // Student function throws for 0 degrees of freedom. Zero vectors must come back instead of NaN
    // or an exception.
    for (const ON_3dVector& v : statistics.GetSem())
        EXPECT_TRUE(v.IsZero());
    for (const ON_3dVector& v : statistics.GetConfidenceInterval(95))
        EXPECT_TRUE(v.IsZero());
    EXPECT_FALSE(statistics.GetConfidenceSpheroid(95));
}

// Points near the largest double: the plain sum overflows, the mean does not.
TEST(PointsStatistics, TheMeanOfPointsNearTheLargestDoubleStaysFinite)
{
    const double big = std::numeric_limits<double>::max();
    const std::vector<ON_3dPoint> equal = {{big, -big, 1}, {big, -big, 1}, {big, -big, 1}};
    EXPECT_EQ(VyaPointsStatistics(&equal).GetMean(), ON_3dPoint(big, -big, 1));
    const std::vector<ON_3dPoint> spread = {{big, 0, 0}, {big / 2, 0, 0}, {0, -big, 0}, {0, -big / 2, 0}};
    // In x the sum would be 1.5 big, beyond the range of a double, while the mean is 1.5 / 4 =
    // 0.375 big. The tolerance is scaled by big because an absolute one would mean nothing at this
    // size.
    ExpectNear(ON_3dPoint(0.375 * big, -0.375 * big, 0), VyaPointsStatistics(&spread).GetMean(), 1e-15 * big);
    // A point that is not finite keeps its mean from being a number.
    const std::vector<ON_3dPoint> broken = {{big, 0, 0}, {std::numeric_limits<double>::infinity(), 0, 0}};
    EXPECT_FALSE(std::isfinite(VyaPointsStatistics(&broken).GetMean().x));
}

TEST(PointsStatistics, ThreePointsOnALine)
{
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const VyaPointsStatistics statistics(&points);
    EXPECT_EQ(statistics.GetMean(), ON_3dPoint(1, 0, 0));
    const ON_Matrix scatter = statistics.GetCovariance();
    ASSERT_EQ(scatter.RowCount(), 3);
    ASSERT_EQ(scatter.ColCount(), 3);
    // The deviations in x are -1, 0 and 1, whose squares add up to 2; y and z do not vary.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(scatter[i][j], (i == 0 && j == 0) ? 2.0 : 0.0);
    const auto sem = statistics.GetSem();
    // sqrt(2 / 3 / 2) = 0.57735, from the eigenvalue 2 and n = 3.
    ExpectAxis(ON_3dVector(0.57735, 0, 0), sem[0], 1e-5);
    EXPECT_TRUE(sem[1].IsZero());
    EXPECT_TRUE(sem[2].IsZero());
    const auto interval = statistics.GetConfidenceInterval(95);
    // The standard error times Student's t for n - 1 = 2 degrees of freedom and a tail of (1 -
    // 0.95) / 2 = 0.025: 0.57735 * 4.30265 = 2.48414.
    ExpectAxis(ON_3dVector(2.48414, 0, 0), interval[0], 1e-5);

    // A percent of 0 gives t = 0: zero intervals, no ellipsoid.
    for (const ON_3dVector& v : statistics.GetConfidenceInterval(0))
        EXPECT_TRUE(v.IsZero());
    EXPECT_FALSE(statistics.GetConfidenceSpheroid(0));
}

TEST(PointsStatistics, TwoPointsAndTheStudentValues)
{
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {2, 0, 0}};
    // Two points give a scatter of 2 and a standard error of sqrt(2 / 2 / 1) = 1, so the interval
    // is t itself for one degree of freedom.
    ExpectAxis(ON_3dVector(12.70620, 0, 0), VyaPointsStatistics(&points).GetConfidenceInterval(95)[0], 1e-5);
    EXPECT_NEAR(Vy::VyaCalcStudentDistribution(2, 0.025), 4.30265, 1e-5);
    EXPECT_NEAR(Vy::VyaCalcStudentDistribution(1, 0.025), 12.70620, 1e-5);
    EXPECT_EQ(Vy::VyaCalcStudentDistribution(7, 0.5), 0.0);
    // The comparison with 0.0 also accepts -0.0, so the sign is checked separately.
    EXPECT_FALSE(std::signbit(Vy::VyaCalcStudentDistribution(7, 0.5)));
    // The second argument is the upper tail, so a value above 0.5 lies left of the centre and
    // gives a negative t.
    EXPECT_LT(Vy::VyaCalcStudentDistribution(4, 0.9), 0.0);
}

TEST(PointsStatistics, StudentErrorsPassThrough)
{
    // The return type is spelled out so that the text is copied into a string while the exception
    // still exists; a deduced const char* would outlive it.
    const auto message = [](auto call) -> std::string {
        try
        {
            call();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "no error";
    };
    EXPECT_THROW(Vy::VyaCalcStudentDistribution(0, 0.025), std::domain_error);
    EXPECT_NE(message([] { Vy::VyaCalcStudentDistribution(0, 0.025); })
                  .find("Degrees of freedom argument is 0, but must be > 0 !"),
              std::string::npos);
    EXPECT_THROW(Vy::VyaCalcStudentDistribution(3, 1.5), std::domain_error);
    EXPECT_NE(message([] { Vy::VyaCalcStudentDistribution(3, 1.5); }).find("must be >= 0 and <= 1 !"),
              std::string::npos);
    EXPECT_THROW(Vy::VyaCalcStudentDistribution(3, 0.0), std::overflow_error);
    EXPECT_THROW(Vy::VyaCalcStudentDistribution(3, 1.0), std::overflow_error);

    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const VyaPointsStatistics statistics(&points);
    // The percent p becomes the tail (1 - p / 100) / 2. 100 gives 0 and -100 gives 1, where t is
    // infinite; 150 gives -0.25, which is no probability.
    EXPECT_THROW(statistics.GetConfidenceInterval(100), std::overflow_error);
    EXPECT_THROW(statistics.GetConfidenceInterval(-100), std::overflow_error);
    EXPECT_THROW(statistics.GetConfidenceInterval(150), std::domain_error);
    // Between -100 and 0: a negative t reverses the vectors.
    EXPECT_LT(ON_DotProduct(statistics.GetConfidenceInterval(-95)[0], statistics.GetConfidenceInterval(95)[0]), 0.0);
}

TEST(PointsStatistics, EmptyPointSetsAreRefused)
{
    const std::vector<ON_3dPoint> none;
    // A null pointer and an empty vector are both accepted by the constructor; the refusal comes
    // from each getter.
    for (const VyaPointsStatistics* statistics : {new VyaPointsStatistics(nullptr), new VyaPointsStatistics(&none)})
    {
        try
        {
            statistics->GetSem();
            // Reached only if GetSem returns, so a missing exception cannot pass unnoticed.
            ADD_FAILURE() << "an empty point set must be refused";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "pointset is empty");
        }
        EXPECT_THROW(statistics->GetMean(), std::runtime_error);
        EXPECT_THROW(statistics->GetCovariance(), std::runtime_error);
        EXPECT_THROW(statistics->GetConfidenceInterval(95), std::runtime_error);
        EXPECT_THROW(statistics->GetConfidenceSpheroid(95), std::runtime_error);
        delete statistics;
    }
}

// Points spread along three rotated directions with spreads 3 > 2 > 1.
std::vector<ON_3dPoint> SpreadPoints(ON_3dVector axes[3])
{
    // Unit vectors at right angles, with axes[0] x axes[1] = axes[2].
    axes[0] = ON_3dVector(1, 1, 0) / std::sqrt(2.0);
    axes[1] = ON_3dVector(-1, 1, 0) / std::sqrt(2.0);
    axes[2] = ON_3dVector(0, 0, 1);
    const ON_3dPoint centre(5, -2, 1);
    std::vector<ON_3dPoint> points;
    // The spreads differ so that the eigenvalues do too; equal ones would leave the order and the
    // directions of the axes open.
    const double spread[3] = {3, 2, 1};
    for (int k = 0; k < 3; ++k)
        for (double s : {-1.0, 1.0})
            points.push_back(centre + s * spread[k] * axes[k]);
    return points;
}

TEST(PointsStatistics, ThreeAxesDescendAndFormARightHandedFrame)
{
    ON_3dVector axes[3];
    const std::vector<ON_3dPoint> points = SpreadPoints(axes);
    const VyaPointsStatistics statistics(&points);
    ExpectNear(ON_3dPoint(5, -2, 1), statistics.GetMean(), 1e-14);
    const auto sem = statistics.GetSem();
    const double n = double(points.size());
    for (int k = 0; k < 3; ++k)
    {
        // For k = 0 the two points at distance 3 give the eigenvalue 18, and with n = 6 the length
        // is sqrt(18 / 6 / 5) = 0.7746.
        const double spread = 3.0 - k;
        // Eigenvalue 2 spread^2 of the scatter matrix.
        ExpectAxis(std::sqrt(2.0 * spread * spread / n / (n - 1.0)) * axes[k], sem[k], 1e-12);
    }
    // ExpectAxis accepts either sign, so only this triple product tells a right-handed frame from
    // a left-handed one.
    EXPECT_GT(ON_DotProduct(ON_CrossProduct(sem[0], sem[1]), sem[2]), 0.0);

    // The ellipsoid: surface points p satisfy sum ((p - m).I_k / |I_k|^2)^2 = 1.
    const auto interval = statistics.GetConfidenceInterval(90);
    // The percent must match that of the interval above, whose vectors serve as the half axes in
    // the equation.
    const auto surface = statistics.GetConfidenceSpheroid(90);
    ASSERT_TRUE(surface);
    for (double s : {0.3, 1.7, 4.0})
        for (double t : {-1.2, 0.0, 0.9})
        {
            const ON_3dVector d = surface->PointAt(s, t) - statistics.GetMean();
            double sum = 0.0;
            for (const ON_3dVector& axis : interval)
            {
                // The coordinate of d along this half axis, in units of its length: 1 at the axis
                // tip, 0 at the centre.
                const double c = ON_DotProduct(d, axis) / axis.LengthSquared();
                sum += c * c;
            }
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
}

} // namespace
