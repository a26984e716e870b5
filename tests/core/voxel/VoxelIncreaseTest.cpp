// Up-sampling: positions of the new voxels, the three kinds against analytic
// fields, extents and axis order, placement, short axes and refusals.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelIncrease.h"
#include "tests/core/voxel/VoxelTestSupport.h"

namespace Vy::Test {
namespace {

template <class T>
boost::intrusive_ptr<VymRasterImage3D> Increased(const boost::intrusive_ptr<VymRasterImage3D>& source,
                                                 InterpolationType type, const boost::array<size_t, 3>& factors)
{
    // Starts as a null pointer; IncreaseVoxel puts the new raster in it and leaves the source as
    // it was, unlike the overload without a result, which changes the raster itself.
    boost::intrusive_ptr<VymRasterImage3D> result;
    IncreaseVoxel(source, result, type, factors);
    return result;
}

template <class T>
std::vector<double> Row(const VoxelArray<T>& array)
{
    std::vector<double> row;
    // Follows x at y = z = 0, which is the whole volume for the one-line rasters used here.
    for (size_t x = 0; x < array.shape()[0]; ++x)
        row.push_back(FirstComponent(array[x][0][0]));
    return row;
}

TEST(VoxelIncreaseTest, WorkedExampleAlongOneAxis)
{
    auto model = VymModel::CreateModel();
    const auto line = [](size_t x, size_t, size_t) { return 100.0 * double(x); };
    auto floats = MakeRaster(model, MakeArray<float>({3, 1, 1}, line));
    auto bytes = MakeRaster(model, MakeArray<unsigned char>({3, 1, 1}, line));
    const boost::array<size_t, 3> twice = {2, 1, 1};
    // New voxel i has its centre at (i + 0.5) / 2 in source voxels, and source centre j lies at j
    // + 0.5. Voxel 0 is thus 0.25 before the first centre and extends the line to -25; voxel 5 is
    // at 2.75, which is 2.25 past the first centre, giving 225.
    EXPECT_EQ(Row(GetVolumeArray<float>(*Increased<float>(floats, InterpolationType::Linear, twice))),
              (std::vector<double>{-25, 25, 75, 125, 175, 225}));
    // Same positions, but unsigned char cannot hold -25, so the value is clamped to 0 rather than
    // wrapped to 231.
    EXPECT_EQ(Row(GetVolumeArray<unsigned char>(*Increased<unsigned char>(bytes, InterpolationType::Linear, twice))),
              (std::vector<double>{0, 25, 75, 125, 175, 225}));
    // Nearest takes the source voxel that contains the new centre, i / 2, and so never leaves the
    // range of the source.
    EXPECT_EQ(Row(GetVolumeArray<float>(*Increased<float>(floats, InterpolationType::Nearest, twice))),
              (std::vector<double>{0, 0, 100, 100, 200, 200}));
}

template <class T>
class VoxelIncreaseTypedTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};
TYPED_TEST_SUITE(VoxelIncreaseTypedTest, SupportedVolumeTypes);

TYPED_TEST(VoxelIncreaseTypedTest, LinearFieldsStayLinearAndNearestRepeats)
{
    using T = TypeParam;
    // Integers at the source centres, so every element type holds them.
    const auto field = [](double x, double y, double z) { return 30 + 2 * x + 4 * y + 2 * z; };
    const std::array<size_t, 3> n = {4, 3, 5};
    // The field runs from 34 to 56 at the source centres. The labels x + 4y + 12z number the
    // voxels 0 to 59, so each label names one source voxel and a wrong pick shows.
    auto source = MakeRaster(this->model, MakeArray<T>(n, [&](size_t x, size_t y, size_t z) {
                                 return field(x + 0.5, y + 0.5, z + 0.5);
                             }),
                             MakeArray<unsigned char>(n, [](size_t x, size_t y, size_t z) { return double(x + 4 * y + 12 * z); }));
    // With these factors the result is 8 x 9 x 10, three different extents, so swapped axes cannot
    // pass unnoticed.
    const boost::array<size_t, 3> f = {2, 3, 2};
    for (InterpolationType type : {InterpolationType::Nearest, InterpolationType::Linear, InterpolationType::CubicSpline})
    {
        SCOPED_TRACE(int(type));
        auto result = Increased<T>(source, type, f);
        const auto& values = GetVolumeArray<T>(*result);
        const auto& labels = GetSegmentArray<unsigned char>(*result);
        ASSERT_EQ(ExtentsOf(values), (std::array<size_t, 3>{8, 9, 10}));
        ASSERT_EQ(ExtentsOf(labels), (std::array<size_t, 3>{8, 9, 10}));
        for (size_t z = 0; z < 10; ++z)
            for (size_t y = 0; y < 9; ++y)
                for (size_t x = 0; x < 8; ++x)
                {
                    // New voxel centres in source voxel units.
                    const double px = (x + 0.5) / 2, py = (y + 0.5) / 3, pz = (z + 0.5) / 2;
                    // Nearest gives the field at the centre of the containing voxel: x = 3 has px
                    // = 1.75 and reads the centre 1.5. The other two kinds must meet the field
                    // itself, also outside the outermost centres, because a natural spline through
                    // points on a straight line has zero second derivatives and is that line.
                    const double expected = type == InterpolationType::Nearest
                                                ? field(std::floor(px) + 0.5, std::floor(py) + 0.5, std::floor(pz) + 0.5)
                                                : field(px, py, pz);
                    // Integer volumes are rounded after each pass, half a unit at most, and there
                    // are three passes here: 3 * 0.5 = 1.5.
                    const double tolerance = type == InterpolationType::Nearest ? 0 : (kIsInteger<T> ? 1.5 : 1e-4 * expected);
                    ASSERT_NEAR(FirstComponent(values[x][y][z]), expected, tolerance) << x << " " << y << " " << z;
                    // Integer division picks the containing voxel: (5, 7, 9) comes from (2, 2, 4)
                    // with label 2 + 8 + 48 = 58. Interpolated labels would name voxels that have
                    // nothing to do with the place.
                    ASSERT_EQ(size_t(labels[x][y][z]), x / 2 + 4 * (y / 3) + 12 * (z / 2)) << "labels by nearest, always";
                }
    }
}

TYPED_TEST(VoxelIncreaseTypedTest, AxesOfOneVoxelRepeatIt)
{
    using T = TypeParam;
    // One voxel along x and z gives no second point to draw a line through, while y has two, 50
    // and 70. A natural spline through two points is straight, so both kinds share the expected
    // values.
    auto source = MakeRaster(this->model, MakeArray<T>({1, 2, 1}, [](size_t, size_t y, size_t) { return 50.0 + 20 * y; }));
    for (InterpolationType type : {InterpolationType::Linear, InterpolationType::CubicSpline})
    {
        auto result = Increased<T>(source, type, {3, 2, 4});
        const auto& values = GetVolumeArray<T>(*result);
        ASSERT_EQ(ExtentsOf(values), (std::array<size_t, 3>{3, 4, 4}));
        for (size_t z = 0; z < 4; ++z)
            for (size_t x = 0; x < 3; ++x)
            {
                // The first new centre along y is at 0.25, a quarter voxel before the source
                // centre at 0.5: 50 - 0.25 * 20 = 45. The last one, at 1.75, gives 75 in the same
                // way.
                EXPECT_EQ(FirstComponent(values[x][0][z]), 45.0) << "y extended before the first centre";
                EXPECT_EQ(FirstComponent(values[x][1][z]), 55.0);
                EXPECT_EQ(FirstComponent(values[x][3][z]), 75.0);
            }
    }
}

TEST(VoxelIncreaseTest, SplineFollowsTheNaturalSplineOfEachLine)
{
    auto model = VymModel::CreateModel();
    // The natural spline of (0, 60, 0, 60): with zero ends,
    // 4 d1 + d2 = 6 (0 - 120 + 0) and d1 + 4 d2 = 6 (60 - 0 + 60) give
    // d = (0, -240, 240, 0).
    const std::vector<double> y = {0, 60, 0, 60};
    // These are the second derivatives at the four centres, which lie one voxel apart; zero at
    // both ends is what makes the spline natural.
    const std::vector<double> d = {0, -240, 240, 0};
    auto source = MakeRaster(model, MakeArray<double>({4, 1, 1}, [&](size_t x, size_t, size_t) { return y[x]; }));
    auto result = Increased<double>(source, InterpolationType::CubicSpline, {4, 1, 1});
    const auto& values = GetVolumeArray<double>(*result);
    for (size_t x = 0; x < 16; ++x)
    {
        const double p = (x + 0.5) / 4 - 0.5; // spline parameter from the first centre
        // Clamping keeps i on one of the three segments, so new voxels beyond the outer centres
        // extend the first or last cubic. It must come before the cast, as converting a negative
        // double to size_t is undefined.
        const size_t i = size_t(std::clamp(std::floor(p), 0.0, 2.0));
        // This is p - i, with the position formed in float. For factor 4 the positions are odd
        // multiples of 1/8, which float holds exactly, so the 1e-9 tolerance is still fair. At x =
        // 0, t = -0.375 and s = 1.375, which gives -22.5 - 12.890625 = -35.390625.
        const double t = float(float(x / 4) + (float(x % 4) + 0.5f) / 4.0f) - 0.5 - double(i);
        const double s = 1 - t;
        const double expected = s * y[i] + t * y[i + 1] + ((s * s * s - s) * d[i] + (t * t * t - t) * d[i + 1]) / 6;
        EXPECT_NEAR(values[x][0][0], expected, 1e-9) << x;
    }
}

TEST(VoxelIncreaseTest, ExtentsAxisOrderAndPlacement)
{
    auto model = VymModel::CreateModel();
    auto cube = MakeRaster(model, MakeArray<unsigned short>({64, 64, 64}, [](size_t x, size_t y, size_t z) {
                               return double(x + y + z);
                           }));
    cube->SetOrigin(ON_3dPoint(5, 6, 7));
    // The x axis is neither of unit length nor square to y, so rebuilt or normalised axes would
    // fail the comparison below.
    cube->SetVectors(ON_3dVector(1, 2, 0), ON_3dVector(0, 3, 0), ON_3dVector(0, 0, 4));
    cube->SetOffset(32768);
    auto result = Increased<unsigned short>(cube, InterpolationType::Nearest, {2, 2, 1});
    EXPECT_EQ(ExtentsOf(GetVolumeArray<unsigned short>(*result)), (std::array<size_t, 3>{128, 128, 64}));
    EXPECT_EQ(result->GetOrigin(), ON_3dPoint(5, 6, 7)) << "the new raster keeps the placement";
    EXPECT_EQ(result->GetVectorX(), ON_3dVector(1, 2, 0));
    EXPECT_EQ(result->GetOffset(), 32768);
    // The new raster belongs to no model, even though its source does; the in-place overload keeps
    // the model.
    EXPECT_EQ(result->GetModel(), nullptr);
    // Nearest maps (127, 3, 63) back to (63, 1, 63), whose value is the sum of its coordinates.
    EXPECT_EQ(GetVolumeArray<unsigned short>(*result)[127][3][63], 63 + 1 + 63);

    auto slab = MakeRaster(model, MakeArray<float>({100, 100, 10}, [](size_t, size_t, size_t z) { return double(z); }));
    auto deeper = Increased<float>(slab, InterpolationType::Nearest, {1, 1, 4});
    const auto& values = GetVolumeArray<float>(*deeper);
    EXPECT_EQ(ExtentsOf(values), (std::array<size_t, 3>{100, 100, 40}));
    // Along z the source voxel is z / 4: 39 gives 9 and 4 gives 1. The long x and y axes stay at
    // their indices, which catches an enlargement applied to the wrong end of the extents.
    EXPECT_EQ(values[99][0][39], 9.0f);
    EXPECT_EQ(values[0][99][4], 1.0f);

    // Factor 0 is accepted, not refused, and the other axes still get their full extents.
    auto none = Increased<float>(slab, InterpolationType::Linear, {3, 0, 1});
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*none)), (std::array<size_t, 3>{300, 0, 10})) << "factor 0 empties its axis";
}

// The pass with the shortest resulting axis runs first, and on a tie y goes before x. An axis with
// factor 1 needs no pass, so z plays no part here.
TEST(VoxelIncreaseTest, AxesAreEnlargedFromTheShortestResultToTheLongest)
{
    // 8-bit values are rounded after every pass, so the order of the passes
    // shows in the result. One voxel (1, 1, 0) holds 2, the rest 0; factors
    // (2, 2, 1), linear. Along one axis the line (0, 2) becomes (0, 1, 2, 3).
    struct Case
    {
        std::array<size_t, 3> extents;
        const char* order;
        std::array<size_t, 2> cell; // (x, y) of the result
        int expected;
    };
    // First case: y turns (0, 2) into (0, 1, 2, 3), then x at y = 2 has the line (0, 2) again and
    // gives 3 at x = 3. With x first, y would meet (0, 3) and give 0.75 * 3 = 2.25, rounded to 2.
    // In the cases with an axis of three voxels the order shows at the cell (3, 3) and its
    // partner, where the other order would end in 2.5, rounded to 3.
    const Case cases[] = {
        {{2, 2, 1}, "R = (4, 4, 1): y, then x", {3, 2}, 3},
        {{2, 2, 1}, "R = (4, 4, 1): y, then x", {2, 3}, 2},
        {{2, 3, 1}, "R = (4, 6, 1): x, then y", {3, 2}, 2},
        {{2, 3, 1}, "R = (4, 6, 1): x, then y", {3, 3}, 2},
        {{3, 2, 1}, "R = (6, 4, 1): y, then x", {2, 3}, 2},
        {{3, 2, 1}, "R = (6, 4, 1): y, then x", {3, 3}, 2},
    };
    auto model = VymModel::CreateModel();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.order);
        auto source = MakeRaster(model, MakeArray<unsigned char>(c.extents, [](size_t x, size_t y, size_t) {
                                     return x == 1 && y == 1 ? 2.0 : 0.0;
                                 }));
        const auto result = Increased<unsigned char>(source, InterpolationType::Linear, {2, 2, 1});
        const auto& values = GetVolumeArray<unsigned char>(*result);
        EXPECT_EQ(int(values[c.cell[0]][c.cell[1]][0]), c.expected) << c.cell[0] << ", " << c.cell[1];
    }
}

TEST(VoxelIncreaseTest, InPlaceKeepsPlacementAndFactorOneKeepsValues)
{
    auto model = VymModel::CreateModel();
    auto raster = MakeRaster(model, MakeArray<double>({3, 4, 2}, [](size_t x, size_t y, size_t z) { return x * 1.5 + y - z; }),
                             MakeArray<unsigned short>({3, 4, 2}, [](size_t x, size_t, size_t) { return double(x); }));
    raster->SetVectors(ON_3dVector(3, 0, 0), ON_3dVector(0, 4, 0), ON_3dVector(0, 0, 2));
    // Copied, since the raster is changed in place below.
    const VoxelArray<double> before = GetVolumeArray<double>(*raster);
    const unsigned volumeCount = raster->GetVolumeChangedCount();
    const unsigned segmentCount = raster->GetSegmentChangedCount();

    // 9 is none of the three kinds. The kind is looked at only when an axis is enlarged, so with
    // all factors 1 it goes unnoticed, yet volume and labels each report one change.
    IncreaseVoxel(raster, InterpolationType(9), {1, 1, 1});
    EXPECT_TRUE(GetVolumeArray<double>(*raster) == before) << "no pass, no type check";
    EXPECT_EQ(raster->GetVolumeChangedCount(), volumeCount + 1);
    EXPECT_EQ(raster->GetSegmentChangedCount(), segmentCount + 1);

    IncreaseVoxel(raster, InterpolationType::Linear, {2, 1, 2});
    EXPECT_EQ(ExtentsOf(GetVolumeArray<double>(*raster)), (std::array<size_t, 3>{6, 4, 4}));
    EXPECT_EQ(ExtentsOf(GetSegmentArray<unsigned short>(*raster)), (std::array<size_t, 3>{6, 4, 4}));
    // The vectors span the whole volume, not one voxel: 3 units over 3 voxels become 3 units over
    // 6, so the voxel size halves while the box stays put.
    EXPECT_EQ(raster->GetVectorX(), ON_3dVector(3, 0, 0)) << "the same box with smaller voxels";
    EXPECT_EQ(raster->GetModel(), model.get());
}

TEST(VoxelIncreaseTest, RefusalsLeaveTheRasterAsItWas)
{
    auto model = VymModel::CreateModel();
    auto raster = MakeRaster(model, MakeArray<float>({2, 2, 2}, [](size_t x, size_t, size_t) { return double(x); }));
    boost::intrusive_ptr<VymRasterImage3D> result;
    // Factor 2 on x forces a pass, so here the unknown kind is refused. By then the result raster
    // already exists, which the next check relies on.
    EXPECT_EQ(RuntimeErrorText([&] { IncreaseVoxel(raster, result, InterpolationType(3), {2, 1, 1}); }),
              VoxelErrors::kInvalidInterpolationType);
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*result)), (std::array<size_t, 3>{0, 0, 0}))
        << "an empty volume of the source's type";

    // The volume stays a supported float; just the labels get a type that cannot be enlarged, so
    // the error comes from the second half of the work.
    raster->GetModifiableAnySegments() = NewVoxelArray<unsigned int>({2, 2, 2});
    EXPECT_EQ(RuntimeErrorText([&] { IncreaseVoxel(raster, result, InterpolationType::Linear, {2, 1, 1}); }),
              VoxelErrors::kUnsupportedVolumeType);
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*result)), (std::array<size_t, 3>{4, 2, 2})) << "volume done first";
    // In place, nothing is stored until both arrays are ready. If the volume were written first,
    // the failure on the labels would leave a 4 x 2 x 2 volume beside 2 x 2 x 2 labels.
    EXPECT_EQ(RuntimeErrorText([&] { IncreaseVoxel(raster, InterpolationType::Linear, {2, 1, 1}); }),
              VoxelErrors::kUnsupportedVolumeType);
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*raster)), (std::array<size_t, 3>{2, 2, 2}));

    for (boost::any volume : {boost::any(NewVoxelArray<char>({2, 2, 2})), boost::any(NewVoxelArray<short>({2, 2, 2})),
                              boost::any(NewVoxelArray<unsigned int>({2, 2, 2})), boost::any()})
    {
        auto unsupported = MakeRaster(model, volume);
        EXPECT_EQ(RuntimeErrorText([&] { IncreaseVoxel(unsupported, InterpolationType::Linear, {2, 2, 2}); }),
                  VoxelErrors::kUnsupportedVolumeType);
    }

    // A volume with no voxels is not an error. The result held a float volume from the calls
    // above, so finding unsigned short shows that it was replaced by a new raster.
    auto empty = MakeRaster(model, boost::any(NewVoxelArray<double>({0, 4, 4})));
    IncreaseVoxel(empty, result, InterpolationType::Linear, {2, 2, 2});
    EXPECT_TRUE(result->IsVolumeType<unsigned short>()) << "the new raster's default volume";
}

} // namespace
} // namespace Vy::Test
