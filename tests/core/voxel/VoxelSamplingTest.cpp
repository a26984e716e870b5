// Sampling a raster at a point: world and voxel coordinates, the three
// interpolation kinds against analytic fields, labels, small volumes and the
// refusals.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelSampling.h"
#include "tests/core/voxel/VoxelTestSupport.h"

namespace Vy::Test {
namespace {

// The sampled value, or NaN when nothing was written.
double Sample(const boost::intrusive_ptr<VymRasterImage3D>& raster, const ON_3dPoint& p, bool voxelCoordinates,
              InterpolationType type)
{
    // NaN fails both EXPECT_NEAR and EXPECT_EQ, so a call that writes nothing cannot pass for a
    // correct sample. boost::none declines the label.
    double value = std::numeric_limits<double>::quiet_NaN();
    CheckVoxelValue(raster, p, voxelCoordinates, type, value, boost::none);
    return value;
}

// The value that Sample reports for an element.
template <class T>
double Reported(const T& v)
{
    // Vectors are reported by their length, so signs are lost: Element's (v, -v, v / 2) gives 1.5
    // times |v|.
    if constexpr (kIsVector<T>)
        return v.Length();
    else
        return double(v);
}

template <class T>
class VoxelSamplingTypedTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};
TYPED_TEST_SUITE(VoxelSamplingTypedTest, SupportedVolumeTypes);

TYPED_TEST(VoxelSamplingTypedTest, WorldVoxelCentresGiveTheVoxelWithEveryKind)
{
    using T = TypeParam;
    const std::array<size_t, 3> n = {4, 5, 6};
    // Neighbours differ by 37, 11 or 23 depending on the axis, so swapped axes show up. The
    // remainder by 200 keeps the values within a byte.
    const auto field = [](size_t x, size_t y, size_t z) { return double((x * 37 + y * 11 + z * 23) % 200); };
    auto raster = MakeRaster(this->model, MakeArray<T>(n, field));
    raster->SetOrigin(ON_3dPoint(-3, 2, 10));
    // Each vector divided by its voxel count gives a step of 2, and z runs downwards. The centre
    // of voxel (0, 0, 0) is therefore (-2, 3, 9).
    raster->SetVectors(ON_3dVector(8, 0, 0), ON_3dVector(0, 10, 0), ON_3dVector(0, 0, -12));
    const VoxelArray<T>& array = GetVolumeArray<T>(*raster);
    for (size_t z = 0; z < n[2]; ++z)
        for (size_t y = 0; y < n[1]; ++y)
            for (size_t x = 0; x < n[0]; ++x)
            {
                const ON_3dPoint centre = raster->GetVoxelCenter(x, y, z);
                const double expected = Reported(array[x][y][z]);
                // At a centre the three kinds must agree, since an interpolating curve passes
                // through its nodes however rough the field is. The tolerance is relative to the
                // expected value, so voxel (0, 0, 0), which holds 0, must match exactly.
                for (InterpolationType type :
                     {InterpolationType::Nearest, InterpolationType::Linear, InterpolationType::CubicSpline})
                    EXPECT_NEAR(Sample(raster, centre, false, type), expected, kIsInteger<T> ? 0.0 : 1e-3 * expected)
                        << x << y << z << " kind " << int(type);
            }
}

TYPED_TEST(VoxelSamplingTypedTest, LinearFieldsAreReproducedInsideAndBeyondTheCentres)
{
    using T = TypeParam;
    // f = 20 + 2x + 5y + 3z at voxel coordinates; integers at the centres.
    const auto at = [](double x, double y, double z) { return 20 + 2 * x + 5 * y + 3 * z; };
    // Voxel x has its centre at x + 0.5, so the field is stored at that shift. The first voxel
    // holds 20 + 1 + 2.5 + 1.5 = 25, a whole number like the rest, so integer types lose nothing
    // when the array is filled.
    auto raster = MakeRaster(this->model, MakeArray<T>({6, 5, 7}, [&](size_t x, size_t y, size_t z) {
                                 return at(x + 0.5, y + 0.5, z + 0.5);
                             }));
    // The centres span 0.5 to 5.5, 4.5 and 6.5 on the three axes. Points such as (0.2, 4.8, 6.8)
    // lie beyond them but inside the volume, where the line has to be continued and not held at
    // the last value.
    const ON_3dPoint points[] = {{0.5, 0.5, 0.5}, {2.2, 3.7, 1.1}, {5.4, 0.6, 6.9}, {3.0, 2.5, 4.0},
                                 {0.2, 4.8, 6.8}, {5.9, 4.9, 0.1}, {1.75, 1.25, 3.5}};
    for (const ON_3dPoint& p : points)
    {
        // The expected value uses coordinates rounded to float, which keeps the rounding of
        // numbers such as 2.2 out of the comparison.
        const double expected = at(float(p.x), float(p.y), float(p.z));
        // Integer types round after every pass: three passes, half a unit each.
        const double tolerance = kIsInteger<T> ? 1.5 : 1e-4 * expected;
        // A vector (v, -v, v / 2) has the length v * sqrt(2.25) = 1.5 v, so both the expected
        // value and its tolerance are scaled by that factor.
        const double scale = kIsVector<T> ? std::sqrt(1 + 1 + 0.25) : 1.0;
        // Nearest is left out because it gives steps and cannot follow a sloping field between
        // centres.
        for (InterpolationType type : {InterpolationType::Linear, InterpolationType::CubicSpline})
            EXPECT_NEAR(Sample(raster, p, true, type), scale * expected, scale * tolerance)
                << p.x << " " << p.y << " " << p.z << " kind " << int(type);
    }
}

TYPED_TEST(VoxelSamplingTypedTest, VolumesWithFewVoxelsPerAxisStayInside)
{
    using T = TypeParam;
    // Too few voxels for a full window on some axis: the field is linear in x
    // and z, so interpolating over the voxels there is reproduces it.
    const auto at = [](double x, double, double z) { return 40 + 6 * x + 10 * z; };
    // The shapes put one, two or three voxels on different axes. The field does not depend on y,
    // so a short y axis must not change the result.
    const std::array<size_t, 3> shapes[] = {{1, 1, 1}, {2, 1, 1}, {1, 3, 2}, {3, 2, 3}, {2, 2, 2}, {5, 1, 3}};
    for (const auto& n : shapes)
    {
        auto raster = MakeRaster(this->model, MakeArray<T>(n, [&](size_t x, size_t y, size_t z) {
                                     return at(x + 0.5, y + 0.5, z + 0.5);
                                 }));
        for (const ON_3dPoint& p : {ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(0.9, 0.2, 1.2), ON_3dPoint(1.0, 1.0, 1.0)})
        {
            // A single voxel on an axis carries no slope, so the sample there equals the value at
            // its centre, 0.5. For shape {2, 1, 1} and point (0.9, 0.2, 1.2), z becomes 0.5 and
            // the expected value is 40 + 5.4 + 5 = 50.4.
            const double x = n[0] == 1 ? 0.5 : p.x;
            const double z = n[2] == 1 ? 0.5 : p.z;
            const double scale = kIsVector<T> ? std::sqrt(1 + 1 + 0.25) : 1.0;
            const double tolerance = kIsInteger<T> ? 1.5 : 1e-4 * at(x, 0, z);
            for (InterpolationType type : {InterpolationType::Linear, InterpolationType::CubicSpline})
                EXPECT_NEAR(Sample(raster, p, true, type), scale * at(x, 0, z), scale * tolerance)
                    << n[0] << "x" << n[1] << "x" << n[2] << " kind " << int(type);
        }
    }
}

TEST(VoxelSamplingTest, SplineReproducesANaturalSplineAlongXAndLinearAcross)
{
    // Along x the whole line is one natural spline: values built from chosen
    // curvatures m (zero at the ends) are reproduced between the centres.
    const std::vector<double> m = {0, 2, -1, 0.5, 0};
    std::vector<double> line = {1.0, 4.0};
    // Neighbouring cubics join smoothly when m[i-1] + 4 m[i] + m[i+1] equals 6 times the second
    // difference of the values. Solving for the next value gives 2 * 4 - 1 + (0 + 8 - 1) / 6,
    // about 8.17, as the third one. The first two values are free to choose.
    for (size_t i = 1; i + 1 < m.size(); ++i)
        line.push_back(2 * line[i] - line[i - 1] + (m[i - 1] + 4 * m[i] + m[i + 1]) / 6);
    const auto spline = [&](double x) {
        const double u = x - 0.5;
        // The interval is limited to the first and last pair of centres, so beyond them the end
        // cubic continues with t outside 0 to 1. For x = 0.3, u is -0.2, the interval is 0 and t
        // is -0.2.
        const size_t i = size_t(std::clamp(std::floor(u), 0.0, double(line.size() - 2)));
        const double t = u - double(i);
        const double s = 1 - t;
        // The first two terms are the straight line between the nodes. The cubic terms vanish at t
        // = 0 and t = 1, so the curvatures bend the curve without moving its nodes.
        return s * line[i] + t * line[i + 1] + ((s * s * s - s) * m[i] + (t * t * t - t) * m[i + 1]) / 6;
    };
    auto model = VymModel::CreateModel();
    // The y and z parts are linear and have no curvature, so interpolation across those axes adds
    // exactly their own terms to the spline along x.
    auto raster = MakeRaster(model, MakeArray<double>({5, 6, 5}, [&](size_t x, size_t y, size_t z) {
                                 return line[x] + 0.5 * (y + 0.5) - 2.0 * (z + 0.5);
                             }));
    for (double x : {0.3, 0.5, 1.2, 2.5, 3.3, 4.75})
        for (double y : {0.5, 2.2, 5.9})
            for (double z : {0.1, 2.5, 4.6})
            {
                const double expected = spline(float(x)) + 0.5 * float(y) - 2.0 * float(z);
                EXPECT_NEAR(Sample(raster, ON_3dPoint(x, y, z), true, InterpolationType::CubicSpline), expected, 1e-5)
                    << x << " " << y << " " << z;
            }
}

TEST(VoxelSamplingTest, NearestTakesTheHoldingVoxelLimitedToTheVolume)
{
    auto model = VymModel::CreateModel();
    // With ten voxels per axis the value spells the indices as digits in the order z, y, x, so 703
    // is voxel (3, 0, 7).
    auto raster = MakeRaster(model, MakeArray<unsigned short>({10, 10, 10}, [](size_t x, size_t y, size_t z) {
                                 return double(x + 10 * y + 100 * z);
                             }));
    struct Case
    {
        ON_3dPoint c;
        double expected;
    };
    // Coordinates are cut down to an index and then limited to 0..9. (-2, 12, 9.5) becomes (0, 9,
    // 9), or 990. A coordinate of 10.0 lies on the far face and still belongs to voxel 9, and 1e9
    // also ends there.
    const Case cases[] = {
        {{3.2, 0.4, 7.9}, 703}, {{-2, 12, 9.5}, 990}, {{3.2, 3.2, 3.2}, 333}, {{0.0, 9.99, 10.0}, 990}, {{1e9, -1e9, 4.0}, 409},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sample(raster, c.c, true, InterpolationType::Nearest), c.expected);
}

TEST(VoxelSamplingTest, BytesAreLimitedBeyondTheCentresAndVectorsGiveTheirLength)
{
    auto model = VymModel::CreateModel();
    auto bytes = MakeRaster(model, MakeArray<unsigned char>({3, 2, 2}, [](size_t x, size_t, size_t) { return x * 120.0; }));
    // The centres hold 0, 120 and 240. At x = 2.9 the line reaches 240 + 0.4 * 120 = 288, which is
    // limited to 255; at x = 0.1 it falls to -48 and is limited to 0.
    EXPECT_EQ(Sample(bytes, ON_3dPoint(2.9, 1, 1), true, InterpolationType::Linear), 255);
    EXPECT_EQ(Sample(bytes, ON_3dPoint(0.1, 1, 1), true, InterpolationType::Linear), 0);

    VoxelArray<ON_3fVector> vf = NewVoxelArray<ON_3fVector>({2, 2, 2});
    VoxelArray<ON_3dVector> vd = NewVoxelArray<ON_3dVector>({2, 2, 2});
    for (size_t i = 0; i < 8; ++i)
    {
        // Components that interpolate without rounding.
        vf.data()[i] = ON_3fVector(0.5f, 0.25f, 1.5f);
        vd.data()[i] = ON_3dVector(0.5, 0.25, 1.5);
    }
    // The point lies 0.5, 0.25 and 0.75 of the way between the centres, and such weights are exact
    // in binary. That allows the strict comparisons below.
    const ON_3dPoint p(1.0, 0.75, 1.25);
    // For float vectors the expected length is rounded to float before it is widened, so the
    // comparison is exact at that precision. The double case keeps the full square root of 0.25 +
    // 0.0625 + 2.25.
    EXPECT_EQ(Sample(MakeRaster(model, vf), p, true, InterpolationType::Linear),
              double(float(ON_3fVector(0.5f, 0.25f, 1.5f).Length())));
    EXPECT_DOUBLE_EQ(Sample(MakeRaster(model, vd), p, true, InterpolationType::Linear), std::sqrt(2.5625));
}

TEST(VoxelSamplingTest, SegmentsComeFromTheNearestVoxelOfTheirOwnArray)
{
    auto model = VymModel::CreateModel();
    // The segment array is smaller than the volume on purpose. Voxel coordinates are not rescaled
    // between the two arrays.
    auto raster = MakeRaster(model, MakeArray<float>({4, 4, 4}, [](size_t, size_t, size_t) { return 1.0; }),
                             MakeArray<unsigned short>({2, 2, 2}, [](size_t x, size_t y, size_t z) {
                                 return double(1 + x + 2 * y + 4 * z);
                             }));
    unsigned short label = 99;
    double value = 0;
    // The point falls in voxel (0, 1, 3). The segments have only two layers, so z is limited to 1
    // and the label is 1 + 0 + 2 + 4 = 7. The volume's own limit of 3 would read outside the
    // segment array.
    CheckVoxelValue(raster, ON_3dPoint(0.2, 1.7, 3.0), true, InterpolationType::Linear, value, label);
    EXPECT_EQ(label, 1 + 0 + 2 * 1 + 4 * 1) << "the segment array's own extents limit the index";
    EXPECT_FLOAT_EQ(value, 1.0);

    raster->GetModifiableAnySegments() = NewVoxelArray<unsigned char>({0, 0, 0});
    // 99 is set again so that the 0 below can only come from the call; a label left alone would
    // still be 99.
    label = 99;
    CheckVoxelValue(raster, ON_3dPoint(1, 1, 1), true, InterpolationType::Nearest, boost::none, label);
    EXPECT_EQ(label, 0) << "empty segments give 0";
}

TEST(VoxelSamplingTest, RefusalsAndWhatTheyLeaveWritten)
{
    auto model = VymModel::CreateModel();
    // An unsupported short volume is paired with valid byte labels, so the calls below show which
    // steps depend on the volume's type.
    auto signedVolume = MakeRaster(model, boost::any(NewVoxelArray<short>({2, 2, 2})),
                                   boost::any(MakeArray<unsigned char>({2, 2, 2}, [](size_t, size_t, size_t) { return 7.0; })));
    double value = -1;
    unsigned short label = 99;
    EXPECT_EQ(RuntimeErrorText([&] {
                  CheckVoxelValue(signedVolume, ON_3dPoint(1, 1, 1), true, InterpolationType::Linear, value, boost::none);
              }),
              VoxelErrors::kUnsupportedVolumeType);
    // With world coordinates the same raster fails earlier and with another error, because the
    // point must first be turned into voxel coordinates. Even the valid label is then not written.
    EXPECT_EQ(RuntimeErrorText([&] {
                  CheckVoxelValue(signedVolume, ON_3dPoint(1, 1, 1), false, InterpolationType::Linear, value, label);
              }),
              VoxelErrors::kUnsupportedVoxelType);
    EXPECT_EQ(label, 99) << "nothing written before the world coordinates fail";
    // In voxel coordinates a request for the label alone does not touch the volume's element type,
    // so it succeeds.
    CheckVoxelValue(signedVolume, ON_3dPoint(1, 1, 1), true, InterpolationType::Linear, boost::none, label);
    EXPECT_EQ(label, 7) << "labels need no volume type";
    EXPECT_EQ(value, -1);

    auto wideLabels = MakeRaster(model, MakeArray<float>({2, 2, 2}, [](size_t, size_t, size_t) { return 5.0; }),
                                 boost::any(NewVoxelArray<unsigned int>({2, 2, 2})));
    // Value and label are handled one after the other. When the label's type is refused, the value
    // is already 5 and the label already 0, so a caller cannot assume that outputs are unchanged
    // after an exception.
    EXPECT_EQ(RuntimeErrorText([&] {
                  CheckVoxelValue(wideLabels, ON_3dPoint(1, 1, 1), true, InterpolationType::Linear, value, label);
              }),
              VoxelErrors::kUnsupportedVolumeType);
    EXPECT_EQ(value, 5.0) << "the value was written first";
    EXPECT_EQ(label, 0) << "then the label was cleared";

    // The cast produces a value outside the three named kinds. It must be refused rather than
    // treated as one of them.
    auto plain = MakeRaster(model, MakeArray<float>({2, 2, 2}, [](size_t, size_t, size_t) { return 5.0; }));
    EXPECT_EQ(RuntimeErrorText([&] {
                  CheckVoxelValue(plain, ON_3dPoint(1, 1, 1), true, InterpolationType(7), value, boost::none);
              }),
              VoxelErrors::kInvalidInterpolationType);
    // With a zero y vector the axes span no volume, so world coordinates cannot be inverted into
    // finite voxel coordinates.
    plain->SetVectors(ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 0), ON_3dVector(0, 0, 1));
    EXPECT_EQ(RuntimeErrorText([&] {
                  CheckVoxelValue(plain, ON_3dPoint(1, 1, 1), false, InterpolationType::Linear, value, boost::none);
              }),
              VoxelErrors::kVoxelCoordinatesNotFinite);
    // NaN is refused even where no conversion from world coordinates takes place. Turning it into
    // an integer index would be undefined behaviour.
    EXPECT_EQ(RuntimeErrorText([&] {
                  CheckVoxelValue(plain, ON_3dPoint(std::nan(""), 1, 1), true, InterpolationType::Nearest, value,
                                  boost::none);
              }),
              VoxelErrors::kVoxelCoordinatesNotFinite);

    // An empty volume writes nothing, whatever the coordinates; with no
    // output asked nothing happens at all.
    auto empty = MakeRaster(model, boost::any(NewVoxelArray<double>({0, 3, 3})));
    // An earlier call left 5 in the variable, so it is reset to make a write visible. The check of
    // the sparse volume relies on the same -1.
    value = -1;
    CheckVoxelValue(empty, ON_3dPoint(1, 1, 1), true, InterpolationType::CubicSpline, value, boost::none);
    EXPECT_EQ(value, -1);
    auto sparse = MakeRaster(model, boost::any(NewVoxelArray<double>({3, 0, 3})));
    CheckVoxelValue(sparse, ON_3dPoint(1, 1, 1), true, InterpolationType::Linear, value, boost::none);
    EXPECT_EQ(value, -1) << "an empty middle axis is an empty volume too";
    // The short volume would be refused if a value were asked for, so the absence of an exception
    // shows that its type is not examined.
    EXPECT_NO_THROW(
        CheckVoxelValue(signedVolume, ON_3dPoint(1, 1, 1), true, InterpolationType::Linear, boost::none, boost::none));
}

} // namespace
} // namespace Vy::Test
