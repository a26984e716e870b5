// Annotations: defaults, default arrow heads, labels, transforms, records,
// and the rule that they are never copied.
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/StringUtil.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAnnotation.h"
#include "core/model/VymPointSet.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/mfc/CException.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ShapeRecordBytes.h"

namespace Vy::Test {
namespace {

// Compares with a small tolerance because heads placed by sine and cosine are not exact: in
// doubles the cosine of pi/2 is about 6e-17, not 0.
void ExpectNear(const ON_3dPoint& actual, const ON_3dPoint& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(VymAnnotationTest, NewAnnotationIsAnEmptyNoteAtTheOrigin)
{
    auto model = VymModel::CreateModel();
    auto note = model->Create<VymAnnotation>();
    EXPECT_EQ(note->GetFontHeight(), 16);
    EXPECT_TRUE(note->GetText().empty());
    EXPECT_EQ(note->GetTextPosition(), ON_3dPoint(0, 0, 0));
    EXPECT_TRUE(note->GetArrowHeads().empty());
    EXPECT_FALSE(note->IsDuplicable());
    ON_BoundingBox box;
    // Even a note with no text and no heads has a box, because the text position counts as a point
    // of it.
    ASSERT_TRUE(note->CalcBoundingBox(box));
    EXPECT_EQ(box.Min(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.Max(), ON_3dPoint(0, 0, 0));
}

TEST(VymAnnotationTest, BoxHoldsTheTextPositionAndEveryArrowHead)
{
    auto model = VymModel::CreateModel();
    auto note = model->Create<VymAnnotation>();
    note->SetTextPosition(ON_3dPoint(5, 5, 5));
    note->SetArrowHeads({{1, 6, 2}, {7, 0, 5}});
    ON_BoundingBox box;
    ASSERT_TRUE(note->CalcBoundingBox(box));
    // Each coordinate is taken separately over (5,5,5), (1,6,2) and (7,0,5): the smallest are 1,
    // 0, 2 and the largest 7, 6, 5. No single point is a corner of this box.
    EXPECT_EQ(box.Min(), ON_3dPoint(1, 0, 2));
    EXPECT_EQ(box.Max(), ON_3dPoint(7, 6, 5));
}

// Shares one note between all cases of a test, so each case has to set the text position and the
// heads again before it measures anything. The vectors u and v are the axes of the ellipse on
// which new heads are placed.
class ArrowHeadTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymAnnotation> note = model->Create<VymAnnotation>();
    const ON_3dVector u{1, 0, 0};
    const ON_3dVector v{0, 1, 0};
};

TEST_F(ArrowHeadTest, HeadsAreAddedOnTheEllipseAroundTheText)
{
    struct Case
    {
        const char* name;
        ON_3dPoint text;
        std::vector<ON_3dPoint> present;
        size_t count;
        std::vector<ON_3dPoint> expected;
        // The change count expected from the call: one for each head appended, or one when the
        // list is cut, cleared or left at its length, even if nothing differs afterwards.
        int accesses;
    };
    const double s = std::sqrt(0.5);
    // Head k of a call lies at text + cos(a) * v + sin(a) * u with a = k * 2 * pi / count, so the
    // first is at v. Existing heads are kept and only the missing ones are appended, but k starts
    // again at 0: with one present and count 4, the new ones use 0, pi/2 and pi.
    const std::vector<Case> cases = {
        {"four around the origin", {0, 0, 0}, {}, 4, {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}}, 4},
        {"around the text position", {10, 20, 30}, {}, 2, {{10, 21, 30}, {10, 19, 30}}, 2},
        {"one present: three appended at 0, pi/2, pi",
         {0, 0, 0},
         {{9, 9, 9}},
         4,
         {{9, 9, 9}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}},
         3},
        {"eight: the second at pi/4", {0, 0, 0}, {}, 8, {{0, 1, 0}, {s, s, 0}, {1, 0, 0}, {s, -s, 0}, {0, -1, 0},
                                                         {-s, -s, 0}, {-1, 0, 0}, {-s, s, 0}}, 8},
        {"fewer keeps the first", {0, 0, 0}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 2, {{1, 1, 1}, {2, 2, 2}}, 1},
        {"as many keeps them", {0, 0, 0}, {{1, 1, 1}, {2, 2, 2}}, 2, {{1, 1, 1}, {2, 2, 2}}, 1},
        {"zero clears", {0, 0, 0}, {{1, 1, 1}}, 0, {}, 1},
        {"zero on none", {0, 0, 0}, {}, 0, {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        note->SetTextPosition(c.text);
        note->SetArrowHeads(c.present);
        // Read after the two setters, which count as changes themselves.
        const int64_t before = note->GetChangedCount();
        note->CreateDefaultArrowHeads(c.count, u, v);
        EXPECT_EQ(note->GetChangedCount() - before, c.accesses);
        // Stops the test on a wrong size, because the loop below indexes both lists by the
        // expected length.
        ASSERT_EQ(note->GetArrowHeads().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            ExpectNear(note->GetArrowHeads()[i], c.expected[i]);
    }
}

TEST_F(ArrowHeadTest, AxesNeedNotBeUnitOrOrthogonal)
{
    // Two heads use the angles 0 and pi, giving v and -v, that is (2,0,0) and (-2,0,0). The longer
    // axis u has a sine factor that is zero or, at pi, about 1e-16, which stays within the
    // tolerance.
    note->CreateDefaultArrowHeads(2, ON_3dVector(0, 0, 3), ON_3dVector(2, 0, 0));
    ASSERT_EQ(note->GetArrowHeads().size(), 2u);
    ExpectNear(note->GetArrowHeads()[0], ON_3dPoint(2, 0, 0));
    ExpectNear(note->GetArrowHeads()[1], ON_3dPoint(-2, 0, 0));
}

// The resource language lives outside the test object, so it is saved before and put back after
// each test. TearDown also runs after a failed assertion, so later tests do not inherit Japanese.
class NoteTextTest : public ::testing::Test
{
protected:
    void SetUp() override { saved = GetResourceLanguage(); }
    void TearDown() override { SetResourceLanguage(saved); }
    ResourceLanguage saved = ResourceLanguage::English;
};

TEST_F(NoteTextTest, ShapeNameAndLabelAreTheStringTableTextWhateverTheName)
{
    auto model = VymModel::CreateModel();
    auto note = model->Create<VymAnnotation>();
    note->SetName(L"my note");
    struct Case
    {
        ResourceLanguage language;
        std::wstring text;
    };
    for (const Case& c : {Case{ResourceLanguage::English, L"Note"}, Case{ResourceLanguage::Japanese, L"\u6CE8\u91C8"}})
    {
        SetResourceLanguage(c.language);
        // Asks the string table directly first, so that a wrong table entry can be told apart from
        // a fault in the two name functions.
        EXPECT_EQ(LoadResourceString(7025), c.text);
        // The name given to the note above must not appear here: both functions follow the current
        // language instead.
        EXPECT_EQ(note->GetShapeName(), c.text);
        EXPECT_EQ(note->GetLabelName(), c.text);
    }
}

TEST(VymAnnotationTest, SettersAreModifyingAccesses)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    auto note = model->Create<VymAnnotation>();
    body->AddShape(note);
    note->SetText(L"abc");
    // Both counts are taken after the note was added and given its text, so only the four setter
    // calls below are measured.
    const int64_t noteCount = note->GetChangedCount();
    const int64_t bodyCount = body->GetChangedCount();
    note->SetText(note->GetText());   // its own text object: no assignment, still a change
    note->SetFontHeight(-8);
    note->SetTextPosition(ON_3dPoint(1, 2, 3));
    note->SetArrowHeads({{4, 5, 6}});
    EXPECT_EQ(note->GetChangedCount(), noteCount + 4);
    // The change also reaches the parent body; only growth is required of it, not an exact number.
    EXPECT_GT(body->GetChangedCount(), bodyCount);
    EXPECT_EQ(note->GetText(), L"abc");
    EXPECT_EQ(note->GetFontHeight(), -8);
    ON_BoundingBox box;
    ASSERT_TRUE(body->GetBoundingBox(box, false, false));
    // Read through the body to show that the new positions reach its box. The text at (1,2,3) lies
    // below the head at (4,5,6), so the head gives the upper corner.
    EXPECT_EQ(box.Max(), ON_3dPoint(4, 5, 6));
}

TEST(VymAnnotationTest, TransformMovesHeadsAndTextButNotTheTextItself)
{
    auto model = VymModel::CreateModel();
    auto note = model->Create<VymAnnotation>();
    note->SetText(L"t");
    note->SetFontHeight(20);
    note->SetTextPosition(ON_3dPoint(1, 1, 1));
    note->SetArrowHeads({{0, 0, 0}, {2, 0, 0}});
    ON_Xform scale;
    scale.Scale(3.0);
    // Collects what has already been transformed. Passing the same set twice lets the second call
    // succeed without moving the note again, as happens when an object is reached by more than one
    // path.
    std::set<void*> done;
    const int64_t before = note->GetChangedCount();
    EXPECT_TRUE(note->Transform(scale, done));
    EXPECT_TRUE(note->Transform(scale, done));
    EXPECT_EQ(note->GetChangedCount(), before + 2) << "heads and position, once";
    // One scaling by 3 takes 1 to 3 and the head's 2 to 6; applying it twice would give 9 and 18.
    EXPECT_EQ(note->GetTextPosition(), ON_3dPoint(3, 3, 3));
    EXPECT_EQ(note->GetArrowHeads(), (std::vector<ON_3dPoint>{{0, 0, 0}, {6, 0, 0}}));
    EXPECT_EQ(note->GetText(), L"t");
    EXPECT_EQ(note->GetFontHeight(), 20);
}

TEST(VymAnnotationTest, RecordHoldsHeadsPositionTextAndFontHeight)
{
    // An object outside any model makes the model and body references in the record null, which is
    // what ShapeRecordStart writes.
    auto note = MakeOrphan<VymAnnotation>();
    note->SetArrowHeads({{1, 2, 3}});
    note->SetTextPosition(ON_3dPoint(-1, 0.5, 8));
    note->SetText(L"\u6CE8x");
    note->SetFontHeight(-3);
    note->SetColor(ON_Color(1, 1, 1));

    ByteWriter expected = ShapeRecordStart("VymAnnotation", 16, note->GetUUID(), ON_Color(1, 1, 1), L"", true);
    // The note's own part follows the common start: a 64-bit head count, three doubles per head,
    // the text position, the text, and the font height.
    expected(ULONGLONG(1))(1.0)(2.0)(3.0);
    expected(-1.0)(0.5)(8.0);
    expected.Wide(L"\u6CE8x");
    // The font height takes one signed byte: -3 is stored as 256 - 3 = 253, or 0xFD, and has to
    // come back as -3.
    expected(BYTE(0xFD));
    const Bytes bytes = StoreOne(*note);
    EXPECT_EQ(bytes, expected.bytes);

    auto read = ReadOne<VymAnnotation>(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetArrowHeads(), note->GetArrowHeads());
    EXPECT_EQ(read->GetTextPosition(), ON_3dPoint(-1, 0.5, 8));
    EXPECT_EQ(read->GetText(), L"\u6CE8x");
    EXPECT_EQ(read->GetFontHeight(), -3);
    EXPECT_EQ(read->GetColor(), ON_Color(1, 1, 1));

    // Tries each proper prefix of the record, from no bytes at all to one that lacks only the font
    // height. The full length is left out because that record is valid.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(ReadOne<VymAnnotation>(cut), CArchiveException) << length;
    }
}

TEST(VymAnnotationTest, ImpossibleHeadCountIsRefused)
{
    ByteWriter w = ShapeRecordStart("VymAnnotation", 16, kShapeGuid, ON_Color(), L"", true);
    // Claims 2^60 heads while the data holds none. At 24 bytes a head the size would not even fit
    // in 64 bits, so the count has to be refused before it is used to reserve memory.
    w(ULONGLONG(1) << 60)(0.0)(0.0)(0.0).Wide(L"")(BYTE(16));
    try
    {
        // A plain try block is used because the cause inside the exception is checked as well; the
        // failure on the next line is reached only if nothing was thrown.
        ReadOne<VymAnnotation>(w.bytes);
        ADD_FAILURE() << "no exception";
    }
    catch (const CArchiveException& e)
    {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

TEST(VymAnnotationTest, DuplicatingGivesNullAndCreatesNothingInTheTarget)
{
    auto source = VymModel::CreateModel();
    auto target = VymModel::CreateModel();
    auto note = source->Create<VymAnnotation>();
    note->SetText(L"x");
    auto notices = std::make_shared<RecordingListener>();
    target->AddEventListener(notices);
    // Taken, like the listener, after the target was set up, so any object registered or event
    // sent by the copy attempts would show.
    const size_t registered = target->GetRegisteredObjectCount();

    VyuDuplicateMap map;
    // Covers both forms of the call, one with the caller's map and one without.
    EXPECT_FALSE(note->Duplicate(map, target));
    EXPECT_FALSE(note->Duplicate(target));
    boost::intrusive_ptr<VymModelObject> recorded;
    EXPECT_FALSE(map.FindObject(note.get(), recorded)) << "a failed copy is not recorded";
    EXPECT_EQ(target->GetRegisteredObjectCount(), registered);
    EXPECT_TRUE(notices->events.empty());
}

TEST(VymAnnotationTest, DeepCopyTakesOnlyTheShapePartAndReportsFailure)
{
    auto model = VymModel::CreateModel();
    auto note = model->Create<VymAnnotation>();
    note->SetName(L"n");
    note->SetColor(ON_Color(3, 2, 1));
    note->SetText(L"body text");
    auto other = model->Create<VymAnnotation>();
    VyuDuplicateMap map;
    // False does not mean that the target is untouched: the name and colour have already been
    // copied, while the annotation's own text has not.
    EXPECT_FALSE(note->DeepCopy(other, map));
    EXPECT_EQ(other->GetName(), L"n");
    EXPECT_EQ(other->GetColor(), ON_Color(3, 2, 1));
    EXPECT_TRUE(other->GetText().empty());
}

TEST(VymAnnotationTest, BodyCopyLeavesOutOnlyTheAnnotation)
{
    auto source = VymModel::CreateModel();
    auto target = VymModel::CreateModel();
    auto body = source->Create<VymBody>();
    body->SetName(L"noted");
    auto before = source->Create<VymPointSet>();
    before->SetPoints({{1, 2, 3}});
    auto note = source->Create<VymAnnotation>();
    auto after = MakeBoxMesh(*source, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    body->AddShape(before);
    // The note stands between two shapes that can be copied, so the result shows that the copy
    // goes on after skipping it and keeps the order of the rest.
    body->AddShape(note);
    body->AddShape(after);

    auto copy = RuntimeClassDownCast<VymBody>(body->Duplicate(target));
    ASSERT_TRUE(copy) << "the body is copied although it holds an annotation";
    EXPECT_EQ(copy->GetName(), L"noted");
    ASSERT_EQ(copy->GetShapes().size(), 2u);
    auto firstCopy = RuntimeClassDownCast<VymPointSet>(boost::intrusive_ptr<VymModelObject>(copy->GetShapes().front()));
    ASSERT_TRUE(firstCopy);
    EXPECT_EQ(firstCopy->GetPoints(), before->GetPoints());
    EXPECT_EQ(firstCopy->GetParentBody(), copy.get());
    EXPECT_TRUE(RuntimeClassDownCast<VymMesh>(boost::intrusive_ptr<VymModelObject>(copy->GetShapes().back())));
    EXPECT_EQ(body->GetShapes().size(), 3u) << "the source keeps its annotation";
}

TEST(VymAnnotationTest, TreeCopyCarriesEveryShapeButTheAnnotation)
{
    auto source = VymModel::CreateModel();
    auto target = VymModel::CreateModel();
    auto body = WorkBody(*source);
    body->AddShape(source->Create<VymAnnotation>());
    body->AddShape(source->Create<VymPointSet>());

    // Copying the root instance carries the copy down through its assembly and child instance to
    // the body, so the omission is tested through the whole tree and not just on the body.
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
