#include "app/meshcmd/TriangleCollision.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

#include "core/framework/ParallelExceptionTrap.h"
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
    const SharedVertexExclusion* m_pExclusion = nullptr;
    const TriangleOctree* m_pOctree = nullptr;
    std::vector<unsigned> m_results;

    // j is below the query triangle in self mode (the caller passes over
    // the others).
    void TestCandidateTriangle(unsigned j)
    {
        if (m_pExclusion && m_pExclusion->SharesVertex(m_pOctree->GetCornerIndices(j)))
            return;
        const std::array<ON_3dPoint, 3> b = m_pOctree->GetCorners(j);
        const int r = TestTriangleIntersection(m_corners[0], m_corners[1], m_corners[2], b[0], b[1], b[2],
                                               kTriangleIntersectionTolerance);
        if (r == 1 || (r == 2 && !m_pExclusion))
            m_results.push_back(j);
    }
};

void CollectOverlappingTriangles(const LooseOctreeNode& node, TriangleQuery& query, const ON_BoundingBox& box)
{
    // In self mode each pair is found from its larger member: the higher
    // triangles, and the nodes that hold only higher ones, are passed over
    // before their boxes are read.
    const unsigned limit = query.m_pExclusion ? query.m_pExclusion->m_nTriangle : UINT_MAX;
    if (node.m_nFirstElement >= limit || IsDisjoint(box, node.m_box))
        return;
    for (const LooseOctreeNode* child : node.m_children)
        if (child)
            CollectOverlappingTriangles(*child, query, box);
    for (unsigned j : node.m_elements)
        if (j < limit && !IsDisjoint(box, query.m_pOctree->GetElement(j).GetBoundingBox()))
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

    const size_t first = pairs.size();
    ParallelExceptionTrap trap;
#pragma omp parallel if (count >= kParallelQueryThreshold)
    {
        CollisionPairList local;
        SharedVertexExclusion exclusion;
        TriangleQuery query;
        query.m_pOctree = &octree;
#pragma omp for schedule(static)
        for (int i = 0; i < count; ++i)
        {
            trap.Run([&] {
                const auto& t = (*triangles)[static_cast<size_t>(i)];
                query.m_corners = {(*vertices)[t[0]], (*vertices)[t[1]], (*vertices)[t[2]]};
                query.m_results.clear();
                query.m_pExclusion = nullptr;
                if (self)
                {
                    exclusion.Build(static_cast<unsigned>(i), t);
                    query.m_pExclusion = &exclusion;
                }
                const ON_BoundingBox box =
                    GetPaddedTriangleBox(query.m_corners[0], query.m_corners[1], query.m_corners[2]);
                CollectOverlappingTriangles(*octree.GetRoot(), query, box);
                for (unsigned j : query.m_results)
                    local.emplace_back(static_cast<size_t>(i), static_cast<size_t>(j));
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
