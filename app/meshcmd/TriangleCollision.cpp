#include "app/meshcmd/TriangleCollision.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>

#include "core/base/ParallelExceptionTrap.h"
#include "app/meshcmd/TriangleIntersection.h"
#include "app/meshcmd/VyaLooseOctreeLight.h"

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

struct TriangleQuery
{
    std::array<ON_3dPoint, 3> m_corners;
    std::optional<PreparedTriangle> m_prepared;
    const SharedVertexExclusion* m_pExclusion = nullptr;
    const TriangleOctree* m_pOctree = nullptr;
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
        if (m_pExclusion && m_pExclusion->SharesVertex(m_pOctree->GetCornerIndices(j)))
            return;
        // The query triangle is prepared once, when its first candidate
        // comes.
        if (!m_prepared)
            m_prepared.emplace(m_corners[0], m_corners[1], m_corners[2]);
        const std::array<ON_3dPoint, 3> b = m_pOctree->GetCorners(j);
        const int r = TestTriangleIntersection(*m_prepared, b[0], b[1], b[2], kTriangleIntersectionTolerance);
        if (r == 1 || (r == 2 && !m_pExclusion))
            m_results.push_back(j);
    }
};

// Pair mode: every element of the indexed mesh whose box meets the query box.
void CollectOverlappingTriangles(const LooseOctreeNode& node, TriangleQuery& query, const ON_BoundingBox& box)
{
    if (IsDisjoint(box, node.m_box))
        return;
    for (const LooseOctreeNode* child : node.m_children)
        if (child)
            CollectOverlappingTriangles(*child, query, box);
    for (unsigned j : node.m_elements)
        if (!IsDisjoint(box, query.m_pOctree->GetElement(j).GetBoundingBox()))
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
    ON_BoundingBox box(a, a);
    for (const ON_3dPoint* p : {&b, &c})
        for (int k = 0; k < 3; ++k)
        {
            box.m_min[k] = std::min(box.m_min[k], (*p)[k]);
            box.m_max[k] = std::max(box.m_max[k], (*p)[k]);
        }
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

// The union of the query boxes; a NaN corner makes it the whole space (a box
// with a NaN bound meets every box, so its candidates are all elements).
ON_BoundingBox UniteQueryBoxes(const std::vector<ON_BoundingBox>& boxes)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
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
        query.m_pOctree = &octree;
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
        query.m_pOctree = &octree;
#pragma omp for schedule(dynamic, 256)
        for (int i = 0; i < count; ++i)
        {
            trap.Run([&] {
                query.Start(*vertices, (*triangles)[static_cast<size_t>(i)]);
                const ON_BoundingBox box =
                    GetPaddedTriangleBox(query.m_corners[0], query.m_corners[1], query.m_corners[2]);
                CollectOverlappingTriangles(*octree.GetRoot(), query, box);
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
