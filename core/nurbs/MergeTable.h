#pragma once
// MergeTable: union-find over the indices 0..n-1, used to weld vertices and
// normals of a tessellation. The smallest index of a set is its
// representative, and parent[i] <= i always holds, so a flattened table maps
// every index straight to its representative.

#include <cstddef>
#include <vector>

namespace Vy {

class MergeTable
{
public:
    explicit MergeTable(size_t count);

    // The representative of `index`, compressing the path walked. An index
    // beyond the table is its own representative.
    size_t Find(size_t index);
    // Puts `a` and `b` into one set; indices beyond the table extend it.
    void Join(size_t a, size_t b);
    // Points every index straight at its representative.
    void Flatten();
    // The representative: read directly once flat, else through Find.
    size_t Lookup(size_t index);

    bool IsFlat() const { return m_bFlat; }
    size_t GetSize() const { return m_parents.size(); }

private:
    bool m_bFlat = true;
    std::vector<size_t> m_parents;
};

} // namespace Vy
