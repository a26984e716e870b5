#include "core/geometry/TriangleCollision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>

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
        if (m_slots[0] == kOverflow)
        {
            m_overflow->push_back(triangle);
            return;
        }
        for (uint32_t& slot : m_slots)
            if (slot == kEmpty)
            {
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
    for (int i = 0; i < count; ++i)
    {
        const auto& t = (*triangles)[static_cast<size_t>(i)];
        for (int corner = 0; corner < 3; ++corner)
            m_records[t[corner]].Add(static_cast<unsigned>(i));
    }
}

VertexTriangleTable::~VertexTriangleTable() = default;

void VertexTriangleTable::AppendTriangles(size_t vertex, std::vector<unsigned>& out) const
{
    const VertexTriangleSlots& record = m_records[vertex];
    if (record.m_slots[0] == VertexTriangleSlots::kOverflow)
    {
        out.insert(out.end(), record.m_overflow->begin(), record.m_overflow->end());
        return;
    }
    for (uint32_t slot : record.m_slots)
    {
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
struct IndexedTriangles
{
    const VyaMeshPrimitive::VertexArray* m_pVertices = nullptr;
    const VyaMeshPrimitive::TriangleIndexArray* m_pTriangles = nullptr;

    static IndexedTriangles Of(const VyaMeshPrimitive& mesh)
    {
        return {mesh.GetVertexArray().get(), mesh.GetVertexIndexArray().get()};
    }
    const VyaMeshPrimitive::TriangleIndex& CornerIndices(unsigned j) const { return (*m_pTriangles)[j]; }
    std::array<ON_3dPoint, 3> Corners(unsigned j) const
    {
        const VyaMeshPrimitive::TriangleIndex& t = (*m_pTriangles)[j];
        return {(*m_pVertices)[t[0]], (*m_pVertices)[t[1]], (*m_pVertices)[t[2]]};
    }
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
    constexpr double kPad = 1e-8;
    ON_BoundingBox box = CornerBox(a, b, c);
    for (int k = 0; k < 3; ++k)
    {
        box.m_min[k] -= kPad;
        box.m_max[k] += kPad;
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
    for (unsigned j : node.m_elements)
    {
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
        for (int k = 0; k < 3; ++k)
        {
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
    const auto& triangles = *mesh.GetVertexIndexArray();
    std::vector<const LooseOctreeNode*> nodes;
    for (std::vector<const LooseOctreeNode*> stack{octree.GetRoot()}; !stack.empty();)
    {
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
        query.m_indexed = IndexedTriangles::Of(octree.GetMesh());
        query.m_pExclusion = &exclusion;
        std::vector<Candidate> candidates;
        std::vector<ON_BoundingBox> boxes;
        // Dynamic: on a busy machine a thread that loses its processor does
        // not hold the others back.
#pragma omp for schedule(dynamic, 16)
        for (std::ptrdiff_t n = 0; n < nodeCount; ++n)
        {
            trap.Run([&] {
                const std::vector<unsigned>& list = nodes[static_cast<size_t>(n)]->m_elements;
                for (size_t from = 0; from < list.size(); from += kQueryGroup)
                {
                    const size_t to = std::min(list.size(), from + kQueryGroup);
                    boxes.clear();
                    unsigned highest = 0;
                    for (size_t g = from; g < to; ++g)
                    {
                        const auto& t = triangles[list[g]];
                        boxes.push_back(GetPaddedTriangleBox(vertices[t[0]], vertices[t[1]], vertices[t[2]]));
                        highest = std::max(highest, list[g]);
                    }
                    candidates.clear();
                    CollectCandidates(*octree.GetRoot(), octree, UniteQueryBoxes(boxes), highest, candidates);
                    for (size_t g = from; g < to; ++g)
                    {
                        const unsigned i = list[g];
                        const auto& t = triangles[i];
                        query.Start(vertices, t);
                        exclusion.Build(i, t);
                        const ON_BoundingBox& box = boxes[g - from];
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

// Self mode over a uniform grid, for meshes whose triangles are all about
// the same small size (what marching cubes makes: every triangle inside one
// cell of its grid). The cell edge is a little more than the largest extent
// of a padded triangle box, so every triangle is kept in the one cell of its
// padded box's lower corner, and every triangle whose box can meet a query
// box is kept in the query's cell or one of its 26 neighbours. The cells are
// sorted layer by layer along z; the threads take layers, and the triangles
// of a cell are queried together against the candidates of the 27 cells,
// with copies of their tight boxes. The tests are those of the octree
// search: a lower triangle whose tight box meets the query's padded box and
// that shares no vertex index with it, tested exactly. Returns false (and
// appends nothing) for a mesh this does not suit: few triangles, a corner
// without position, or triangles of very different sizes.
bool QuerySelfOverGrid(const VyaMeshPrimitive& mesh, CollisionPairList& pairs)
{
    if (!mesh.GetVertexArray() || !mesh.GetVertexIndexArray() ||
        mesh.GetVertexIndexArray()->size() < static_cast<size_t>(kGridQueryThreshold))
        return false;
    const auto& vertices = *mesh.GetVertexArray();
    const auto& triangles = *mesh.GetVertexIndexArray();
    const auto count = static_cast<std::ptrdiff_t>(triangles.size());
    const auto paddedBox = [&](std::size_t i) {
        const auto& t = triangles[i];
        return GetPaddedTriangleBox(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
    };

    // The extents of the padded boxes and the box of their lower corners.
    double largest = 0.0;
    double sum = 0.0;
    double magnitude = 0.0;
    bool finite = true;
    std::array<double, 3> lo{kInfinity, kInfinity, kInfinity};
    std::array<double, 3> hi{-kInfinity, -kInfinity, -kInfinity};
#pragma omp parallel if (count >= kGridParallelPasses)
    {
        double localLargest = 0.0, localSum = 0.0, localMagnitude = 0.0;
        bool localFinite = true;
        std::array<double, 3> localLo = lo, localHi = hi;
#pragma omp for schedule(static)
        for (std::ptrdiff_t i = 0; i < count; ++i)
        {
            const ON_BoundingBox box = paddedBox(static_cast<std::size_t>(i));
            for (int k = 0; k < 3; ++k)
            {
                localFinite = localFinite && std::isfinite(box.m_min[k]) && std::isfinite(box.m_max[k]);
                const double extent = box.m_max[k] - box.m_min[k];
                localLargest = std::max(localLargest, extent);
                localSum += extent;
                localMagnitude = std::max({localMagnitude, std::fabs(box.m_min[k]), std::fabs(box.m_max[k])});
                localLo[static_cast<std::size_t>(k)] = std::min(localLo[static_cast<std::size_t>(k)], box.m_min[k]);
                localHi[static_cast<std::size_t>(k)] = std::max(localHi[static_cast<std::size_t>(k)], box.m_min[k]);
            }
        }
#pragma omp critical(TriangleCollisionGridExtent)
        {
            largest = std::max(largest, localLargest);
            sum += localSum;
            magnitude = std::max(magnitude, localMagnitude);
            finite = finite && localFinite;
            for (std::size_t k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], localLo[k]);
                hi[k] = std::max(hi[k], localHi[k]);
            }
        }
    }
    if (!finite || !(largest > 0.0) || largest > kGridLargestToMean * sum / (3.0 * static_cast<double>(count)))
        return false;
    // Wider than the largest box by far more than the rounding of the cell
    // numbers below.
    const double edge = largest * 1.01 + 1e-9 * magnitude;
    std::array<std::uint64_t, 3> cells{};
    for (std::size_t k = 0; k < 3; ++k)
    {
        const double n = std::floor((hi[k] - lo[k]) / edge) + 1.0;
        if (!(n <= kGridMaxCellsPerAxis))
            return false;
        cells[k] = static_cast<std::uint64_t>(n);
    }
    // A layer's cells are numbered in 32 bits.
    if (cells[0] * cells[1] > std::numeric_limits<std::uint32_t>::max())
        return false;
    const auto cellOf = [&](const ON_BoundingBox& box) {
        std::array<std::uint64_t, 3> c{};
        for (std::size_t k = 0; k < 3; ++k)
            c[k] = std::min(cells[k] - 1,
                            static_cast<std::uint64_t>(std::max(0.0, std::floor((box.m_min[k] - lo[k]) / edge))));
        return c;
    };

    // The triangles layer by layer (counting by z), each layer by its cells'
    // numbers y * cells[0] + x, triangles ascending within a cell.
    struct Entry
    {
        std::uint32_t cell;
        unsigned triangle;
        bool operator<(const Entry& other) const
        {
            return cell != other.cell ? cell < other.cell : triangle < other.triangle;
        }
    };
    const std::size_t layerCount = static_cast<std::size_t>(cells[2]);
    std::vector<std::uint32_t> layerOf(static_cast<std::size_t>(count));
    std::vector<Entry> entries(static_cast<std::size_t>(count));
#pragma omp parallel for schedule(static) if (count >= kGridParallelPasses)
    for (std::ptrdiff_t i = 0; i < count; ++i)
    {
        const auto c = cellOf(paddedBox(static_cast<std::size_t>(i)));
        layerOf[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(c[2]);
        entries[static_cast<std::size_t>(i)] = {static_cast<std::uint32_t>(c[1] * cells[0] + c[0]),
                                                static_cast<unsigned>(i)};
    }
    std::vector<std::size_t> layerStart(layerCount + 1, 0);
    for (std::uint32_t layer : layerOf)
        ++layerStart[layer + 1];
    for (std::size_t z = 0; z < layerCount; ++z)
        layerStart[z + 1] += layerStart[z];
    std::vector<Entry> sorted(entries.size());
    {
        std::vector<std::size_t> fill(layerStart.begin(), layerStart.end() - 1);
        for (std::size_t i = 0; i < entries.size(); ++i)
            sorted[fill[layerOf[i]]++] = entries[i];
    }
    entries = {};
    layerOf = {};
    const auto layers = static_cast<std::ptrdiff_t>(layerCount);
#pragma omp parallel for schedule(dynamic) if (count >= kGridParallelPasses)
    for (std::ptrdiff_t z = 0; z < layers; ++z)
        std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(layerStart[static_cast<std::size_t>(z)]),
                  sorted.begin() + static_cast<std::ptrdiff_t>(layerStart[static_cast<std::size_t>(z) + 1]));

    const size_t first = pairs.size();
    ParallelExceptionTrap trap;
#pragma omp parallel
    {
        CollisionPairList local;
        SharedVertexExclusion exclusion;
        TriangleQuery query;
        query.m_indexed = IndexedTriangles{&vertices, &triangles};
        query.m_pExclusion = &exclusion;
        std::vector<Candidate> candidates;
#pragma omp for schedule(dynamic)
        for (std::ptrdiff_t z = 0; z < layers; ++z)
        {
            trap.Run([&] {
                const Entry* const begin = sorted.data() + layerStart[static_cast<std::size_t>(z)];
                const Entry* const end = sorted.data() + layerStart[static_cast<std::size_t>(z) + 1];
                for (const Entry* cell = begin; cell != end;)
                {
                    const Entry* cellEnd = cell;
                    unsigned highest = 0;
                    for (; cellEnd != end && cellEnd->cell == cell->cell; ++cellEnd)
                        highest = std::max(highest, cellEnd->triangle);
                    const std::uint64_t cx = cell->cell % cells[0];
                    const std::uint64_t cy = cell->cell / cells[0];
                    candidates.clear();
                    for (std::ptrdiff_t dz = -1; dz <= 1; ++dz)
                    {
                        const std::ptrdiff_t layer = z + dz;
                        if (layer < 0 || layer >= layers)
                            continue;
                        const Entry* const layerBegin = sorted.data() + layerStart[static_cast<std::size_t>(layer)];
                        const Entry* const layerEnd = sorted.data() + layerStart[static_cast<std::size_t>(layer) + 1];
                        for (std::uint64_t y = cy == 0 ? 0 : cy - 1; y <= cy + 1 && y < cells[1]; ++y)
                        {
                            const auto from = static_cast<std::uint32_t>(y * cells[0] + (cx == 0 ? 0 : cx - 1));
                            const auto to = static_cast<std::uint32_t>(y * cells[0] + std::min(cx + 1, cells[0] - 1));
                            const Entry* e = std::lower_bound(layerBegin, layerEnd, Entry{from, 0});
                            for (; e != layerEnd && e->cell <= to; ++e)
                                if (e->triangle < highest)
                                {
                                    const auto& t = triangles[e->triangle];
                                    candidates.push_back({e->triangle, CornerBox(vertices[t[0]], vertices[t[1]],
                                                                                   vertices[t[2]])});
                                }
                        }
                    }
                    for (const Entry* e = cell; e != cellEnd; ++e)
                    {
                        const unsigned i = e->triangle;
                        const auto& t = triangles[i];
                        query.Start(vertices, t);
                        exclusion.Build(i, t);
                        const ON_BoundingBox box = paddedBox(i);
                        for (const Candidate& candidate : candidates)
                            if (IsLowerAndMeets(candidate, i, box))
                                query.TestCandidateTriangle(candidate.m_nIndex);
                        query.AppendPairs(i, local);
                    }
                    cell = cellEnd;
                }
            });
        }
#pragma omp critical(TriangleCollisionMerge)
        trap.Run([&] { pairs.insert(pairs.end(), local.begin(), local.end()); });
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
    if (self)
    {
        QuerySelfNodeByNode(queried, octree, pairs);
        return;
    }

    const size_t first = pairs.size();
    ParallelExceptionTrap trap;
#pragma omp parallel if (count >= kParallelQueryThreshold)
    {
        CollisionPairList local;
        TriangleQuery query;
        query.m_indexed = IndexedTriangles::Of(octree.GetMesh());
#pragma omp for schedule(dynamic, 256)
        for (int i = 0; i < count; ++i)
        {
            trap.Run([&] {
                query.Start(*vertices, (*triangles)[static_cast<size_t>(i)]);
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
    if (countOf(*a) < countOf(*b))
    {
        const size_t first = pairs.size();
        QueryTriangleOctreeCollisions(b, a, nullptr, pairs);
        for (size_t n = first; n < pairs.size(); ++n)
            std::swap(pairs[n].first, pairs[n].second);
        SortAppended(pairs, first);
    }
    else
    {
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
    for (size_t k = 0; k < primitives.size(); ++k)
    {
        VyaMeshPrimitive& primitive = *primitives[k];
        if (pairs.empty())
        {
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
        for (const auto& pair : pairs)
        {
            if (self)
            {
                index.at(pair.first) = 1;
                index.at(pair.second) = 2;
            }
            else if (k == 0)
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
