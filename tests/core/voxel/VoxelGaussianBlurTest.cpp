// Gaussian blur: kernel and width rule, constant volumes, conserved sums,
// renormalised borders, vector volumes and the refused parameters.
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelGaussianBlur.h"
#include "tests/core/voxel/VoxelTestSupport.h"

namespace Vy::Test {
namespace {

// With v = 1 the raw weights are 1 and exp(-1/2) = 0.606531. The centre counts once and the
// neighbour twice, so the divisor is 1 + 2 * 0.606531 = 2.213061, giving 0.451863 and 0.274069.
TEST(VoxelGaussianBlurTest, HalfKernelIsNormalisedOverTheFullWidth)
{
    double taps[5];
    MakeGaussianHalfKernel(2, 1.0, taps);
    EXPECT_NEAR(taps[0], 0.451863, 5e-7);
    EXPECT_NEAR(taps[1], 0.274069, 5e-7);
    float single[5];
    // Five taps stand for a width of 9. The variance 2 differs from its square root here, so a
    // kernel that took v for the standard deviation would fail the ratio check below.
    MakeGaussianHalfKernel(5, 2.0, single);
    EXPECT_NEAR(single[0] + 2 * (single[1] + single[2] + single[3] + single[4]), 1.0f, 1e-6);
    EXPECT_NEAR(single[1] / single[0], std::exp(-0.25), 1e-6) << "v is the variance: exp(-i^2 / 2v)";
}

// A line of 41 doubles with one 1 in the middle, blurred along x only.
std::vector<double> BlurredImpulse(double v, size_t size)
{
    auto model = VymModel::CreateModel();
    auto raster = MakeRaster(model, MakeArray<double>({41, 1, 1}, [](size_t x, size_t, size_t) { return x == 20 ? 1.0 : 0.0; }));
    GaussianBlurVoxel(raster, v, size);
    // Read after the blur. Only x is longer than one voxel, so the flat data runs along x in
    // either storage order, and the values are copied out because the raster ends with this
    // function.
    const auto& line = GetVolumeArray<double>(*raster);
    return std::vector<double>(line.data(), line.data() + 41);
}

// The blurred impulse is a picture of the kernel: voxel 20 + k is non-zero exactly when the kernel
// has a tap at offset k. Size 0 selects the width from the variance; any other size is used as
// given, an even one acting as the odd size below it, so 8 reaches (8 - 1) / 2 = 3 voxels.
TEST(VoxelGaussianBlurTest, WidthFollowsTheSizeOrTheVarianceRule)
{
    struct Case
    {
        double v;
        size_t size;
        int reach; // neighbours reached on each side
    };
    const Case cases[] = {
        {1.0, 0, 1},  // size 3
        {2.0, 0, 4},  // size 10, acting as 9
        {4.0, 0, 11}, // size 23
        {3.0, 7, 3},  {3.0, 8, 3}, {3.0, 1, 0}, {3.0, 2, 0},
    };
    for (const Case& c : cases)
    {
        const std::vector<double> line = BlurredImpulse(c.v, c.size);
        for (int i = 0; i < 41; ++i)
        {
            const bool reached = std::abs(i - 20) <= c.reach;
            EXPECT_EQ(line[size_t(i)] != 0.0, reached) << "v " << c.v << " size " << c.size << " at " << i;
        }
        // The longest reach is 11 and the impulse lies 20 voxels from either end, so no voxel that
        // sees it has lost a tap and been renormalised. The sum is therefore that of the kernel,
        // 1.
        EXPECT_NEAR(std::accumulate(line.begin(), line.end(), 0.0), 1.0, 1e-12) << "the sum is kept away from the faces";
    }
}

template <class T>
class VoxelBlurTypedTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};
TYPED_TEST_SUITE(VoxelBlurTypedTest, SupportedVolumeTypes);

TYPED_TEST(VoxelBlurTypedTest, ConstantVolumesStayConstantUpToTheirFaces)
{
    using T = TypeParam;
    // Axes of one voxel are shorter than the kernel: even width 3 (v = 1) has just its centre tap
    // inside there, and dividing by the remaining weight must still give 100.
    for (const auto& n : {std::array<size_t, 3>{7, 5, 6}, std::array<size_t, 3>{9, 1, 4}, std::array<size_t, 3>{1, 1, 1}})
        for (double v : {0.7, 1.0, 3.0})
        {
            // The labels vary along x because constant ones would look the same after a blur.
            auto raster = MakeRaster(this->model, MakeArray<T>(n, [](size_t, size_t, size_t) { return 100.0; }),
                                     MakeArray<unsigned char>(n, [](size_t x, size_t, size_t) { return double(x); }));
            // A copy, not a reference: a reference would follow the raster and compare the labels
            // with themselves.
            const VoxelArray<unsigned char> labels = GetSegmentArray<unsigned char>(*raster);
            GaussianBlurVoxel(raster, v, 0);
            const auto& values = GetVolumeArray<T>(*raster);
            for (size_t i = 0; i < values.num_elements(); ++i)
                ASSERT_NEAR(FirstComponent(values.data()[i]), 100.0, kIsInteger<T> ? 0.0 : 1e-4) << i;
            EXPECT_TRUE(GetSegmentArray<unsigned char>(*raster) == labels) << "labels untouched";
        }
}

TYPED_TEST(VoxelBlurTypedTest, SmallSizesKeepEveryValue)
{
    using T = TypeParam;
    std::mt19937 random(3);
    // Values stay in 0 to 199, so unsigned char holds them too, and the fixed seed repeats the
    // same volume on each run.
    const auto values = MakeArray<T>({5, 4, 3}, [&](size_t, size_t, size_t) { return double(random() % 200); });
    for (size_t size : {1, 2})
    {
        auto raster = MakeRaster(this->model, values);
        // Sizes 1 and 2 both leave a single tap of weight 1. The explicit size wins over the
        // variance, which by its own rule would give v = 2 a width of 10.
        GaussianBlurVoxel(raster, 2.0, size);
        EXPECT_TRUE(GetVolumeArray<T>(*raster) == values) << size;
    }
}

TEST(VoxelGaussianBlurTest, SumIsKeptAwayFromTheFacesAndBordersAreRenormalised)
{
    auto model = VymModel::CreateModel();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(0, 10);
    // Content only in the middle: every voxel it reaches (2 voxels with
    // v = 2, size 5) still has all its taps inside the volume.
    const auto inner = [&](size_t x, size_t y, size_t z) {
        // The test on the coordinates comes first, so a random number is drawn just for voxels
        // inside the box.
        return (x >= 6 && x < 14 && y >= 6 && y < 12 && z >= 6 && z < 10) ? value(random) : 0.0;
    };
    auto raster = MakeRaster(model, MakeArray<double>({20, 18, 16}, inner));
    const auto& before = GetVolumeArray<double>(*raster);
    // The sum has to be taken before the blur, since the reference above shows the raster's
    // current volume and not a snapshot.
    const double sum = std::accumulate(before.data(), before.data() + before.num_elements(), 0.0);
    GaussianBlurVoxel(raster, 2.0, 5);
    const auto& after = GetVolumeArray<double>(*raster);
    EXPECT_NEAR(std::accumulate(after.data(), after.data() + after.num_elements(), 0.0), sum, 1e-9 * sum);

    // At a face the missing taps are left out: a step 0 | 10 at the lower
    // face of a short line keeps a weighted mean of what is there.
    auto step = MakeRaster(model, MakeArray<double>({2, 1, 1}, [](size_t x, size_t, size_t) { return x == 0 ? 0.0 : 10.0; }));
    GaussianBlurVoxel(step, 1.0, 3);
    const double k0 = 0.4518627, k1 = 0.2740686;
    // Voxel 0 sees itself (0) and its upper neighbour (10): 2.740686 / 0.725931 = 3.7754. Without
    // the division by k0 + k1 it would be 2.7407, darkened by the missing tap.
    EXPECT_NEAR((GetVolumeArray<double>(*step)[0][0][0]), 10 * k1 / (k0 + k1), 1e-6);
    EXPECT_NEAR((GetVolumeArray<double>(*step)[1][0][0]), 10 * k0 / (k0 + k1), 1e-6);
}

TEST(VoxelGaussianBlurTest, IntegerAndVectorVolumesFollowTheScalarResult)
{
    auto model = VymModel::CreateModel();
    std::mt19937 random(7);
    std::vector<double> line(30);
    for (double& v : line)
        v = double(random() % 256);
    // Varying along x only: the y and z passes keep the values.
    const auto field = [&](size_t x, size_t, size_t) { return line[x]; };
    auto bytes = MakeRaster(model, MakeArray<unsigned char>({30, 3, 2}, field));
    auto doubles = MakeRaster(model, MakeArray<double>({30, 3, 2}, field));
    auto vectors = MakeRaster(model, MakeArray<ON_3dVector>({30, 3, 2}, field));
    // The list copies the pointers, not the rasters, so the blur works on the three volumes read
    // below.
    for (const auto& raster : {bytes, doubles, vectors})
        GaussianBlurVoxel(raster, 2.0, 0);
    const auto& b = GetVolumeArray<unsigned char>(*bytes);
    const auto& d = GetVolumeArray<double>(*doubles);
    const auto& v = GetVolumeArray<ON_3dVector>(*vectors);
    for (size_t z = 0; z < 2; ++z)
        for (size_t y = 0; y < 3; ++y)
            for (size_t x = 0; x < 30; ++x)
            {
                // Rounding to the nearest integer is off by at most half a unit; truncation would
                // exceed this bound.
                EXPECT_NEAR(double(b[x][y][z]), d[x][y][z], 0.5 + 1e-9) << x;
                // The three components hold value, -value and value / 2, so each must be blurred
                // on its own to keep these ratios.
                EXPECT_NEAR(v[x][y][z].x, d[x][y][z], 1e-9) << x;
                EXPECT_NEAR(v[x][y][z].y, -d[x][y][z], 1e-9) << x;
                EXPECT_NEAR(v[x][y][z].z, d[x][y][z] / 2, 1e-9) << x;
            }
}

TEST(VoxelGaussianBlurTest, RefusedParametersAndTypesChangeNothing)
{
    auto model = VymModel::CreateModel();
    auto raster = MakeRaster(model, MakeArray<float>({4, 4, 4}, [](size_t x, size_t, size_t) { return double(x); }));
    const VoxelArray<float> before = GetVolumeArray<float>(*raster);
    const unsigned count = raster->GetVolumeChangedCount();
    struct Case
    {
        double v;
        size_t size;
        const char* text;
    };
    // NaN compares false with everything, so a plain test for v <= 0 would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, 3, VoxelErrors::kInvalidBlurVariance}, {-1.0, 3, VoxelErrors::kInvalidBlurVariance},
        {nan, 3, VoxelErrors::kInvalidBlurVariance}, {inf, 0, VoxelErrors::kInvalidBlurVariance},
        {0.5, 0, VoxelErrors::kBlurWidthBelowOne},   {0.64, 0, VoxelErrors::kBlurWidthBelowOne},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RuntimeErrorText([&] { GaussianBlurVoxel(raster, c.v, c.size); }), c.text) << c.v;
        EXPECT_TRUE(GetVolumeArray<float>(*raster) == before);
        EXPECT_EQ(raster->GetVolumeChangedCount(), count) << "not even notified";
    }
    // 0.65 lies just above the refused 0.64. Width 1 is a single tap of weight 1, so the raster
    // still equals the copy taken at the start.
    EXPECT_NO_THROW(GaussianBlurVoxel(raster, 0.65, 0)) << "width 1 is the smallest kernel";
    EXPECT_TRUE(GetVolumeArray<float>(*raster) == before);

    // A huge width is no huge kernel: taps beyond the longest axis are not
    // kept, and the result is each line's weighted mean.
    EXPECT_NO_THROW(GaussianBlurVoxel(raster, 1e300, 0));
    // The largest size_t is the edge case for width arithmetic: adding 1 to it wraps to 0.
    EXPECT_NO_THROW(GaussianBlurVoxel(raster, 1.0, std::numeric_limits<size_t>::max()));

    // The last entry is an empty boost::any, a raster with no volume at all, and gets the same
    // error as an unsupported element type.
    for (boost::any volume : {boost::any(NewVoxelArray<char>({2, 2, 2})), boost::any(NewVoxelArray<short>({2, 2, 2})),
                              boost::any(NewVoxelArray<unsigned int>({2, 2, 2})), boost::any()})
    {
        auto unsupported = MakeRaster(model, volume);
        const unsigned before = unsupported->GetVolumeChangedCount();
        EXPECT_EQ(RuntimeErrorText([&] { GaussianBlurVoxel(unsupported, 1.0, 0); }), VoxelErrors::kUnsupportedVoxelType);
        EXPECT_EQ(unsupported->GetVolumeChangedCount(), before);
    }
}

} // namespace
} // namespace Vy::Test
