// The unfolding's linked lists: ordered insertion, neighbour counting and
// freeing with the sentinels.
#include "app/simulate/IDSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Ids(const IDList* head, const IDList* tail)
{
    std::vector<int32_t> ids;
    for (const IDList* node = head->next; node != tail; node = node->next) {
        EXPECT_EQ(node->next->back, node);
        ids.push_back(node->id);
    }
    return ids;
}

} // namespace

// InsertSorted keeps ascending order and puts an equal id after the old one;
// Append goes to the end whatever the order.
TEST(IDSet, InsertSortedPutsEqualIdsAfterExistingOnes)
{
    const IDSet set;
    IDList *head = nullptr, *tail = nullptr;
    set.NewList(head, tail);
    EXPECT_EQ(head->next, tail);
    EXPECT_EQ(tail->back, head);
    EXPECT_EQ(head->id, -1);
    for (int32_t id : {9, 2, 5})
        set.InsertSorted(id, head, tail);
    const IDList* oldFive = head->next->next;
    set.InsertSorted(5, head, tail);
    EXPECT_EQ(Ids(head, tail), (std::vector<int32_t>{2, 5, 5, 9}));
    EXPECT_EQ(head->next->next, oldFive);
    set.InsertSorted(1, head, tail);
    set.Append(0, tail);
    EXPECT_EQ(Ids(head, tail), (std::vector<int32_t>{1, 2, 5, 5, 9, 0}));
    set.FreeList(head, tail);
}

// The owner itself and an id already present change neither list nor count.
TEST(IDSet, InsertNeighbourSkipsTheOwnerAndRepeats)
{
    const IDSet set;
    std::vector<IDList*> heads(2), tails(2);
    for (size_t i = 0; i < 2; ++i)
        set.NewList(heads[i], tails[i]);
    std::vector<int32_t> counts(2, 0);
    for (int32_t id : {7, 1, 3, 7, 1})
        set.InsertNeighbour(id, 1, heads[1], tails[1], counts);
    EXPECT_EQ(Ids(heads[1], tails[1]), (std::vector<int32_t>{3, 7}));
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 2}));
    set.FreeLists(heads, tails);
    EXPECT_TRUE(heads.empty());
    EXPECT_TRUE(tails.empty());
}

TEST(IDSet, PolarNodesKeepTheirValuesInOrder)
{
    const IDSet set;
    std::vector<PolarList*> heads(1), tails(1);
    set.NewList(heads[0], tails[0]);
    set.AppendPolar(4, tails[0], 1.5, 0.0);
    set.AppendPolar(2, tails[0], 2.5, 1.0, 0.25);
    const PolarList* first = heads[0]->next;
    ASSERT_NE(first, tails[0]);
    EXPECT_EQ(first->id, 4);
    EXPECT_EQ(first->r, 1.5);
    EXPECT_EQ(first->weight, 0.0);
    EXPECT_EQ(first->next->id, 2);
    EXPECT_EQ(first->next->angle, 1.0);
    EXPECT_EQ(first->next->weight, 0.25);
    EXPECT_EQ(first->next->next, tails[0]);
    EXPECT_EQ(tails[0]->back->back, first);
    set.FreeLists(heads, tails);
}
