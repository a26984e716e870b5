/*
 * Exercises the model-wide operations that delete, merge and split point set segments. Each test
 * builds a fresh model, hangs bodies under the root assembly with NewBranch, fills them with sets
 * from MakeSet, runs an operation on the whole model, and then reads back the shapes it still
 * holds pointers to or the body's shape list. MakeSet writes the point's index into position x,
 * normal z and colour red, so a result shows both which points survived and whether the parallel
 * arrays stayed in step. A label array may hold one value for the whole set or one value per
 * point, and several tests turn on that difference.
 */
#include "core/model/PointSetSegments.h"

#include "core/model/PlaneSymbol.h"
#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "tests/core/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <vector>

namespace {

using namespace Vy;
using boost::intrusive_ptr;
using Labels = std::vector<unsigned short>;

// A point set whose point i lies at (i, 0, 0), with per-point normals
// (0, 0, i) and colours (i, 0, 0) unless told otherwise.
intrusive_ptr<VymPointSet> MakeSet(VymModel& model, size_t points, const Labels& labels, size_t normals = SIZE_MAX,
                                   size_t colours = SIZE_MAX)
{
    auto set = CreateModelObject<VymPointSet>(&model);
    std::vector<ON_3fPoint> p;
    std::vector<ON_3fVector> n;
    std::vector<ON_Color> c;
    for (size_t i = 0; i < points; ++i)
        p.emplace_back(float(i), 0.0f, 0.0f);
    // With the default SIZE_MAX the minimum is the point count, so each point gets a normal. A
    // smaller argument makes the array too short on purpose: 4 points with normals = 2 give 2
    // normals. The arrays can never come out longer than the points.
    for (size_t i = 0; i < std::min(points, normals); ++i)
        n.emplace_back(0.0f, 0.0f, float(i));
    for (size_t i = 0; i < std::min(points, colours); ++i)
        c.emplace_back(int(i), 0, 0);
    set->SetPoints(p);
    set->SetNormals(n);
    set->SetColors(c);
    // The labels are passed on as given, with no check here against the point count; tests hand
    // over one label, one per point, none, or a count that does not fit.
    set->SetSegments(labels);
    return set;
}

// A body of its own under a new instance of the root assembly.
intrusive_ptr<VymBody> NewBranch(VymModel& model)
{
    auto instance = model.Create<VymInstance>();
    auto body = model.Create<VymBody>();
    instance->SetChildBody(body);
    // The instance has to be linked before this function returns, because a dying instance
    // detaches its child and the body would be left outside the tree. The false appends at the
    // back, so branches stand in the order they were made.
    model.GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    return body;
}

// Gives the body's point sets in shape order, so index 0 is the earliest one left. Shapes of other
// kinds are skipped because the downcast yields null for them.
std::vector<intrusive_ptr<VymPointSet>> SetsOf(const VymBody& body)
{
    std::vector<intrusive_ptr<VymPointSet>> sets;
    for (const auto& shape : body.GetShapes())
        if (auto* set = RuntimeClassDownCast<VymPointSet>(shape.get()))
            sets.emplace_back(set);
    return sets;
}

// For sets from MakeSet the x values are the original point indices. Small whole numbers are exact
// in a float, so the lists can be compared with plain equality.
std::vector<float> Xs(const VymPointSet& set)
{
    std::vector<float> xs;
    for (const auto& p : set.GetPoints())
        xs.push_back(p.x);
    return xs;
}

TEST(DeleteSegmentsTest, PointsOfListedSegmentsGoWithTheirNormalsAndColours)
{
    auto model = VymModel::CreateModel();
    auto body = NewBranch(*model);
    // Only point 2 carries label 5, so deleting label 3 must leave x = 2, normal z = 2 and red =
    // 2. Any other value would mean an array was compacted by different indices.
    auto set = MakeSet(*model, 4, {3, 3, 5, 3});
    body->AddShape(set);
    EXPECT_TRUE(DeleteSegments(*model, MakeSegmentFlags({3})));
    EXPECT_EQ(set->GetSegments(), Labels{5});
    EXPECT_EQ(Xs(*set), std::vector<float>{2});
    // ASSERT rather than EXPECT, since the next line reads element 0 and must not run on an empty
    // array.
    ASSERT_EQ(set->GetNormals().size(), 1u);
    EXPECT_EQ(set->GetNormals()[0].z, 2.0f);
    ASSERT_EQ(set->GetColors().size(), 1u);
    EXPECT_EQ(set->GetColors()[0].Red(), 2);
}

TEST(DeleteSegmentsTest, ArraysOfAnotherLengthAreDroppedInsteadOfCompactedOutOfStep)
{
    auto model = VymModel::CreateModel();
    // Four points with 2 normals and 3 colours: points 1 and 2 survive, but neither array can be
    // matched to the points one for one. Both are dropped whole, even though point 1 had a normal
    // and a colour.
    auto set = MakeSet(*model, 4, {3, 5, 5, 3}, 2, 3);
    NewBranch(*model)->AddShape(set);
    EXPECT_TRUE(DeleteSegments(*model, MakeSegmentFlags({3})));
    EXPECT_EQ(Xs(*set), (std::vector<float>{1, 2}));
    EXPECT_TRUE(set->GetNormals().empty());
    EXPECT_TRUE(set->GetColors().empty());
}

TEST(DeleteSegmentsTest, EmptiedAndListedSetsAndSymbolsLeaveWithTheirBranches)
{
    auto model = VymModel::CreateModel();
    // Labels 1 and 2 are both deleted below, so this set loses its points label by label until
    // none remain.
    auto perPoint = MakeSet(*model, 3, {1, 2, 1});
    // One label stands for all 1000 points, so the whole set goes when 4 is listed.
    auto single = MakeSet(*model, 1000, {4});
    auto untouched = MakeSet(*model, 2, {9});
    // A set without labels matches no list and has to stay.
    auto unsegmented = MakeSet(*model, 2, {});
    auto symbol = CreateModelObject<PlaneSymbol>(model.get());
    symbol->SetSegmentId(uint16_t(2));
    NewBranch(*model)->AddShape(perPoint);
    NewBranch(*model)->AddShape(single);
    NewBranch(*model)->AddShape(symbol);
    auto kept = NewBranch(*model);
    kept->AddShape(untouched);
    kept->AddShape(unsegmented);
    // The instance of the work body that a new model already has, plus the four branches made
    // above.
    ASSERT_EQ(model->GetRootInstance()->GetChildAssembly()->GetChildInstances().size(), 5u);

    // No shape has label 77, so the call reports that nothing changed. It runs first, while the
    // full tree is still there to be searched.
    EXPECT_FALSE(DeleteSegments(*model, MakeSegmentFlags({77})));
    EXPECT_TRUE(DeleteSegments(*model, MakeSegmentFlags({1, 2, 4})));
    // The local pointers keep the removed shapes alive, which is what allows their cleared parent
    // to be read after the branches are gone.
    EXPECT_FALSE(perPoint->GetParentBody());
    EXPECT_FALSE(single->GetParentBody());
    EXPECT_FALSE(symbol->GetParentBody());
    EXPECT_EQ(untouched->GetParentBody(), kept.get());
    EXPECT_EQ(unsegmented->GetParentBody(), kept.get());
    // The work body's instance and the kept branch remain.
    EXPECT_EQ(model->GetRootInstance()->GetChildAssembly()->GetChildInstances().size(), 2u);
}

TEST(MergeSegmentsTest, ValuesTakeTheTargetAndAllTargetSetsBecomeSingleSegment)
{
    auto model = VymModel::CreateModel();
    auto body = NewBranch(*model);
    auto allMerged = MakeSet(*model, 3, {7, 2, 7});
    auto mixed = MakeSet(*model, 2, {7, 9});
    auto symbol = CreateModelObject<PlaneSymbol>(model.get());
    symbol->SetSegmentId(uint16_t(7));
    body->AddShape(allMerged);
    body->AddShape(mixed);
    body->AddShape(symbol);
    // A single label leaves nothing to merge: the result is false and the labels stay as they
    // were.
    EXPECT_FALSE(MergeSegments(*model, {2}));
    EXPECT_EQ(allMerged->GetSegments(), (Labels{7, 2, 7}));
    EXPECT_TRUE(MergeSegments(*model, {2, 7}));
    // After 7 becomes 2 all three labels are equal, so the per-point array collapses to one entry.
    // The mixed set still has a 9, so it keeps one label per point and is not joined to this one.
    EXPECT_EQ(allMerged->GetSegments(), Labels{2});
    EXPECT_EQ(mixed->GetSegments(), (Labels{2, 9}));
    EXPECT_EQ(symbol->GetSegmentId(), boost::optional<uint16_t>(2));
}

TEST(MergeSegmentsTest, SingleSegmentSetsOfOneBodyAreJoinedButNotAcrossBodies)
{
    auto model = VymModel::CreateModel();
    auto body = NewBranch(*model);
    auto two = MakeSet(*model, 100, {2});
    auto seven = MakeSet(*model, 50, {7});
    // Same label as the second set but in another body: it is relabelled to 2, yet stays a set of
    // its own.
    auto other = MakeSet(*model, 5, {7});
    body->AddShape(two);
    body->AddShape(seven);
    NewBranch(*model)->AddShape(other);
    EXPECT_TRUE(MergeSegments(*model, {2, 7}));
    ASSERT_EQ(SetsOf(*body).size(), 1u);
    // The first set in shape order takes in the points of the later one, so pointers to it stay
    // valid, while the later set is detached from the body.
    EXPECT_EQ(SetsOf(*body)[0], two);
    EXPECT_EQ(two->GetPoints().size(), 150u);
    EXPECT_EQ(two->GetNormals().size(), 150u);
    EXPECT_EQ(two->GetColors().size(), 150u);
    EXPECT_EQ(two->GetPoints()[100].x, 0.0f) << "the second set's points follow the first's";
    EXPECT_EQ(two->GetSegments(), Labels{2});
    EXPECT_FALSE(seven->GetParentBody());
    EXPECT_TRUE(other->GetParentBody());
    EXPECT_EQ(other->GetSegments(), Labels{2});
}

TEST(MergeSegmentsTest, NormalsThatOnlySomeJoinedSetsHaveAreDropped)
{
    auto model = VymModel::CreateModel();
    auto body = NewBranch(*model);
    auto two = MakeSet(*model, 3, {2});
    // Two points with neither normals nor colours. Joined with the other set there would be 3
    // normals for 5 points, so both arrays are dropped instead of being left short.
    auto seven = MakeSet(*model, 2, {7}, 0, 0);
    body->AddShape(two);
    body->AddShape(seven);
    EXPECT_TRUE(MergeSegments(*model, {2, 7}));
    EXPECT_EQ(two->GetPoints().size(), 5u);
    EXPECT_TRUE(two->GetNormals().empty());
    EXPECT_TRUE(two->GetColors().empty());
}

// A set without points has no normal or colour to lack: joined with sets
// that have them, wherever it stands among them, it takes none of theirs
// away.
TEST(MergeSegmentsTest, ASetWithoutPointsKeepsTheNormalsAndColoursOfTheSetsItJoins)
{
    for (size_t emptyAt : {0u, 1u, 2u}) {
        SCOPED_TRACE(emptyAt);
        auto model = VymModel::CreateModel();
        auto body = NewBranch(*model);
        std::vector<intrusive_ptr<VymPointSet>> sets{MakeSet(*model, 3, {2}), MakeSet(*model, 2, {7})};
        // Positions 0, 1 and 2 put the empty set before, between and after the others; begin() + 2
        // is end(), which insert accepts. Its label 9 is in the merge list below, so it takes part
        // in the join.
        sets.insert(sets.begin() + std::ptrdiff_t(emptyAt), MakeSet(*model, 0, {9}));
        for (const auto& set : sets)
            body->AddShape(set);
        EXPECT_TRUE(MergeSegments(*model, {2, 7, 9}));
        ASSERT_EQ(SetsOf(*body).size(), 1u);
        // The vector returned by SetsOf dies at the end of this statement; the reference stays
        // valid because the body still holds the set.
        const VymPointSet& joined = *SetsOf(*body)[0];
        EXPECT_EQ(joined.GetPoints().size(), 5u);
        ASSERT_EQ(joined.GetNormals().size(), 5u);
        ASSERT_EQ(joined.GetColors().size(), 5u);
        // Point i of each set carries normal (0, 0, i) and colour (i, 0, 0).
        for (size_t i = 0; i < 5; ++i) {
            // The joined x values run 0, 1, 2, 0, 1, so each normal is compared with its own
            // point's x and not with i.
            EXPECT_EQ(joined.GetNormals()[i].z, joined.GetPoints()[i].x) << i;
            EXPECT_EQ(joined.GetColors()[i].Red(), int(joined.GetPoints()[i].x)) << i;
        }
    }
}

TEST(SeparatePointSetsBySegmentTest, OneSetPerValueInAscendingOrderReplacesTheSource)
{
    auto model = VymModel::CreateModel();
    auto body = NewBranch(*model);
    // A single-segment set is left in place, so it keeps index 0 and the new parts start at index
    // 1.
    auto keep = MakeSet(*model, 2, {6});
    // Label 1 takes point 1, label 4 takes points 0 and 2, and label 9 takes point 3. Ascending
    // labels, not first appearance, set the order of the parts.
    auto source = MakeSet(*model, 4, {4, 1, 4, 9});
    source->SetName(L"scan");
    body->AddShape(keep);
    body->AddShape(source);
    EXPECT_TRUE(SeparatePointSetsBySegment(*model));
    EXPECT_FALSE(source->GetParentBody());
    const auto sets = SetsOf(*body);
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0], keep);
    const struct {
        Labels label;
        std::vector<float> xs;
    } expected[] = {{{1}, {1}}, {{4}, {0, 2}}, {{9}, {3}}};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sets[k + 1]->GetSegments(), expected[k].label);
        EXPECT_EQ(Xs(*sets[k + 1]), expected[k].xs);
        ASSERT_EQ(sets[k + 1]->GetNormals().size(), expected[k].xs.size());
        EXPECT_EQ(sets[k + 1]->GetNormals().back().z, expected[k].xs.back());
        EXPECT_EQ(sets[k + 1]->GetColors().size(), expected[k].xs.size());
        EXPECT_EQ(sets[k + 1]->GetName(), L"scan") << "each part keeps the set's name";
    }
    // After the first run each set holds one label, so a second run finds nothing to split and
    // returns false.
    EXPECT_FALSE(SeparatePointSetsBySegment(*model)) << "single-segment sets stay";
}

TEST(SeparatePointSetsBySegmentTest, ASetOfUnevenLabelsOrArraysIsSplitSafely)
{
    auto model = VymModel::CreateModel();
    auto body = NewBranch(*model);
    // Two labels for three points cannot be assigned point by point, so this set stays whole.
    auto unevenLabels = MakeSet(*model, 3, {1, 2});
    // The labels fit the points, so this set is split, but its single normal does not fit and is
    // dropped. The colours are complete and follow their points.
    auto unevenNormals = MakeSet(*model, 3, {1, 2, 1}, 1);
    body->AddShape(unevenLabels);
    body->AddShape(unevenNormals);
    EXPECT_TRUE(SeparatePointSetsBySegment(*model));
    EXPECT_EQ(unevenLabels->GetParentBody(), body.get()) << "labels that do not follow the points are no split";
    const auto sets = SetsOf(*body);
    ASSERT_EQ(sets.size(), 3u);
    // Index 0 is the set that stayed whole; index 1 is the part for label 1, made of points 0 and
    // 2.
    EXPECT_EQ(Xs(*sets[1]), (std::vector<float>{0, 2}));
    EXPECT_TRUE(sets[1]->GetNormals().empty());
    EXPECT_EQ(sets[1]->GetColors().size(), 2u);
}

} // namespace
