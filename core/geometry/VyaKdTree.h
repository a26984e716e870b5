#pragma once
// VyaKdTree<T, Dim>: a kd-tree over a copy of an array of points (ON_3dPoint
// with Dim 3, ON_2dPoint with Dim 2) that answers axis-aligned box queries.
//
// Every node stands for one point: the median of its index range on the
// node's axis (selected, not sorted), the axes cycling x, y (, z) with depth.
// The median split keeps the depth at about log2 of the point count, so
// coincident points cannot deepen the tree. A 2-D point is tested as
// (x, y, 0), so a box whose z range excludes 0 finds nothing in a 2-D tree.
//
// Lifecycle: default construction gives an empty tree; Build replaces the
// content (any number of times); BoxSearch on an empty tree finds nothing.
// Threads: Build changes the tree; BoxSearch only reads it, so searches may
// run on many threads at once. Allocation failures pass through (the tree is
// then empty).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "core/geometry/PointIndexCommon.h"

namespace Vy {

template <class T, int Dim>
class VyaKdTreeNode : private boost::noncopyable
{
public:
    VyaKdTreeNode(int axis, size_t index) : m_nAxis(axis), m_nIndex(index) {}
    virtual ~VyaKdTreeNode() = default;

    int m_nAxis;                                   // split axis: 0 = x, 1 = y, 2 = z
    std::unique_ptr<VyaKdTreeNode> m_pLeft;        // points not above the node's on the axis
    std::unique_ptr<VyaKdTreeNode> m_pRight;       // points not below it
    size_t m_nIndex;                               // the node's point in the tree's array
};

template <class T, int Dim>
class VyaKdTree : private boost::noncopyable
{
public:
    using Node = VyaKdTreeNode<T, Dim>;

    VyaKdTree() = default;
    virtual ~VyaKdTree() = default;

    // Replaces the content by a copy of `points`.
    void Build(const std::vector<T>& points);
    // Appends to `out` (not emptied) a copy of every point inside `box`,
    // boundary included.
    void BoxSearch(std::vector<T>& out, const ON_BoundingBox& box) const;

    const Node* GetRoot() const { return m_pRoot.get(); }
    const std::vector<T>& GetPoints() const { return m_points; }

private:
    std::unique_ptr<Node> BuildNode(size_t* first, size_t* last, int axis) const;
    void Search(const Node* node, std::vector<T>& out, const ON_BoundingBox& box) const;

    std::unique_ptr<Node> m_pRoot;
    std::vector<T> m_points;
};

// ---------------------------------------------------------------------------

template <class T, int Dim>
void VyaKdTree<T, Dim>::Build(const std::vector<T>& points)
{
    m_pRoot.reset();
    m_points.clear();
    m_points = points;
    if (m_points.empty())
        return;
    std::vector<size_t> indices(m_points.size());
    std::iota(indices.begin(), indices.end(), size_t(0));
    try
    {
        m_pRoot = BuildNode(indices.data(), indices.data() + indices.size(), 0);
    }
    catch (...)
    {
        m_pRoot.reset();
        m_points.clear();
        throw;
    }
}

template <class T, int Dim>
std::unique_ptr<typename VyaKdTree<T, Dim>::Node> VyaKdTree<T, Dim>::BuildNode(size_t* first, size_t* last,
                                                                               int axis) const
{
    const size_t m = size_t(last - first) / 2;
    std::nth_element(first, first + m, last,
                     [&](size_t l, size_t r) { return m_points[l][axis] < m_points[r][axis]; });
    auto node = std::make_unique<Node>(axis, first[m]);
    const int next = (axis + 1) % Dim;
    if (m > 0)
        node->m_pLeft = BuildNode(first, first + m, next);
    if (first + m + 1 < last)
        node->m_pRight = BuildNode(first + m + 1, last, next);
    return node;
}

template <class T, int Dim>
void VyaKdTree<T, Dim>::BoxSearch(std::vector<T>& out, const ON_BoundingBox& box) const
{
    Search(m_pRoot.get(), out, box);
}

template <class T, int Dim>
void VyaKdTree<T, Dim>::Search(const Node* node, std::vector<T>& out, const ON_BoundingBox& box) const
{
    while (node)
    {
        const T& p = m_points[node->m_nIndex];
        if (box.IsPointIn(PointIndex::AsPoint3d(p), false))
            out.push_back(p);
        const double c = p[node->m_nAxis];
        if (node->m_pLeft && c >= box.m_min[node->m_nAxis])
            Search(node->m_pLeft.get(), out, box);
        node = (node->m_pRight && c <= box.m_max[node->m_nAxis]) ? node->m_pRight.get() : nullptr;
    }
}

} // namespace Vy
