/*
 * Checks how picked points leave their point sets and arrive in a new set with another segment
 * number, along with the index removal, pick ordering and segment number collection used around
 * that. The move tests build a small model of two sibling sets and pass pairs of a set and its
 * point indices. They then compare the returned set, what remains in the source sets and which
 * instances are still in the tree. Source sets are edited in place, so loops that move points
 * build a new model on every pass. Point order is compared exactly, because it is part of the
 * expected result.
 */
#include "app/pointset/SegmentPointMove.h"

#include "app/pointset/EditSegmentInfoCommand.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Vy;
using boost::intrusive_ptr;

TEST(RemoveIndexedElementsTest, RemovesAtSortedIndicesAndHandsThemOverInOrder)
{
    // Each row gives the values, the ascending indices, then what stays and what is handed over.
    // The last row has indices past the end: of 2, 7 and 100 only 2 exists in three values, so 7
    // and 100 are ignored and only the value 2 comes out.
    const struct
    {
        std::vector<int> values;
        std::vector<uint64_t> indices;
        std::vector<int> kept, removed;
    } cases[] = {
        {{0, 1, 2, 3, 4}, {1, 3}, {0, 2, 4}, {1, 3}},
        {{0, 1, 2}, {0, 1, 2}, {}, {0, 1, 2}},
        {{0, 1, 2}, {}, {0, 1, 2}, {}},
        {{0, 1, 2}, {2, 7, 100}, {0, 1}, {2}},
    };
    for (const auto& c : cases) {
        // The removal works in place, so it gets a copy and the table row stays as written.
        std::vector<int> values = c.values;
        std::vector<int> removed;
        RemoveIndexedElements(values, c.indices, &removed);
        EXPECT_EQ(values, c.kept);
        EXPECT_EQ(removed, c.removed);
    }
}

// root assembly -> group instance -> assembly -> [a -> body(A), b -> body(B)]
struct Siblings
{
    // The declaration order matters: members are initialised from top to bottom, and Add, which
    // builds a and b, already uses model, group and assembly. Moving a or b above them would use
    // empty pointers. Adding a before b also fixes the child order that the tests rely on.
    intrusive_ptr<VymModel> model = VymModel::CreateModel();
    intrusive_ptr<VymInstance> group = model->Create<VymInstance>();
    intrusive_ptr<VymAssembly> assembly = model->Create<VymAssembly>();
    intrusive_ptr<VymPointSet> a = Add(L"a", {{0, 0, 0}, {1, 0, 0}});
    intrusive_ptr<VymPointSet> b = Add(L"b", {{0, 5, 0}, {1, 5, 0}, {2, 5, 0}});

    // Runs after the member initialisers, so the group is hung under the root with both siblings
    // already inside it.
    Siblings() { model->GetRootInstance()->GetChildAssembly()->AddChildInstance(group, false); }
    intrusive_ptr<VymPointSet> Add(const std::wstring& name, const std::vector<ON_3fPoint>& points)
    {
        // Only the first call attaches the assembly; the second finds it there and adds its
        // instance beside the first.
        if (!group->GetChildAssembly())
            group->SetChildAssembly(assembly);
        auto instance = model->Create<VymInstance>();
        instance->SetName(name);
        auto body = model->Create<VymBody>();
        instance->SetChildBody(body);
        assembly->AddChildInstance(instance, false);
        auto set = CreateModelObject<VymPointSet>(model.get());
        set->SetPoints(points);
        // One label for the whole set, not one per point. A test that needs labels per point
        // replaces it.
        set->SetSegments({1});
        body->AddShape(set);
        return set;
    }
    // Lists the instances in child order, so a comparison shows both which instance went and where
    // a new one was put.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        for (const auto& instance : assembly->GetChildInstances())
            names.push_back(instance->GetName());
        return names;
    }
};

TEST(MoveToNewSegmentTest, AllOfOneSetAndSomeOfItsSiblingGoToANewInstanceBesideThem)
{
    Siblings s;
    // The indices are deliberately unsorted, and 1 is picked twice in a. The result still holds
    // each point once, in index order within its set: points 0 and 2 of b, then 0 and 1 of a. The
    // sets keep the order of the picks, so b comes first although a precedes it in the assembly.
    auto moved = MoveToNewSegment(*s.model, {{s.b, {2, 0}}, {s.a, {1, 0, 1}}}, 9, PickedPointsAction::MoveToNewSet);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(s.a->GetParentBody()) << "the emptied set goes";
    EXPECT_EQ(s.b->GetPoints().size(), 1u);
    // The instance of a went together with its emptied set, and the new one stands last, named
    // with the segment number padded to five digits.
    EXPECT_EQ(s.Names(), (std::vector<std::wstring>{L"b", L"セグメント00009"}));
    EXPECT_EQ(moved->GetSegments(), std::vector<unsigned short>{9});
    // In the order of the picks, each set's points in index order.
    const std::vector<ON_3fPoint> expected{{0, 5, 0}, {2, 5, 0}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(moved->GetPoints(), expected);
}

TEST(MoveToNewSegmentTest, PicksFromASelectionAreOrderedAsTheSetsLieInTheModel)
{
    // A selection holds its records in the order of the objects' addresses,
    // which changes from run to run; the picks taken from it follow the
    // model instead, so the new set's point order is the same every time.
    for (bool reversed : {false, true}) {
        Siblings s;
        PickedPoints picked{{s.a, {1}}, {s.b, {0, 2}}};
        // Both starting orders are tried, since picks already in model order would pass even if
        // nothing were sorted.
        if (reversed)
            std::reverse(picked.begin(), picked.end());
        OrderPicksAsInModel(*s.model, picked);
        ASSERT_EQ(picked.size(), 2u);
        EXPECT_EQ(picked[0].first, s.a) << reversed;
        EXPECT_EQ(picked[1].first, s.b) << reversed;
        auto moved = MoveToNewSegment(*s.model, picked, 9, PickedPointsAction::MoveToNewSet);
        ASSERT_TRUE(moved);
        const std::vector<ON_3fPoint> expected{{1, 0, 0}, {0, 5, 0}, {2, 5, 0}};
        EXPECT_EQ(moved->GetPoints(), expected) << reversed;
    }
}

TEST(MoveToNewSegmentTest, SomePointsOfOneSetStayInItsBodyAndDeleteOnlyRemoves)
{
    Siblings s;
    // With picks from one set only, no instance is created: the new set joins the body that b is
    // in.
    auto moved = MoveToNewSegment(*s.model, {{s.b, {1}}}, 4, PickedPointsAction::MoveToNewSet);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetParentBody(), s.b->GetParentBody());
    EXPECT_EQ(s.b->GetPoints().size(), 2u);

    // Deleting makes no new set, so the returned pointer is null; the effect shows only in a,
    // which keeps its second point.
    EXPECT_FALSE(MoveToNewSegment(*s.model, {{s.a, {0}}}, 5, PickedPointsAction::Delete));
    EXPECT_EQ(s.a->GetPoints(), std::vector<ON_3fPoint>{ON_3fPoint(1, 0, 0)});
    EXPECT_EQ(s.Names().size(), 2u) << "no new instance";
}

TEST(MoveToNewSegmentTest, PointsKeepTheirWorldPlaceAcrossTransformedInstances)
{
    Siblings s;
    ON_Xform shift;
    shift.Translation(10, 0, 0);
    // b was dragged: its instance carries a transform.
    s.assembly->GetChildInstances().back()->SetTransform(shift);
    // Point 0 of a has no transform above it and stays at (0, 0, 0). Point 0 of b is stored as (0,
    // 5, 0) and is seen at (10, 5, 0) through the shift, which is the value the new set must
    // store.
    auto moved = MoveToNewSegment(*s.model, {{s.a, {0}}, {s.b, {0}}}, 3, PickedPointsAction::MoveToNewSet);
    ASSERT_TRUE(moved);
    // The new instance has no transform: the points stand where they were seen.
    const std::vector<ON_3fPoint> expected{{0, 0, 0}, {10, 5, 0}};
    EXPECT_EQ(moved->GetPoints(), expected);
}

TEST(MoveToNewSegmentTest, WhenTheCommonInstanceWentTheNewSetGoesUnderTheRoot)
{
    Siblings s;
    // Every point of both sets: both instances, the assembly and the group go.
    auto moved = MoveToNewSegment(*s.model, {{s.a, {0, 1}}, {s.b, {0, 1, 2}}}, 6, PickedPointsAction::MoveToNewSet);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(moved->GetParentBody());
    const auto& parents = moved->GetParentBody()->GetParentInstances();
    // Exactly one parent is required before front() is read; the checks after it rely on that
    // instance.
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents.front()->GetName(), L"セグメント00006");
    EXPECT_EQ(parents.front()->GetParentAssembly(), s.model->GetRootInstance()->GetChildAssembly().get());
    EXPECT_EQ(moved->GetPoints().size(), 5u);
}

// Normals and colours come along only when every picked set has one per
// point; normals turn with the frame they leave (b's instance is turned a
// quarter about z). What stays behind keeps its own arrays in step: the
// picked entries go, arrays that were not one per point are cleared, and
// per-point segment values lose the picked ones.
TEST(MoveToNewSegmentTest, NormalsColoursAndLabelsFollowThePoints)
{
    const ON_3fVector up(0, 0, 1), x(1, 0, 0), y(0, 1, 0);
    const ON_Color red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    const struct
    {
        const char* name;
        std::vector<ON_3fVector> aNormals, bNormals;
        std::vector<ON_Color> aColors, bColors;
        std::vector<ON_3fVector> movedNormals;
        std::vector<ON_Color> movedColors;
        size_t bNormalsLeft, bColorsLeft;
    } cases[] = {
        {"both sets carry both", {up, x}, {up, x, x}, {red, green}, {blue, blue, red}, {x, y}, {green, blue}, 2, 2},
        {"b has no normals", {up, x}, {}, {red, green}, {blue, blue, red}, {}, {green, blue}, 0, 2},
        {"b's colours are not one per point", {up, x}, {up, x, x}, {red, green}, {blue}, {x, y}, {}, 2, 0},
    };
    for (const auto& c : cases) {
        Siblings s;
        ON_Xform turn;
        // The quarter turn takes x to y and leaves z alone. The normal x picked from b therefore
        // arrives as y, while the x picked from a, whose instance is not turned, stays x.
        turn.Rotation(ON_PI / 2, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
        s.assembly->GetChildInstances().back()->SetTransform(turn);
        s.a->SetNormals(c.aNormals);
        s.a->SetColors(c.aColors);
        s.b->SetNormals(c.bNormals);
        s.b->SetColors(c.bColors);
        // Three labels for three points make this a per-point list; taking out point 1 drops the 8
        // and leaves 7 and 9.
        s.b->SetSegments({7, 8, 9});
        auto moved = MoveToNewSegment(*s.model, {{s.a, {1}}, {s.b, {1}}}, 3, PickedPointsAction::MoveToNewSet);
        ASSERT_TRUE(moved) << c.name;
        // The sizes must agree before the loop indexes the moved normals by the expected count.
        ASSERT_EQ(moved->GetNormals().size(), c.movedNormals.size()) << c.name;
        for (size_t i = 0; i < c.movedNormals.size(); ++i) {
            // Compared with a tolerance because the rotation is computed in floating point and
            // need not give exact zeros and ones.
            EXPECT_NEAR(moved->GetNormals()[i].x, c.movedNormals[i].x, 1e-6) << c.name;
            EXPECT_NEAR(moved->GetNormals()[i].y, c.movedNormals[i].y, 1e-6) << c.name;
            EXPECT_NEAR(moved->GetNormals()[i].z, c.movedNormals[i].z, 1e-6) << c.name;
        }
        EXPECT_EQ(moved->GetColors(), c.movedColors) << c.name;
        EXPECT_EQ(s.b->GetNormals().size(), c.bNormalsLeft) << c.name;
        EXPECT_EQ(s.b->GetColors().size(), c.bColorsLeft) << c.name;
        EXPECT_EQ(s.b->GetSegments(), (std::vector<unsigned short>{7, 9})) << c.name;
        EXPECT_EQ(s.a->GetNormals(), std::vector<ON_3fVector>{up}) << c.name;
    }
}

TEST(EditSegmentInfoCommandTest, SegmentNumbersOfSymbolsAndSingleSegmentSetsAscendOnce)
{
    auto model = VymModel::CreateModel();
    auto four = CreateModelObject<VymPointSet>(model.get());
    four->SetSegments({4});
    auto alsoFour = CreateModelObject<VymPointSet>(model.get());
    alsoFour->SetSegments({4});
    auto mixed = CreateModelObject<VymPointSet>(model.get());
    // Two different labels give no single segment number, so neither 1 nor 2 may appear in the
    // result.
    mixed->SetSegments({1, 2});
    auto nine = CreateModelObject<PlaneSymbol>(model.get());
    nine->SetSegmentId(uint16_t(9));
    // Never given a segment id, so it must add no number.
    auto none = CreateModelObject<PlaneSymbol>(model.get());
    // The 9 comes before the 4, and 4 occurs twice, so the expected 4, 9 shows both the sorting
    // and the dropping of duplicates.
    const std::vector<VyvSelectionInfo> selection{VyvSelectionInfo({}, nine), VyvSelectionInfo({}, four),
                                                  VyvSelectionInfo({}, mixed), VyvSelectionInfo({}, alsoFour),
                                                  VyvSelectionInfo({}, none)};
    EXPECT_EQ(EditSegmentInfoCommand::CollectSegmentNumbers(selection), (std::vector<uint16_t>{4, 9}));
}

} // namespace
