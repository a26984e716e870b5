/*
 * Keeps sets of vertex indices as parent links that point to a smaller index or, at a set's
 * representative, to the index itself. Merge keeps that order, and the one-pass flattening in
 * Representatives relies on it.
 */
#include "volume/polygonize/VertexMergeMap.h"

#include <utility>

namespace VyDicom {

void VertexMergeMap::Extend(size_t count)
{
    for (size_t i = m_parent.size(); i < count; ++i)
        m_parent.push_back(i);
}

// Climbs from the larger index until it finds a root to link or the two are equal. After Merge(2,
// 5), Merge(3, 5) steps from 5 to its parent 2, swaps, and links 3 to 2.
void VertexMergeMap::Merge(size_t a, size_t b)
{
    while (a != b) {
        m_bCompressed = false;
        if (b < a)
            std::swap(a, b);
        if (m_parent.size() < b + 1)
            Extend(b + 1);
        if (m_parent[b] == b) {
            m_parent[b] = a;
            return;
        }
        b = m_parent[b];
    }
}

size_t VertexMergeMap::Find(size_t i)
{
    if (i >= m_parent.size())
        return i;
    size_t root = i;
    while (m_parent[root] != root)
        root = m_parent[root];
    while (m_parent[i] != root) {
        const size_t next = m_parent[i];
        m_parent[i] = root;
        i = next;
    }
    return root;
}

std::vector<size_t> VertexMergeMap::Representatives(size_t count)
{
    // Indices added here are their own parents, so a flattened map stays flattened.
    Extend(count);
    if (!m_bCompressed) {
        // Every parent index is smaller than its child's, so one pass in
        // increasing order sees each parent already resolved.
        for (size_t i = 0; i < m_parent.size(); ++i)
            m_parent[i] = m_parent[m_parent[i]];
        m_bCompressed = true;
    }
    std::vector<size_t> result(m_parent.begin(), m_parent.begin() + static_cast<ptrdiff_t>(count));
    return result;
}

} // namespace VyDicom
