#pragma once
// VyaLooseOctreeLight<VyaLooseOctreeTriangleLight<double>>: a loose octree
// over the triangles of one mesh, for box queries (the collision engine) and
// nearest-triangle searches; CompactTriangleOctree, the same octree whose
// elements keep their boxes in single precision, rounded outward (the
// triangle distance tree's: half the memory per triangle). Users walk the
// nodes themselves: every node holds the indices of its own elements, eight
// child pointers (null where absent) and its box.
//
// Element i describes triangle i: its index and its bounding box (the tight
// box, or one holding it). Each element sits at the deepest node whose loose
// child box (0.55 of the parent along every axis, overlapping the neighbours
// by 0.05 of the parent's diagonal) holds its tight box, whatever box the
// element keeps, so both kinds of octree over one mesh have the very same
// nodes with the same boxes and lists; a node with 50 elements or fewer is a
// leaf, and a node smaller than `minCellRatio` times the root's diagonal is
// split only when it holds more than kDenseNodeSize elements (a scan with one
// stray triangle far away lies wholly below that size, and kept in one node
// every search near it would test all of its triangles). Subdivision also
// stops at a node without extent and at kMaxDepth, so triangles that coincide
// or shrink to a point cannot deepen the tree without end.
//
// Ownership: the octree holds a reference to its mesh and to the mesh's
// vertex and vertex index arrays, and owns its elements and nodes; it names
// no mesh outside itself, so any number of octrees may live at once, on any
// threads. The arrays must not be changed while the octree lives.
//
// Threads: the constructor builds large subtrees on threads of its own (at
// most hardware threads - 1 extra threads at a time) and joins them all
// before it returns, also when it throws. The finished octree never changes,
// so any number of threads may read it at once. The shape of the tree does
// not depend on the number of threads.
//
// Errors (from the constructor; nothing is left behind): std::invalid_argument
// for a null mesh, std::out_of_range "vertex index out of range" for a corner
// beyond the vertex array, boost::numeric::positive_overflow ("bad numeric
// conversion: positive overflow") for more than 2^31 - 1 triangles, and
// std::bad_alloc or std::system_error (a build thread that cannot start).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/geometry/PointIndexCommon.h"
#include "core/geometry/VyaLooseOctreeTriangleLightBase.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_BoundingBox.h"

template <class T>
class VyaLooseOctreeTriangleLight;

// One triangle of the indexed mesh: its index and its tight box. A new
// element has index 0 and the empty box.
template <>
class VyaLooseOctreeTriangleLight<double> : public Vy::VyaLooseOctreeTriangleLightBase
{
public:
    // The box kept is the tight box itself.
    static constexpr bool kKeepsTightBox = true;

    VyaLooseOctreeTriangleLight() = default;
    VyaLooseOctreeTriangleLight(size_t triangle, const ON_BoundingBox& box)
        : Vy::VyaLooseOctreeTriangleLightBase(triangle), m_box(box)
    {
    }

    const ON_BoundingBox& GetBoundingBox() const { return m_box; }

private:
    ON_BoundingBox m_box;
};

// One triangle of the indexed mesh in 28 bytes: its index (below 2^31) and
// its box in single precision, each bound the nearest float on the outside of
// the tight bound (itself when it is a float; HoldsTightBox: every bound was,
// as for a mesh read from STL, so the box is the tight box): the box holds the tight box,
// a NaN bound stays NaN and a bound beyond the float range becomes the
// largest float or infinity on its outside. A test that passes over a
// triangle by this box passes over it by the tight box too; one that keeps it
// may keep a triangle the tight box would pass over, by less than a float's
// step. A new element has index 0 and the empty box.
template <>
class VyaLooseOctreeTriangleLight<float>
{
public:
    static constexpr bool kKeepsTightBox = false;

    VyaLooseOctreeTriangleLight() : VyaLooseOctreeTriangleLight(0, ON_BoundingBox()) {}
    VyaLooseOctreeTriangleLight(size_t triangle, const ON_BoundingBox& box);

    size_t GetTriangleIndex() const { return m_nTriangle & ~kTightBit; }
    bool HoldsTightBox() const { return (m_nTriangle & kTightBit) != 0; }
    ON_BoundingBox GetBoundingBox() const
    {
        return ON_BoundingBox(ON_3dPoint(m_min[0], m_min[1], m_min[2]), ON_3dPoint(m_max[0], m_max[1], m_max[2]));
    }

private:
    static constexpr uint32_t kTightBit = 0x80000000u;

    uint32_t m_nTriangle; // the index, with kTightBit when the box is the tight box
    float m_min[3];
    float m_max[3];
};
static_assert(sizeof(VyaLooseOctreeTriangleLight<float>) == 28, "an index and six floats");

struct LooseOctreeNode
{
    std::vector<unsigned> m_elements;             // elements kept at this node, ascending
    std::array<LooseOctreeNode*, 8> m_children{}; // by octant code; null where absent
    ON_BoundingBox m_box;                         // empty until the build sets it
    // The smallest element of this node and all below it (UINT32_MAX for
    // none): a search that wants only lower elements passes over the rest.
    unsigned m_nFirstElement = UINT32_MAX;
};

// Box tests of the queries, openNURBS's conventions: boxes that only touch
// are not disjoint; inclusion is closed.
// (Inline: the queries call them once per node and element.)
using Vy::PointIndex::IsDisjoint;
inline bool Includes(const ON_BoundingBox& outer, const ON_BoundingBox& inner)
{
    for (int k = 0; k < 3; ++k)
        if (!(outer.m_min[k] <= inner.m_min[k] && inner.m_max[k] <= outer.m_max[k]))
            return false;
    return true;
}
// The tight box of a triangle's corners: an element's box.
inline ON_BoundingBox CornerBox(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    ON_BoundingBox box(a, a);
    for (const ON_3dPoint* p : {&b, &c})
        for (int k = 0; k < 3; ++k)
        {
            box.m_min[k] = std::min(box.m_min[k], (*p)[k]);
            box.m_max[k] = std::max(box.m_max[k], (*p)[k]);
        }
    return box;
}
// Distance from the point to the box (0 inside it).
double MinimumDistanceTo(const ON_BoundingBox& box, const ON_3dPoint& point);
// Its square, for searches that compare distances: no root, no scaling
// (squares beyond the double range, at distances above about 1e154, are
// infinite).
inline double SquaredDistanceTo(const ON_BoundingBox& box, const ON_3dPoint& point)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const double p = point[i];
        const double d = p < box.m_min[i] ? box.m_min[i] - p : (p > box.m_max[i] ? p - box.m_max[i] : 0.0);
        sum += d * d;
    }
    return sum;
}

// Throws std::out_of_range "vertex index out of range" when a triangle names
// a vertex beyond the vertex array (a missing array counts as empty).
void CheckTriangleCorners(const Vy::VyaMeshPrimitive& mesh);

template <class TElement>
class VyaLooseOctreeLight
{
public:
    using Element = TElement;
    using Node = LooseOctreeNode;

    static constexpr size_t kLeafSize = 50;
    // A node below the minimum cell that holds more elements than this is
    // split all the same.
    static constexpr size_t kDenseNodeSize = 256;
    static constexpr int kMaxDepth = 32;
    static constexpr double kOverlap = 0.05;

    // Indexes every triangle of the mesh and builds the whole tree; callers
    // pass 0.001 as minimum cell ratio.
    VyaLooseOctreeLight(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, double minCellRatio);
    ~VyaLooseOctreeLight();
    VyaLooseOctreeLight(const VyaLooseOctreeLight&) = delete;
    VyaLooseOctreeLight& operator=(const VyaLooseOctreeLight&) = delete;

    // The root; for an empty mesh a root with the empty box and nothing else.
    const Node* GetRoot() const { return m_pRoot; }
    const Element& GetElement(unsigned index) const { return m_elements[index]; }
    const Vy::VyaMeshPrimitive& GetMesh() const { return *m_mesh; }
    size_t GetTriangleCount() const { return m_nElements; }
    // The vertex indices of triangle `triangle` (below GetTriangleCount; not
    // tested).
    const Vy::VyaMeshPrimitive::TriangleIndex& GetCornerIndices(size_t triangle) const
    {
        return (*m_triangles)[triangle];
    }
    // The corners of triangle `triangle` (below GetTriangleCount; not tested).
    std::array<ON_3dPoint, 3> GetCorners(size_t triangle) const
    {
        const Vy::VyaMeshPrimitive::TriangleIndex& t = (*m_triangles)[triangle];
        return {(*m_vertices)[t[0]], (*m_vertices)[t[1]], (*m_vertices)[t[2]]};
    }

    // The tight box of element e (below GetTriangleCount; not tested): the
    // one the build places it by, the element's own box where that is the
    // tight box, else the box of its corners.
    decltype(auto) TightBox(unsigned e) const
    {
        if constexpr (TElement::kKeepsTightBox)
            return m_elements[e].GetBoundingBox();
        else
        {
            if (m_elements[e].HoldsTightBox())
                return m_elements[e].GetBoundingBox();
            const std::array<ON_3dPoint, 3> c = GetCorners(e);
            return CornerBox(c[0], c[1], c[2]);
        }
    }

    // The loose boxes of the node's eight children, in octant order.
    static std::array<ON_BoundingBox, 8> ComputeLooseChildBoxes(const Node& node);

private:
    class NodePool;
    struct BuildContext;

    // Raw storage: the elements are constructed where they are filled, on
    // the threads of the fill, so the pages are first touched there.
    struct ElementStorageDeleter
    {
        void operator()(Element* elements) const { ::operator delete(elements); }
    };

    // `united`: the union of the tight boxes of the list's elements (in list order).
    void BuildNode(Node* node, BuildContext& context, std::vector<unsigned>&& list, const ON_BoundingBox& united,
                   int depth);
    // The elements of the list that go to each child (in list order), the
    // union of their boxes, and those the node keeps.
    void SplitList(const Node& node, const std::vector<unsigned>& list, std::vector<unsigned>& kept,
                   std::array<std::vector<unsigned>, 8>& childLists,
                   std::array<ON_BoundingBox, 8>& childUnions) const;

    boost::intrusive_ptr<const Vy::VyaMeshPrimitive> m_mesh;
    std::shared_ptr<const Vy::VyaMeshPrimitive::VertexArray> m_vertices;
    std::shared_ptr<const Vy::VyaMeshPrimitive::TriangleIndexArray> m_triangles;
    std::unique_ptr<Element[], ElementStorageDeleter> m_elements;
    size_t m_nElements = 0;
    std::unique_ptr<NodePool> m_pool;
    Node* m_pRoot = nullptr;
};

using TriangleOctree = VyaLooseOctreeLight<VyaLooseOctreeTriangleLight<double>>;
using CompactTriangleOctree = VyaLooseOctreeLight<VyaLooseOctreeTriangleLight<float>>;

extern template class VyaLooseOctreeLight<VyaLooseOctreeTriangleLight<double>>;
extern template class VyaLooseOctreeLight<VyaLooseOctreeTriangleLight<float>>;
