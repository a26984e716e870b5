// Down-sampling: block picks and means, extents that are not multiples of
// the factors, placement, thread-count independence and refusals.
#include <omp.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelReduce.h"
#include "tests/core/voxel/VoxelTestSupport.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

// Starts from an array without voxels, so each test also relies on ReduceVoxelArray giving the
// destination its extents. The destination must be a separate array from the source, since passing
// one array for both is refused.
template <class T>
VoxelArray<T> Reduced(const VoxelArray<T>& source, bool pick, const boost::array<size_t, 3>& factors)
{
    VoxelArray<T> out = NewVoxelArray<T>({0, 0, 0});
    ReduceVoxelArray(source, out, pick, factors);
    return out;
}

// Lays the values along x with extents of 1 in y and z, so a factor above 1 belongs on the first
// axis only. Values pass through Element, which rounds them for integer types.
template <class T>
VoxelArray<T> Row(const std::vector<double>& values)
{
    return MakeArray<T>({values.size(), 1, 1}, [&](size_t x, size_t, size_t) { return values[x]; });
}

TEST(VoxelReduceTest, WorkedExamplesOfPicksAndMeans)
{
    const auto row = Row<unsigned char>({1, 2, 10, 13, 7});
    // (1 + 2) / 2 = 1.5 becomes 2 and (10 + 13) / 2 = 11.5 becomes 12. The 7 has no partner and is
    // dropped rather than averaged alone. The pick below takes the first voxel of each pair, 1 and
    // 10.
    EXPECT_TRUE(Reduced(row, false, {2, 1, 1}) == Row<unsigned char>({2, 12})) << "the fifth voxel is in no block";
    EXPECT_TRUE(Reduced(row, true, {2, 1, 1}) == Row<unsigned char>({1, 10}));

    // The four values are listed with x fastest, v[x + 2 * y], and form exactly one block under
    // factors {2, 2, 1}.
    const auto block = [](std::vector<double> v) {
        return MakeArray<unsigned char>({2, 2, 1}, [&](size_t x, size_t y, size_t) { return v[x + 2 * y]; });
    };
    EXPECT_EQ(Reduced(block({0, 0, 0, 1}), false, {2, 2, 1})[0][0][0], 0) << "0.25 rounds down";
    EXPECT_EQ(Reduced(block({1, 1, 2, 2}), false, {2, 2, 1})[0][0][0], 2) << "1.5 rounds up";
    // The sum 131069 does not fit in 16 bits, so it has to be held in a wider type. The mean
    // 65534.5 then rounds up to 65535, the top of the range, without wrapping to 0.
    EXPECT_EQ(Reduced(Row<unsigned short>({65535, 65534}), false, {2, 1, 1})[0][0][0], 65535);

    // In float, 1e-8 added to 1 is lost, because neighbouring floats near 1 are about 1e-7 apart.
    // The comparison is exact, so the result must match one that is narrowed to float once, after
    // the division.
    VoxelArray<ON_3fVector> vectors = NewVoxelArray<ON_3fVector>({3, 1, 1});
    vectors[0][0][0] = ON_3fVector(1.0f, 0.1f, 0.0f);
    vectors[1][0][0] = ON_3fVector(2.0f, 0.2f, 1e-8f);
    vectors[2][0][0] = ON_3fVector(4.0f, 0.4f, 1.0f);
    const ON_3dVector sum = ON_3dVector(vectors[0][0][0]) + ON_3dVector(vectors[1][0][0]) + ON_3dVector(vectors[2][0][0]);
    EXPECT_EQ(Reduced(vectors, false, {3, 1, 1})[0][0][0], ON_3fVector(sum / 3.0)) << "summed in double precision";
}

TEST(VoxelReduceTest, MeansOfDoublesNearTheLargestValueStayFinite)
{
    // The plain sum of the block overflowed: a block of DBL_MAX averaged to
    // inf, vectors (DBL_MAX, -DBL_MAX, 1) to (inf, -inf, 1).
    constexpr double kMax = std::numeric_limits<double>::max();
    // Each row of four values is a single block under the factor 4, so one output voxel carries
    // the whole result.
    struct Case
    {
        const char* name;
        std::vector<double> values;
        double mean;
    };
    // In the third case the first two values already overflow a plain sum, and subtracting the
    // largest value twice leaves it at inf. Reaching 0 therefore needs every partial sum kept in
    // range. The last case is (1 + 0.5 + 1 + 0.5) / 4 = 0.75 of the largest value.
    const Case cases[] = {
        {"all the largest", {kMax, kMax, kMax, kMax}, kMax},
        {"all the lowest", {-kMax, -kMax, -kMax, -kMax}, -kMax},
        {"overflow and back", {kMax, kMax, -kMax, -kMax}, 0.0},
        {"half and more", {kMax, 0.5 * kMax, kMax, 0.5 * kMax}, 0.75 * kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // (EXPECT_DOUBLE_EQ would take inf for the largest double.)
        const double mean = Reduced(Row<double>(c.values), false, {4, 1, 1})[0][0][0];
        EXPECT_TRUE(std::isfinite(mean));
        // The tolerance follows the size of the inputs, not of the mean, because one expected mean
        // is 0 and a relative bound on it would allow no rounding at all.
        EXPECT_NEAR(mean, c.mean, 1e-15 * kMax);
    }
    // A larger block, 3 x 3 x 3 of the largest value.
    const auto cube = MakeArray<double>({3, 3, 3}, [](size_t, size_t, size_t) { return kMax; });
    // Equality is exact here. 1/27 has no exact binary form, so scaling each of the 27 values
    // before adding them could miss the largest value by a rounding step.
    EXPECT_EQ(Reduced(cube, false, {3, 3, 3})[0][0][0], kMax);

    VoxelArray<ON_3dVector> vectors = NewVoxelArray<ON_3dVector>({2, 1, 1});
    vectors[0][0][0] = ON_3dVector(kMax, -kMax, 1.0);
    vectors[1][0][0] = ON_3dVector(kMax, -kMax, 1.0);
    // The components are independent: the two huge ones must not overflow, and the 1.0 beside them
    // must come back exactly, not be lost to whatever keeps the others finite.
    EXPECT_EQ(Reduced(vectors, false, {2, 1, 1})[0][0][0], ON_3dVector(kMax, -kMax, 1.0));
}

template <class T>
class VoxelReduceTypedTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};
// Runs the typed tests once for each of the six element types, which they see as TypeParam.
TYPED_TEST_SUITE(VoxelReduceTypedTest, SupportedVolumeTypes);

TYPED_TEST(VoxelReduceTypedTest, MeansOfALinearFieldAreItsBlockCentres)
{
    using T = TypeParam;
    // The mean of a linear field over a block equals the field at the block's centre, which gives
    // an expected value without repeating the averaging. The largest value is 10 + 24 + 6 + 24 =
    // 64, so the field fits the byte type too.
    const auto field = [](double x, double y, double z) { return 10 + 4 * x + 2 * y + 6 * z; };
    const auto source = MakeArray<T>({7, 4, 5}, [&](size_t x, size_t y, size_t z) { return field(x, y, z); });
    const boost::array<size_t, 3> f = {2, 2, 2};
    const auto mean = Reduced(source, false, f);
    const auto pick = Reduced(source, true, f);
    // The extents are whole quotients: 7 / 2 = 3, 4 / 2 = 2 and 5 / 2 = 2. The assertion must come
    // before the loop, which indexes by these numbers.
    ASSERT_EQ(ExtentsOf(mean), (std::array<size_t, 3>{3, 2, 2}));
    ASSERT_EQ(ExtentsOf(pick), (std::array<size_t, 3>{3, 2, 2}));
    for (size_t z = 0; z < 2; ++z)
        for (size_t y = 0; y < 2; ++y)
            for (size_t x = 0; x < 3; ++x)
            {
                // Output voxel x averages source voxels 2x and 2x + 1, whose middle is index 2x +
                // 0.5. For voxel (0, 0, 0) that is 10 + 2 + 1 + 3 = 16. For vectors only the first
                // component is compared.
                EXPECT_NEAR(FirstComponent(mean[x][y][z]), field(2 * x + 0.5, 2 * y + 0.5, 2 * z + 0.5),
                            kIsInteger<T> ? 0.5 : 1e-5);
                // A pick is the voxel with the lowest index on each axis of the block, copied
                // without change.
                EXPECT_TRUE(pick[x][y][z] == source[2 * x][2 * y][2 * z]);
            }
    EXPECT_TRUE(Reduced(source, false, {1, 1, 1}) == source);
    EXPECT_TRUE(Reduced(source, true, {1, 1, 1}) == source);
    // A factor larger than the extent is accepted: 7 voxels hold no block of 8, so x becomes 0
    // while y and z keep their extents.
    EXPECT_EQ(ExtentsOf(Reduced(source, false, {8, 1, 1})), (std::array<size_t, 3>{0, 4, 5}));
}

TEST(VoxelReduceTest, RemaindersTakeNoPartAndTheDestinationKeepsItsOrder)
{
    // The value 1e6 marks the voxels outside the whole blocks, x = 4 and z = 2. If one of them
    // leaked into a block, its mean would be far above 1.
    const auto source = MakeArray<float>({5, 4, 3}, [](size_t x, size_t, size_t z) { return x == 4 || z == 2 ? 1e6 : 1.0; });
    const auto mean = Reduced(source, false, {2, 2, 2});
    ASSERT_EQ(ExtentsOf(mean), (std::array<size_t, 3>{2, 2, 1}));
    // Reads the 2 x 2 x 1 = 4 results straight from the storage, which works because the elements
    // lie next to each other.
    for (float v : std::vector<float>(mean.data(), mean.data() + 4))
        EXPECT_EQ(v, 1.0f);

    // A destination with the last index fastest, as a display cache may hold.
    VoxelArray<float> cOrder(boost::extents[1][1][1]);
    // Source and destination are stored in opposite orders, so voxels have to be matched by their
    // indices; a straight copy of memory would scramble them. The destination also starts with the
    // wrong extents.
    ReduceVoxelArray(MakeArray<float>({4, 2, 2}, [](size_t x, size_t y, size_t z) { return double(x + 10 * y + 100 * z); }),
                     cOrder, true, {2, 1, 2});
    ASSERT_EQ(ExtentsOf(cOrder), (std::array<size_t, 3>{2, 2, 1}));
    // Under factors {2, 1, 2}, output (1, 1, 0) starts at source voxel (2, 1, 0), which holds 2 +
    // 10 = 12.
    EXPECT_EQ(cOrder[1][1][0], 12.0f);
    // A stride of 1 on the last axis means that z is still fastest after the resize.
    EXPECT_EQ(cOrder.strides()[2], 1) << "storage order kept";
}

TEST(VoxelReduceTest, ResultsDoNotDependOnTheNumberOfThreads)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    // The extents leave a remainder on every axis: 37 = 12 * 3 + 1, 29 = 14 * 2 + 1 and 23 = 4 * 5
    // + 3. With only 4 output layers in z, the run with 8 threads has more threads than layers.
    const auto source = MakeArray<float>({37, 29, 23}, [&](size_t, size_t, size_t) { return value(random); });
    // The thread count is a setting that outlives the test, so it is saved here and put back after
    // the loop; otherwise later tests would run with 8.
    const int threads = omp_get_max_threads();
    std::vector<VoxelArray<float>> results;
    for (int n : {1, 2, 3, 8})
    {
        omp_set_num_threads(n);
        results.push_back(Reduced(source, false, {3, 2, 5}));
    }
    omp_set_num_threads(threads);
    // The comparison with the single-threaded result is exact. Floating-point addition depends on
    // its order, so splitting one block's sum among threads could show up here as a difference in
    // the last bits.
    for (const auto& result : results)
        EXPECT_TRUE(result == results.front());
}

TEST(VoxelReduceTest, NewRasterCoversItsWholeBlocksAndSegmentsArePicked)
{
    auto model = VymModel::CreateModel();
    auto source = MakeRaster(model, MakeArray<double>({5, 4, 3}, [](size_t x, size_t y, size_t z) { return double(x + y + z); }),
                             MakeArray<unsigned short>({5, 4, 3}, [](size_t x, size_t y, size_t z) { return double(x + 5 * y + 20 * z); }));
    source->SetOrigin(ON_3dPoint(1, 2, 3));
    // These vectors span the whole volume, not one voxel: 10 over 5 voxels is a step of 2 along x.
    // The z axis leans towards x, so an error in one axis also shifts the centres in another.
    source->SetVectors(ON_3dVector(10, 0, 0), ON_3dVector(0, 8, 0), ON_3dVector(3, 0, 6));
    source->SetOffset(9);

    boost::intrusive_ptr<VymRasterImage3D> result;
    ReduceVoxel(source, result, false, {2, 2, 2});
    EXPECT_EQ(result->GetModel(), nullptr);
    EXPECT_EQ(result->GetOrigin(), ON_3dPoint(1, 2, 3));
    EXPECT_EQ(result->GetOffset(), 9);
    // Each axis shrinks to the part its whole blocks cover: 4 of 5 voxels in x gives 10 * 4 / 5 =
    // 8, y is covered fully, and 2 of 3 in z turns (3, 0, 6) into (2, 0, 4).
    ExpectNear(ON_3dVector(8, 0, 0), result->GetVectorX(), 1e-12);
    ExpectNear(ON_3dVector(0, 8, 0), result->GetVectorY(), 1e-12);
    ExpectNear(ON_3dVector(2, 0, 4), result->GetVectorZ(), 1e-12);
    // Each output voxel sits on its block: centre of voxel (1, 1, 0) is the
    // middle of source voxels (2..3, 2..3, 0..1).
    const ON_3dPoint a = source->GetVoxelCenter(2, 2, 0), b = source->GetVoxelCenter(3, 3, 1);
    // Traced for x: the source centres are 1 + 5 + 0.5 = 6.5 and 1 + 7 + 1.5 = 9.5, with the
    // middle at 8. The output gives 1 + 1.5 * 4 + 0.5 * 2 = 8.
    ExpectNear((a + b) * 0.5, result->GetVoxelCenter(1, 1, 0), 1e-12);
    const auto& labels = GetSegmentArray<unsigned short>(*result);
    EXPECT_EQ(labels[1][1][0], 2 + 5 * 2) << "labels picked although values are averaged";
    // The mean of x + y + z is the sum of the means along each axis, 5.5, which binary holds
    // exactly.
    EXPECT_EQ(GetVolumeArray<double>(*result)[1][1][0], (2.5 + 2.5 + 0.5));

    // In place: the same arrays and axes; origin and offset stay.
    ReduceVoxel(source, false, {2, 2, 2});
    // The result was made from the source before the source was overwritten, so it serves as the
    // reference. The checks that read the source's old centres have to stay above the in-place
    // call.
    EXPECT_TRUE(GetVolumeArray<double>(*source) == GetVolumeArray<double>(*result));
    EXPECT_EQ(source->GetVectorZ(), result->GetVectorZ());
    EXPECT_EQ(source->GetOrigin(), ON_3dPoint(1, 2, 3));

    // Whole multiples keep the axes exactly.
    auto even = MakeRaster(model, MakeArray<unsigned char>({4, 4, 4}, [](size_t, size_t, size_t) { return 3.0; }));
    // 0.1, 0.3 and 0.7 have no exact binary form, so a needless scaling by covered over total
    // voxels could change their last bits. Four voxels with a factor of 4 leave no remainder, and
    // the y axis must compare equal.
    even->SetVectors(ON_3dVector(0.1, 0, 0), ON_3dVector(0, 0.3, 0), ON_3dVector(0, 0, 0.7));
    ReduceVoxel(even, true, {2, 4, 1});
    EXPECT_EQ(ExtentsOf(GetVolumeArray<unsigned char>(*even)), (std::array<size_t, 3>{2, 1, 4}));
    EXPECT_EQ(even->GetVectorY(), ON_3dVector(0, 0.3, 0));
}

TEST(VoxelReduceTest, RefusalsComeBeforeAnythingIsMade)
{
    auto model = VymModel::CreateModel();
    auto raster = MakeRaster(model, MakeArray<float>({4, 4, 4}, [](size_t, size_t, size_t) { return 1.0; }));
    boost::intrusive_ptr<VymRasterImage3D> result;
    // One zero factor is enough for a refusal, and the pointer stays null because the factors are
    // checked before a raster is created.
    EXPECT_EQ(RuntimeErrorText([&] { ReduceVoxel(raster, result, false, {2, 0, 2}); }), VoxelErrors::kInvalidReduceFactor);
    EXPECT_FALSE(result);
    EXPECT_EQ(RuntimeErrorText([&] { ReduceVoxel(raster, true, {0, 1, 1}); }), VoxelErrors::kInvalidReduceFactor);
    // The array form refuses to write into its own source, whereas the raster form does work in
    // place. Both refusals must leave the 4 x 4 x 4 volume as it was.
    VoxelArray<float>& same = GetModifiableVolumeArray<float>(*raster);
    EXPECT_EQ(RuntimeErrorText([&] { ReduceVoxelArray(same, same, true, {2, 2, 2}); }), VoxelErrors::kReduceInPlace);
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*raster)), (std::array<size_t, 3>{4, 4, 4}));

    // The float volume is supported but the short segments are not, so the failure comes from the
    // second array.
    raster->GetModifiableAnySegments() = NewVoxelArray<short>({4, 4, 4});
    EXPECT_EQ(RuntimeErrorText([&] { ReduceVoxel(raster, result, false, {2, 2, 2}); }), VoxelErrors::kUnsupportedVolumeType);
    // The form with a separate result has already stored the reduced volume when the segments are
    // refused, so a caller that catches the error holds a raster with a volume of 2 x 2 x 2.
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*result)), (std::array<size_t, 3>{2, 2, 2}));
    EXPECT_EQ(RuntimeErrorText([&] { ReduceVoxel(raster, false, {2, 2, 2}); }), VoxelErrors::kUnsupportedVolumeType);
    // The in-place form keeps the old volume after the same refusal, so volume and segments still
    // have equal extents.
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*raster)), (std::array<size_t, 3>{4, 4, 4}));

    // Plain char is a type of its own, distinct from unsigned char, and is refused like the
    // others. An empty boost::any counts as an unsupported type too.
    for (boost::any volume : {boost::any(NewVoxelArray<char>({2, 2, 2})), boost::any(NewVoxelArray<short>({2, 2, 2})),
                              boost::any(NewVoxelArray<unsigned int>({2, 2, 2})), boost::any()})
        EXPECT_EQ(RuntimeErrorText([&] { ReduceVoxel(MakeRaster(model, volume), false, {2, 2, 2}); }),
                  VoxelErrors::kUnsupportedVolumeType);
}

} // namespace
} // namespace Vy::Test
