// Raster volumes: every element type in the volume and in the segments, type
// checks, voxel counts and centres, change counters, and the rule that a
// raster is neither stored nor copied.
#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyuDuplicateMap.h"
#include "tests/core/model/ShapeRecordBytes.h"
#include "tests/support/ExpectErrors.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

// Drives raster volumes with each supported element type, held as boost::multi_array inside
// boost::any. The helpers ask one yes-or-no question per type and collect the answers in a fixed
// order, so a false yes for a second type fails just like a missing one. RasterTest supplies a new
// model and raster per test, and the typed suite derives from it to repeat its tests for each
// type. Fetching a modifiable holder already counts as a change, so tests that compare counters
// fetch one only where a change is meant.
template <class... Ts>
struct TypeList
{
};

// The nine element types a volume or segment array may hold.
using ElementTypes =
    TypeList<char, unsigned char, short, unsigned short, unsigned int, float, double, ON_3fVector, ON_3dVector>;

// Answers of the table for each element type, in the order of ElementTypes.
template <class... Ts>
std::vector<bool> VolumeAnswers(const VymRasterImage3D& raster, TypeList<Ts...>)
{
    // A braced list is evaluated left to right, so the answers keep the order of the type list.
    // Ts() is a throwaway value that only carries the type.
    return {raster.get_type_check().is_volume(raster, Ts())...};
}
// Same order as VolumeAnswers, so both results can be compared with the same OnlyAt vector.
template <class... Ts>
std::vector<bool> SegmentAnswers(const VymRasterImage3D& raster, TypeList<Ts...>)
{
    return {raster.get_type_check().is_segment(raster, Ts())...};
}
// Asks the raster by template argument instead of going through the table; the typed test requires
// both routes to agree.
template <class... Ts>
std::vector<bool> IsVolumeTypeAnswers(const VymRasterImage3D& raster, TypeList<Ts...>)
{
    return {raster.IsVolumeType<Ts>()...};
}

// True exactly at the position of T in ElementTypes; all false for a type
// that is not one of them.
template <class T, class... Ts>
std::vector<bool> OnlyAt(TypeList<Ts...>)
{
    // For short this gives false, false, true and then six times false.
    return {std::is_same_v<T, Ts>...};
}

// VoxelShape serves as the probe because it has to find the held element type before it can
// answer.
std::string UnsupportedText(const VymRasterImage3D& raster)
{
    return RuntimeErrorText([&] { raster.VoxelShape(); });
}

// Members are initialised in the order of declaration, so model has to stay above raster, which is
// created from it.
class RasterTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymRasterImage3D> raster = model->Create<VymRasterImage3D>();
};

// Both change counters start at 1, not 0, which is why later tests expect 2 after a single
// replacement. The rfind call with position 0 is a prefix test: it returns 0 only if the label
// begins with the text.
TEST_F(RasterTest, NewRasterHoldsEmptyUnsignedShortVolumeAndUnsignedCharSegments)
{
    EXPECT_EQ(VolumeAnswers(*raster, ElementTypes()), OnlyAt<unsigned short>(ElementTypes()));
    EXPECT_EQ(SegmentAnswers(*raster, ElementTypes()), OnlyAt<unsigned char>(ElementTypes()));
    EXPECT_EQ(raster->VoxelShape(), (std::array<size_t, 3>{0, 0, 0}));
    EXPECT_EQ(raster->GetVolumeChangedCount(), 1u);
    EXPECT_EQ(raster->GetSegmentChangedCount(), 1u);
    EXPECT_EQ(raster->GetShapeName(), L"Voxel");
    EXPECT_EQ(raster->GetLabelName().rfind(L"Voxel: ", 0), 0u);
    EXPECT_EQ(raster->GetOrigin(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(raster->GetVectorZ(), ON_3dVector(0, 0, 1));
    EXPECT_FALSE(raster->IsDuplicable());
}

TEST_F(RasterTest, ReplacingTheVolumeLeavesTheSegmentsAndTheirCount)
{
    const int64_t before = raster->GetChangedCount();
    // Assigning to the holder replaces the array together with its element type. The volume
    // counter goes from 1 to 2 and the shape's general counter rises by one.
    raster->GetModifiableAnyVolumes() = boost::multi_array<short, 3>(boost::extents[1][2][3]);
    EXPECT_EQ(VolumeAnswers(*raster, ElementTypes()), OnlyAt<short>(ElementTypes()));
    EXPECT_EQ(SegmentAnswers(*raster, ElementTypes()), OnlyAt<unsigned char>(ElementTypes()));
    EXPECT_THROW(raster->VoxelShape(), std::runtime_error) << "the table knows short volumes; no algorithm serves them";
    EXPECT_EQ(raster->GetVolumeChangedCount(), 2u);
    EXPECT_EQ(raster->GetSegmentChangedCount(), 1u);
    EXPECT_EQ(raster->GetChangedCount(), before + 1);
}

TEST_F(RasterTest, EditingThroughTheModifiableHolderCountsAsAChange)
{
    auto body = WorkBody(*model);
    body->AddShape(raster);
    // This first fetch takes the segment counter to 2. It comes before the body and model counts
    // are saved, so their later rise can only stem from the edit below.
    raster->GetModifiableAnySegments() = MakeVoxelArray<unsigned short>({2, 2, 2});
    const int64_t bodyBefore = body->GetChangedCount();
    const int64_t modelBefore = model->GetChangedCount();
    // The fetch itself raises the counter to 3; the write through the reference is a plain array
    // write that nobody sees. Code that keeps such a reference and writes later has to fetch the
    // holder again to announce the change.
    auto& labels = boost::any_cast<boost::multi_array<unsigned short, 3>&>(raster->GetModifiableAnySegments());
    labels[1][0][1] = 7;
    EXPECT_EQ(raster->GetSegmentChangedCount(), 3u);
    EXPECT_EQ(raster->GetVolumeChangedCount(), 1u);
    EXPECT_GT(body->GetChangedCount(), bodyBefore);
    EXPECT_GT(model->GetChangedCount(), modelBefore);
    const auto& read = boost::any_cast<const boost::multi_array<unsigned short, 3>&>(raster->GetAnySegments());
    EXPECT_EQ(read[1][0][1], 7);
    EXPECT_EQ(raster->GetSegmentChangedCount(), 3u) << "reading is not a change";
}

TEST_F(RasterTest, AnythingButANineTypeArrayIsAnUnsupportedVolume)
{
    struct Case
    {
        const char* name;
        boost::any holder;
    };
    // Each row misses in one respect: no content, element type, number of dimensions or container.
    // In C++ signed char is a type of its own, distinct from char, so it does not match the char
    // entry.
    const std::vector<Case> cases = {
        {"empty holder", boost::any()},
        {"int elements", boost::multi_array<int, 3>(boost::extents[1][1][1])},
        {"signed char elements", boost::multi_array<signed char, 3>(boost::extents[1][1][1])},
        {"two dimensions", boost::multi_array<unsigned short, 2>(boost::extents[2][2])},
        {"a plain vector", std::vector<unsigned short>(8)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one raster, so each assignment also has to displace the answers of the
        // case before.
        raster->GetModifiableAnyVolumes() = c.holder;
        EXPECT_EQ(VolumeAnswers(*raster, ElementTypes()), std::vector<bool>(9, false));
        EXPECT_EQ(UnsupportedText(*raster), "unsupported voxel type");
    }
}

TEST_F(RasterTest, ExtentsThatOverflowSizeTAreAClearError)
{
    // boost::multi_array multiplies its extents without a check: these claim
    // 2^64 + 4 voxels and allocate 4.
    const size_t claimed = (size_t(1) << 62) + 1;
    EXPECT_THROW(MakeVoxelArray<unsigned char>({claimed, 4, 1}), std::overflow_error)
        << "refused before anything is allocated";

    // An empty array is put in first and then resized in place, because MakeVoxelArray would
    // refuse these extents and VoxelShape would never see them.
    raster->GetModifiableAnyVolumes() = boost::multi_array<unsigned char, 3>();
    auto& volume = boost::any_cast<boost::multi_array<unsigned char, 3>&>(raster->GetModifiableAnyVolumes());
    volume.resize(boost::extents[static_cast<boost::multi_array_types::index>(claimed)][4][1]);
    // Confirms that the product really wrapped to 4, so the exception below comes from checking
    // the extents and not from a failed allocation.
    ASSERT_EQ(volume.num_elements(), 4u);
    EXPECT_THROW(raster->VoxelShape(), std::overflow_error);
}

TEST(MakeVoxelArrayTest, TheFirstIndexRunsFastestInMemory)
{
    // Extents 3, 4, 5 give strides 1, 3 and 3 * 4 = 12. The default storage order of
    // boost::multi_array would give 20, 5 and 1, and code that walks the memory directly would
    // then mix up the axes.
    const auto volume = MakeVoxelArray<float>({3, 4, 5});
    const boost::multi_array_types::index* strides = volume.strides();
    EXPECT_EQ(strides[0], 1);
    EXPECT_EQ(strides[1], 3);
    EXPECT_EQ(strides[2], 12);
    EXPECT_EQ(&volume[2][1][0] - volume.data(), 2 + 3 * 1);
}

TEST_F(RasterTest, TableOfAnotherVoxelKindAnswersFalse)
{
    // The questions use the types for which a new raster answers yes, so a table that ignored
    // which object it is asked about would fail here.
    auto plain = model->Create<VymIVoxel>();
    const auto& table = raster->get_type_check();
    EXPECT_FALSE(table.is_volume(*plain, static_cast<unsigned short>(0)));
    EXPECT_FALSE(table.is_segment(*plain, static_cast<unsigned char>(0)));
}

TEST_F(RasterTest, DeepCopyTakesOnlyTheShapePartAndReportsFailure)
{
    raster->SetName(L"ct");
    raster->GetModifiableAnyVolumes() = MakeVoxelArray<float>({1, 1, 1});
    auto other = model->Create<VymRasterImage3D>();
    VyuDuplicateMap map;
    // A false result does not mean that nothing happened: the name has already been taken over,
    // while the target keeps its default unsigned short volume instead of the float one.
    EXPECT_FALSE(raster->DeepCopy(other, map));
    EXPECT_EQ(other->GetName(), L"ct");
    EXPECT_TRUE(other->IsVolumeType<unsigned short>()) << "the voxels are not copied";
}

// One typed test per element type T, with T in the volume and in the segments.
template <class T>
class RasterElementTypeTest : public RasterTest
{
};

using NineTypes =
    ::testing::Types<char, unsigned char, short, unsigned short, unsigned int, float, double, ON_3fVector, ON_3dVector>;
// GoogleTest needs its own list type, so the nine types are written twice. The two lists have to
// stay equal: a type found only here would make OnlyAt expect false everywhere.
TYPED_TEST_SUITE(RasterElementTypeTest, NineTypes);

TYPED_TEST(RasterElementTypeTest, TypeChecksAnswerExactlyForTheHeldType)
{
    using T = TypeParam;
    // The base class depends on the type parameter, so its members are not found by plain name and
    // need this->.
    auto& raster = this->raster;
    raster->GetModifiableAnyVolumes() = MakeVoxelArray<T>({2, 3, 4});
    EXPECT_EQ(VolumeAnswers(*raster, ElementTypes()), OnlyAt<T>(ElementTypes()));
    EXPECT_EQ(IsVolumeTypeAnswers(*raster, ElementTypes()), OnlyAt<T>(ElementTypes()));
    EXPECT_EQ(SegmentAnswers(*raster, ElementTypes()), OnlyAt<unsigned char>(ElementTypes()))
        << "the segments keep their own type";

    // Now both holders have the same type, and the volume answers are asked again to show that
    // replacing the segments did not disturb them.
    raster->GetModifiableAnySegments() = MakeVoxelArray<T>({2, 3, 4});
    EXPECT_EQ(SegmentAnswers(*raster, ElementTypes()), OnlyAt<T>(ElementTypes()));
    EXPECT_EQ(VolumeAnswers(*raster, ElementTypes()), OnlyAt<T>(ElementTypes()));

    const auto& volume = boost::any_cast<const boost::multi_array<T, 3>&>(raster->GetAnyVolumes());
    EXPECT_EQ(volume[1][2][3], T()) << "a new array is zero-filled";
}

TYPED_TEST(RasterElementTypeTest, VoxelShapeAndCentresServeTheType)
{
    using T = TypeParam;
    auto& raster = this->raster;
    raster->GetModifiableAnyVolumes() = MakeVoxelArray<T>({2, 3, 4});
    // The early return skips the checks below at run time only; they are still compiled for these
    // three types.
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, short> || std::is_same_v<T, unsigned int>)
    {
        // The table knows these three element types, but no voxel algorithm serves them.
        EXPECT_EQ(UnsupportedText(*raster), "unsupported voxel type");
        return;
    }
    EXPECT_EQ(raster->VoxelShape(), (std::array<size_t, 3>{2, 3, 4}));
    raster->SetOrigin(ON_3dPoint(-1, 0, 1));
    raster->SetVectors(ON_3dVector(4, 0, 0), ON_3dVector(0, 3, 0), ON_3dVector(0, 0, 2));
    // The vectors span the whole volume, so a voxel measures 4/2, 3/3 and 2/4, that is 2, 1 and
    // 0.5. Half a voxel from the origin (-1, 0, 1) gives (0, 0.5, 1.25); index (1, 2, 3) adds 2, 2
    // and 1.5.
    ExpectNear(ON_3dPoint(0, 0.5, 1.25), raster->GetVoxelCenter(0, 0, 0), 1e-12);
    ExpectNear(ON_3dPoint(2, 2.5, 2.75), raster->GetVoxelCenter(1, 2, 3), 1e-12);
    // Only the first index is out of range: 2 is one past the last of two voxels.
    EXPECT_THROW(raster->GetVoxelCenter(2, 2, 3), std::out_of_range);

    // The segments' extents do not enter the voxel counts.
    raster->GetModifiableAnySegments() = MakeVoxelArray<T>({5, 5, 5});
    EXPECT_EQ(raster->VoxelShape(), (std::array<size_t, 3>{2, 3, 4}));
}

TYPED_TEST(RasterElementTypeTest, EachReplacementRaisesOnlyItsOwnCounter)
{
    using T = TypeParam;
    auto& raster = this->raster;
    auto body = WorkBody(*this->model);
    body->AddShape(raster);
    const int64_t shapeBefore = raster->GetChangedCount();
    const int64_t bodyBefore = body->GetChangedCount();

    raster->GetModifiableAnyVolumes() = MakeVoxelArray<T>({1, 1, 1});
    EXPECT_EQ(raster->GetVolumeChangedCount(), 2u);
    EXPECT_EQ(raster->GetSegmentChangedCount(), 1u);
    raster->GetModifiableAnySegments() = MakeVoxelArray<T>({1, 1, 1});
    // A second array of the same type counts again, so the shape's general counter rises by three
    // in all: one volume and two segment changes.
    raster->GetModifiableAnySegments() = MakeVoxelArray<T>({1, 1, 2});
    EXPECT_EQ(raster->GetVolumeChangedCount(), 2u);
    EXPECT_EQ(raster->GetSegmentChangedCount(), 3u);
    EXPECT_EQ(raster->GetChangedCount(), shapeBefore + 3);
    EXPECT_GT(body->GetChangedCount(), bodyBefore);
}

TYPED_TEST(RasterElementTypeTest, RasterOfTheTypeIsNeitherStoredNorCopied)
{
    using T = TypeParam;
    auto& raster = this->raster;
    raster->GetModifiableAnyVolumes() = MakeVoxelArray<T>({2, 2, 2});
    raster->GetModifiableAnySegments() = MakeVoxelArray<T>({2, 2, 2});
    WorkBody(*this->model)->AddShape(raster);
    try
    {
        // Storing starts at the model and reaches the raster through the work body, so a single
        // raster makes the whole model impossible to store.
        Store([&](CArchive& ar) { ar.WriteObject(this->model.get()); });
        ADD_FAILURE() << "the model was stored";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "VymIVoxel::Serialize() is not implemented.");
    }

    auto target = VymModel::CreateModel();
    // The count is taken before the attempt to show that a refused duplicate leaves no half-made
    // object registered in the target.
    const size_t registered = target->GetRegisteredObjectCount();
    EXPECT_FALSE(raster->Duplicate(target));
    EXPECT_EQ(target->GetRegisteredObjectCount(), registered);
    // Duplicating the body still succeeds; the raster is left out of the copy instead of making it
    // fail.
    auto bodyCopy = RuntimeClassDownCast<VymBody>(WorkBody(*this->model)->Duplicate(target));
    ASSERT_TRUE(bodyCopy);
    EXPECT_TRUE(bodyCopy->GetShapes().empty());
}

} // namespace
} // namespace Vy::Test
