#pragma once
// VyaOctree<T, N>: a point octree over a copy of an array of points
// (ON_3dPoint or ON_2dPoint) that answers axis-aligned box queries. A node
// that holds at most N points is never split; the point clustering uses
// N = 1.
//
// Octant i of a node: bit k set when the point's coordinate k is greater than
// the node box centre's (a coordinate equal to the centre goes to the lower
// half). A 2-D point is the 3-D point (x, y, 0), so only octants 0 to 3 occur
// and a box whose z range excludes 0 finds nothing. Every node holds indices
// or has children, never both. Points that are all equal stay together in one
// node whatever N is, and so do the points of a node at depth kMaxDepth:
// points that differ only below the resolution of repeatedly halved boxes
// cannot make the tree split without end.
//
// Lifecycle: default construction gives an empty octree; Build replaces the
// content (any number of times); searches before Build or on an empty octree
// find nothing. Threads: Build changes the octree; the searches only read it,
// so they may run on many threads at once. Allocation failures pass through
// (the octree is then empty).

#include <array>
#include <cstddef>
#include <memory>
#include <numeric>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "core/geometry/PointIndexCommon.h"

namespace Vy {

template <class T, size_t N>
class VyaOctreeNode : private boost::noncopyable
{
public:
    VyaOctreeNode(const ON_BoundingBox& box, VyaOctreeNode* parent) : m_box(box), m_pParent(parent) {}
    virtual ~VyaOctreeNode() = default;

    std::vector<size_t> m_indices;                             // points held here; empty once split
    std::array<std::unique_ptr<VyaOctreeNode>, 8> m_children;  // null where an octant got no point
    ON_BoundingBox m_box;
    VyaOctreeNode* m_pParent;                                  // null for the root
};

template <class T, size_t N>
class VyaOctree : private boost::noncopyable
{
public:
    using Node = VyaOctreeNode<T, N>;
    // The root has depth 0; a node at this depth keeps its points unsplit.
    static constexpr int kMaxDepth = 40;

    VyaOctree() = default;
    virtual ~VyaOctree() = default;

    // Replaces the content by a copy of `points`.
    void Build(const std::vector<T>& points);
    // Appends to `out` (not emptied) a copy of every point inside `box`,
    // boundary included, as a 3-D point (z = 0 for 2-D points).
    void BoxSearch(std::vector<ON_3dPoint>& out, const ON_BoundingBox& box) const
    {
        ForEachInBox(box, [&](size_t i) { out.push_back(PointIndex::AsPoint3d(m_points[i])); });
    }
    // Calls visit(index) for every point inside `box`, in the order of
    // BoxSearch: children in octant order, then the node's own points.
    template <class Visit>
    void ForEachInBox(const ON_BoundingBox& box, Visit&& visit) const
    {
        if (m_pRoot)
            Search(*m_pRoot, box, visit);
    }

    const Node* GetRoot() const { return m_pRoot.get(); }
    const std::vector<T>& GetPoints() const { return m_points; }

private:
    void Put(Node& node, std::vector<size_t>&& indices, int depth);
    template <class Visit>
    void Search(const Node& node, const ON_BoundingBox& box, Visit& visit) const;

    std::unique_ptr<Node> m_pRoot;
    std::vector<T> m_points;
};

// ---------------------------------------------------------------------------

template <class T, size_t N>
void VyaOctree<T, N>::Build(const std::vector<T>& points)
{
    m_pRoot.reset();
    m_points.clear();
    try
    {
        m_points = points;
        ON_BoundingBox box;
        for (const T& p : m_points)
            box.Set(PointIndex::AsPoint3d(p), true);
        m_pRoot = std::make_unique<Node>(box, nullptr);
        std::vector<size_t> indices(m_points.size());
        std::iota(indices.begin(), indices.end(), size_t(0));
        Put(*m_pRoot, std::move(indices), 0);
    }
    catch (...)
    {
        m_pRoot.reset();
        m_points.clear();
        throw;
    }
}

template <class T, size_t N>
void VyaOctree<T, N>::Put(Node& node, std::vector<size_t>&& indices, int depth)
{
    if (indices.size() <= N || depth >= kMaxDepth)
    {
        node.m_indices = std::move(indices);
        return;
    }
    const ON_3dPoint centre = node.m_box.Center();
    const ON_3dPoint first = PointIndex::AsPoint3d(m_points[indices.front()]);
    bool allEqual = true;
    std::array<std::vector<size_t>, 8> lists;
    for (size_t i : indices)
    {
        const ON_3dPoint p = PointIndex::AsPoint3d(m_points[i]);
        allEqual = allEqual && p == first;
        int octant = 0;
        for (int k = 0; k < 3; ++k)
            if (p[k] > centre[k])
                octant |= 1 << k;
        lists[octant].push_back(i);
    }
    if (allEqual)
    {
        node.m_indices = std::move(indices);
        return;
    }
    indices = std::vector<size_t>();
    for (int octant = 0; octant < 8; ++octant)
    {
        if (lists[octant].empty())
            continue;
        ON_BoundingBox box = node.m_box;
        for (int k = 0; k < 3; ++k)
        {
            if (octant & (1 << k))
                box.m_min[k] = centre[k];
            else
                box.m_max[k] = centre[k];
        }
        node.m_children[octant] = std::make_unique<Node>(box, &node);
        Put(*node.m_children[octant], std::move(lists[octant]), depth + 1);
    }
}

template <class T, size_t N>
template <class Visit>
void VyaOctree<T, N>::Search(const Node& node, const ON_BoundingBox& box, Visit& visit) const
{
    if (PointIndex::IsDisjoint(box, node.m_box))
        return;
    for (const auto& child : node.m_children)
        if (child)
            Search(*child, box, visit);
    for (size_t i : node.m_indices)
        if (box.IsPointIn(PointIndex::AsPoint3d(m_points[i]), false))
            visit(i);
}

} // namespace Vy
