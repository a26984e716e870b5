// Clipping a raster to an index box: geometry, values of every element type,
// both forms, and the boxes and types that are refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/VoxelClip.h"
#include "core/voxel/VoxelErrors.h"
#include "tests/core/voxel/VoxelTestSupport.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

// Gives 1 to 98, which fits a byte and is never 0, so a voxel left at zero is noticed. The factors
// differ per axis, so swapped indices show: (1, 0, 0) gives 8, (0, 1, 0) gives 4 and (0, 0, 1)
// gives 6.
double Code(size_t x, size_t y, size_t z)
{
    return double((x * 7 + y * 3 + z * 5) % 97 + 1);
}

TEST(VoxelClipTest, KeptVoxelsStayWhereTheyWereInSpace)
{
    // A voxel measures 0.1 on each axis: 10 / 100, 5 / 50 and 2 / 20. Starting at index (10, 0, 5)
    // therefore moves the origin to (1, 0, 0.5), and the 50 x 50 x 10 voxels kept span 5, 5 and 1.
    auto model = VymModel::CreateModel();
    auto source = MakeRaster(model, MakeArray<unsigned char>({100, 50, 20}, Code));
    source->SetVectors(ON_3dVector(10, 0, 0), ON_3dVector(0, 5, 0), ON_3dVector(0, 0, 2));
    source->SetOffset(128);
    const int first[3] = {10, 0, 5};
    const int last[3] = {60, 50, 15};
    boost::intrusive_ptr<VymRasterImage3D> result;
    ClipVoxel(source, result, first, last);

    ASSERT_TRUE(result);
    // The result pointer was empty, so the call had to create the raster itself.
    EXPECT_EQ(result->GetModel(), nullptr) << "the model made for the call is gone";
    ExpectNear(ON_3dPoint(1, 0, 0.5), result->GetOrigin(), 1e-12);
    ExpectNear(ON_3dVector(5, 0, 0), result->GetVectorX(), 1e-12);
    // The vectors span the whole volume and not one voxel, so they shrink with the number of
    // voxels kept.
    ExpectNear(ON_3dVector(0, 5, 0), result->GetVectorY(), 1e-12);
    ExpectNear(ON_3dVector(0, 0, 1), result->GetVectorZ(), 1e-12);
    EXPECT_EQ(result->GetOffset(), 128);
    const auto& clipped = GetVolumeArray<unsigned char>(*result);
    // Asserted, not just expected, because the loops below index the array by these extents.
    ASSERT_EQ(ExtentsOf(clipped), (std::array<size_t, 3>{50, 50, 10}));
    for (size_t z = 0; z < 10; ++z)
        for (size_t y = 0; y < 50; ++y)
            for (size_t x = 0; x < 50; ++x)
                ASSERT_EQ(clipped[x][y][z], Code(x + 10, y, z + 5)) << x << " " << y << " " << z;
    // A clipped voxel's centre is the source voxel's centre.
    ExpectNear(source->GetVoxelCenter(10 + 7, 3, 5 + 9), result->GetVoxelCenter(7, 3, 9), 1e-12);
}

template <class T>
class VoxelClipTypedTest : public ::testing::Test
{
protected:
    // Reached through this-> in the tests, as a member of a base class that depends on the
    // template parameter is not found by its bare name.
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};
TYPED_TEST_SUITE(VoxelClipTypedTest, SupportedVolumeTypes);

TYPED_TEST(VoxelClipTypedTest, ValuesAndLabelsAreCopiedUnchangedInPlace)
{
    using T = TypeParam;
    auto raster = MakeRaster(this->model, MakeArray<T>({6, 5, 4}, Code), MakeArray<unsigned short>({6, 5, 4}, Code));
    raster->SetOrigin(ON_3dPoint(1, 2, 3));
    // Slanted axes make an origin shift along x, y and z alone fail. One voxel step is (1, 1, 0),
    // (-1, 1, 0) and (0, 0, 2).
    raster->SetVectors(ON_3dVector(6, 6, 0), ON_3dVector(-5, 5, 0), ON_3dVector(0, 0, 8));
    raster->SetOffset(7);
    // This centre lies at (1, 2, 3) + 3.5 * (1, 1, 0) + 2.5 * (-1, 1, 0) + 1.5 * (0, 0, 2) = (2,
    // 8, 6) and has to stay there after the clip.
    const ON_3dPoint kept = raster->GetVoxelCenter(3, 2, 1);
    const unsigned volumeCount = raster->GetVolumeChangedCount();
    const unsigned segmentCount = raster->GetSegmentChangedCount();

    const int first[3] = {1, 2, 0};
    const int last[3] = {5, 4, 3};
    // Without a result argument the raster itself is replaced by its clipped part; it keeps its
    // model and its offset.
    ClipVoxel(raster, first, last);

    EXPECT_EQ(raster->GetModel(), this->model.get());
    EXPECT_EQ(raster->GetOffset(), 7);
    // One step for the whole clip, not one per array access or per changed property, so observers
    // that compare counts see a single change.
    EXPECT_EQ(raster->GetVolumeChangedCount(), volumeCount + 1);
    EXPECT_EQ(raster->GetSegmentChangedCount(), segmentCount + 1);
    const auto& values = GetVolumeArray<T>(*raster);
    const auto& labels = GetSegmentArray<unsigned short>(*raster);
    ASSERT_EQ(ExtentsOf(values), (std::array<size_t, 3>{4, 2, 3}));
    ASSERT_EQ(ExtentsOf(labels), (std::array<size_t, 3>{4, 2, 3}));
    for (size_t z = 0; z < 3; ++z)
        for (size_t y = 0; y < 2; ++y)
            for (size_t x = 0; x < 4; ++x)
            {
                EXPECT_TRUE(values[x][y][z] == Element<T>(Code(x + 1, y + 2, z)));
                EXPECT_EQ(labels[x][y][z], Code(x + 1, y + 2, z));
            }
    // Voxel (3, 2, 1) is now (2, 0, 1), its index less the box's first corner (1, 2, 0).
    ExpectNear(kept, raster->GetVoxelCenter(2, 0, 1), 1e-12);
}

TEST(VoxelClipTest, ArraysStoredInAnyOrderAreReadByIndex)
{
    // An array with the last index fastest (boost's default order).
    auto model = VymModel::CreateModel();
    // Here a step in x skips 6 elements and a step in z just one. A copy that ran through memory
    // as if x were fastest would mix up the values.
    VoxelArray<float> cOrder(boost::extents[4][3][2]);
    for (size_t x = 0; x < 4; ++x)
        for (size_t y = 0; y < 3; ++y)
            for (size_t z = 0; z < 2; ++z)
                cOrder[x][y][z] = float(Code(x, y, z));
    auto raster = MakeRaster(model, cOrder);
    const int first[3] = {1, 1, 1};
    // The last corner equals the extents; being exclusive, it is still inside the volume.
    const int last[3] = {4, 3, 2};
    boost::intrusive_ptr<VymRasterImage3D> result;
    ClipVoxel(raster, result, first, last);
    const auto& clipped = GetVolumeArray<float>(*result);
    ASSERT_EQ(ExtentsOf(clipped), (std::array<size_t, 3>{3, 2, 1}));
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 3; ++x)
            EXPECT_EQ(clipped[x][y][0], Code(x + 1, y + 1, 1));
    EXPECT_EQ(clipped.strides()[0], 1) << "results are stored with the first index fastest";
}

TEST(VoxelClipTest, TheWholeBoxCopiesAndAnEmptyAxisGivesNoVoxels)
{
    auto model = VymModel::CreateModel();
    auto raster = MakeRaster(model, MakeArray<double>({3, 4, 5}, Code));
    raster->SetVectors(ON_3dVector(3, 0, 0), ON_3dVector(0, 4, 0), ON_3dVector(0, 0, 5));
    const int zero[3] = {0, 0, 0};
    const int all[3] = {3, 4, 5};
    boost::intrusive_ptr<VymRasterImage3D> copy;
    ClipVoxel(raster, copy, zero, all);
    // Comparing the arrays covers their extents as well as their elements.
    EXPECT_TRUE(GetVolumeArray<double>(*copy) == GetVolumeArray<double>(*raster));
    EXPECT_EQ(copy->GetVectorZ(), raster->GetVectorZ());

    // First and last are both 2 on the y axis: an empty range is accepted, unlike one whose first
    // lies beyond its last.
    const int first[3] = {1, 2, 0};
    const int last[3] = {3, 2, 5};
    boost::intrusive_ptr<VymRasterImage3D> flat;
    ClipVoxel(raster, flat, first, last);
    EXPECT_EQ(ExtentsOf(GetVolumeArray<double>(*flat)), (std::array<size_t, 3>{2, 0, 5}));
    // No voxels along y leave a vector of length zero, while x keeps 2 of its 3 voxels and so 2 of
    // its length of 3.
    EXPECT_EQ(flat->GetVectorY(), ON_3dVector(0, 0, 0));
    EXPECT_EQ(flat->GetVectorX(), ON_3dVector(2, 0, 0));
}

TEST(VoxelClipTest, BoxesOutsideTheVolumeAreRefusedAndTheRasterKept)
{
    auto model = VymModel::CreateModel();
    // The labels have just 2 slices against the volume's 4, so a box can fit one array and not the
    // other.
    auto raster = MakeRaster(model, MakeArray<unsigned short>({4, 4, 4}, Code),
                             MakeArray<unsigned char>({4, 4, 2}, Code));
    struct Case
    {
        const char* name;
        std::array<int, 3> first, last;
    };
    // In the last case z ends at 3, which the 4 volume slices allow and the 2 label slices do not.
    // The box must fit both arrays.
    const Case cases[] = {
        {"negative first", {-1, 0, 0}, {2, 2, 2}},
        {"first beyond last", {3, 0, 0}, {2, 2, 2}},
        {"last beyond the volume", {0, 0, 0}, {5, 2, 2}},
        {"last beyond the segment array", {0, 0, 0}, {4, 4, 3}},
    };
    const ON_3dPoint origin = raster->GetOrigin();
    // Both counters are taken together, since a refused clip may raise neither of them.
    const unsigned counts = raster->GetVolumeChangedCount() + raster->GetSegmentChangedCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RuntimeErrorText([&] { ClipVoxel(raster, c.first.data(), c.last.data()); }),
                  VoxelErrors::kClipBoxOutsideVolume);
        EXPECT_EQ(ExtentsOf(GetVolumeArray<unsigned short>(*raster)), (std::array<size_t, 3>{4, 4, 4}));
        EXPECT_EQ(raster->GetOrigin(), origin);
        EXPECT_EQ(raster->GetVolumeChangedCount() + raster->GetSegmentChangedCount(), counts);
    }
}

TEST(VoxelClipTest, UnsupportedTypesFailWithTheirTexts)
{
    auto model = VymModel::CreateModel();
    // The float values can be clipped but the unsigned int labels cannot, so the failure comes
    // from the labels.
    auto wideLabels = MakeRaster(model, MakeArray<float>({3, 3, 3}, Code), boost::any(NewVoxelArray<unsigned int>({3, 3, 3})));
    const int first[3] = {1, 1, 1};
    const int last[3] = {3, 3, 3};
    boost::intrusive_ptr<VymRasterImage3D> result;
    EXPECT_EQ(RuntimeErrorText([&] { ClipVoxel(wideLabels, result, first, last); }), VoxelErrors::kUnsupportedVolumeType);
    // The values are clipped before the labels are looked at, so the result already holds 2 x 2 x
    // 2 values when the error is thrown, and its label array is empty.
    ASSERT_TRUE(result) << "the result holds what was done";
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*result)), (std::array<size_t, 3>{2, 2, 2}));
    EXPECT_EQ(ExtentsOf(GetSegmentArray<unsigned char>(*result)), (std::array<size_t, 3>{0, 0, 0}));

    EXPECT_EQ(RuntimeErrorText([&] { ClipVoxel(wideLabels, first, last); }), VoxelErrors::kUnsupportedVolumeType);
    // The in-place form must not expose such a half-done state: the raster still has its full
    // extents after the same error.
    EXPECT_EQ(ExtentsOf(GetVolumeArray<float>(*wideLabels)), (std::array<size_t, 3>{3, 3, 3})) << "in place: untouched";

    // The last entry holds no array at all and is refused with the same text as an element type
    // that is not supported. That text differs from the one for labels above.
    for (boost::any volume : {boost::any(NewVoxelArray<char>({3, 3, 3})), boost::any(NewVoxelArray<short>({3, 3, 3})),
                              boost::any(NewVoxelArray<unsigned int>({3, 3, 3})), boost::any()})
    {
        auto raster = MakeRaster(model, volume);
        EXPECT_EQ(RuntimeErrorText([&] { ClipVoxel(raster, first, last); }), VoxelErrors::kUnsupportedVoxelType);
    }
}

} // namespace
} // namespace Vy::Test
