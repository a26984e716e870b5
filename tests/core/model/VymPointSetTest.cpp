// Point sets: defaults, point deletion, boxes, change notices, transforms,
// records and copies.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymPointSet.h"
#include "platform/mfc/CException.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ShapeRecordBytes.h"

namespace Vy::Test {
namespace {

// A point set whose elements tell their original position: point i is
// (i, 0, 0), normal i (0, i, 0), colour i (i, 0, 0), label i 100 + i.
struct Arrays
{
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    std::vector<ON_Color> colors;
    std::vector<unsigned short> segments;
};

// The four lengths are independent, because a point set may hold arrays that do not match its
// points.
Arrays Numbered(size_t points, size_t normals, size_t colors, size_t segments)
{
    Arrays a;
    for (size_t i = 0; i < points; ++i)
        a.points.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    for (size_t i = 0; i < normals; ++i)
        a.normals.emplace_back(0.0f, static_cast<float>(i), 0.0f);
    for (size_t i = 0; i < colors; ++i)
        a.colors.emplace_back(static_cast<int>(i), 0, 0);
    // Labels start at 100, so label 2 is 102 and cannot pass for the position it came from.
    for (size_t i = 0; i < segments; ++i)
        a.segments.push_back(static_cast<unsigned short>(100 + i));
    return a;
}

// The elements of `a` at `positions`.
Arrays Pick(const Arrays& a, const std::vector<size_t>& positions, bool keepSegments)
{
    Arrays r;
    // Normals and colours are either empty or at least as long as the largest position requires,
    // since they are indexed without a check.
    for (size_t p : positions)
    {
        r.points.push_back(a.points[p]);
        if (!a.normals.empty())
            r.normals.push_back(a.normals[p]);
        if (!a.colors.empty())
            r.colors.push_back(a.colors[p]);
        // Labels follow the points only when asked to; otherwise the whole label array is copied
        // unchanged after the loop.
        if (keepSegments && !a.segments.empty())
            r.segments.push_back(a.segments[p]);
    }
    if (!keepSegments)
        r.segments = a.segments;
    return r;
}

void Fill(VymPointSet& set, const Arrays& a)
{
    // Each of the four setters is a change, so a caller that measures change counts must read its
    // baseline after Fill.
    set.SetPoints(a.points);
    set.SetNormals(a.normals);
    set.SetColors(a.colors);
    set.SetSegments(a.segments);
}

void ExpectArrays(const VymPointSet& set, const Arrays& a)
{
    // These are non-fatal checks, so one failure still shows how the other arrays compare.
    EXPECT_EQ(set.GetPoints(), a.points);
    EXPECT_EQ(set.GetNormals(), a.normals);
    EXPECT_EQ(set.GetColors(), a.colors);
    EXPECT_EQ(set.GetSegments(), a.segments);
}

TEST(VymPointSetTest, NewPointSetIsEmptyAndHasNoBox)
{
    auto model = VymModel::CreateModel();
    auto set = model->Create<VymPointSet>();
    ExpectArrays(*set, Arrays{});
    EXPECT_EQ(set->GetColor(), ON_Color(0, 255, 0, 255));
    EXPECT_TRUE(set->IsVisible());
    EXPECT_EQ(set->GetShapeName(), L"PointSet");
    std::wstring uuid;
    // The label is expected to end in the GUID's text form, so the expected string is built from
    // the object's own GUID.
    ASSERT_EQ(UuidToStringW(&set->GetUUID(), &uuid), RPC_S_OK);
    EXPECT_EQ(set->GetLabelName(), L"PointSet: " + uuid);
    // Starts from a recognisable box, so that a failing call which still wrote to it would be
    // noticed.
    ON_BoundingBox box(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
    EXPECT_FALSE(set->CalcBoundingBox(box));
    EXPECT_EQ(box.Min(), ON_3dPoint(7, 7, 7)) << "the box is left untouched";
    // Goes through a pointer to the base class, so the result depends on the run-time class and
    // not on the static type.
    EXPECT_EQ(RuntimeClassDownCast<VymPointSet>(boost::intrusive_ptr<VymModelObject>(set)), set);
}

TEST(VymPointSetTest, DeletePointsRemovesTheListedPositionsFromEveryParallelArray)
{
    struct Case
    {
        const char* name;
        // Numbers of elements for each array; an array is treated as one entry per point only when
        // its length equals that of the points.
        size_t points, normals, colors, segments;
        // Positions to delete, expected in ascending order; the last two cases show what happens
        // otherwise.
        std::vector<size_t> indices;
        // Original positions of the surviving points, from which Pick builds the expected arrays.
        std::vector<size_t> kept;
        bool segmentsFollow;
        int accesses;   // modifying accesses, seen in the shape's change count
    };
    // The results are those of one forward pass over points and indices. With 3, 1, 4 position 3
    // goes, then the pass waits for 1, which is already behind it, and never gets to 4. With 1, 1,
    // 2 the second 1 blocks in the same way, so point 2 stays. Accesses count the points plus each
    // array of equal length: five points, five normals and one label give 2, and that holds even
    // when nothing is removed.
    const std::vector<Case> cases = {
        {"two of five, one label", 5, 5, 0, 1, {1, 3}, {0, 2, 4}, false, 2},
        {"past the end", 5, 5, 0, 1, {7}, {0, 1, 2, 3, 4}, false, 2},
        {"labels per point follow", 5, 5, 5, 5, {0, 4}, {1, 2, 3}, true, 4},
        {"points only", 4, 0, 0, 0, {2}, {0, 1, 3}, true, 1},
        {"nothing listed", 3, 0, 3, 3, {}, {0, 1, 2}, true, 3},
        {"every point", 3, 3, 3, 3, {0, 1, 2}, {}, true, 4},
        {"not ascending stops at the first step back", 5, 0, 0, 0, {3, 1, 4}, {0, 1, 2, 4}, true, 1},
        {"repeated index matches once", 5, 0, 0, 0, {1, 1, 2}, {0, 2, 3, 4}, true, 1},
    };
    auto model = VymModel::CreateModel();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto set = model->Create<VymPointSet>();
        const Arrays source = Numbered(c.points, c.normals, c.colors, c.segments);
        Fill(*set, source);
        // Read after Fill, so only the accesses made by DeletePoints are measured.
        const int64_t before = set->GetChangedCount();
        // The return value is the number of points left, not the number removed.
        EXPECT_EQ(set->DeletePoints(c.indices), c.kept.size());
        ExpectArrays(*set, Pick(source, c.kept, c.segmentsFollow));
        EXPECT_EQ(set->GetChangedCount() - before, c.accesses);
    }
}

TEST(VymPointSetTest, BoxIsTheSinglePrecisionMinimumAndMaximum)
{
    auto model = VymModel::CreateModel();
    auto set = model->Create<VymPointSet>();
    // Minimum and maximum are taken for each axis, so a corner need not be one of the points: the
    // minimum takes x from the second, y from the first and z from the third.
    set->SetPoints({{1.0f, -2.0f, 0.1f}, {-1.5f, 5.0f, 3.0f}, {0.0f, 0.0f, 0.0f}});
    ON_BoundingBox box;
    ASSERT_TRUE(set->CalcBoundingBox(box));
    EXPECT_EQ(box.Min(), ON_3dPoint(-1.5, -2.0, 0.0));
    EXPECT_EQ(box.Max(), ON_3dPoint(1.0, 5.0, 3.0));
    set->SetPoints({{0.1f, 0.2f, 0.3f}});
    ASSERT_TRUE(set->CalcBoundingBox(box));
    // 0.1f widened to double is not the double 0.1, so the expected corner must be widened from
    // float as well.
    EXPECT_EQ(box.Min(), ON_3dPoint(static_cast<double>(0.1f), static_cast<double>(0.2f), static_cast<double>(0.3f)))
        << "the corners are the float values, widened";
    EXPECT_EQ(box.Max(), box.Min());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A point with one bad coordinate is dropped whole. If the zeros of the first or third point
    // were used, the minimum would fall to 0 instead of 1.
    set->SetPoints({{nan, 0.0f, 0.0f}, {2.0f, 3.0f, 4.0f}, {0.0f, inf, 0.0f}, {1.0f, 1.0f, 1.0f}});
    ASSERT_TRUE(set->CalcBoundingBox(box)) << "points that are not finite add nothing";
    EXPECT_EQ(box.Min(), ON_3dPoint(1, 1, 1));
    EXPECT_EQ(box.Max(), ON_3dPoint(2, 3, 4));
    set->SetPoints({{nan, nan, nan}});
    ON_BoundingBox untouched(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
    // When no finite point is left, the result is the same as for an empty set: false, with the
    // box not written.
    EXPECT_FALSE(set->CalcBoundingBox(untouched));
    EXPECT_EQ(untouched.Min(), ON_3dPoint(7, 7, 7));
}

TEST(VymPointSetTest, ModifyingAccessesReachTheBodyAndTheModel)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    auto set = model->Create<VymPointSet>();
    set->SetPoints({{0, 0, 0}, {1, 1, 1}});
    body->AddShape(set);
    ON_BoundingBox box;
    // This first request lets the body cache its box, which the change further down must
    // invalidate.
    ASSERT_TRUE(body->GetBoundingBox(box, false, false));
    EXPECT_EQ(box.Max(), ON_3dPoint(1, 1, 1));

    const int64_t shapeCount = set->GetChangedCount();
    const int64_t bodyCount = body->GetChangedCount();
    const int64_t modelCount = model->GetChangedCount();
    (void)set->GetPoints();
    (void)set->GetNormals();
    EXPECT_EQ(set->GetChangedCount(), shapeCount) << "reading is no change";
    // The count rises when the modifiable array is handed out, before the new point is in it; the
    // body then computes its box at the next request.
    set->GetModifiablePoints().push_back({4, 5, 6});
    EXPECT_EQ(set->GetChangedCount(), shapeCount + 1);
    // Only a rise is required here and for the model, not an exact step.
    EXPECT_GT(body->GetChangedCount(), bodyCount);
    EXPECT_GT(model->GetChangedCount(), modelCount);
    ASSERT_TRUE(body->GetBoundingBox(box, false, false));
    EXPECT_EQ(box.Max(), ON_3dPoint(4, 5, 6)) << "the body's cached box was invalidated";

    const int64_t afterPoints = set->GetChangedCount();
    // Each of these accesses counts by itself, though nothing is written through the result.
    set->GetModifiableNormals();
    set->GetModifiableColors();
    set->GetModifiableSegments();
    EXPECT_EQ(set->GetChangedCount(), afterPoints + 3);
}

TEST(VymPointSetTest, TransformMovesPointsAndTurnsNormalsWithoutRenormalising)
{
    auto model = VymModel::CreateModel();
    auto set = model->Create<VymPointSet>();
    // Enough elements for the parallel loops to split the work.
    const size_t n = 4097;
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    for (size_t i = 0; i < n; ++i)
    {
        points.emplace_back(static_cast<float>(i), 1.0f, -1.0f);
        normals.emplace_back(0.0f, 0.0f, 1.0f);
    }
    set->SetPoints(points);
    set->SetNormals(normals);
    // One colour and one label for 4097 points: neither is tied to a point, and the transform must
    // leave both as they are.
    set->SetColors({ON_Color(1, 2, 3)});
    set->SetSegments({9});

    ON_Xform scale;
    scale.Scale(2.0);
    ON_Xform shift;
    shift.Translation(10, 0, 0);
    // The right factor acts first: x = 3 is scaled to 6 and then shifted to 16. The other order
    // would give 26.
    const ON_Xform xform = shift * scale;
    // Collects what has already been transformed, so an object reached twice in one operation is
    // moved only once.
    std::set<void*> done;
    const int64_t before = set->GetChangedCount();
    EXPECT_TRUE(set->Transform(xform, done));
    EXPECT_EQ(set->GetChangedCount(), before + 2) << "points and normals are modified";
    // Returns true although nothing is done, so the result alone does not tell whether the points
    // moved. The loop below does: a second pass would put point 0 at x = 30 instead of 10.
    EXPECT_TRUE(set->Transform(xform, done)) << "a second call with the same set does nothing";
    ASSERT_EQ(set->GetPoints().size(), n);
    for (size_t i = 0; i < n; ++i)
    {
        // Exact comparison works because the values are small whole numbers, at most 2 * 4096 + 10
        // = 8202, which a float holds without rounding.
        ASSERT_EQ(set->GetPoints()[i], ON_3fPoint(2.0f * static_cast<float>(i) + 10.0f, 2.0f, -2.0f)) << i;
        // The normal takes the scale but not the shift, and is left at length 2.
        ASSERT_EQ(set->GetNormals()[i], ON_3fVector(0.0f, 0.0f, 2.0f)) << i;
    }
    EXPECT_EQ(set->GetColors(), std::vector<ON_Color>{ON_Color(1, 2, 3)});
    EXPECT_EQ(set->GetSegments(), std::vector<unsigned short>{9});

    std::set<void*> again;
    EXPECT_TRUE(set->Transform(shift, again));
    // Point 0 stood at x = 10 after the first transform, and the shift of 10 brings it to 20.
    EXPECT_EQ(set->GetPoints()[0], ON_3fPoint(20.0f, 2.0f, -2.0f)) << "a new set moves it again";
}

TEST(VymPointSetTest, RecordHoldsTheFourValueVectors)
{
    auto set = MakeOrphan<VymPointSet>();
    set->SetName(L"P");
    set->SetColor(ON_Color(1, 2, 3, 4));
    // The negative zero is there to show that the sign bit survives; an ordinary comparison treats
    // it as equal to zero.
    set->SetPoints({{1.5f, -2.0f, 3.25f}, {0.0f, 0.5f, -0.0f}});
    // One normal for two points: the four arrays are stored with their own lengths and need not
    // agree.
    set->SetNormals({{0.0f, 0.0f, 1.0f}});
    set->SetColors({ON_Color(10, 20, 30, 40), ON_Color(50, 60, 70)});
    set->SetSegments({7, 0xFFFF, 0});

    ByteWriter expected = ShapeRecordStart("VymPointSet", 16, set->GetUUID(), ON_Color(1, 2, 3, 4), L"P", true);
    // Each vector is written as a 64-bit count followed by its elements, here a 2 and then six
    // floats.
    expected(ULONGLONG(2))(1.5f)(-2.0f)(3.25f)(0.0f)(0.5f)(-0.0f);
    expected(ULONGLONG(1))(0.0f)(0.0f)(1.0f);
    // A colour is packed with red in the lowest byte: 10, 20, 30, 40 become 0x281E140A. The second
    // colour has no alpha given and leaves the top byte 0.
    expected(ULONGLONG(2))(DWORD(10 | 20 << 8 | 30 << 16 | 40u << 24))(DWORD(50 | 60 << 8 | 70 << 16));
    expected(ULONGLONG(3))(WORD(7))(WORD(0xFFFF))(WORD(0));
    const Bytes bytes = StoreOne(*set);
    EXPECT_EQ(bytes, expected.bytes);

    auto read = ReadOne<VymPointSet>(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetUUID(), set->GetUUID());
    EXPECT_EQ(read->GetName(), L"P");
    EXPECT_EQ(read->GetColor(), ON_Color(1, 2, 3, 4));
    EXPECT_EQ(read->GetPoints(), set->GetPoints());
    // The equality check above would pass for a positive zero too, so the sign is tested
    // separately.
    EXPECT_TRUE(std::signbit(read->GetPoints()[1].z)) << "bit for bit";
    EXPECT_EQ(read->GetNormals(), set->GetNormals());
    EXPECT_EQ(read->GetColors(), set->GetColors());
    EXPECT_EQ(read->GetSegments(), set->GetSegments());
    // A new object starts at 1, so a reader that went through the notifying setters would show a
    // higher count.
    EXPECT_EQ(read->GetChangedCount(), 1) << "reading writes without notices";
}

TEST(VymPointSetTest, OlderRecordsReadTheShapeFieldsTheirSchemaHad)
{
    struct Case
    {
        WORD schema;
        std::wstring name;
        bool visible;
    };
    // Schema 14 has neither name nor visibility, 15 adds the name and 16 the visibility. A field
    // the schema lacks keeps its default, an empty name or visible.
    const std::vector<Case> cases = {{14, L"", true}, {15, L"old", true}, {16, L"old", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.schema);
        ByteWriter w = ShapeRecordStart("VymPointSet", c.schema, kShapeGuid, ON_Color(5, 6, 7), L"old", false);
        // One point, no normals, no colours and one label. They come right after the shape fields,
        // so a reader that took one field too many or too few would get these wrong.
        w(ULONGLONG(1))(1.0f)(2.0f)(3.0f)(ULONGLONG(0))(ULONGLONG(0))(ULONGLONG(1))(WORD(4));
        auto read = ReadOne<VymPointSet>(w.bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetUUID(), kShapeGuid);
        EXPECT_EQ(read->GetName(), c.name);
        EXPECT_EQ(read->IsVisible(), c.visible);
        EXPECT_EQ(read->GetPoints(), std::vector<ON_3fPoint>{ON_3fPoint(1.0f, 2.0f, 3.0f)});
        EXPECT_EQ(read->GetSegments(), std::vector<unsigned short>{4});
    }
}

TEST(VymPointSetTest, DamagedRecordsAreRefusedBeforeAnythingIsAllocated)
{
    // Far more elements than a record can hold. A reader that allocated first would fail with a
    // memory or length error instead of the archive exception expected below.
    const ULONGLONG huge = std::numeric_limits<ULONGLONG>::max() / 4;
    // Counts of the four vectors; one of them impossible.
    const std::vector<std::vector<ULONGLONG>> cases = {
        {huge}, {0, huge}, {0, 0, huge}, {0, 0, 0, huge}, {1}, {0, 1}, {0, 0, 1}, {0, 0, 0, 1}};
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The shape part is intact, so the refusal must come from the vector counts that follow
        // it.
        ByteWriter w = ShapeRecordStart("VymPointSet", 16, kShapeGuid, ON_Color(), L"", true);
        for (ULONGLONG count : cases[i])
            w(count);   // no element follows: a count of 1 is one too many
        try
        {
            ReadOne<VymPointSet>(w.bytes);
            ADD_FAILURE() << "no exception";
        }
        catch (const CArchiveException& e)
        {
            // The cause is checked too: a count larger than the remaining bytes is reported as
            // reaching the end of the file.
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

TEST(VymPointSetTest, EveryTruncationIsRefused)
{
    auto set = MakeOrphan<VymPointSet>();
    Fill(*set, Numbered(3, 3, 3, 3));
    const Bytes bytes = StoreOne(*set);
    // Stops one short of the full length, which is a valid record. Length 0 is an empty archive,
    // and a cut between two vectors must fail as well because the next count is missing.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(ReadOne<VymPointSet>(cut), CArchiveException) << length;
    }
}

TEST(VymPointSetTest, CopyTakesEveryArrayAndSharesNone)
{
    auto source = VymModel::CreateModel();
    auto target = VymModel::CreateModel();
    auto set = source->Create<VymPointSet>();
    const Arrays arrays = Numbered(4, 4, 4, 4);
    Fill(*set, arrays);
    set->SetName(L"cloud");
    // Gives the source a parent body, so the null parent of the copy below is a real result and
    // not just the default of a shape that was never added.
    WorkBody(*source)->AddShape(set);

    auto copy = RuntimeClassDownCast<VymPointSet>(set->Duplicate(target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetModel(), target.get());
    EXPECT_EQ(copy->GetParentBody(), nullptr);
    EXPECT_EQ(copy->GetName(), L"cloud");
    ExpectArrays(*copy, arrays);
    // Changes one array in place and empties another in the copy; if the copy shared storage with
    // the source, the final comparison would show it.
    copy->GetModifiablePoints()[0] = ON_3fPoint(9, 9, 9);
    copy->GetModifiableSegments().clear();
    ExpectArrays(*set, arrays);
}

} // namespace
} // namespace Vy::Test
