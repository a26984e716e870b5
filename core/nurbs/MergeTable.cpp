/*
 * Keeps disjoint sets of indices in one parent array, where a root is its own parent and a link
 * leads to a smaller index. Join adds links and clears the flat flag, Flatten shortens the chains
 * to single steps, and Lookup then needs just one read.
 */
#include "core/nurbs/MergeTable.h"

#include <numeric>
#include <utility>

namespace Vy {

MergeTable::MergeTable(size_t count) : m_parents(count)
{
    std::iota(m_parents.begin(), m_parents.end(), size_t(0));
}

size_t MergeTable::Find(size_t index)
{
    if (index >= m_parents.size())
        return index;
    // Iterative: the chain may be as long as the table.
    size_t root = index;
    while (m_parents[root] != root)
        root = m_parents[root];
    while (m_parents[index] != root)
        index = std::exchange(m_parents[index], root);
    return root;
}

void MergeTable::Join(size_t a, size_t b)
{
    while (a != b)
    {
        m_bFlat = false;
        if (b < a)
            std::swap(a, b);
        if (m_parents.size() < b + 1)
        {
            const size_t old = m_parents.size();
            m_parents.resize(b + 1);
            std::iota(m_parents.begin() + static_cast<std::ptrdiff_t>(old), m_parents.end(), old);
        }
        if (m_parents[b] == b)
        {
            m_parents[b] = a;
            return;
        }
        // b already has a parent, so the join moves up to it. With 2 linked to 1, Join(0, 2) steps
        // to 1 and links 1 to 0.
        b = m_parents[b];
    }
}

void MergeTable::Flatten()
{
    if (!m_bFlat)
    {
        // parent[i] <= i: every parent is final before its children are read.
        for (size_t i = 0; i < m_parents.size(); ++i)
            m_parents[i] = m_parents[m_parents[i]];
    }
    m_bFlat = true;
}

size_t MergeTable::Lookup(size_t index)
{
    if (m_bFlat)
        return index < m_parents.size() ? m_parents[index] : index;
    return Find(index);
}

} // namespace Vy
