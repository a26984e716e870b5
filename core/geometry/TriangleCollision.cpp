#include "core/geometry/TriangleCollision.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <stdexcept>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>

#include <omp.h>

#include "core/base/ParallelExceptionTrap.h"
#include "core/geometry/TriangleIntersection.h"
#include "core/geometry/VyaLooseOctreeLight.h"

using Vy::VyaMeshPrimitive;

// ------------------------------------------------------ VertexTriangleTable

struct VertexTriangleTable::VertexTriangleSlots
{
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;    // -1 as a 32-bit pattern
    static constexpr uint32_t kOverflow = 0xFFFFFFFEu; // -2: the triangles are in m_overflow

    std::array<uint32_t, 6> m_slots{kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
    std::unique_ptr<std::vector<unsigned>> m_overflow;

    void Add(unsigned triangle)
    {
        if (m_slots[0] == kOverflow) {
            m_overflow->push_back(triangle);
            return;
        }
        for (uint32_t& slot : m_slots)
            if (slot == kEmpty) {
                slot = triangle;
                return;
            }
        auto overflow = std::make_unique<std::vector<unsigned>>(m_slots.begin(), m_slots.end());
        overflow->push_back(triangle);
        m_overflow = std::move(overflow);
        m_slots[0] = kOverflow;
    }
};

VertexTriangleTable::VertexTriangleTable(const VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    const auto vertices = mesh.GetVertexArray();
    // Triangle indices must stay clear of the two marker patterns.
    const int count = boost::numeric_cast<int>(triangles ? triangles->size() : 0);
    CheckTriangleCorners(mesh);
    m_records.resize(vertices ? vertices->size() : 0);
    for (int i = 0; i < count; ++i) {
        const auto& t = (*triangles)[static_cast<size_t>(i)];
        for (int corner = 0; corner < 3; ++corner)
            m_records[t[corner]].Add(static_cast<unsigned>(i));
    }
}

VertexTriangleTable::~VertexTriangleTable() = default;

void VertexTriangleTable::AppendTriangles(size_t vertex, std::vector<unsigned>& out) const
{
    const VertexTriangleSlots& record = m_records[vertex];
    if (record.m_slots[0] == VertexTriangleSlots::kOverflow) {
        out.insert(out.end(), record.m_overflow->begin(), record.m_overflow->end());
        return;
    }
    for (uint32_t slot : record.m_slots) {
        if (slot == VertexTriangleSlots::kEmpty)
            break;
        out.push_back(slot);
    }
}

bool VertexTriangleTable::IsOverflow(size_t vertex) const
{
    return m_records.at(vertex).m_slots[0] == VertexTriangleSlots::kOverflow;
}

// ------------------------------------------------------------------ queries

namespace {

// Below this many query triangles the queries run on one thread.
constexpr int kParallelQueryThreshold = 256;
// What GetPaddedTriangleBox adds on every side at the most.
constexpr double kTriangleBoxPad = 1e-8;

// What it adds to the box of a triangle of these extents: kTriangleBoxPad,
// or a thousandth of the largest extent when that is less. Triangles far
// smaller than the margin (a model of nanometres) would each meet every
// triangle near them and the search would test all pairs.
inline double TriangleBoxPad(double dx, double dy, double dz)
{
    return std::min(kTriangleBoxPad, 1e-3 * std::max({dx, dy, dz}));
}

// Self mode: query triangle i is tested only against lower triangles that
// share no vertex index with it. Its own three indices are compared with the
// candidate's: the same triangles the vertex-triangle table lists at its
// corners, without building or searching that table.
struct SharedVertexExclusion
{
    unsigned m_nTriangle = 0;
    VyaMeshPrimitive::TriangleIndex m_corners;

    void Build(unsigned triangle, const VyaMeshPrimitive::TriangleIndex& corners)
    {
        m_nTriangle = triangle;
        m_corners = corners;
    }

    bool SharesVertex(const VyaMeshPrimitive::TriangleIndex& other) const
    {
        for (int k = 0; k < 3; ++k)
            if (other[k] == m_corners[0] || other[k] == m_corners[1] || other[k] == m_corners[2])
                return true;
        return false;
    }
};

// The triangles a query tests: the arrays of the indexed mesh.
// The octree's triangles, read through the arrays the octree holds: a B-rep
// body's mesh makes its index array anew on each call, so an array asked of
// the mesh here would be gone before it was read.
struct IndexedTriangles
{
    const TriangleOctree* m_pOctree = nullptr;

    static IndexedTriangles Of(const TriangleOctree& octree) { return {&octree}; }
    const VyaMeshPrimitive::TriangleIndex& CornerIndices(unsigned j) const { return m_pOctree->GetCornerIndices(j); }
    std::array<ON_3dPoint, 3> Corners(unsigned j) const { return m_pOctree->GetCorners(j); }
};

struct TriangleQuery
{
    std::array<ON_3dPoint, 3> m_corners;
    std::optional<PreparedTriangle> m_prepared;
    const SharedVertexExclusion* m_pExclusion = nullptr;
    IndexedTriangles m_indexed;
    std::vector<unsigned> m_results;

    // Starts the query of triangle t (its vertex indices into `vertices`).
    void Start(const VyaMeshPrimitive::VertexArray& vertices, const VyaMeshPrimitive::TriangleIndex& t)
    {
        m_corners = {vertices[t[0]], vertices[t[1]], vertices[t[2]]};
        m_prepared.reset();
        m_results.clear();
    }

    // Appends (query, j) for every j found.
    void AppendPairs(size_t queryTriangle, CollisionPairList& out) const
    {
        for (unsigned j : m_results)
            out.emplace_back(queryTriangle, static_cast<size_t>(j));
    }

    // j is below the query triangle in self mode (the caller passes over
    // the others).
    void TestCandidateTriangle(unsigned j)
    {
        if (m_pExclusion && m_pExclusion->SharesVertex(m_indexed.CornerIndices(j)))
            return;
        // The query triangle is prepared once, when its first candidate
        // comes.
        if (!m_prepared)
            m_prepared.emplace(m_corners[0], m_corners[1], m_corners[2]);
        const std::array<ON_3dPoint, 3> b = m_indexed.Corners(j);
        const int r = TestTriangleIntersection(*m_prepared, b[0], b[1], b[2], kTriangleIntersectionTolerance);
        if (r == 1 || (r == 2 && !m_pExclusion))
            m_results.push_back(j);
    }
};

// Pair mode: every element of the indexed mesh whose box meets the query box.
void CollectOverlappingTriangles(const LooseOctreeNode& node, const TriangleOctree& octree, TriangleQuery& query,
                                 const ON_BoundingBox& box)
{
    if (IsDisjoint(box, node.m_box))
        return;
    for (const LooseOctreeNode* child : node.m_children)
        if (child)
            CollectOverlappingTriangles(*child, octree, query, box);
    for (unsigned j : node.m_elements)
        if (!IsDisjoint(box, octree.GetElement(j).GetBoundingBox()))
            query.TestCandidateTriangle(j);
}

void SortAppended(CollisionPairList& pairs, size_t from)
{
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(from), pairs.end());
}

} // namespace

ON_BoundingBox GetPaddedTriangleBox(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    ON_BoundingBox box = CornerBox(a, b, c);
    const double pad = TriangleBoxPad(box.m_max.x - box.m_min.x, box.m_max.y - box.m_min.y, box.m_max.z - box.m_min.z);
    for (int k = 0; k < 3; ++k) {
        box.m_min[k] -= pad;
        box.m_max[k] += pad;
    }
    return box;
}

namespace {

// Self mode, node by node. Every triangle sits in one node of the octree of
// its own mesh; the triangles of a node are queried together, up to
// kQueryGroup of them at a time (in list order). One walk collects the group's
// candidates: the elements below its highest triangle whose boxes meet the
// union of the group's query boxes, with copies of their boxes; then each
// triangle tests the candidates below it whose boxes meet its own query box.
// A box that meets a query box meets the union, so these are the candidates
// of one walk per triangle, found with far fewer node visits, and tested the
// same way.
constexpr size_t kQueryGroup = 64;

struct Candidate
{
    unsigned m_nIndex;
    ON_BoundingBox m_box;
};

void CollectCandidates(const LooseOctreeNode& node, const TriangleOctree& octree, const ON_BoundingBox& region,
                       unsigned limit, std::vector<Candidate>& out)
{
    if (node.m_nFirstElement >= limit || IsDisjoint(region, node.m_box))
        return;
    for (const LooseOctreeNode* child : node.m_children)
        if (child)
            CollectCandidates(*child, octree, region, limit, out);
    for (unsigned j : node.m_elements) {
        if (j >= limit)
            continue;
        const ON_BoundingBox& box = octree.GetElement(j).GetBoundingBox();
        if (!IsDisjoint(region, box))
            out.push_back({j, box});
    }
}

// candidate.m_nIndex < i && !IsDisjoint(box, candidate.m_box), every
// comparison made: whether a candidate is lower and meets the box is hard to
// foresee, so one branch on the whole answer costs less than one per test.
inline bool IsLowerAndMeets(const Candidate& candidate, unsigned i, const ON_BoundingBox& box)
{
    bool apart = candidate.m_nIndex >= i;
    for (int k = 0; k < 3; ++k)
        apart |= (box.m_min[k] > candidate.m_box.m_max[k]) | (candidate.m_box.m_min[k] > box.m_max[k]);
    return !apart;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The union of the query boxes; a NaN corner makes it the whole space (a box
// with a NaN bound meets every box, so its candidates are all elements).
ON_BoundingBox UniteQueryBoxes(const std::vector<ON_BoundingBox>& boxes)
{
    ON_BoundingBox region = boxes.front();
    for (const ON_BoundingBox& box : boxes)
        for (int k = 0; k < 3; ++k) {
            if (std::isnan(box.m_min[k]) || std::isnan(box.m_max[k]))
                return ON_BoundingBox(ON_3dPoint(-kInfinity, -kInfinity, -kInfinity),
                                      ON_3dPoint(kInfinity, kInfinity, kInfinity));
            region.m_min[k] = std::min(region.m_min[k], box.m_min[k]);
            region.m_max[k] = std::max(region.m_max[k], box.m_max[k]);
        }
    return region;
}

void QuerySelfNodeByNode(const VyaMeshPrimitive& mesh, const TriangleOctree& octree, CollisionPairList& pairs)
{
    const auto& vertices = *mesh.GetVertexArray();
    const auto triangleArray = mesh.GetVertexIndexArray(); // made on each call for a B-rep body's mesh
    const auto& triangles = *triangleArray;
    std::vector<const LooseOctreeNode*> nodes;
    for (std::vector<const LooseOctreeNode*> stack{octree.GetRoot()}; !stack.empty();) {
        const LooseOctreeNode* node = stack.back();
        stack.pop_back();
        if (!node->m_elements.empty())
            nodes.push_back(node);
        for (const LooseOctreeNode* child : node->m_children)
            if (child)
                stack.push_back(child);
    }
    const auto nodeCount = static_cast<std::ptrdiff_t>(nodes.size());
    const size_t first = pairs.size();
    ParallelExceptionTrap trap;
#pragma omp parallel if (triangles.size() >= static_cast<size_t>(kParallelQueryThreshold))
    {
        CollisionPairList local;
        SharedVertexExclusion exclusion;
        TriangleQuery query;
        query.m_indexed = IndexedTriangles::Of(octree);
        query.m_pExclusion = &exclusion;
        std::vector<Candidate> candidates;
        std::vector<unsigned> group;
        std::vector<ON_BoundingBox> boxes;
        // Dynamic: on a busy machine a thread that loses its processor does
        // not hold the others back.
#pragma omp for schedule(dynamic, 16)
        for (std::ptrdiff_t n = 0; n < nodeCount; ++n) {
            trap.Run([&] {
                const std::vector<unsigned>& list = nodes[static_cast<size_t>(n)]->m_elements;
                for (size_t from = 0; from < list.size(); from += kQueryGroup) {
                    const size_t to = std::min(list.size(), from + kQueryGroup);
                    // Triangles without area cross nothing and are not
                    // queried: thousands collapsed onto one point would each
                    // meet all the others.
                    group.clear();
                    boxes.clear();
                    unsigned highest = 0;
                    for (size_t g = from; g < to; ++g) {
                        const auto& t = triangles[list[g]];
                        if (HasNoArea(vertices[t[0]], vertices[t[1]], vertices[t[2]]))
                            continue;
                        group.push_back(list[g]);
                        boxes.push_back(GetPaddedTriangleBox(vertices[t[0]], vertices[t[1]], vertices[t[2]]));
                        highest = std::max(highest, list[g]);
                    }
                    if (group.empty())
                        continue;
                    candidates.clear();
                    CollectCandidates(*octree.GetRoot(), octree, UniteQueryBoxes(boxes), highest, candidates);
                    for (size_t g = 0; g < group.size(); ++g) {
                        const unsigned i = group[g];
                        const auto& t = triangles[i];
                        query.Start(vertices, t);
                        exclusion.Build(i, t);
                        const ON_BoundingBox& box = boxes[g];
                        for (const Candidate& candidate : candidates)
                            if (IsLowerAndMeets(candidate, i, box))
                                query.TestCandidateTriangle(candidate.m_nIndex);
                        query.AppendPairs(i, local);
                    }
                }
            });
        }
#pragma omp critical(TriangleCollisionMerge)
        trap.Run([&] { pairs.insert(pairs.end(), local.begin(), local.end()); });
    }
    trap.Rethrow();
    SortAppended(pairs, first);
}

// Below this many triangles a mesh's self-collisions are searched with the
// octree; the grid's sorting pays off only for large meshes.
constexpr std::ptrdiff_t kGridQueryThreshold = 4096;
// The grid is used when no padded triangle box is wider than this many times
// the mean width; a mesh with larger triangles goes into the octree, whose
// cells grow with them.
constexpr double kGridLargestToMean = 4.0;
// Below this many triangles the grid's cheap passes (extents, cells, sorts)
// run on one thread: waking the others would cost more.
constexpr std::ptrdiff_t kGridParallelPasses = 65536;
// Beyond this many cells along an axis the cell numbers could overflow.
constexpr double kGridMaxCellsPerAxis = 1 << 20;
// The layers a thread of the grid search takes at a time, one after the
// other: a few, so that the threads still share the work evenly.
constexpr int kGridLayerRun = 4;

// A triangle's box as plain numbers per axis, for the grid search's inner
// loops: the box of the corners (CornerBox's numbers) grown by `pad` on every
// side (with kTriangleBoxPad, the most GetPaddedTriangleBox adds).
struct CornerBounds
{
    double lo[3];
    double hi[3];
};

inline CornerBounds BoundsOf(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, double pad)
{
    return {{std::min(std::min(a.x, b.x), c.x) - pad, std::min(std::min(a.y, b.y), c.y) - pad,
             std::min(std::min(a.z, b.z), c.z) - pad},
            {std::max(std::max(a.x, b.x), c.x) + pad, std::max(std::max(a.y, b.y), c.y) + pad,
             std::max(std::max(a.z, b.z), c.z) + pad}};
}

// HasNoArea's answer, without its square root and divisions where the
// sides' cross product (the vector HasNoArea makes a unit normal of) has
// finite components of which the largest lies well inside the range of
// normal numbers: its length then lies between that component and 1.74
// times it, so the unit normal exists. The grid search asks this of every
// triangle.
inline bool HasNoAreaQuickly(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    const ON_3dVector n = ON_CrossProduct(b - a, c - a);
    if (std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) {
        const double m = std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)});
        if (m >= 1e-300 && m <= 1e300)
            return false;
    }
    return HasNoArea(a, b, c);
}

// The triangles of one layer of the self-collision grid, in the layer's
// order: their numbers, corner indices, tight boxes and the pad the search
// from each one as the higher triangle of a pair adds to its box (what
// GetPaddedTriangleBox adds, worked out once per triangle instead of once per
// pair), and each one's prepared form once a pair needs it.
class GridLayer
{
public:
    template <class Entry>
    void Fill(const Entry* begin, const Entry* end, const VyaMeshPrimitive::VertexArray& vertices,
              const VyaMeshPrimitive::TriangleIndexArray& triangles)
    {
        m_vertices = &vertices;
        const auto n = static_cast<std::size_t>(end - begin);
        // Cleared and appended to, not resized: a resize would first write
        // zeros over every entry that is written again below.
        m_items.clear();
        m_items.reserve(n);
        m_preparedTriangles.clear();
        // Room for every entry: a prepared triangle never moves while a
        // reference to another one of the layer is held.
        m_preparedTriangles.reserve(n);
        for (std::size_t e = 0; e < n; ++e) {
            const unsigned i = begin[e].triangle;
            const auto& t = triangles[i];
            const CornerBounds box = BoundsOf(vertices[t[0]], vertices[t[1]], vertices[t[2]], 0.0);
            const double pad = TriangleBoxPad(box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]);
            m_items.push_back({box, pad, t, i, kNotPrepared});
        }
    }
    unsigned Triangle(std::size_t e) const { return m_items[e].triangle; }
    const VyaMeshPrimitive::TriangleIndex& CornerIndices(std::size_t e) const { return m_items[e].corners; }
    const CornerBounds& Box(std::size_t e) const { return m_items[e].box; }
    double Pad(std::size_t e) const { return m_items[e].pad; }
    const PreparedTriangle& Prepared(std::size_t e)
    {
        std::uint32_t& prepared = m_items[e].prepared;
        if (prepared == kNotPrepared) {
            const auto& t = m_items[e].corners;
            prepared = static_cast<std::uint32_t>(m_preparedTriangles.size());
            m_preparedTriangles.emplace_back((*m_vertices)[t[0]], (*m_vertices)[t[1]], (*m_vertices)[t[2]]);
        }
        return m_preparedTriangles[prepared];
    }

private:
    static constexpr std::uint32_t kNotPrepared = 0xFFFFFFFFu;
    // What every pair of the walk reads, side by side.
    struct Item
    {
        CornerBounds box;
        double pad;
        VyaMeshPrimitive::TriangleIndex corners;
        unsigned triangle;
        std::uint32_t prepared; // its place in m_preparedTriangles, or kNotPrepared
    };
    const VyaMeshPrimitive::VertexArray* m_vertices = nullptr;
    std::vector<Item> m_items;
    std::vector<PreparedTriangle> m_preparedTriangles;
};

// The exact part of TestGridPair, out of line: most pairs end at their
// boxes or at a shared corner index, and the box test is what the pair loop
// should hold inline.
[[gnu::noinline]] void TestGridPairExactly(GridLayer& hl, std::size_t h, GridLayer& ll, std::size_t l,
                                           CollisionPairList& out)
{
    const CornerBounds& high = hl.Box(h);
    const CornerBounds& low = ll.Box(l);
    // Neighbours in a flat sheet normal to an axis are settled by their
    // boxes: the test of corners in the other plane would take them up to 42
    // segment and point tests.
    if (FlatPairCannotCross(high.lo, high.hi, low.lo, low.hi))
        return;
    if (TestTriangleIntersection(hl.Prepared(h), ll.Prepared(l), kTriangleIntersectionTolerance) == 1)
        out.emplace_back(hl.Triangle(h), ll.Triangle(l));
}

// The pair of entry a of layer `la` and entry b of layer `lb` (two different
// triangles), tested as the search from the higher one tests the lower one:
// its padded box against the lower one's tight box, no shared vertex index,
// then the exact test with the higher one first; a crossing pair is appended
// as (higher, lower).
inline void TestGridPair(GridLayer& la, std::size_t a, GridLayer& lb, std::size_t b, CollisionPairList& out)
{
    const bool aHigher = la.Triangle(a) > lb.Triangle(b);
    GridLayer& hl = aHigher ? la : lb;
    GridLayer& ll = aHigher ? lb : la;
    const std::size_t h = aHigher ? a : b;
    const std::size_t l = aHigher ? b : a;
    const CornerBounds& p = hl.Box(h);
    const double pad = hl.Pad(h);
    const CornerBounds& t = ll.Box(l);
    // The six compares written out (a loop over the axes stayed a loop in
    // the compiled code), with one branch for all of them.
    if ((p.lo[0] - pad > t.hi[0]) | (t.lo[0] > p.hi[0] + pad) | (p.lo[1] - pad > t.hi[1]) |
        (t.lo[1] > p.hi[1] + pad) | (p.lo[2] - pad > t.hi[2]) | (t.lo[2] > p.hi[2] + pad))
        return;
    const auto& hc = hl.CornerIndices(h);
    const auto& lc = ll.CornerIndices(l);
    for (int k = 0; k < 3; ++k)
        if (lc[k] == hc[0] || lc[k] == hc[1] || lc[k] == hc[2])
            return;
    TestGridPairExactly(hl, h, ll, l, out);
}

// What the grid search needs of the padded triangle boxes: their extents
// (the largest, the sum of all and the largest coordinate magnitude), whether
// all are finite, and the box of their lower corners.
struct PaddedBoxExtents
{
    double largest = 0.0;
    double sum = 0.0;
    double magnitude = 0.0;
    bool finite = true;
    std::array<double, 3> lo{kInfinity, kInfinity, kInfinity};
    std::array<double, 3> hi{-kInfinity, -kInfinity, -kInfinity};

    void Add(const CornerBounds& box)
    {
        for (int k = 0; k < 3; ++k) {
            finite = finite && std::isfinite(box.lo[k]) && std::isfinite(box.hi[k]);
            const double extent = box.hi[k] - box.lo[k];
            largest = std::max(largest, extent);
            sum += extent;
            magnitude = std::max({magnitude, std::fabs(box.lo[k]), std::fabs(box.hi[k])});
            lo[static_cast<std::size_t>(k)] = std::min(lo[static_cast<std::size_t>(k)], box.lo[k]);
            hi[static_cast<std::size_t>(k)] = std::max(hi[static_cast<std::size_t>(k)], box.lo[k]);
        }
    }
    void Merge(const PaddedBoxExtents& other)
    {
        largest = std::max(largest, other.largest);
        sum += other.sum;
        magnitude = std::max(magnitude, other.magnitude);
        finite = finite && other.finite;
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], other.lo[k]);
            hi[k] = std::max(hi[k], other.hi[k]);
        }
    }
};

// The box of a triangle of the mesh grown by kTriangleBoxPad on every side
// (the most GetPaddedTriangleBox adds).
struct PaddedBoxes
{
    const VyaMeshPrimitive::VertexArray& vertices;
    const VyaMeshPrimitive::TriangleIndexArray& triangles;

    CornerBounds operator()(std::size_t i) const
    {
        const auto& t = triangles[i];
        return BoundsOf(vertices[t[0]], vertices[t[1]], vertices[t[2]], kTriangleBoxPad);
    }
    // The box's lower end along one axis (the same number as box.lo[k]).
    double LowAlong(std::size_t i, int k) const
    {
        const auto& t = triangles[i];
        return std::min(std::min(vertices[t[0]][k], vertices[t[1]][k]), vertices[t[2]][k]) - kTriangleBoxPad;
    }
};

PaddedBoxExtents MeasurePaddedBoxes(const PaddedBoxes& paddedBox, std::ptrdiff_t count)
{
    PaddedBoxExtents extents;
#pragma omp parallel if (count >= kGridParallelPasses)
    {
        PaddedBoxExtents local;
#pragma omp for schedule(static)
        for (std::ptrdiff_t i = 0; i < count; ++i)
            local.Add(paddedBox(static_cast<std::size_t>(i)));
#pragma omp critical(TriangleCollisionGridExtent)
        extents.Merge(local);
    }
    return extents;
}

// The cells of the self-collision grid: their edge, where the first one
// begins, and how many there are along each axis.
struct SelfGrid
{
    double edge = 0.0;
    std::array<double, 3> lo{};
    std::array<std::uint64_t, 3> cells{};

    // The cell of a box's lower corner.
    std::array<std::uint64_t, 3> CellOf(const CornerBounds& box) const
    {
        std::array<std::uint64_t, 3> c{};
        for (std::size_t k = 0; k < 3; ++k)
            c[k] = CellAlong(k, box.lo[k]);
        return c;
    }
    // Its cell number along one axis alone.
    std::uint64_t CellAlong(std::size_t k, double low) const
    {
        return std::min(cells[k] - 1, static_cast<std::uint64_t>(std::max(0.0, std::floor((low - lo[k]) / edge))));
    }
};

// The grid for boxes of these extents; none when it does not suit them
// (a box that is not finite, all boxes empty, boxes of very different sizes,
// or too many cells).
std::optional<SelfGrid> PlanSelfGrid(const PaddedBoxExtents& extents, std::ptrdiff_t count)
{
    if (!extents.finite || !(extents.largest > 0.0) ||
        extents.largest > kGridLargestToMean * extents.sum / (3.0 * static_cast<double>(count)))
        return std::nullopt;
    SelfGrid grid;
    // Wider than the largest box by far more than the rounding of the cell
    // numbers below.
    grid.edge = extents.largest * 1.01 + 1e-9 * extents.magnitude;
    grid.lo = extents.lo;
    for (std::size_t k = 0; k < 3; ++k) {
        const double n = std::floor((extents.hi[k] - extents.lo[k]) / grid.edge) + 1.0;
        if (!(n <= kGridMaxCellsPerAxis))
            return std::nullopt;
        grid.cells[k] = static_cast<std::uint64_t>(n);
    }
    // A layer's cells are numbered in 32 bits.
    if (grid.cells[0] * grid.cells[1] > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return grid;
}

// A triangle in the grid's order: its cell within its layer (y * cells[0] +
// x) and its number.
struct GridEntry
{
    std::uint32_t cell;
    unsigned triangle;
    bool operator<(const GridEntry& other) const
    {
        return cell != other.cell ? cell < other.cell : triangle < other.triangle;
    }
};

// The triangles layer by layer (along z), each layer by its cells' numbers,
// triangles ascending within a cell; layer z is [layerStart[z],
// layerStart[z + 1]) of `sorted`.
struct GridOrder
{
    std::vector<GridEntry> sorted;
    std::vector<std::size_t> layerStart;

    std::ptrdiff_t LayerCount() const { return static_cast<std::ptrdiff_t>(layerStart.size()) - 1; }
    std::pair<const GridEntry*, const GridEntry*> Layer(std::ptrdiff_t z) const
    {
        return std::make_pair(sorted.data() + layerStart[static_cast<std::size_t>(z)],
                              sorted.data() + layerStart[static_cast<std::size_t>(z) + 1]);
    }
};

// Sorts the entries of a layer, which come in ascending triangle order, by
// their cells: a radix sort over the cell numbers' `cellBits` low bits, which
// keeps the triangles of a cell in the order they came in, so the result is
// the order of GridEntry::operator< (std::sort's, which the few entries of a
// small layer take); in linear time where std::sort spent most of its time
// in mispredicted compares.
constexpr unsigned kCellRadixBits = 11;
constexpr std::size_t kRadixSortLeast = 256;

void SortLayerByCell(GridEntry* first, GridEntry* last, unsigned cellBits, std::vector<GridEntry>& scratch)
{
    const auto n = static_cast<std::size_t>(last - first);
    if (n < kRadixSortLeast) {
        std::sort(first, last);
        return;
    }
    scratch.resize(n);
    GridEntry* from = first;
    GridEntry* to = scratch.data();
    for (unsigned shift = 0; shift < cellBits; shift += kCellRadixBits) {
        constexpr std::uint32_t mask = (1u << kCellRadixBits) - 1;
        std::array<std::uint32_t, std::size_t(1) << kCellRadixBits> places{};
        for (const GridEntry* e = from; e != from + n; ++e)
            ++places[(e->cell >> shift) & mask];
        std::uint32_t place = 0;
        for (std::uint32_t& p : places)
            place += std::exchange(p, place);
        for (const GridEntry* e = from; e != from + n; ++e)
            to[places[(e->cell >> shift) & mask]++] = *e;
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + n, first);
}

// A counting sort by layer (each thread counts, then places, its own share
// of the triangles in ascending order), then each layer sorted by cell.
// Triangles without area cross nothing and are left out: thousands collapsed
// onto one point would each meet all the others in their cell.
GridOrder SortIntoLayers(const SelfGrid& grid, const PaddedBoxes& paddedBox, std::ptrdiff_t count)
{
    const std::size_t layerCount = static_cast<std::size_t>(grid.cells[2]);
    GridOrder order;
    order.layerStart.assign(layerCount + 1, 0);
    order.sorted.resize(static_cast<std::size_t>(count));
    std::vector<std::uint8_t> noArea(static_cast<std::size_t>(count));
    std::vector<std::size_t> slots; // per thread and layer: the next place of its triangles
    std::size_t teamSize = 1;
#pragma omp parallel if (count >= kGridParallelPasses)
    {
#pragma omp single
        {
            teamSize = static_cast<std::size_t>(omp_get_num_threads());
            slots.assign(teamSize * layerCount, 0);
        }
        const auto member = static_cast<std::size_t>(omp_get_thread_num());
        const std::ptrdiff_t from = count * static_cast<std::ptrdiff_t>(member) / static_cast<std::ptrdiff_t>(teamSize);
        const std::ptrdiff_t to =
            count * static_cast<std::ptrdiff_t>(member + 1) / static_cast<std::ptrdiff_t>(teamSize);
        std::size_t* const own = slots.data() + member * layerCount;
        for (std::ptrdiff_t i = from; i < to; ++i) {
            const auto& t = paddedBox.triangles[static_cast<std::size_t>(i)];
            const auto& v = paddedBox.vertices;
            noArea[static_cast<std::size_t>(i)] = HasNoAreaQuickly(v[t[0]], v[t[1]], v[t[2]]);
            if (!noArea[static_cast<std::size_t>(i)])
                ++own[grid.CellAlong(2, paddedBox.LowAlong(static_cast<std::size_t>(i), 2))];
        }
#pragma omp barrier
#pragma omp single
        {
            std::size_t place = 0;
            for (std::size_t z = 0; z < layerCount; ++z) {
                order.layerStart[z] = place;
                for (std::size_t m = 0; m < teamSize; ++m) {
                    const std::size_t n = slots[m * layerCount + z];
                    slots[m * layerCount + z] = place;
                    place += n;
                }
            }
            order.layerStart[layerCount] = place;
        }
        for (std::ptrdiff_t i = from; i < to; ++i) {
            if (noArea[static_cast<std::size_t>(i)])
                continue;
            const auto c = grid.CellOf(paddedBox(static_cast<std::size_t>(i)));
            order.sorted[own[c[2]]++] = {static_cast<std::uint32_t>(c[1] * grid.cells[0] + c[0]),
                                         static_cast<unsigned>(i)};
        }
    }
    order.sorted.resize(order.layerStart[layerCount]);
    const auto layers = static_cast<std::ptrdiff_t>(layerCount);
    const auto cellBits = static_cast<unsigned>(std::bit_width(grid.cells[0] * grid.cells[1] - 1));
    ParallelExceptionTrap trap;
#pragma omp parallel if (count >= kGridParallelPasses)
    {
        std::vector<GridEntry> scratch;
#pragma omp for schedule(dynamic)
        for (std::ptrdiff_t z = 0; z < layers; ++z)
            trap.Run([&] {
                SortLayerByCell(order.sorted.data() + order.layerStart[static_cast<std::size_t>(z)],
                                order.sorted.data() + order.layerStart[static_cast<std::size_t>(z) + 1], cellBits,
                                scratch);
            });
    }
    trap.Rethrow();
    return order;
}

// The first entry of a run of cells of a layer at or after a cell; the runs
// a walk asks for only move forward.
struct RunStart
{
    const GridEntry* at = nullptr;
    const GridEntry* end = nullptr;
    void Reset(const GridEntry* begin, const GridEntry* stop)
    {
        at = begin;
        end = stop;
    }
    const GridEntry* Seek(std::uint32_t cell)
    {
        while (at != end && at->cell < cell)
            ++at;
        return at;
    }
};

// One thread's walk over layers of the grid: every triangle of a cell with
// the later ones of its cell and with those of the 13 neighbouring cells that
// come after it (the next cell of its row, three of the next row, nine of the
// next layer), so each pair of the 27 cells around a triangle is met once.
// A pair is tested as the search from its higher triangle tests it
// (TestGridPair); crossing pairs go to `found`.
class GridPairWalk
{
public:
    GridPairWalk(const SelfGrid& grid, const GridOrder& order, const VyaMeshPrimitive::VertexArray& vertices,
                 const VyaMeshPrimitive::TriangleIndexArray& triangles)
        : m_grid(grid), m_order(order), m_vertices(vertices), m_triangles(triangles)
    {
    }

    void MeetLayer(std::ptrdiff_t z)
    {
        const auto [begin, end] = m_order.Layer(z);
        // The layer met as the next one just before is filled already, with
        // the triangles prepared there.
        if (m_nextLayer == z)
            std::swap(m_here, m_next);
        else
            m_here.Fill(begin, end, m_vertices, m_triangles);
        m_nextLayer = -1;
        const bool hasNext = z + 1 < m_order.LayerCount();
        const GridEntry* nextBegin = nullptr;
        const GridEntry* nextEnd = nullptr;
        if (hasNext) {
            std::tie(nextBegin, nextEnd) = m_order.Layer(z + 1);
            m_next.Fill(nextBegin, nextEnd, m_vertices, m_triangles);
            m_nextLayer = z + 1;
        }
        // Runs 0 and 1 in this layer, 2 to 4 in the next one.
        for (std::size_t r = 0; r < m_runs.size(); ++r)
            m_runs[r].Reset(r < 2 ? begin : nextBegin, r < 2 ? end : nextEnd);
        for (const GridEntry* cell = begin; cell != end;) {
            const GridEntry* cellEnd = cell;
            while (cellEnd != end && cellEnd->cell == cell->cell)
                ++cellEnd;
            MeetCell(cell->cell, static_cast<std::size_t>(cell - begin), static_cast<std::size_t>(cellEnd - begin),
                     begin, hasNext ? nextBegin : nullptr);
            cell = cellEnd;
        }
    }

    CollisionPairList found;

private:
    // The entries [a0, a1) of this layer, all of cell `cell`, with each other
    // and with the later neighbouring cells.
    void MeetCell(std::uint32_t cell, std::size_t a0, std::size_t a1, const GridEntry* begin,
                  const GridEntry* nextBegin)
    {
        for (std::size_t a = a0; a < a1; ++a)
            for (std::size_t b = a + 1; b < a1; ++b)
                TestGridPair(m_here, a, m_here, b, found);
        const std::array<std::uint64_t, 3>& cells = m_grid.cells;
        const std::uint64_t cx = cell % cells[0];
        const std::uint64_t cy = cell / cells[0];
        const std::uint64_t xLow = cx == 0 ? 0 : cx - 1;
        const std::uint64_t xHigh = std::min(cx + 1, cells[0] - 1);
        if (cx + 1 < cells[0])
            MeetRun(m_runs[0], m_here, begin, cy, cx + 1, cx + 1, a0, a1);
        if (cy + 1 < cells[1])
            MeetRun(m_runs[1], m_here, begin, cy + 1, xLow, xHigh, a0, a1);
        if (nextBegin)
            for (std::uint64_t dy = 0; dy < 3; ++dy) {
                if (cy + dy < 1 || cy + dy - 1 >= cells[1])
                    continue;
                MeetRun(m_runs[2 + dy], m_next, nextBegin, cy + dy - 1, xLow, xHigh, a0, a1);
            }
    }

    // The entries [a0, a1) of this layer with those of cells x0 to x1 of row
    // y of `layer`.
    void MeetRun(RunStart& run, GridLayer& layer, const GridEntry* layerBegin, std::uint64_t y, std::uint64_t x0,
                 std::uint64_t x1, std::size_t a0, std::size_t a1)
    {
        const auto from = static_cast<std::uint32_t>(y * m_grid.cells[0] + x0);
        const auto to = static_cast<std::uint32_t>(y * m_grid.cells[0] + x1);
        for (const GridEntry* e = run.Seek(from); e != run.end && e->cell <= to; ++e)
            for (std::size_t a = a0; a < a1; ++a)
                TestGridPair(m_here, a, layer, static_cast<std::size_t>(e - layerBegin), found);
    }

    const SelfGrid& m_grid;
    const GridOrder& m_order;
    const VyaMeshPrimitive::VertexArray& m_vertices;
    const VyaMeshPrimitive::TriangleIndexArray& m_triangles;
    GridLayer m_here;
    GridLayer m_next;
    std::ptrdiff_t m_nextLayer = -1;   // the layer m_next holds
    std::array<RunStart, 5> m_runs;
};

// Self mode over a uniform grid, for meshes whose triangles are all about
// the same small size (what marching cubes makes: every triangle inside one
// cell of its grid). The cell edge is a little more than the largest extent
// of a padded triangle box, so every triangle is kept in the one cell of its
// padded box's lower corner, and every triangle whose box can meet a query
// box is kept in the query's cell or one of its 26 neighbours. The cells are
// sorted layer by layer along z; the threads take layers, each with the tight
// boxes of its own layer and the next one, and meet every pair of triangles
// of a cell and of neighbouring cells once. The tests are those of the
// octree search: a lower triangle whose tight box meets the higher one's
// padded box and that shares no vertex index with it, tested exactly with the
// higher one first. Returns false (and
// appends nothing) for a mesh this does not suit: few triangles, a corner
// without position, or triangles of very different sizes.
bool QuerySelfOverGrid(const VyaMeshPrimitive& mesh, CollisionPairList& pairs)
{
    // Asked once: a B-rep body's mesh makes its index array on each call.
    const auto vertexArray = mesh.GetVertexArray();
    const auto triangleArray = mesh.GetVertexIndexArray();
    if (!vertexArray || !triangleArray || triangleArray->size() < static_cast<size_t>(kGridQueryThreshold))
        return false;
    const auto& vertices = *vertexArray;
    const auto& triangles = *triangleArray;
    const auto count = static_cast<std::ptrdiff_t>(triangles.size());
    const PaddedBoxes paddedBox{vertices, triangles};
    const std::optional<SelfGrid> grid = PlanSelfGrid(MeasurePaddedBoxes(paddedBox, count), count);
    if (!grid)
        return false;
    const GridOrder order = SortIntoLayers(*grid, paddedBox, count);

    const size_t first = pairs.size();
    const std::ptrdiff_t layers = order.LayerCount();
    ParallelExceptionTrap trap;
#pragma omp parallel
    {
        GridPairWalk walk(*grid, order, vertices, triangles);
        // Runs of layers in turn on one thread: each layer but the first of a
        // run was filled and partly prepared as the next one of the layer
        // before.
#pragma omp for schedule(dynamic, kGridLayerRun)
        for (std::ptrdiff_t z = 0; z < layers; ++z)
            trap.Run([&] { walk.MeetLayer(z); });
#pragma omp critical(TriangleCollisionMerge)
        trap.Run([&] { pairs.insert(pairs.end(), walk.found.begin(), walk.found.end()); });
    }
    trap.Rethrow();
    SortAppended(pairs, first);
    return true;
}

// The queries of QueryTriangleOctreeCollisions over a built octree; self:
// the octree indexes the queried mesh itself.
void QueryOctree(const VyaMeshPrimitive& queried, const TriangleOctree& octree, bool self, CollisionPairList& pairs)
{
    const auto vertices = queried.GetVertexArray();
    const auto triangles = queried.GetVertexIndexArray();
    const int count = boost::numeric_cast<int>(triangles ? triangles->size() : 0);
    if (&queried != &octree.GetMesh())
        CheckTriangleCorners(queried);
    if (count == 0 || !octree.GetRoot())
        return;
    if (self) {
        QuerySelfNodeByNode(queried, octree, pairs);
        return;
    }

    const size_t first = pairs.size();
    ParallelExceptionTrap trap;
#pragma omp parallel if (count >= kParallelQueryThreshold)
    {
        CollisionPairList local;
        TriangleQuery query;
        query.m_indexed = IndexedTriangles::Of(octree);
#pragma omp for schedule(dynamic, 256)
        for (int i = 0; i < count; ++i) {
            trap.Run([&] {
                query.Start(*vertices, (*triangles)[static_cast<size_t>(i)]);
                // A triangle without area meets nothing.
                if (HasNoArea(query.m_corners[0], query.m_corners[1], query.m_corners[2]))
                    return;
                const ON_BoundingBox box =
                    GetPaddedTriangleBox(query.m_corners[0], query.m_corners[1], query.m_corners[2]);
                CollectOverlappingTriangles(*octree.GetRoot(), octree, query, box);
                query.AppendPairs(static_cast<size_t>(i), local);
            });
        }
#pragma omp critical(TriangleCollisionMerge)
        trap.Run([&] { pairs.insert(pairs.end(), local.begin(), local.end()); });
    }
    trap.Rethrow();
    SortAppended(pairs, first);
}

} // namespace

void QueryTriangleOctreeCollisions(boost::intrusive_ptr<const VyaMeshPrimitive> queried,
                                   boost::intrusive_ptr<const VyaMeshPrimitive> indexed,
                                   const VertexTriangleTable* table, CollisionPairList& pairs)
{
    if (!queried)
        throw std::invalid_argument("collision query without a mesh");
    if (!indexed)
        indexed = queried;
    if (table && indexed != queried)
        throw std::invalid_argument("self-collision query over another mesh");
    const TriangleOctree octree(indexed, 0.001);
    QueryOctree(*queried, octree, table != nullptr, pairs);
}

void CollectMeshPairCollisions(boost::intrusive_ptr<const VyaMeshPrimitive> a,
                               boost::intrusive_ptr<const VyaMeshPrimitive> b, CollisionPairList& pairs)
{
    if (!a || !b)
        throw std::invalid_argument("collision query without a mesh");
    const auto countOf = [](const VyaMeshPrimitive& mesh) {
        const auto triangles = mesh.GetVertexIndexArray();
        return triangles ? triangles->size() : 0;
    };
    if (countOf(*a) < countOf(*b)) {
        const size_t first = pairs.size();
        QueryTriangleOctreeCollisions(b, a, nullptr, pairs);
        for (size_t n = first; n < pairs.size(); ++n)
            std::swap(pairs[n].first, pairs[n].second);
        SortAppended(pairs, first);
    } else {
        QueryTriangleOctreeCollisions(a, b, nullptr, pairs);
    }
}

void CollectSelfCollisions(boost::intrusive_ptr<const VyaMeshPrimitive> mesh, CollisionPairList& pairs)
{
    if (!mesh)
        throw std::invalid_argument("collision query without a mesh");
    // The octree's own checks, made before either search.
    boost::numeric_cast<int>(mesh->GetVertexIndexArray() ? mesh->GetVertexIndexArray()->size() : 0);
    CheckTriangleCorners(*mesh);
    if (QuerySelfOverGrid(*mesh, pairs))
        return;
    const TriangleOctree octree(mesh, 0.001);
    QueryOctree(*mesh, octree, true, pairs);
}

size_t CountDistinctTriangles(const CollisionPairList& pairs, bool first)
{
    std::vector<size_t> values;
    values.reserve(pairs.size());
    for (const auto& pair : pairs)
        values.push_back(first ? pair.first : pair.second);
    std::sort(values.begin(), values.end());
    return static_cast<size_t>(std::distance(values.begin(), std::unique(values.begin(), values.end())));
}

size_t CountTrianglesInPairs(const CollisionPairList& pairs)
{
    std::vector<size_t> values;
    values.reserve(2 * pairs.size());
    for (const auto& pair : pairs) {
        values.push_back(pair.first);
        values.push_back(pair.second);
    }
    std::sort(values.begin(), values.end());
    return static_cast<size_t>(std::distance(values.begin(), std::unique(values.begin(), values.end())));
}

void CheckMeshCollision(const std::vector<boost::intrusive_ptr<VyaMeshPrimitive>>& primitives,
                        CollisionPairList& pairs)
{
    if (primitives.size() != 1 && primitives.size() != 2)
        throw std::invalid_argument("collision check needs one or two meshes");
    for (const auto& primitive : primitives)
        if (!primitive)
            throw std::invalid_argument("collision query without a mesh");

    const bool self = primitives.size() == 1;
    if (self)
        CollectSelfCollisions(primitives[0], pairs);
    else
        CollectMeshPairCollisions(primitives[0], primitives[1], pairs);

    const ON_Color green(0, 255, 0, 255);
    const ON_Color blue(0, 0, 255, 255);
    const ON_Color orange(255, 127, 0, 255);
    const ON_Color pink(255, 0, 127, 255);
    for (size_t k = 0; k < primitives.size(); ++k) {
        VyaMeshPrimitive& primitive = *primitives[k];
        if (pairs.empty()) {
            primitive.SetColorArray(nullptr);
            primitive.SetColorIndexArray(nullptr);
            continue;
        }
        std::shared_ptr<VyaMeshPrimitive::ColorArray> colors;
        if (self)
            colors = std::make_shared<VyaMeshPrimitive::ColorArray>(VyaMeshPrimitive::ColorArray{green, orange, pink});
        else if (k == 0)
            colors = std::make_shared<VyaMeshPrimitive::ColorArray>(VyaMeshPrimitive::ColorArray{green, orange});
        else
            colors = std::make_shared<VyaMeshPrimitive::ColorArray>(VyaMeshPrimitive::ColorArray{blue, pink});

        const auto triangles = primitive.GetVertexIndexArray();
        std::vector<size_t> index(triangles ? triangles->size() : 0, 0);
        for (const auto& pair : pairs) {
            if (self) {
                index.at(pair.first) = 1;
                index.at(pair.second) = 2;
            } else if (k == 0)
                index.at(pair.first) = 1;
            else
                index.at(pair.second) = 1;
        }
        primitive.SetColorArray(std::move(colors));
        primitive.SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
            std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::move(index)));
    }
}

size_t CountSelfCollidingTriangles(boost::intrusive_ptr<VyaMeshPrimitive> primitive, CollisionPairList& pairs)
{
    CheckMeshCollision({primitive}, pairs);
    return CountDistinctTriangles(pairs, true);
}
