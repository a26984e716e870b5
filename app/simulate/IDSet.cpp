/*
 * Builds, fills and frees doubly linked lists that are bounded by two sentinel nodes, head and
 * tail, which carry no entry. Because of them an insertion always has a neighbour on both sides,
 * and a list is empty when head->next is tail. IDSet keeps no lists itself: callers hold the
 * pointers and must hand them back to FreeList or FreeLists.
 */
#include "app/simulate/IDSet.h"

#include <algorithm>

namespace {

template <class Node>
void LinkNew(Node*& head, Node*& tail)
{
    head = new Node;
    tail = new Node;
    head->next = tail;
    tail->back = head;
}

// Puts `node` between `before` and before->next.
template <class Node>
void LinkAfter(Node* before, Node* node)
{
    node->back = before;
    node->next = before->next;
    // The old successor must be relinked before before->next is overwritten, or it could no longer
    // be reached.
    before->next->back = node;
    before->next = node;
}

template <class Node>
void DeleteAll(Node* head, Node* tail)
{
    if (!head) {
        delete tail;
        return;
    }
    Node* node = head;
    while (node) {
        // The successor is read before the node is deleted, and the walk stops at tail without
        // following its next.
        Node* next = node == tail ? nullptr : node->next;
        delete node;
        node = next;
    }
}

template <class Node>
void DeleteAllLists(std::vector<Node*>& heads, std::vector<Node*>& tails)
{
    const size_t n = std::max(heads.size(), tails.size());
    for (size_t i = 0; i < n; ++i)
        DeleteAll(i < heads.size() ? heads[i] : nullptr, i < tails.size() ? tails[i] : nullptr);
    heads.clear();
    tails.clear();
}

} // namespace

void IDSet::NewList(IDList*& head, IDList*& tail) const { LinkNew(head, tail); }

void IDSet::NewList(PolarList*& head, PolarList*& tail) const { LinkNew(head, tail); }

void IDSet::Append(int32_t id, IDList* tail) const
{
    auto* node = new IDList;
    node->id = id;
    LinkAfter(tail->back, node);
}

// Searches backwards from the tail, so ids arriving in ascending order are placed at once. Equal
// ids are kept, the new one after the old.
void IDSet::InsertSorted(int32_t id, IDList* head, IDList* tail) const
{
    IDList* at = tail->back;
    while (at != head && id < at->id)
        at = at->back;
    auto* node = new IDList;
    node->id = id;
    LinkAfter(at, node);
}

// Skips the owner itself and ids already listed, so counts[owner] grows only with a real
// insertion. owner must be a valid index into counts.
void IDSet::InsertNeighbour(int32_t id, int32_t owner, IDList* head, IDList* tail,
                            std::vector<int32_t>& counts) const
{
    if (id == owner)
        return;
    for (const IDList* node = head->next; node != tail; node = node->next) {
        if (node->id == id)
            return;
    }
    InsertSorted(id, head, tail);
    counts[static_cast<size_t>(owner)] += 1;
}

void IDSet::AppendPolar(int32_t id, PolarList* tail, double r, double angle, double weight) const
{
    auto* node = new PolarList;
    node->id = id;
    node->r = r;
    node->angle = angle;
    node->weight = weight;
    LinkAfter(tail->back, node);
}

void IDSet::FreeList(IDList* head, IDList* tail) const { DeleteAll(head, tail); }

void IDSet::FreeList(PolarList* head, PolarList* tail) const { DeleteAll(head, tail); }

void IDSet::FreeLists(std::vector<IDList*>& heads, std::vector<IDList*>& tails) const
{
    DeleteAllLists(heads, tails);
}

void IDSet::FreeLists(std::vector<PolarList*>& heads, std::vector<PolarList*>& tails) const
{
    DeleteAllLists(heads, tails);
}
