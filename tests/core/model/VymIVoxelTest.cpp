// The voxel shape interface: placement, box, transform, voxel centres, size
// arithmetic, the operations a kind must provide, and the rule that voxel
// shapes are neither stored nor copied.
#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymIVoxel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/mfc/CException.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ShapeRecordBytes.h"
#include "tests/support/ExpectErrors.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

// The operands sit at the edge of a 64-bit size_t: kHalf * (kHalf / 2) is 2^63 and still fits,
// kHalf * kHalf is 2^64 and does not, and kMax is the largest value there is.
constexpr size_t kMax = std::numeric_limits<size_t>::max();
constexpr size_t kHalf = size_t(1) << 32;

// Every test starts from a new model and a new shape, so change counts and placements do not carry
// over between tests. The model has to be declared first, because the initialiser of the shape
// uses it and members are initialised in the order of their declaration.
class VoxelShapeTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymIVoxel> voxel = model->Create<VymIVoxel>();
};

TEST_F(VoxelShapeTest, NewShapeIsTheUnitCubeAtTheOriginWithoutOffset)
{
    EXPECT_EQ(voxel->GetOrigin(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(voxel->GetVectorX(), ON_3dVector(1, 0, 0));
    EXPECT_EQ(voxel->GetVectorY(), ON_3dVector(0, 1, 0));
    EXPECT_EQ(voxel->GetVectorZ(), ON_3dVector(0, 0, 1));
    EXPECT_EQ(voxel->GetOffset(), 0);
    EXPECT_EQ(voxel->GetShapeName(), L"IVoxel");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. What follows the colon is left open.
    EXPECT_EQ(voxel->GetLabelName().rfind(L"IVoxel: ", 0), 0u);
    EXPECT_FALSE(voxel->IsDuplicable());
    // Read after the getters above, so a getter that counted as a modifying access would show
    // here.
    EXPECT_EQ(voxel->GetChangedCount(), 1);
}

TEST_F(VoxelShapeTest, KindOperationsOfThePlainInterfaceThrowTheirTexts)
{
    struct Case
    {
        std::function<void()> call;
        std::string text;
    };
    // Two calls answer with the text of another operation. IsVolumeType<float>() names
    // get_type_check(), and GetVoxelCenter() names VoxelShape(), because it needs the grid's
    // extents before it can place a voxel.
    const std::vector<Case> cases = {
        {[&] { voxel->VoxelShape(); }, "VymIVoxel::VoxelShape() is not implemented."},
        {[&] { voxel->GetVolumeChangedCount(); }, "VymIVoxel::GetVolumeChangedCount() is not implemented."},
        {[&] { voxel->GetSegmentChangedCount(); }, "VymIVoxel::GetSegmentChangedCount() is not implemented."},
        {[&] { voxel->IsVolumeType<float>(); }, "VymIVoxel::get_type_check() is not implemented."},
        {[&] { voxel->GetVoxelCenter(0, 0, 0); }, "VymIVoxel::VoxelShape() is not implemented."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuntimeErrorText(c.call), c.text);
}

TEST_F(VoxelShapeTest, SettersAreModifyingAccessesThatReachTheBody)
{
    auto body = WorkBody(*model);
    body->AddShape(voxel);
    ON_BoundingBox box;
    // This first query also gives the body a box of the unit cube. Without it there would be no
    // earlier box that could wrongly survive the setters below.
    ASSERT_TRUE(body->GetBoundingBox(box, false, false));
    EXPECT_EQ(box.Max(), ON_3dPoint(1, 1, 1));

    // The baselines are taken after the shape was added and the box was asked for, so the
    // differences below come from the setters alone.
    const int64_t before = voxel->GetChangedCount();
    const int64_t bodyBefore = body->GetChangedCount();
    const int64_t modelBefore = model->GetChangedCount();
    voxel->SetOrigin(ON_3dPoint(1, 2, 3));
    // One call, but it counts as three modifying accesses, one per axis. Together with the origin
    // and the offset that makes the five expected below.
    voxel->SetVectors(ON_3dVector(10, 0, 0), ON_3dVector(0, 20, 0), ON_3dVector(0, 0, 30));
    voxel->SetOffset(32768);
    EXPECT_EQ(voxel->GetChangedCount(), before + 5) << "origin, three axes, offset";
    // For the body and the model it matters only that the count grew. How often a change of a
    // shape is passed upwards is not fixed here.
    EXPECT_GT(body->GetChangedCount(), bodyBefore);
    EXPECT_GT(model->GetChangedCount(), modelBefore);
    EXPECT_EQ(voxel->GetOffset(), 32768);
    EXPECT_EQ(voxel->GetVectorY(), ON_3dVector(0, 20, 0));
    ASSERT_TRUE(body->GetBoundingBox(box, false, false)) << "the body's cached box follows the change";
    EXPECT_EQ(box.Min(), ON_3dPoint(1, 2, 3));
    // The far corner is the origin plus the three axes: 1 + 10, 2 + 20 and 3 + 30.
    EXPECT_EQ(box.Max(), ON_3dPoint(11, 22, 33));
}

TEST_F(VoxelShapeTest, BoxIsThatOfTheEightCorners)
{
    struct Case
    {
        const char* name;
        ON_3dPoint origin;
        ON_3dVector x, y, z;
        ON_3dPoint min, max;
    };
    // In each coordinate the minimum is the origin plus the negative axis components, and the
    // maximum is the origin plus the positive ones. For the skewed case x has -2, 1 and 0, giving
    // -2 to 1; y has 0, 1 and -1, giving -1 to 1; z has 0, 0 and 3, giving 0 to 3. The flat case
    // still has a box, with no height.
    const std::vector<Case> cases = {
        {"axis-aligned", {1, 2, 3}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {1, 2, 3}, {11, 22, 33}},
        {"skewed with a negative axis", {0, 0, 0}, {-2, 0, 0}, {1, 1, 0}, {0, -1, 3}, {-2, -1, 0}, {1, 1, 3}},
        {"flat", {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {5, 5, 5}, {6, 6, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        voxel->SetOrigin(c.origin);
        voxel->SetVectors(c.x, c.y, c.z);
        // The box passed in is larger than every expected result, so a union with its old content
        // would leave the corners at 100 and fail.
        ON_BoundingBox box(ON_3dPoint(-100, -100, -100), ON_3dPoint(100, 100, 100));
        ASSERT_TRUE(voxel->CalcBoundingBox(box));
        EXPECT_EQ(box.Min(), c.min) << "the box is replaced, not grown";
        EXPECT_EQ(box.Max(), c.max);
    }
}

TEST_F(VoxelShapeTest, TransformMovesOriginAndAxesOncePerPass)
{
    struct Case
    {
        const char* name;
        std::function<ON_Xform()> xform;
        ON_3dPoint origin;
        ON_3dVector x, y, z;
    };
    // The expected values start from the origin (1, 2, 3) and the axes (2, 0, 0), (0, 3, 0) and
    // (0, 0, 4) set in the loop. Rotation takes the sine and the cosine, so 1 and 0 mean a quarter
    // turn: x goes to y and y to minus x, which turns (0, 3, 0) into (-3, 0, 0). The origin is the
    // centre of that turn and stays.
    const std::vector<Case> cases = {
        {"translation keeps the axes",
         [] {
             ON_Xform t;
             t.Translation(5, -1, 2);
             return t;
         },
         {6, 1, 5}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}},
        {"scale about the origin moves the origin too",
         [] {
             ON_Xform t;
             t.Scale(2.0);
             return t;
         },
         {2, 4, 6}, {4, 0, 0}, {0, 6, 0}, {0, 0, 8}},
        {"quarter turn about z through the origin point",
         [] {
             ON_Xform t;
             t.Rotation(1.0, 0.0, ON_3dVector(0, 0, 1), ON_3dPoint(1, 2, 3));
             return t;
         },
         {1, 2, 3}, {0, 2, 0}, {-3, 0, 0}, {0, 0, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The shape is shared by the cases, so its placement is set anew before the count is read.
        voxel->SetOrigin(ON_3dPoint(1, 2, 3));
        voxel->SetVectors(ON_3dVector(2, 0, 0), ON_3dVector(0, 3, 0), ON_3dVector(0, 0, 4));
        // The set remembers what has been moved in this pass. It must be new for each case, or the
        // shape would count as done and keep its placement.
        std::set<void*> done;
        const int64_t before = voxel->GetChangedCount();
        EXPECT_TRUE(voxel->Transform(c.xform(), done));
        EXPECT_TRUE(voxel->Transform(c.xform(), done)) << "a second visit in the pass is a no-op";
        // Four accesses, for the origin and the three axes, and none from the second visit. The
        // translation counts four as well, although its axes come out with the same values.
        EXPECT_EQ(voxel->GetChangedCount(), before + 4);
        ExpectNear(c.origin, voxel->GetOrigin(), 1e-12);
        ExpectNear(c.x, voxel->GetVectorX(), 1e-12);
        ExpectNear(c.y, voxel->GetVectorY(), 1e-12);
        ExpectNear(c.z, voxel->GetVectorZ(), 1e-12);
    }
}

TEST_F(VoxelShapeTest, CollapsingTransformStoresTheZeroAxisAndReportsFalse)
{
    voxel->SetOrigin(ON_3dPoint(1, 1, 1));
    // The constructor argument fills the diagonal, so 1.0 gives the identity.
    ON_Xform flatten(1.0);
    flatten.m_xform[2][2] = 0.0;   // projection onto z = 0
    std::set<void*> done;
    // False does not mean that nothing happened. The origin has moved from z = 1 to z = 0 and the
    // z axis has become zero, so a caller cannot take the old placement for granted after a
    // failure.
    EXPECT_FALSE(voxel->Transform(flatten, done));
    EXPECT_EQ(voxel->GetOrigin(), ON_3dPoint(1, 1, 0));
    EXPECT_EQ(voxel->GetVectorX(), ON_3dVector(1, 0, 0));
    EXPECT_TRUE(voxel->GetVectorZ().IsZero());
}


// Far from the origin the axes must not be rebuilt from the difference of two
// far points: that keeps only the digits left beside the placement, and a fine
// axis could even vanish and report the volume collapsed.
TEST_F(VoxelShapeTest, FarPlacementsKeepTheAxesDigitForDigit)
{
    struct Case
    {
        const char* name;
        ON_Xform xform;
        ON_3dVector x, y, z;
    };
    ON_Xform far(1.0);
    far.Translation(1e8, -1e6, 1e5);
    // This matrix maps x to 1e8 - x and leaves y and z alone, so the origin lands at x =
    // 99999999.75 and the x axis only changes its sign.
    ON_Xform mirrorFar(1.0);
    mirrorFar.m_xform[0][0] = -1.0;
    mirrorFar.m_xform[0][3] = 1e8;
    // Neighbouring doubles near 1e8 lie about 1.5e-8 apart. A point 1e-9 away from such an origin
    // rounds back onto it, and the difference of the two would be a zero axis.
    const Case cases[] = {
        {"translation to 1e8", far, {1e-9, 0, 0}, {0, 0.1, 0}, {0, 0, 1.000001}},
        {"mirror beyond 1e8", mirrorFar, {-1e-9, 0, 0}, {0, 0.1, 0}, {0, 0, 1.000001}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        voxel->SetOrigin(ON_3dPoint(0.25, 0.5, 0.75));
        voxel->SetVectors(ON_3dVector(1e-9, 0, 0), ON_3dVector(0, 0.1, 0), ON_3dVector(0, 0, 1.000001));
        std::set<void*> done;
        EXPECT_TRUE(voxel->Transform(c.xform, done));
        EXPECT_EQ(voxel->GetOrigin(), c.xform * ON_3dPoint(0.25, 0.5, 0.75));
        // The axes are compared exactly. A tolerance such as 1e-12 would accept an error of a
        // thousandth of the 1e-9 axis.
        EXPECT_EQ(voxel->GetVectorX(), c.x);
        EXPECT_EQ(voxel->GetVectorY(), c.y);
        EXPECT_EQ(voxel->GetVectorZ(), c.z);
    }
}
TEST(VoxelSizeTest, CountsAndByteSizesAreCheckedInSizeT)
{
    struct Case
    {
        std::array<size_t, 3> shape;
        size_t elementSize;
        size_t count;   // 0 with `countOverflows` means the count overflows
        bool countOverflows;
        // Only looked at when bytesOverflow is false; the zeros in the overflowing rows are not
        // expected results.
        size_t bytes;
        bool bytesOverflow;
    };
    // The last two rows lie on both sides of the limit for elements of 24 bytes. kMax / 24 rounds
    // down, so that many elements take kMax - 15 bytes, and one more element no longer fits. In
    // the same way 2^63 voxels fit at one byte each, while two bytes each would need 2^64.
    const std::vector<Case> cases = {
        {{2, 3, 4}, 2, 24, false, 48, false},
        {{0, 0, 0}, 1, 0, false, 0, false},
        {{kMax, kMax, 0}, 24, 0, false, 0, false},   // an empty axis wins over a product that would overflow
        {{kHalf, kHalf / 2, 1}, 1, kHalf * (kHalf / 2), false, kHalf * (kHalf / 2), false},
        {{kHalf, kHalf / 2, 1}, 2, kHalf * (kHalf / 2), false, 0, true},
        {{kHalf, kHalf, 1}, 1, 0, true, 0, true},
        {{1, kHalf, kHalf}, 1, 0, true, 0, true},
        {{kMax, 1, 1}, 1, kMax, false, kMax, false},
        {{kMax / 24, 1, 1}, 24, kMax / 24, false, kMax / 24 * 24, false},
        {{kMax / 24 + 1, 1, 1}, 24, kMax / 24 + 1, false, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.shape[0] << " x " << c.shape[1] << " x " << c.shape[2] << " of "
                                          << c.elementSize);
        if (c.countOverflows)
            EXPECT_THROW(VymIVoxel::VoxelCount(c.shape), std::overflow_error);
        else
            EXPECT_EQ(VymIVoxel::VoxelCount(c.shape), c.count);
        // A count that overflows makes the byte size overflow too, so the rows with countOverflows
        // set expect the exception from both functions.
        if (c.bytesOverflow)
            EXPECT_THROW(VymIVoxel::VoxelByteSize(c.shape, c.elementSize), std::overflow_error);
        else
            EXPECT_EQ(VymIVoxel::VoxelByteSize(c.shape, c.elementSize), c.bytes);
    }
}

TEST(VoxelCenterTest, CentresSplitEachAxisIntoEqualCells)
{
    auto model = VymModel::CreateModel();
    auto raster = model->Create<VymRasterImage3D>();
    // The extents 2, 3 and 4 divide the axes of length 10, 6 and 8 into cells of 5, 2 and 2.
    raster->GetModifiableAnyVolumes() = MakeVoxelArray<unsigned short>({2, 3, 4});
    raster->SetOrigin(ON_3dPoint(1, 2, 3));
    raster->SetVectors(ON_3dVector(10, 0, 0), ON_3dVector(0, 6, 0), ON_3dVector(0, 0, 8));
    struct Case
    {
        size_t i, j, k;
        ON_3dPoint centre;
    };
    // A centre is the origin plus (index + 0.5) cells along each axis. Voxel (1, 1, 3) gives 1 +
    // 1.5 * 5 = 8.5, 2 + 1.5 * 2 = 5 and 3 + 3.5 * 2 = 10.
    const std::vector<Case> aligned = {
        {0, 0, 0, {3.5, 3, 4}},
        {1, 0, 0, {8.5, 3, 4}},
        {0, 2, 0, {3.5, 7, 4}},
        {1, 1, 3, {8.5, 5, 10}},
    };
    for (const Case& c : aligned)
        ExpectNear(c.centre, raster->GetVoxelCenter(c.i, c.j, c.k), 1e-12);

    // Skewed axes: each index moves along its own axis only.
    raster->SetOrigin(ON_3dPoint(0, 0, 0));
    // The cell steps are now (1, 1, 0), (0, 1, 1) and (1, 0, 1). Voxel (1, 2, 3) takes 1.5, 2.5
    // and 3.5 of them, which adds up to (5, 4, 6).
    raster->SetVectors(ON_3dVector(2, 2, 0), ON_3dVector(0, 3, 3), ON_3dVector(4, 0, 4));
    const std::vector<Case> skewed = {
        {0, 0, 0, {0.5 + 0.5, 0.5 + 0.5, 0.5 + 0.5}},
        {1, 2, 3, {1.5 + 3.5, 1.5 + 2.5, 2.5 + 3.5}},
    };
    for (const Case& c : skewed)
        ExpectNear(c.centre, raster->GetVoxelCenter(c.i, c.j, c.k), 1e-12);

    // The extent of an axis is the first index past its end. The other two indices are valid in
    // each call, so each axis is checked by itself.
    EXPECT_THROW(raster->GetVoxelCenter(2, 0, 0), std::out_of_range);
    EXPECT_THROW(raster->GetVoxelCenter(0, 3, 0), std::out_of_range);
    EXPECT_THROW(raster->GetVoxelCenter(0, 0, 4), std::out_of_range);
    raster->GetModifiableAnyVolumes() = MakeVoxelArray<unsigned short>({0, 0, 0});
    EXPECT_THROW(raster->GetVoxelCenter(0, 0, 0), std::out_of_range) << "an empty volume has no voxel";
}

// Voxel shapes are not stored: writing one fails after its shape record,
// reading one fails after its shape record.
TEST(VoxelRecordTest, StoringAVoxelShapeThrowsAfterItsShapeRecord)
{
    // The second pointer is converted to the base type because the elements of a braced list must
    // agree on one type for the loop. The class behind it remains the raster image.
    for (auto voxel : {MakeOrphan<VymIVoxel>(), boost::intrusive_ptr<VymIVoxel>(MakeOrphan<VymRasterImage3D>())})
    {
        SCOPED_TRACE(voxel->GetRuntimeClass()->m_lpszClassName);
        EXPECT_EQ(RuntimeErrorText([&] { StoreOne(*voxel); }), "VymIVoxel::Serialize() is not implemented.");
    }
}

TEST(VoxelRecordTest, SavingAModelThatHoldsAVoxelShapeIsRefused)
{
    auto model = VymModel::CreateModel();
    auto raster = model->Create<VymRasterImage3D>();
    // The shape has to hang in the body, since the save starts at the model and finds it from
    // there.
    WorkBody(*model)->AddShape(raster);
    EXPECT_EQ(RuntimeErrorText([&] { Store([&](CArchive& ar) { ar.WriteObject(model.get()); }); }),
              "VymIVoxel::Serialize() is not implemented.");

    // Without it the same model is stored.
    WorkBody(*model)->EraseShape(raster);
    // The raster is still alive and held by this test. Leaving the body is enough for the model to
    // be stored.
    EXPECT_NO_THROW(Store([&](CArchive& ar) { ar.WriteObject(model.get()); }));
}

TEST(VoxelRecordTest, ReadingAVoxelRecordThrowsAfterItsShapeRecord)
{
    for (const char* name : {"VymIVoxel", "VymRasterImage3D"})
    {
        SCOPED_TRACE(name);
        // The record is put together by hand, because storing such a shape throws and so cannot
        // supply the bytes. It ends where the shape record ends, with nothing for the voxel part.
        const ByteWriter record = ShapeRecordStart(name, 16, kShapeGuid, ON_Color(1, 2, 3), L"v", false);
        // Both names are read through VymIVoxel, so the class to create comes from the record and
        // not from the template argument.
        EXPECT_EQ(RuntimeErrorText([&] { ReadOne<VymIVoxel>(record.bytes); }),
                  "VymIVoxel::Serialize() is not implemented.");
        // A record cut short fails in the shape record, before the voxel part.
        const Bytes cut(record.bytes.begin(), record.bytes.end() - 1);
        EXPECT_THROW(ReadOne<VymIVoxel>(cut), CArchiveException);
    }
}

// Two models, so that a copy left behind in the target can be told from the objects of the source.
class VoxelCopyTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> source = VymModel::CreateModel();
    boost::intrusive_ptr<VymModel> target = VymModel::CreateModel();
};

TEST_F(VoxelCopyTest, DuplicatingGivesNullAndCreatesNothingInTheTarget)
{
    auto notices = std::make_shared<RecordingListener>();
    target->AddEventListener(notices);
    // Taken before the loop and compared after it, so one check covers both kinds of shape and
    // each way of calling Duplicate.
    const size_t registered = target->GetRegisteredObjectCount();
    for (auto voxel : {source->Create<VymIVoxel>(), boost::intrusive_ptr<VymIVoxel>(source->Create<VymRasterImage3D>())})
    {
        VyuDuplicateMap map;
        EXPECT_FALSE(voxel->Duplicate(map, target));
        EXPECT_FALSE(voxel->Duplicate(target));
        EXPECT_FALSE(voxel->Duplicate(nullptr)) << "not into its own model either";
        boost::intrusive_ptr<VymModelObject> recorded;
        EXPECT_FALSE(map.FindObject(voxel.get(), recorded)) << "a failed copy is not recorded";
    }
    EXPECT_EQ(target->GetRegisteredObjectCount(), registered);
    // A copy that was created and dropped again could leave the object count as it was. The
    // listener looks at the same question from the side of the events.
    EXPECT_TRUE(notices->events.empty());
}

TEST_F(VoxelCopyTest, DeepCopyTakesOnlyTheShapePartAndReportsFailure)
{
    auto voxel = source->Create<VymIVoxel>();
    voxel->SetName(L"scan");
    voxel->SetColor(ON_Color(9, 8, 7));
    voxel->SetVisible(false);
    voxel->SetOrigin(ON_3dPoint(4, 4, 4));
    voxel->SetOffset(128);
    auto other = source->Create<VymIVoxel>();
    VyuDuplicateMap map;
    // The result is false, yet name, colour and visibility have arrived while origin and offset
    // keep the values of a new shape. After a failure the receiving object is therefore partly
    // filled and not untouched.
    EXPECT_FALSE(voxel->DeepCopy(other, map));
    EXPECT_EQ(other->GetName(), L"scan");
    EXPECT_EQ(other->GetColor(), ON_Color(9, 8, 7));
    EXPECT_FALSE(other->IsVisible());
    EXPECT_EQ(other->GetOrigin(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(other->GetOffset(), 0);
}

TEST_F(VoxelCopyTest, BodyCopyLeavesOutOnlyTheVoxelShapes)
{
    auto body = source->Create<VymBody>();
    body->SetName(L"scanned");
    auto points = source->Create<VymPointSet>();
    points->SetPoints({{1, 2, 3}});
    auto raster = source->Create<VymRasterImage3D>();
    raster->GetModifiableAnyVolumes() = MakeVoxelArray<float>({2, 2, 2});
    auto mesh = MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    // Voxel shapes and other shapes alternate, so the copy has to close two gaps. The point set
    // must come out first and the mesh last, in the order of the source.
    body->AddShape(raster);
    body->AddShape(points);
    body->AddShape(source->Create<VymIVoxel>());
    body->AddShape(mesh);

    auto copy = RuntimeClassDownCast<VymBody>(body->Duplicate(target));
    ASSERT_TRUE(copy) << "the body is copied although it holds voxel shapes";
    EXPECT_EQ(copy->GetName(), L"scanned");
    ASSERT_EQ(copy->GetShapes().size(), 2u);
    auto pointsCopy = RuntimeClassDownCast<VymPointSet>(boost::intrusive_ptr<VymModelObject>(copy->GetShapes().front()));
    ASSERT_TRUE(pointsCopy);
    EXPECT_EQ(pointsCopy->GetPoints(), points->GetPoints());
    // The copied shape belongs to the copied body, not to the one it was copied from.
    EXPECT_EQ(pointsCopy->GetParentBody(), copy.get());
    EXPECT_TRUE(RuntimeClassDownCast<VymMesh>(boost::intrusive_ptr<VymModelObject>(copy->GetShapes().back())));
    EXPECT_EQ(body->GetShapes().size(), 4u) << "the source keeps its voxel shapes";
}

TEST_F(VoxelCopyTest, TreeCopyCarriesEveryShapeButTheVoxelShape)
{
    auto body = WorkBody(*source);
    body->AddShape(source->Create<VymRasterImage3D>());
    // This point set has no points and is still copied, so being empty is no reason to leave a
    // shape out.
    body->AddShape(source->Create<VymPointSet>());

    // The copy starts at the root instance, so the body is reached through the tree and not
    // duplicated directly. The checks below walk the same way down: instance, assembly, child
    // instance, body.
    auto root = RuntimeClassDownCast<VymInstance>(source->GetRootInstance()->Duplicate(target));
    ASSERT_TRUE(root);
    auto assembly = root->GetChildAssembly();
    ASSERT_TRUE(assembly);
    ASSERT_EQ(assembly->GetChildInstances().size(), 1u);
    auto copiedBody = assembly->GetChildInstances().front()->GetChildBody();
    ASSERT_TRUE(copiedBody);
    ASSERT_EQ(copiedBody->GetShapes().size(), 1u);
    EXPECT_EQ(copiedBody->GetShapes().front()->GetShapeName(), L"PointSet");
}

} // namespace
} // namespace Vy::Test
