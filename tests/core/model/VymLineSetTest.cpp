// Line sets: defaults, boxes, transforms, records and copies.
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymLineSet.h"
#include "platform/mfc/CException.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ShapeRecordBytes.h"

namespace Vy::Test {
namespace {

TEST(VymLineSetTest, NewLineSetHasWidthOneAndNoBox)
{
    auto model = VymModel::CreateModel();
    auto lines = model->Create<VymLineSet>();
    EXPECT_TRUE(lines->GetLines().empty());
    EXPECT_EQ(lines->GetLineWidth(), 1.0f);
    EXPECT_EQ(lines->GetShapeName(), L"LineSet");
    // The box starts with recognisable values because a line set without lines must return false
    // and leave the caller's box as it was.
    ON_BoundingBox box(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
    EXPECT_FALSE(lines->CalcBoundingBox(box));
    EXPECT_EQ(box.Min(), ON_3dPoint(7, 7, 7));
}

TEST(VymLineSetTest, BoxSpansBothEndsOfEveryLine)
{
    auto model = VymModel::CreateModel();
    auto lines = model->Create<VymLineSet>();
    // The ends are mixed so that neither end alone gives the box. The minimum takes x from the
    // first start, y from the first end and z from the second start; the maximum takes x from the
    // second start, y from the second end and z from the first end.
    lines->SetLines({ON_Line({0, 0, 0}, {1, -2, 3}), ON_Line({5, 0, -1}, {2, 2, 2})});
    ON_BoundingBox box;
    ASSERT_TRUE(lines->CalcBoundingBox(box));
    EXPECT_EQ(box.Min(), ON_3dPoint(0, -2, -1));
    EXPECT_EQ(box.Max(), ON_3dPoint(5, 2, 3));
}

TEST(VymLineSetTest, TransformMovesBothEndsOncePerDoneSet)
{
    auto model = VymModel::CreateModel();
    auto lines = model->Create<VymLineSet>();
    lines->SetLines({ON_Line({0, 0, 0}, {1, 0, 0})});
    ON_Xform rotate;
    rotate.Rotation(1.0, 0.0, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));   // a quarter turn about z
    std::set<void*> done;
    const int64_t before = lines->GetChangedCount();
    EXPECT_TRUE(lines->Transform(rotate, done));
    // The set already holds these lines, so the call succeeds without moving them. A second
    // quarter turn would put the end at (-1, 0, 0).
    EXPECT_TRUE(lines->Transform(rotate, done));
    // The whole set of lines counts as one modifying access, however many ends are moved.
    EXPECT_EQ(lines->GetChangedCount(), before + 1);
    ASSERT_EQ(lines->GetLines().size(), 1u);
    EXPECT_EQ(lines->GetLines()[0].from, ON_3dPoint(0, 0, 0));
    EXPECT_NEAR(lines->GetLines()[0].to.x, 0.0, 1e-15);
    EXPECT_NEAR(lines->GetLines()[0].to.y, 1.0, 1e-15);
}

TEST(VymLineSetTest, RecordHoldsBothEndsAsDoublesAndAFloatWidth)
{
    auto lines = MakeOrphan<VymLineSet>();
    // 1e-300 is too small for a float and would become zero, so a coordinate that passed through
    // single precision would be noticed.
    lines->SetLines({ON_Line({1, 2, 3}, {4, 5, 6}), ON_Line({-0.5, 0, 0}, {0, 0, 1e-300})});
    lines->SetLineWidth(1.1f);
    lines->SetName(L"L");

    ByteWriter expected = ShapeRecordStart("VymLineSet", 16, lines->GetUUID(), ON_Color(0, 255, 0, 255), L"L", true);
    // After the shape record come an 8-byte count, six doubles for each line with the start before
    // the end, and the width as a 4-byte float: 8 + 2 * 48 + 4 = 108 bytes. The type of each
    // literal decides how many bytes are written, so 1.1f must keep its suffix.
    expected(ULONGLONG(2))(1.0)(2.0)(3.0)(4.0)(5.0)(6.0)(-0.5)(0.0)(0.0)(0.0)(0.0)(1e-300)(1.1f);
    const Bytes bytes = StoreOne(*lines);
    EXPECT_EQ(bytes, expected.bytes);

    auto read = ReadOne<VymLineSet>(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetLines().size(), 2u);
    EXPECT_EQ(read->GetLines()[0].from, ON_3dPoint(1, 2, 3));
    EXPECT_EQ(read->GetLines()[0].to, ON_3dPoint(4, 5, 6));
    EXPECT_EQ(read->GetLines()[1].to, ON_3dPoint(0, 0, 1e-300));
    EXPECT_EQ(read->GetLineWidth(), 1.1f) << "the width comes back exactly";
    EXPECT_EQ(read->GetName(), L"L");

    // Each proper prefix is tried, from no bytes at all to one byte short. A cut record must throw
    // and not give a shorter line set.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(ReadOne<VymLineSet>(cut), CArchiveException) << length;
    }
}

TEST(VymLineSetTest, ImpossibleLineCountIsRefused)
{
    // 2 lines need 96 bytes; only the width's 4 and one point's 24 follow.
    for (ULONGLONG count : {ULONGLONG(2), ULONGLONG(1) << 58, std::numeric_limits<ULONGLONG>::max()})
    {
        ByteWriter w = ShapeRecordStart("VymLineSet", 16, kShapeGuid, ON_Color(), L"", true);
        // The same 28 bytes follow whatever the count claims. For the largest count the product
        // with 48 does not fit into 64 bits, so a plain multiplication could wrap round.
        w(count)(1.0)(2.0)(3.0)(1.0f);
        try
        {
            ReadOne<VymLineSet>(w.bytes);
            ADD_FAILURE() << count;
        }
        catch (const CArchiveException& e)
        {
            // The cause matters, not only the type: the count is refused as data running out,
            // before memory for that many lines becomes the problem.
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << count;
        }
    }
}

TEST(VymLineSetTest, CopyTakesLinesAndWidth)
{
    auto source = VymModel::CreateModel();
    auto lines = source->Create<VymLineSet>();
    lines->SetLines({ON_Line({1, 2, 3}, {4, 5, 6})});
    lines->SetLineWidth(3.0f);
    lines->SetVisible(false);
    // A null target means the model of the source object, as the check of GetModel() below shows.
    auto copy = RuntimeClassDownCast<VymLineSet>(lines->Duplicate(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, lines);
    EXPECT_EQ(copy->GetModel(), source.get());
    ASSERT_EQ(copy->GetLines().size(), 1u);
    EXPECT_EQ(copy->GetLines()[0].to, ON_3dPoint(4, 5, 6));
    EXPECT_EQ(copy->GetLineWidth(), 3.0f);
    EXPECT_FALSE(copy->IsVisible());
}

} // namespace
} // namespace Vy::Test
