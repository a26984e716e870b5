/*
 * Checks selection records, each made of a shape, an instance path and an optional portion, and
 * the free functions that combine sorted lists of them. A record without a portion selects the
 * whole shape. The fixture sorts its shapes and instances by address, so their indices agree with
 * the record order. Portions are small id sets, which makes the outcome of a union, symmetric
 * difference or reverse readable as ids.
 */
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/drawer/VyvSelectionPortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

using namespace Vy;

namespace {

// A portion of the element ids 0 to 3 of a shape (the shape is not asked).
class IdPortion : public VyvSelectionPortion {
public:
    explicit IdPortion(std::set<unsigned> ids) : m_ids(std::move(ids)) {}
    const std::set<unsigned>& Ids() const { return m_ids; }

    bool IsEmpty(boost::intrusive_ptr<const VymShape>) const override { return m_ids.empty(); }
    // A null pointer or a portion of another class fails the cast and counts as different; the
    // merges below throw instead.
    bool IsSame(std::shared_ptr<const VyvSelectionPortion> other) const override
    {
        auto ids = std::dynamic_pointer_cast<const IdPortion>(other);
        return ids && ids->m_ids == m_ids;
    }
    std::shared_ptr<VyvSelectionPortion> SetUnion(std::shared_ptr<const VyvSelectionPortion> other) const override
    {
        std::set<unsigned> result = m_ids;
        result.insert(Of(other).begin(), Of(other).end());
        return std::make_shared<IdPortion>(result);
    }
    std::shared_ptr<VyvSelectionPortion> SetSymmetricDifference(
        std::shared_ptr<const VyvSelectionPortion> other) const override
    {
        std::set<unsigned> result;
        // Needs both ranges sorted, which std::set provides; {1, 2} against {2, 3} gives {1, 3}.
        std::set_symmetric_difference(m_ids.begin(), m_ids.end(), Of(other).begin(), Of(other).end(),
                                      std::inserter(result, result.end()));
        return std::make_shared<IdPortion>(result);
    }
    std::shared_ptr<VyvSelectionPortion> SetReverse(boost::intrusive_ptr<const VymShape>) const override
    {
        std::set<unsigned> result;
        // The fixed range makes a whole shape four ids, so {1, 2} reverses to {0, 3} and a full
        // set to an empty one.
        for (unsigned id = 0; id < 4; ++id)
            if (!m_ids.count(id))
                result.insert(id);
        return std::make_shared<IdPortion>(result);
    }

private:
    // The reference points into the object held by the caller's pointer, not into the local cast
    // result, so it outlives this call, and two calls with the same argument give iterators of one
    // set.
    static const std::set<unsigned>& Of(const std::shared_ptr<const VyvSelectionPortion>& other)
    {
        auto ids = std::dynamic_pointer_cast<const IdPortion>(other);
        if (!ids)
            throw std::runtime_error("invalid selection portion");
        return ids->m_ids;
    }
    std::set<unsigned> m_ids;
};

class VyvSelectionInfoTest : public ::testing::Test {
protected:
    VyvSelectionInfoTest()
    {
        for (int i = 0; i < 2; ++i) {
            shapes.push_back(model->Create<VymMesh>());
            instances.push_back(model->Create<VymInstance>());
        }
        // Objects come at arbitrary addresses; sorting makes shapes[0] < shapes[1] hold in each
        // run, which the expected orders below rely on.
        std::sort(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) { return a.get() < b.get(); });
        std::sort(instances.begin(), instances.end(),
                  [](const auto& a, const auto& b) { return a.get() < b.get(); });
    }

    VyvSelectionInfo Whole(size_t shape, VyvSelectionInfo::InstancePath path = {}) const
    {
        return VyvSelectionInfo(std::move(path), shapes[shape]);
    }
    VyvSelectionInfo Part(size_t shape, std::set<unsigned> ids) const
    {
        return VyvSelectionInfo({}, shapes[shape], std::make_shared<IdPortion>(std::move(ids)));
    }
    static std::set<unsigned> IdsOf(const VyvSelectionInfo& record)
    {
        return std::dynamic_pointer_cast<IdPortion>(record.m_portion)->Ids();
    }

    // Declared first so that it exists when the constructor body creates shapes and instances in
    // it, and is released after them.
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    std::vector<boost::intrusive_ptr<VymMesh>> shapes;
    std::vector<boost::intrusive_ptr<VymInstance>> instances;
};

} // namespace

TEST_F(VyvSelectionInfoTest, RecordsOrderByShapeThenPathAndIgnoreThePortion)
{
    const VyvSelectionInfo bare = Whole(0);
    const VyvSelectionInfo shortPath = Whole(0, {instances[0]});
    const VyvSelectionInfo longPath = Whole(0, {instances[0], instances[1]});
    const VyvSelectionInfo otherPath = Whole(0, {instances[1]});
    const VyvSelectionInfo otherShape = Whole(1);
    // A path sorts before its own extensions, and {0, 1} still precedes {1} because the first
    // instance decides. The shape outranks the path.
    const std::vector<VyvSelectionInfo> ascending = {bare, shortPath, longPath, otherPath, otherShape};
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
        }
    // Records with equal shape and path are one entry whatever their portions, so comparing
    // portions needs the separate IsSamePortion.
    EXPECT_TRUE(Part(0, {1}) == bare);
}

TEST_F(VyvSelectionInfoTest, SamePortionNeedsTheSameEntryAndEqualOrBothWholePortions)
{
    EXPECT_TRUE(Whole(0).IsSamePortion(Whole(0)));
    EXPECT_FALSE(Whole(0).IsSamePortion(Part(0, {1})));
    EXPECT_FALSE(Part(0, {1}).IsSamePortion(Whole(0)));
    EXPECT_TRUE(Part(0, {1, 2}).IsSamePortion(Part(0, {1, 2})));
    EXPECT_FALSE(Part(0, {1, 2}).IsSamePortion(Part(0, {2})));
    EXPECT_FALSE(Part(0, {1}).IsSamePortion(Part(1, {1})));

    VyvSelectionInfo record = Part(0, {1});
    record.Reset();
    EXPECT_EQ(record.m_shape, nullptr);
    EXPECT_EQ(record.m_portion, nullptr);
    EXPECT_TRUE(record.m_instancePath.empty());
}

TEST_F(VyvSelectionInfoTest, SetOperationsCombinePortionsOfTheSameEntry)
{
    std::vector<VyvSelectionInfo> out;
    SetUnion({Whole(0)}, {Part(0, {1, 2}), Whole(1)}, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].m_portion, nullptr) << "whole absorbs partial";
    EXPECT_EQ(out[1], Whole(1));

    out.clear();
    SetUnion({Part(0, {1})}, {Part(0, {3})}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(IdsOf(out[0]), (std::set<unsigned>{1, 3}));

    out.clear();
    SetSymmetricDifference({Part(0, {1, 2})}, {Part(0, {2, 3})}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(IdsOf(out[0]), (std::set<unsigned>{1, 3}));

    out.clear();
    // Equal portions cancel to an empty set and two whole records cancel as well; neither pair
    // leaves a record behind.
    SetSymmetricDifference({Part(0, {1, 2}), Whole(1)}, {Part(0, {1, 2}), Whole(1)}, out);
    EXPECT_TRUE(out.empty());

    out.clear();
    // The whole record has no id list to subtract from, so the result has to be the reverse of {0}
    // within the shape.
    SetSymmetricDifference({Whole(0)}, {Part(0, {0})}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(IdsOf(out[0]), (std::set<unsigned>{1, 2, 3})) << "whole minus partial is the reverse";
}

TEST_F(VyvSelectionInfoTest, AddingOneRecordKeepsTheSelectionSorted)
{
    std::vector<VyvSelectionInfo> selection;
    // The larger record goes in first, so the next one has to be inserted in front of it; the
    // third merges into an existing entry.
    AddUnion(Whole(1), selection);
    AddUnion(Part(0, {1}), selection);
    AddUnion(Part(0, {2}), selection);
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_TRUE(std::is_sorted(selection.begin(), selection.end()));
    EXPECT_EQ(IdsOf(selection[0]), (std::set<unsigned>{1, 2}));

    AddSymmetricDifference(Whole(0), selection);
    EXPECT_EQ(IdsOf(selection[0]), (std::set<unsigned>{0, 3})) << "toggling the whole entry reverses it";
    AddSymmetricDifference(Part(0, {0, 3}), selection);
    ASSERT_EQ(selection.size(), 1u) << "an emptied entry goes";
    AddSymmetricDifference(Whole(1), selection);
    EXPECT_TRUE(selection.empty());

    // A portion with all four ids is still a partial record, not a null portion, so toggling the
    // whole entry reverses it.
    AddSymmetricDifference(Part(0, {0, 1, 2, 3}), selection);
    AddSymmetricDifference(Whole(0), selection);
    EXPECT_TRUE(selection.empty()) << "the reverse of everything is empty";
}
