// VertexMergeMap: sets of vertex indices that are to become one vertex, each
// represented by its smallest index (a union-find over vertex indices).
//
// An index beyond the map's end stands for itself, so the map only grows to
// the largest index merged. Find is iterative (no recursion however long the
// chains get) and shortens the path it walks. One thread at a time.
#pragma once

#include <cstddef>
#include <vector>

namespace VyDicom {

class VertexMergeMap
{
public:
    // Joins the sets of a and b; the smaller representative wins.
    void Merge(size_t a, size_t b);
    // The representative (smallest index) of i's set.
    size_t Find(size_t i);
    // Whether any merge happened.
    bool IsEmpty() const { return m_parent.empty(); }
    // Every index below count mapped to its representative: the renumbering
    // that replaces each vertex by the one it was merged into.
    std::vector<size_t> Representatives(size_t count);

private:
    void Extend(size_t count);

    bool m_bCompressed = true;
    std::vector<size_t> m_parent;
};

} // namespace VyDicom
