/*
 * Checks what an element marker reports, stores and refuses, using markers built in a fresh model.
 * The tests fill its lists of points, lines, arcs, triangles, texts and shapes through the
 * modifiable getters and AppendMarkedShape, then look at the bounding box, the change counts or
 * the archive record. The lists are not treated alike: texts and marked shapes stay out of the
 * box, while arcs, triangles and texts stay out of the record. The last test reads and patches the
 * record at byte offsets counted from its end, so a change of the stored layout must be matched
 * there.
 */
#include "core/model/ElementMarkerSymbol.h"

#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/mfc/CException.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/model/ShapeRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Vy;
using boost::intrusive_ptr;
using Marker = ElementMarkerSymbol;

const ON_Color kRed(255, 0, 0);

intrusive_ptr<Marker> NewMarker(VymModel& model)
{
    return CreateModelObject<Marker>(&model);
}

TEST(ElementMarkerSymbolTest, ANewMarkerIsEmptyHalfTransparentRedAndHasNoBox)
{
    auto model = VymModel::CreateModel();
    auto marker = NewMarker(*model);
    EXPECT_EQ(marker->GetMarkerColor(), ON_Color(255, 0, 0, 127));
    EXPECT_EQ(marker->GetShapeName(), L"ElementMarker");
    // The box starts with values of its own, so the check on m_min shows that a refused
    // calculation leaves the caller's box untouched and does not reset it.
    ON_BoundingBox box(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
    EXPECT_FALSE(marker->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(7, 7, 7));
    EXPECT_FALSE(marker->CalcBoundingBoxForCalcScreenZ(box, nullptr));
}

TEST(ElementMarkerSymbolTest, TheBoxCoversPointsLinesArcsAndTrianglesButNotTextsOrShapes)
{
    auto model = VymModel::CreateModel();
    // The half circle has radius 2 about the origin and runs from (2,0,0) over (0,2,0) to
    // (-2,0,0). Its box therefore starts at y = 0, where a full circle would give -2, and reaches
    // y = 2, which the two end points alone would miss.
    const struct {
        const char* name;
        std::vector<Marker::PointMarker> points;
        std::vector<Marker::LineMarker> lines;
        std::vector<Marker::ArcMarker> arcs;
        std::vector<Marker::TriangleMarker> triangles;
        ON_3dPoint min, max;
    } cases[] = {
        {"one line", {}, {{{0, 0, 0}, {1, 2, 3}, kRed}}, {}, {}, {0, 0, 0}, {1, 2, 3}},
        {"two points and a line", {{{-1, 5, 0}, kRed}, {{0, 0, 9}, kRed}}, {{{0, 0, 0}, {1, 2, 3}, kRed}}, {}, {},
         {-1, 0, 0}, {1, 5, 9}},
        {"half circle over the top after a point", {{{0, 0, 0}, kRed}},
         {}, {{ON_Arc(ON_Plane(), 2.0, ON_PI), kRed}}, {}, {-2, 0, 0}, {2, 2, 0}},
        {"triangle", {}, {}, {}, {{{{0, 0, 0}, {4, 0, 0}, {0, 0, -3}}, kRed}}, {0, 0, -3}, {4, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto marker = NewMarker(*model);
        marker->GetModifiablePoints() = c.points;
        marker->GetModifiableLines() = c.lines;
        marker->GetModifiableArcs() = c.arcs;
        marker->GetModifiableTriangles() = c.triangles;
        // The text at 100 and the mesh between -50 and -40 lie outside every expected box, so
        // counting either of them would fail the comparison below.
        marker->GetModifiableTexts().push_back({L"far away", {100, 100, 100}, kRed});
        marker->AppendMarkedShape(Vy::Test::MakeBoxMesh(*model, {-50, -50, -50}, {-40, -40, -40}));
        ON_BoundingBox box;
        ASSERT_TRUE(marker->CalcBoundingBox(box));
        for (int k = 0; k < 3; ++k) {
            // The tolerance is for the arc, whose end is computed with sines and cosines:
            // sin(ON_PI) is about 1e-16 in doubles, not exactly 0.
            EXPECT_NEAR(box.m_min[k], c.min[k], 1e-12);
            EXPECT_NEAR(box.m_max[k], c.max[k], 1e-12);
        }
    }
}

TEST(ElementMarkerSymbolTest, MarkersStayWhereTheyAreAndTheVisitedSetIsAnswered)
{
    auto model = VymModel::CreateModel();
    auto marker = NewMarker(*model);
    marker->GetModifiablePoints().push_back({{1, 2, 3}, kRed});
    ON_Xform move;
    move.Translation(5, 0, 0);
    // Both calls must share this set: the first is to answer false for a marker not met before,
    // the second true because the marker was already visited.
    std::set<void*> done;
    EXPECT_FALSE(marker->Transform(move, done));
    EXPECT_TRUE(marker->Transform(move, done));
    // Had the translation been applied, x would be 6 after one call or 11 after two.
    EXPECT_EQ(marker->GetPoints().front().position, ON_3dPoint(1, 2, 3));
}

TEST(ElementMarkerSymbolTest, AppendingAMarkedShapeIsAChangeOfTheMarker)
{
    auto model = VymModel::CreateModel();
    auto marker = NewMarker(*model);
    Vy::Test::WorkBody(*model)->AddShape(marker);
    auto mesh = Vy::Test::MakeBoxMesh(*model, {}, {1, 1, 1});
    // Both counts are taken after AddShape, so that joining the body cannot pass for the change
    // made by the appends.
    const auto before = marker->GetChangedCount();
    const auto bodyBefore = Vy::Test::WorkBody(*model)->GetChangedCount();
    marker->AppendMarkedShape(mesh);
    // The same mesh is appended again on purpose: duplicates are kept, and each append counts as
    // one change, hence before + 2 and two entries.
    marker->AppendMarkedShape(mesh);
    EXPECT_EQ(marker->GetChangedCount(), before + 2);
    EXPECT_GT(Vy::Test::WorkBody(*model)->GetChangedCount(), bodyBefore);
    ASSERT_EQ(marker->GetMarkedShapes().size(), 2u);
    EXPECT_EQ(marker->GetMarkedShapes().back(), mesh);
}

TEST(ElementMarkerSymbolTest, TheRecordKeepsPointsLinesShapesColourAndNameOnly)
{
    auto model = VymModel::CreateModel();
    auto marker = NewMarker(*model);
    auto mesh = Vy::Test::MakeBoxMesh(*model, {}, {1, 1, 1});
    marker->GetModifiablePoints().push_back({{1, 2, 3}, ON_Color(1, 2, 3, 4)});
    marker->GetModifiableLines().push_back({{0, 0, 0}, {4, 5, 6}, ON_Color(5, 6, 7, 8)});
    // Arcs, triangles and texts are filled so that their empty lists after reading show that the
    // record omits them, not that there was nothing to store.
    marker->GetModifiableArcs().push_back({ON_Arc(), kRed});
    marker->GetModifiableTriangles().push_back({{{9, 9, 9}, {9, 9, 8}, {9, 8, 9}}, kRed});
    marker->GetModifiableTexts().push_back({L"1", {9, 9, 9}, kRed});
    marker->AppendMarkedShape(mesh);
    marker->AppendMarkedShape(mesh);
    marker->SetMarkerColor(ON_Color(10, 20, 30, 40));
    marker->SetMarkerName(L"測定");

    auto back = Vy::Test::ReadOne<Marker>(Vy::Test::StoreOne(*marker));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetPoints().size(), 1u);
    EXPECT_EQ(back->GetPoints()[0].position, ON_3dPoint(1, 2, 3));
    EXPECT_EQ(back->GetPoints()[0].color, ON_Color(1, 2, 3, 4));
    ASSERT_EQ(back->GetLines().size(), 1u);
    EXPECT_EQ(back->GetLines()[0].end, ON_3dPoint(4, 5, 6));
    EXPECT_EQ(back->GetLines()[0].color, ON_Color(5, 6, 7, 8));
    EXPECT_TRUE(back->GetArcs().empty());
    EXPECT_TRUE(back->GetTriangles().empty());
    EXPECT_TRUE(back->GetTexts().empty());
    ASSERT_EQ(back->GetMarkedShapes().size(), 2u);
    EXPECT_TRUE(RuntimeClassDownCast<VymMesh>(back->GetMarkedShapes().front().get()));
    // One shape stored twice is one object read back twice.
    EXPECT_EQ(back->GetMarkedShapes().front(), back->GetMarkedShapes().back());
    EXPECT_EQ(back->GetMarkerColor(), ON_Color(10, 20, 30, 40));
    EXPECT_EQ(back->GetMarkerName(), L"測定");
    ON_BoundingBox box;
    ASSERT_TRUE(back->CalcBoundingBox(box));
    // The line's end gives (4,5,6). The triangle reached 9 on each axis, so a triangle that
    // survived the round trip would also show here.
    EXPECT_EQ(box.m_max, ON_3dPoint(4, 5, 6));
}

TEST(ElementMarkerSymbolTest, TheRecordEndsWithColourAndAnEmptyNameAndRefusesImpossibleCounts)
{
    auto model = VymModel::CreateModel();
    auto marker = NewMarker(*model);
    marker->GetModifiablePoints().push_back({{1, 2, 3}, kRed});
    Vy::Test::Bytes bytes = Vy::Test::StoreOne(*marker);
    // ... point count, point marker (28), line count, shape count, colour, name length.
    const size_t tail = 8 + 28 + 8 + 8 + 4 + 8;
    ASSERT_GT(bytes.size(), tail);
    // The tail is 64 bytes, so the point count starts 64 bytes before the end. The marker after it
    // takes 28 bytes, three 8-byte coordinates and a 4-byte colour. The colour starts 12 bytes
    // before the end and the name length 8.
    const size_t at = bytes.size() - tail;
    uint64_t value = 0;
    // The value is copied out because a position inside the byte list need not be aligned for a
    // 64-bit read.
    std::memcpy(&value, &bytes[at], 8);
    EXPECT_EQ(value, 1u);
    std::memcpy(&value, &bytes[bytes.size() - 8], 8);
    EXPECT_EQ(value, 0u);  // an unnamed marker stores no code units
    uint32_t colour = 0;
    std::memcpy(&colour, &bytes[bytes.size() - 12], 4);
    EXPECT_EQ(colour, static_cast<unsigned int>(ON_Color(255, 0, 0, 127)));

    // A count no archive of this size can hold fails before anything is reserved.
    const uint64_t huge = uint64_t(1) << 60;
    // Only the point count is replaced, and the rest of the record stays valid. With 28 bytes a
    // marker, 2^60 markers come to 1.75 * 2^64 bytes, so a size computed in 64 bits would wrap;
    // the count has to be compared without such a product.
    std::memcpy(&bytes[at], &huge, 8);
    // The exception type matters: an allocation or length error from the container would fail this
    // check.
    EXPECT_THROW(Vy::Test::ReadOne<Marker>(bytes), CArchiveException);
}

} // namespace
