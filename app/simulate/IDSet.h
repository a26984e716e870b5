#pragma once
// IDList, PolarList and IDSet: the doubly linked lists of the mesh unfolding
// (a vertex's neighbours, link pairs, incident triangles and polar
// neighbourhood) and the stateless class that edits them.
//
// A list is a pair of sentinel nodes, head and tail, with id -1; an empty list
// has head->next == tail and tail->back == head. Whoever makes a list with
// NewList keeps its head and tail and gives both back to FreeList, which
// deletes every node, sentinels included. Nodes are plain heap objects owned
// by their list; one thread edits a list at a time.

#include <cstdint>
#include <vector>

struct IDList
{
    int32_t id = -1;
    IDList* next = nullptr;
    IDList* back = nullptr;
    virtual ~IDList() = default;
};

struct PolarList
{
    int32_t id = -1;
    double r = 0.0;       // 3-D length of the edge to the neighbour
    double angle = 0.0;   // polar angle in radians, 0 at the first neighbour
    double weight = 0.0;
    PolarList* next = nullptr;
    PolarList* back = nullptr;
    virtual ~PolarList() = default;
};

class IDSet
{
public:
    virtual ~IDSet() = default;

    // A new empty list: head and tail sentinels linked to each other.
    void NewList(IDList*& head, IDList*& tail) const;
    void NewList(PolarList*& head, PolarList*& tail) const;

    // A new node with `id` before the tail.
    void Append(int32_t id, IDList* tail) const;
    // A new node in ascending order: from the last node back while id is
    // smaller than the node's id (stopping at the head), the node goes after
    // the node reached, so an equal id goes after the existing ones.
    void InsertSorted(int32_t id, IDList* head, IDList* tail) const;
    // Nothing when id == owner or id is already in the list; otherwise
    // InsertSorted and counts[owner] += 1.
    void InsertNeighbour(int32_t id, int32_t owner, IDList* head, IDList* tail, std::vector<int32_t>& counts) const;
    // A new node before the tail (weight 0 unless given).
    void AppendPolar(int32_t id, PolarList* tail, double r, double angle, double weight = 0.0) const;

    // Deletes every node of the list, both sentinels included; null pointers
    // are ignored.
    void FreeList(IDList* head, IDList* tail) const;
    void FreeList(PolarList* head, PolarList* tail) const;
    // FreeList on each pair, then empties both pointer lists.
    void FreeLists(std::vector<IDList*>& heads, std::vector<IDList*>& tails) const;
    void FreeLists(std::vector<PolarList*>& heads, std::vector<PolarList*>& tails) const;
};
