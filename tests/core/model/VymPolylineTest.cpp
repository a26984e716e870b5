// Polylines: defaults, boxes, transforms, records and copies.
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymPolyline.h"
#include "platform/mfc/CException.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ShapeRecordBytes.h"

namespace Vy::Test {
namespace {

// Checks polylines through their public calls, one behaviour per test: defaults, box, transform,
// stored record, refused counts and duplication. Lines come from a fresh model, except in the
// record tests, which use an orphan or handmade bytes. Expected bytes are laid out by hand with
// ByteWriter, so a change in field order or width fails even if writer and reader still agree with
// each other. The tests share no state and can run in any order.
TEST(VymPolylineTest, NewPolylineHasWidthOneAndNoBox)
{
    auto model = VymModel::CreateModel();
    auto line = model->Create<VymPolyline>();
    EXPECT_TRUE(line->GetPoints().empty());
    EXPECT_EQ(line->GetLineWidth(), 1.0f);
    EXPECT_EQ(line->GetShapeName(), L"Polyline");
    // The box starts with odd corners, so an output that was reset or emptied on failure can be
    // told from one left alone.
    ON_BoundingBox box(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
    EXPECT_FALSE(line->CalcBoundingBox(box));
    EXPECT_EQ(box.Max(), ON_3dPoint(8, 8, 8));
}

TEST(VymPolylineTest, BoxSpansTheValidPoints)
{
    struct Case
    {
        const char* name;
        std::vector<ON_3dPoint> points;
        bool hasBox;
        ON_3dPoint min, max;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the chain no point is a corner itself: the minimum takes x and z from the second point
    // and y from the third. A NaN in x drops the whole point; if its y and z still counted, the
    // third minimum would be (1, 0, 0).
    const std::vector<Case> cases = {
        {"one point", {{1, 2, 3}}, true, {1, 2, 3}, {1, 2, 3}},
        {"chain", {{1, 2, 3}, {-1, 5, 0}, {0, 0, 9}}, true, {-1, 0, 0}, {1, 5, 9}},
        {"a NaN point adds nothing", {{nan, 0, 0}, {1, 1, 1}, {2, 0, 3}}, true, {1, 0, 1}, {2, 1, 3}},
        {"no valid point", {{nan, 0, 0}}, false, {7, 7, 7}, {8, 8, 8}},
    };
    auto model = VymModel::CreateModel();
    auto line = model->Create<VymPolyline>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One line serves all cases, so a box kept from the previous points would show up here.
        line->SetPoints(c.points);
        ON_BoundingBox box(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
        EXPECT_EQ(line->CalcBoundingBox(box), c.hasBox);
        EXPECT_EQ(box.Min(), c.min);
        EXPECT_EQ(box.Max(), c.max);
    }
}

TEST(VymPolylineTest, TransformMovesEveryPointOncePerDoneSet)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    auto line = model->Create<VymPolyline>();
    line->SetPoints({{0, 0, 0}, {1, 2, 3}});
    line->SetLineWidth(2.5f);
    body->AddShape(line);
    ON_BoundingBox box;
    // This call fills the body's cached box before the move; without it the last check could not
    // catch a stale cache.
    ASSERT_TRUE(body->GetBoundingBox(box, false, false));

    ON_Xform shift;
    shift.Translation(1, -1, 0);
    std::set<void*> done;
    const int64_t before = line->GetChangedCount();
    EXPECT_TRUE(line->Transform(shift, done));
    // The line is already in the done set, so this call succeeds without moving it. A second shift
    // would give (2, -2, 0) for the first point.
    EXPECT_TRUE(line->Transform(shift, done));
    EXPECT_EQ(line->GetPoints(), (std::vector<ON_3dPoint>{{1, -1, 0}, {2, 1, 3}}));
    EXPECT_EQ(line->GetChangedCount(), before + 1);
    EXPECT_EQ(line->GetLineWidth(), 2.5f);
    ASSERT_TRUE(body->GetBoundingBox(box, false, false));
    EXPECT_EQ(box.Min(), ON_3dPoint(1, -1, 0)) << "the body's cached box follows";
}

TEST(VymPolylineTest, RecordHoldsDoublePointsAndAFloatWidth)
{
    auto line = MakeOrphan<VymPolyline>();
    // 1e300 lies beyond the float range and 0.1 changes when rounded to float, so storing
    // coordinates as floats would fail.
    line->SetPoints({{0.1, -2.0, 1e300}, {4.0, 5.0, 6.0}});
    line->SetLineWidth(0.3f);
    line->SetVisible(false);

    ByteWriter expected = ShapeRecordStart("VymPolyline", 16, line->GetUUID(), ON_Color(0, 255, 0, 255), L"", false);
    expected(ULONGLONG(2))(0.1)(-2.0)(1e300)(4.0)(5.0)(6.0)(0.3f);
    const Bytes bytes = StoreOne(*line);
    EXPECT_EQ(bytes, expected.bytes);

    auto read = ReadOne<VymPolyline>(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPoints(), line->GetPoints());
    EXPECT_EQ(read->GetLineWidth(), 0.3f) << "the width comes back exactly";
    EXPECT_FALSE(read->IsVisible());

    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(ReadOne<VymPolyline>(cut), CArchiveException) << length;
    }
}

TEST(VymPolylineTest, ImpossiblePointCountIsRefused)
{
    // A count of 1 needs 24 bytes, but only the 4 of the width follow. The largest count overflows
    // 64 bits when multiplied by 24.
    for (ULONGLONG count : {ULONGLONG(1), ULONGLONG(1) << 40, std::numeric_limits<ULONGLONG>::max()})
    {
        ByteWriter w = ShapeRecordStart("VymPolyline", 16, kShapeGuid, ON_Color(), L"", true);
        w(count)(1.0f);
        try
        {
            ReadOne<VymPolyline>(w.bytes);
            ADD_FAILURE() << count;
        }
        catch (const CArchiveException& e)
        {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << count;
        }
    }
}

TEST(VymPolylineTest, CopyTakesPointsAndWidth)
{
    auto source = VymModel::CreateModel();
    auto target = VymModel::CreateModel();
    auto line = source->Create<VymPolyline>();
    line->SetPoints({{1, 2, 3}, {4, 5, 6}});
    line->SetLineWidth(4.0f);
    line->SetColor(ON_Color(9, 8, 7));
    auto copy = RuntimeClassDownCast<VymPolyline>(line->Duplicate(target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetModel(), target.get());
    EXPECT_EQ(copy->GetPoints(), line->GetPoints());
    EXPECT_EQ(copy->GetLineWidth(), 4.0f);
    EXPECT_EQ(copy->GetColor(), ON_Color(9, 8, 7));
    // Emptying the copy shows that both lines own separate point arrays.
    copy->GetModifiablePoints().clear();
    EXPECT_EQ(line->GetPoints().size(), 2u);
}

} // namespace
} // namespace Vy::Test
