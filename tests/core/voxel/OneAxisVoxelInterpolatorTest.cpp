// One-axis interpolation: position rule, linear and natural-spline values,
// conversion to the element type, short lines.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/OneAxisVoxelInterpolator.h"
#include "tests/core/voxel/VoxelTestSupport.h"

namespace Vy::Test {
namespace {

using detail::OneAxisVoxelInterpolator;

template <class T, int N>
double At(const std::vector<T>& line, float x)
{
    const OneAxisVoxelInterpolator<T, N> interpolator(line.data(), line.size(), 1);
    return FirstComponent(detail::StoreVoxel<T>(interpolator.Interpolate(x)));
}
template <class T>
double Linear(const std::vector<T>& line, float x)
{
    return At<T, 1>(line, x);
}
template <class T>
double Spline(const std::vector<T>& line, float x)
{
    return At<T, 2>(line, x);
}

TEST(OneAxisInterpolationTest, LinearWorkedExamplesExtendTheEndIntervals)
{
    const std::vector<float> f = {0, 100, 200};
    const std::vector<unsigned char> u = {0, 100, 200};
    struct Case
    {
        float x;
        double asFloat, asByte;
    };
    const Case cases[] = {
        {0.25f, -25, 0},  // before the first centre: the first interval extended, bytes limited at 0
        {0.5f, 0, 0},     // a centre
        {1.0f, 50, 50},   // a border: half of each neighbour
        {1.5f, 100, 100}, // a centre
        {1.75f, 125, 125},
        {2.0f, 150, 150},
        {2.5f, 200, 200},  // the last centre
        {2.75f, 225, 225}, // beyond it: the last interval extended
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(Linear<float>(f, c.x), c.asFloat) << c.x;
        EXPECT_EQ(Linear<unsigned char>(u, c.x), c.asByte) << c.x;
    }
    EXPECT_EQ(Linear<unsigned char>({200, 250}, 2.5f), 255) << "300 is limited to the byte range";
    EXPECT_EQ(Linear<unsigned short>({1000, 0}, 2.0f), 0) << "-500 is limited at 0";
    EXPECT_EQ(Linear<unsigned char>({0, 5}, 0.8f), 2) << "1.5 rounds half away from zero";
}

TEST(OneAxisInterpolationTest, SplineWorkedExampleAndConversion)
{
    const std::vector<float> f = {0, 100, 0};
    std::vector<float> d(3);
    OneAxisVoxelInterpolator<float, 2>::ComputeSecondDerivatives(f.data(), 3, 1, d.data());
    EXPECT_EQ(d, (std::vector<float>{0, -300, 0}));
    EXPECT_FLOAT_EQ(Spline<float>(f, 1.0f), 68.75f);
    EXPECT_EQ(Spline<unsigned char>({0, 100, 0}, 1.0f), 69);
    EXPECT_EQ(Spline<unsigned char>({0, 255, 0}, 1.5f), 255);
    EXPECT_EQ(Spline<unsigned char>({255, 0, 255, 0}, 0.0f), 255) << "overshoot limited to the range";

    // Overflowing float results are limited to the finite range by the spline,
    // not by linear interpolation.
    constexpr float kMax = std::numeric_limits<float>::max();
    EXPECT_EQ(Spline<float>({-3e38f, 3e38f}, 3.0f), kMax);
    EXPECT_EQ(Spline<float>({3e38f, -3e38f}, 3.0f), -kMax);
    EXPECT_TRUE(std::isinf(Linear<float>({-3e38f, 3e38f}, 3.0f)));
}

template <class T>
class OneAxisTypedTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(OneAxisTypedTest, SupportedVolumeTypes);

TYPED_TEST(OneAxisTypedTest, CentresGiveTheVoxelAndBordersHalfOfEachNeighbour)
{
    using T = TypeParam;
    const std::vector<T> line = {Element<T>(10), Element<T>(40), Element<T>(20), Element<T>(90), Element<T>(60)};
    for (size_t i = 0; i < line.size(); ++i)
    {
        EXPECT_EQ(Linear<T>(line, float(i) + 0.5f), FirstComponent(line[i])) << i;
        EXPECT_NEAR(Spline<T>(line, float(i) + 0.5f), FirstComponent(line[i]), 1e-4) << i;
    }
    for (size_t k = 1; k < line.size(); ++k)
        EXPECT_EQ(Linear<T>(line, float(k)), (FirstComponent(line[k]) + FirstComponent(line[k - 1])) / 2) << k;
}

TYPED_TEST(OneAxisTypedTest, LinearFieldsAreReproducedByBothModes)
{
    using T = TypeParam;
    // y = 7 + 4 (i + 0.5) at the centres, so y(x) = 7 + 4x everywhere.
    std::vector<T> line;
    for (int i = 0; i < 9; ++i)
        line.push_back(Element<T>(7 + 4 * (i + 0.5)));
    for (float x : {0.5f, 0.75f, 1.0f, 2.3f, 4.5f, 6.125f, 8.5f, 8.9f, 0.1f})
    {
        const double expected = 7 + 4 * double(x);
        const double tolerance = kIsInteger<T> ? 0.5 : 1e-4;
        EXPECT_NEAR(Linear<T>(line, x), expected, tolerance) << x;
        EXPECT_NEAR(Spline<T>(line, x), expected, tolerance) << x;
    }
}

TYPED_TEST(OneAxisTypedTest, ShortLinesNeverLeaveTheLine)
{
    using T = TypeParam;
    const std::vector<T> one = {Element<T>(42)};
    for (float x : {-3.0f, 0.0f, 0.5f, 0.99f, 7.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        EXPECT_EQ(Linear<T>(one, x), 42) << x;
        EXPECT_EQ(Spline<T>(one, x), 42) << x;
    }
    // Two voxels: no curvature, so the spline is the straight line.
    const std::vector<T> two = {Element<T>(10), Element<T>(50)};
    for (float x : {0.0f, 0.5f, 0.8f, 1.0f, 1.5f, 1.9f})
        EXPECT_EQ(Spline<T>(two, x), Linear<T>(two, x)) << x;
}

// A natural cubic spline with chosen second derivatives m (zero at both
// ends): the values at the centres follow from the spline's defining
// relation m[i-1] + 4 m[i] + m[i+1] = 6 (y[i+1] - 2 y[i] + y[i-1]), and the
// spline between centres i and i + 1 is known in closed form.
struct KnownSpline
{
    std::vector<double> y;
    std::vector<double> m;

    explicit KnownSpline(const std::vector<double>& curvature) : m(curvature)
    {
        y = {3.0, 5.0};
        for (size_t i = 1; i + 1 < m.size(); ++i)
            y.push_back(2 * y[i] - y[i - 1] + (m[i - 1] + 4 * m[i] + m[i + 1]) / 6);
    }
    // The value at position x (centre i at i + 0.5), ends extended with the
    // end interval's cubic.
    double operator()(double x) const
    {
        const double u = x - 0.5;
        const size_t i = size_t(std::clamp(std::floor(u), 0.0, double(y.size() - 2)));
        const double t = u - double(i);
        const double s = 1 - t;
        return s * y[i] + t * y[i + 1] + ((s * s * s - s) * m[i] + (t * t * t - t) * m[i + 1]) / 6;
    }
};

TEST(OneAxisInterpolationTest, NaturalSplineReproducesAKnownCubicSpline)
{
    const KnownSpline spline({0, 1.5, -2, 0.5, 3, -1, 0});
    const std::vector<double> d(spline.y.begin(), spline.y.end());
    std::vector<float> f;
    std::vector<ON_3dVector> v;
    for (double value : spline.y)
    {
        f.push_back(float(value));
        v.push_back(ON_3dVector(value, 0.0, -2 * value));
    }
    std::vector<double> second(d.size());
    OneAxisVoxelInterpolator<double, 2>::ComputeSecondDerivatives(d.data(), d.size(), 1, second.data());
    for (size_t i = 0; i < d.size(); ++i)
        EXPECT_NEAR(second[i], spline.m[i], 1e-12) << i;

    for (double x = 0.0; x <= 7.5; x += 0.125)
    {
        EXPECT_NEAR(Spline<double>(d, float(x)), spline(x), 1e-12) << x;
        EXPECT_NEAR(Spline<float>(f, float(x)), spline(x), 1e-4) << x;
        const OneAxisVoxelInterpolator<ON_3dVector, 2> vector(v.data(), v.size(), 1);
        const ON_3dVector value = vector.Interpolate(float(x));
        EXPECT_NEAR(value.x, spline(x), 1e-12) << x;
        EXPECT_EQ(value.y, 0.0) << "a component that is zero everywhere stays zero";
        EXPECT_NEAR(value.z, -2 * spline(x), 1e-12) << x;
    }
}

TEST(OneAxisInterpolationTest, StridedLinesReadEveryStepth)
{
    // The middle column of a 3 x 4 block stored row after row.
    const std::vector<float> block = {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32};
    const OneAxisVoxelInterpolator<float, 1> linear(block.data() + 1, 4, 3);
    EXPECT_FLOAT_EQ(linear.Interpolate(2.0f), 16.0f);
    const OneAxisVoxelInterpolator<float, 2> spline(block.data() + 1, 4, 3);
    EXPECT_FLOAT_EQ(spline.Interpolate(3.5f), 31.0f);
}

} // namespace
} // namespace Vy::Test
