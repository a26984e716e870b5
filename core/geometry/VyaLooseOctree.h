#pragma once
// VyaLooseOctree<T>: a loose octree over an array of elements that answers
// "which element is nearest to this point", with building from an array and
// insertion and removal of single elements.
//
// T must offer
//     const ON_BoundingBox& GetBoundingBox() const   (or return it by value)
//     double DistanceTo(const ON_3dPoint& point, double limit) const
// where limit is the best distance the search has found so far (an element
// may use it to stop early, but must return the true distance when that is
// below limit). VyaLooseOctreeTriangle is such an element. Elements that need
// more than themselves to answer (light triangle elements and their mesh) are
// answered through an Access object held by the tree (see
// VyaLooseOctreeSelfAccess).
//
// Each node's box is its octree cell enlarged by 1.2 about the cell's centre,
// so an element whose box straddles a cell border can still sink into the
// child whose enlarged cell holds it entirely; an element that fits no child
// stays in the node's own list. Elements are named by their index in the
// element array; removed indices are reused by later insertions (last
// removed, first reused). Subdivision stops at depth kMaxDepth, so elements
// whose boxes coincide (or shrink to one point) share one node instead of
// splitting without end.
//
// A tree is ready once built (from any number of elements, none included)
// or once an element was inserted; FindNearest on a tree that is neither
// throws std::runtime_error "Tree is empty". A ready tree without elements
// (built from none, or emptied by Remove) answers npos with the largest
// finite double as distance. Insert works on any tree, built or not, and
// Build replaces the whole content, however often it is called.
//
// Threads: not locked. FindNearest caches the nodes' content boxes, so even
// queries change the tree: one thread at a time per tree. Errors: Remove of an
// index that is out of range or already removed throws std::runtime_error
// "Invalid object index"; FindNearest before any Build or Insert throws
// "Tree is empty"; allocation failures pass through. Element
// operations may throw; the tree is then left as it was before the call that
// asked them, except that a Build interrupted this way leaves an empty tree.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/pool/object_pool.hpp>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// How the tree asks an element for its box and its distance. The default
// asks the element itself; an access object that the tree holds can supply
// what the elements do not carry (the mesh of light triangle elements, see
// VyaLooseOctreeTriangleLightBase.h), so that every tree has its own.
struct VyaLooseOctreeSelfAccess
{
    template <class T>
    decltype(auto) BoxOf(const T& element) const
    {
        return element.GetBoundingBox();
    }
    template <class T>
    double DistanceOf(const T& element, const ON_3dPoint& point, double limit) const
    {
        return element.DistanceTo(point, limit);
    }
};

template <class T, class Access = VyaLooseOctreeSelfAccess>
class VyaLooseOctree
{
public:
    // FindNearest's answer when there is no element.
    static constexpr size_t npos = std::numeric_limits<size_t>::max();
    // The root has depth 0; nodes at this depth are never split further.
    static constexpr int kMaxDepth = 20;
    // Factor by which a node's box exceeds its octree cell.
    static constexpr double kLooseness = 1.2;

    struct Node
    {
        std::vector<size_t> m_indices;           // elements held by this node itself
        std::array<Node*, 8> m_children{};        // null where no child exists
        ON_BoundingBox m_looseBox;                // the enlarged cell
        ON_BoundingBox m_contentBox;              // union of the subtree's element boxes (cached)
        bool m_bDirty = true;                     // content box to be recomputed; stays set while empty
        Node* m_pParent = nullptr;
        int m_nDepth = 0;
    };

    explicit VyaLooseOctree(Access access = Access()) : m_access(std::move(access)), m_pPool(NewPool()) {}
    VyaLooseOctree(const VyaLooseOctree&) = delete;
    VyaLooseOctree& operator=(const VyaLooseOctree&) = delete;

    // Replaces the whole content by `elements`; indices are their positions.
    void Build(const std::vector<T>& elements);
    // Adds one element and returns its index.
    size_t Insert(const T& element);
    // Takes element `index` out of the tree; its slot is reused by a later
    // Insert. Throws std::runtime_error "Invalid object index".
    void Remove(size_t index);
    // Index of the element nearest to `point` and its distance (npos and the
    // largest finite double when the tree holds no element, or when a
    // coordinate of `point` is not finite: such a point has no nearest one). Throws
    // std::runtime_error "Tree is empty" before the first Build or Insert. Among elements
    // at equal distance the first one met wins; the visiting order depends
    // only on the elements and the order of operations.
    size_t FindNearest(const ON_3dPoint& point, double& distance);

    // The element array, including the entries of removed elements (kept
    // until their slot is reused).
    const std::vector<T>& GetElements() const { return m_elements; }
    const T& GetElement(size_t index) const { return m_elements[index]; }
    // The root, null before the first Build or Insert; for inspection.
    const Node* GetRoot() const { return m_pRoot; }

private:
    // True when `outer` contains `inner` entirely, borders included (false
    // when either box is invalid).
    static bool Includes(const ON_BoundingBox& outer, const ON_BoundingBox& inner);
    // Distance from `point` to the box, 0 inside it and for an invalid box.
    static double DistanceToBox(const ON_3dPoint& point, const ON_BoundingBox& box);
    using Pool = boost::object_pool<Node>;
    static std::unique_ptr<Pool> NewPool() { return std::make_unique<Pool>(32); }

    Node* NewNode(const ON_BoundingBox& looseBox, Node* parent);
    void ReleaseNode(Node* node);
    static ON_BoundingBox ChildBox(const ON_BoundingBox& looseBox, int octant);
    static int Octant(const ON_3dPoint& centre, const ON_BoundingBox& box);
    void Distribute(Node* node, const std::vector<size_t>& indices);
    static void MarkDirty(Node* node);
    bool UpdateContent(Node* node);
    void Search(Node* node, const ON_3dPoint& point, double& best, size_t& bestIndex);

    Access m_access;
    std::unique_ptr<Pool> m_pPool;
    // Nodes pruned by Remove, kept for reuse: giving one back to the pool
    // costs time in proportion to the pool's free list.
    std::vector<Node*> m_spareNodes;
    Node* m_pRoot = nullptr;
    std::vector<T> m_elements;
    std::vector<Node*> m_elementNodes;
    std::vector<size_t> m_freeSlots;
};

// ---------------------------------------------------------------------------

template <class T, class Access>
bool VyaLooseOctree<T, Access>::Includes(const ON_BoundingBox& outer, const ON_BoundingBox& inner)
{
    if (!outer.IsValid() || !inner.IsValid())
        return false;
    for (int k = 0; k < 3; ++k)
        if (inner.m_min[k] < outer.m_min[k] || inner.m_max[k] > outer.m_max[k])
            return false;
    return true;
}

template <class T, class Access>
double VyaLooseOctree<T, Access>::DistanceToBox(const ON_3dPoint& point, const ON_BoundingBox& box)
{
    if (!box.IsValid())
        return 0.0;
    double sum = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        double d = 0.0;
        if (point[k] < box.m_min[k])
            d = box.m_min[k] - point[k];
        else if (point[k] > box.m_max[k])
            d = point[k] - box.m_max[k];
        sum += d * d;
    }
    return std::sqrt(sum);
}

template <class T, class Access>
typename VyaLooseOctree<T, Access>::Node* VyaLooseOctree<T, Access>::NewNode(const ON_BoundingBox& looseBox, Node* parent)
{
    Node* node;
    if (!m_spareNodes.empty())
    {
        node = m_spareNodes.back();
        m_spareNodes.pop_back();
        *node = Node();
    }
    else
    {
        node = m_pPool->construct();
        if (!node)
            throw std::bad_alloc();
    }
    node->m_looseBox = looseBox;
    node->m_pParent = parent;
    node->m_nDepth = parent ? parent->m_nDepth + 1 : 0;
    return node;
}

template <class T, class Access>
void VyaLooseOctree<T, Access>::ReleaseNode(Node* node)
{
    node->m_indices.clear();
    node->m_indices.shrink_to_fit();
    m_spareNodes.push_back(node);
}

template <class T, class Access>
ON_BoundingBox VyaLooseOctree<T, Access>::ChildBox(const ON_BoundingBox& looseBox, int octant)
{
    const ON_3dPoint m = looseBox.Center();
    const ON_3dVector q = looseBox.Diagonal() * (1.0 / kLooseness / 4.0);
    ON_3dPoint centre;
    for (int k = 0; k < 3; ++k)
        centre[k] = (octant & (1 << k)) ? m[k] - q[k] : m[k] + q[k];
    const ON_3dVector half = q * kLooseness;
    return ON_BoundingBox(centre - half, centre + half);
}

template <class T, class Access>
int VyaLooseOctree<T, Access>::Octant(const ON_3dPoint& centre, const ON_BoundingBox& box)
{
    const ON_3dPoint c = box.Center();
    int octant = 0;
    for (int k = 0; k < 3; ++k)
        if (centre[k] > c[k])
            octant |= 1 << k;
    return octant;
}

template <class T, class Access>
void VyaLooseOctree<T, Access>::Distribute(Node* node, const std::vector<size_t>& indices)
{
    if (indices.size() <= 1 || node->m_nDepth >= kMaxDepth)
    {
        for (size_t i : indices)
        {
            node->m_indices.push_back(i);
            m_elementNodes[i] = node;
        }
        return;
    }
    std::array<ON_BoundingBox, 8> childBoxes;
    for (int o = 0; o < 8; ++o)
        childBoxes[o] = ChildBox(node->m_looseBox, o);
    const ON_3dPoint centre = node->m_looseBox.Center();
    std::array<std::vector<size_t>, 8> lists;
    for (size_t i : indices)
    {
        const ON_BoundingBox box = m_access.BoxOf(m_elements[i]);
        const int o = Octant(centre, box);
        if (Includes(childBoxes[o], box))
            lists[o].push_back(i);
        else
        {
            node->m_indices.push_back(i);
            m_elementNodes[i] = node;
        }
    }
    for (int o = 0; o < 8; ++o)
    {
        if (lists[o].empty())
            continue;
        Node* child = NewNode(childBoxes[o], node);
        node->m_children[o] = child;
        Distribute(child, lists[o]);
    }
}

template <class T, class Access>
void VyaLooseOctree<T, Access>::Build(const std::vector<T>& elements)
{
    // Start from an empty tree, so that a failure below leaves one.
    m_pRoot = nullptr;
    m_spareNodes.clear();
    m_elements.clear();
    m_elementNodes.clear();
    m_freeSlots.clear();
    m_pPool = NewPool();

    m_elements = elements;
    m_elementNodes.assign(m_elements.size(), nullptr);

    ON_BoundingBox all;
    for (const T& element : m_elements)
        all.Union(m_access.BoxOf(element));
    ON_BoundingBox rootBox;
    if (all.IsValid())
    {
        const ON_3dPoint centre = all.Center();
        const ON_3dVector half = all.Diagonal() * (0.5 * kLooseness);
        rootBox = ON_BoundingBox(centre - half, centre + half);
    }
    try
    {
        m_pRoot = NewNode(rootBox, nullptr);
        std::vector<size_t> indices(m_elements.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = i;
        Distribute(m_pRoot, indices);
    }
    catch (...)
    {
        m_pRoot = nullptr;
        m_elements.clear();
        m_elementNodes.clear();
        m_pPool = NewPool();
        throw;
    }
}

template <class T, class Access>
void VyaLooseOctree<T, Access>::MarkDirty(Node* node)
{
    for (; node; node = node->m_pParent)
        node->m_bDirty = true;
}

template <class T, class Access>
size_t VyaLooseOctree<T, Access>::Insert(const T& element)
{
    if (!m_pRoot)
        m_pRoot = NewNode(ON_BoundingBox(), nullptr);

    const ON_BoundingBox box = m_access.BoxOf(element);
    // Find the node first, so that a failure leaves the element array alone;
    // children are created on the way down (an empty child is harmless).
    Node* node = m_pRoot;
    while (!node->m_indices.empty() && node->m_nDepth < kMaxDepth)
    {
        const int o = Octant(node->m_looseBox.Center(), box);
        const ON_BoundingBox childBox = ChildBox(node->m_looseBox, o);
        if (!Includes(childBox, box))
            break;
        if (!node->m_children[o])
            node->m_children[o] = NewNode(childBox, node);
        node = node->m_children[o];
    }

    size_t index;
    if (!m_freeSlots.empty())
    {
        index = m_freeSlots.back();
        m_elements[index] = element;
        node->m_indices.push_back(index);
        m_freeSlots.pop_back();
    }
    else
    {
        index = m_elements.size();
        m_elementNodes.reserve(index + 1);
        node->m_indices.reserve(node->m_indices.size() + 1);
        m_elements.push_back(element);
        m_elementNodes.push_back(nullptr);
        node->m_indices.push_back(index);
    }
    m_elementNodes[index] = node;
    MarkDirty(node);
    return index;
}

template <class T, class Access>
void VyaLooseOctree<T, Access>::Remove(size_t index)
{
    if (index >= m_elementNodes.size() || !m_elementNodes[index])
        throw std::runtime_error("Invalid object index");
    Node* node = m_elementNodes[index];
    auto& list = node->m_indices;
    list.erase(std::remove(list.begin(), list.end(), index), list.end());
    MarkDirty(node);

    const auto childless = [](const Node* n) {
        return std::all_of(n->m_children.begin(), n->m_children.end(), [](const Node* c) { return !c; });
    };
    while (node->m_pParent && node->m_indices.empty() && childless(node))
    {
        Node* parent = node->m_pParent;
        for (Node*& child : parent->m_children)
            if (child == node)
                child = nullptr;
        ReleaseNode(node);
        node = parent;
    }
    m_elementNodes[index] = nullptr;
    m_freeSlots.push_back(index);
}

template <class T, class Access>
bool VyaLooseOctree<T, Access>::UpdateContent(Node* node)
{
    if (!node->m_bDirty)
        return true;
    ON_BoundingBox box;
    for (Node* child : node->m_children)
        if (child && UpdateContent(child))
            box.Union(child->m_contentBox);
    for (size_t i : node->m_indices)
        box.Union(m_access.BoxOf(m_elements[i]));
    node->m_contentBox = box;
    node->m_bDirty = !box.IsValid();
    return !node->m_bDirty;
}

template <class T, class Access>
void VyaLooseOctree<T, Access>::Search(Node* node, const ON_3dPoint& point, double& best, size_t& bestIndex)
{
    if (best == 0.0)
        return;
    // Children not holding the point, nearest first; equal distances keep
    // octant order.
    std::array<std::pair<double, Node*>, 8> candidates;
    int candidateCount = 0;
    for (Node* child : node->m_children)
    {
        if (!child || !UpdateContent(child))
            continue;
        const double e = DistanceToBox(point, child->m_contentBox);
        if (e == 0.0)
            Search(child, point, best, bestIndex);
        else if (e < best)
            candidates[candidateCount++] = {e, child};
    }
    for (size_t i : node->m_indices)
    {
        const T& element = m_elements[i];
        if (DistanceToBox(point, m_access.BoxOf(element)) < best)
        {
            const double d = m_access.DistanceOf(element, point, best);
            if (d < best)
            {
                best = d;
                bestIndex = i;
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.begin() + candidateCount,
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    for (int c = 0; c < candidateCount && candidates[c].first < best; ++c)
        Search(candidates[c].second, point, best, bestIndex);
}

template <class T, class Access>
size_t VyaLooseOctree<T, Access>::FindNearest(const ON_3dPoint& point, double& distance)
{
    if (!m_pRoot)
        throw std::runtime_error("Tree is empty");
    double best = std::numeric_limits<double>::max();
    size_t bestIndex = npos;
    if (std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z))
        Search(m_pRoot, point, best, bestIndex);
    distance = best;
    return bestIndex;
}

} // namespace Vy
