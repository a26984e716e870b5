/*
 * Closes gaps in a triangle mesh by merging vertices that lie close together and by splitting free
 * edges at vertices that lie on them. WeldCloseVertices builds new vertex and triangle arrays and
 * sets them on the mesh. DivideFreeEdgesAtVertices takes its own copy of the triangle arrays,
 * lists the unbalanced edges and works through them as a stack, asking SearchEdgeSplitVertex for
 * the best existing vertex each time. Both use an octree over the vertices to find candidates, and
 * check the vertex indices before relying on them.
 */
#include "app/meshcmd/MeshRepair.h"

#include "app/meshcmd/OwnMeshArrays.h"
#include "core/geometry/VyaMeshEdgeTableForDivide.h"
#include "mesh/VyaMesh.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

namespace {

using Vy::VyaMeshPrimitive;
using TriangleArray = VyaMeshPrimitive::TriangleIndexArray;
using Edge = Vy::VyaMeshEdgeTableForDivide::Edge;

// The parameter t is clamped to the segment: for a = 0, b = 10 and p = 12 on one axis, t is 1.2,
// becomes 1, and the distance is 2. A segment of no length uses t = 0 and so measures to a.
double DistanceToSegment(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b)
{
    const ON_3dVector ab = b - a;
    const double length2 = ab * ab;
    double t = length2 > 0.0 ? ((p - a) * ab) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return p.DistanceTo(a + t * ab);
}

// Grown on all sides, so a vertex within the distance of the segment lies inside. The box also
// holds points farther off, which is why callers still measure each candidate.
ON_BoundingBox GrownBox(const ON_3dPoint& a, const ON_3dPoint& b, double by)
{
    ON_BoundingBox box;
    box.Set(a, false);
    box.Set(b, true);
    const ON_3dVector grow(by, by, by);
    return ON_BoundingBox(box.m_min - grow, box.m_max + grow);
}

void CheckIndices(const TriangleArray& triangles, size_t vertexCount)
{
    for (const auto& triangle : triangles)
        for (size_t corner = 0; corner < 3; ++corner)
            if (triangle[corner] >= vertexCount)
                throw std::out_of_range("vertex index out of range");
}

// The last record of each vertex pair whose half-edges do not balance.
std::vector<Edge> FreeEdgeRecords(const Vy::VyaMeshEdgeTableForDivide& table)
{
    std::vector<Edge> edges;
    // Equal keys are taken as one run. The top bit of a record's value gives the half-edge's
    // direction, so opposite uses cancel; one record stands for the whole pair, and edges from a
    // vertex to itself are skipped.
    for (auto it = table.GetBeginEdge(); it != table.GetEndEdge();) {
        const uint64_t key = it->first;
        int64_t sum = 0;
        uint32_t last = 0;
        for (; it != table.GetEndEdge() && it->first == key; ++it) {
            sum += (it->second & 0x80000000u) ? -1 : 1;
            last = it->second;
        }
        if (sum != 0 && (key >> 32) != (key & 0xffffffffu))
            edges.push_back(Edge{key, static_cast<int32_t>(last)});
    }
    return edges;
}

// Whether the pair of `edge` is still open (its records exist and do not
// balance).
bool IsOpen(const Vy::VyaMeshEdgeTableForDivide& table, const Edge& edge)
{
    const auto [begin, end] = table.GetSameEdgeRange(edge);
    int64_t sum = 0;
    for (auto it = begin; it != end; ++it)
        sum += (it->second & 0x80000000u) ? -1 : 1;
    return begin != end && sum != 0;
}

} // namespace

bool HasNormalsPerCorner(const VyaMeshPrimitive& mesh)
{
    const auto normalIndices = mesh.GetNormalIndexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    return normalIndices && triangles && normalIndices->index() == VyaMeshPrimitive::kPerCorner &&
           std::get<VyaMeshPrimitive::kPerCorner>(*normalIndices).size() == triangles->size();
}

// The caller sets the best distance to the tolerance beforehand. The comparison is strict, so a
// vertex exactly at the tolerance is not taken, and of equally near ones the first visited stays.
void SearchEdgeSplitVertex(const VertexOctree& octree, EdgeSplitSearch& search, const ON_BoundingBox& box)
{
    const auto& points = octree.GetPoints();
    const ON_3dPoint& a = search.m_segment[0];
    const ON_3dPoint& b = search.m_segment[1];
    const double length2 = (b - a) * (b - a);
    octree.ForEachInBox(box, [&](size_t i) {
        if (i == search.m_nVertex[0] || i == search.m_nVertex[1])
            return;
        // Both halves shorter than the edge: a vertex beyond an end, or on
        // top of one, is no point of the edge, and a split there would make
        // a free edge no shorter than this one (the next split could make
        // this one again). With every split shortening the free edges it
        // leaves, the splits come to an end.
        const ON_3dPoint& p = points[i];
        // On an edge from 0 to 10, a vertex at 10.005 is within a tolerance of 0.01 of the end but
        // farther than 10 from the start, so it is refused.
        if (!((p - a) * (p - a) < length2 && (b - p) * (b - p) < length2))
            return;
        const double distance = DistanceToSegment(p, a, b);
        if (distance < search.m_dBestDistance) {
            search.m_dBestDistance = distance;
            search.m_nBest = static_cast<int64_t>(i);
        }
    });
}

void WeldCloseVertices(double tolerance, boost::intrusive_ptr<Vy::VyaMesh> mesh)
{
    if (!mesh)
        return;
    const auto vertices = mesh->GetVertexArray();
    const auto triangles = mesh->GetVertexIndexArray();
    if (!vertices || !triangles || vertices->empty())
        return;
    const size_t count = vertices->size();
    CheckIndices(*triangles, count);

    VertexOctree octree;
    octree.Build(*vertices);
    std::vector<bool> visited(count, false);
    std::vector<size_t> entry(count);
    bool merged = false;
    // Each vertex not yet taken becomes a representative and claims the free ones near it. Merging
    // does not chain: with tolerance 0.01 and vertices at 0, 0.008 and 0.016, the second joins the
    // first, while the third, 0.016 away, stays.
    for (size_t i = 0; i < count; ++i) {
        if (visited[i])
            continue;
        entry[i] = i;
        // Marked before the search, since the box also returns the vertex itself, which would
        // otherwise count as a merge.
        visited[i] = true;
        const ON_3dPoint& p = (*vertices)[i];
        octree.ForEachInBox(GrownBox(p, p, tolerance), [&](size_t j) {
            if (!visited[j] && p.DistanceTo((*vertices)[j]) < tolerance) {
                entry[j] = i;
                visited[j] = true;
                merged = true;
            }
        });
    }
    if (!merged)
        return;

    // Kept vertices take the next free places in index order; a merged one
    // takes its (lower) representative's new place.
    size_t next = 0;
    auto newVertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    for (size_t j = 0; j < count; ++j) {
        if (entry[j] == j) {
            entry[j] = next++;
            newVertices->push_back((*vertices)[j]);
        } else {
            // The representative has a lower index, so its entry already holds the new place. With
            // vertex 2 merged into 0, the entries 0, 1, 0, 3 become 0, 1, 0, 2.
            entry[j] = entry[entry[j]];
        }
    }
    // A copy is renumbered, so another mesh sharing the old array keeps indices that fit its own
    // vertices.
    auto newTriangles = std::make_shared<TriangleArray>(*triangles);
    for (auto& triangle : *newTriangles)
        for (size_t corner = 0; corner < 3; ++corner)
            triangle[corner] = entry[triangle[corner]];

    // Coordinates kept one per vertex shrink with the vertices.
    const auto compacted = [&](const VyaMeshPrimitive::UVArray& list) {
        auto out = std::make_shared<VyaMeshPrimitive::UVArray>(next);
        // The representative comes first in index order: its entry wins.
        std::vector<bool> placed(next, false);
        for (size_t j = 0; j < count; ++j)
            if (!placed[entry[j]]) {
                (*out)[entry[j]] = list[j];
                placed[entry[j]] = true;
            }
        return out;
    };
    const auto textureIndices = mesh->GetTextureUVIndexArray();
    const auto texture = mesh->GetTextureUVArray();
    const auto uv = mesh->GetUVArray();
    // Texture coordinates are compacted only when they are indexed like the vertices. With a
    // separate index array their numbering does not depend on the vertices, and both arrays stay
    // as they are.
    const bool textureFollows =
        texture && texture->size() == count && (!textureIndices || textureIndices == triangles);
    std::shared_ptr<VyaMeshPrimitive::UVArray> newTexture = textureFollows ? compacted(*texture) : nullptr;

    mesh->SetVertexArray(newVertices);
    mesh->SetVertexIndexArray(newTriangles);
    if (textureIndices == triangles && textureFollows)
        mesh->SetTextureUVIndexArray(newTriangles);
    // When both coordinate lists were one array, the compacted one is shared again instead of
    // being built twice.
    if (uv && uv->size() == count)
        mesh->SetUVArray(uv == texture && newTexture ? newTexture : compacted(*uv));
    if (newTexture)
        mesh->SetTextureUVArray(newTexture);
    // Welding two corners of one triangle leaves it with a repeated index, so the clean-up follows
    // once the arrays are in place.
    mesh->RemoveDegenerateMesh();
}

void DivideFreeEdgesAtVertices(double tolerance, boost::intrusive_ptr<Vy::VyaMesh> mesh)
{
    if (!mesh)
        return;
    const auto vertices = mesh->GetVertexArray();
    const auto triangles = mesh->GetVertexIndexArray();
    if (!vertices || !triangles)
        return;
    CheckIndices(*triangles, vertices->size());
    // Comes before the edge table is built, so the splits change arrays that belong to this mesh
    // alone.
    OwnTriangleArrays(*mesh);

    Vy::VyaMeshEdgeTableForDivide table(mesh);
    std::vector<Edge> stack = FreeEdgeRecords(table);
    if (stack.empty())
        return;
    VertexOctree octree;
    // Built once: splits use vertices that already exist, so the positions do not change during
    // the loop.
    octree.Build(*vertices);
    bool divided = false;
    while (!stack.empty()) {
        Edge edge = stack.back();
        // An entry may be out of date by the time it is reached. A divided edge is replaced by its
        // two halves, which are then examined like any other.
        if (const auto* halves = table.GetDividedEdge(edge)) {
            stack.back() = halves->first;
            stack.push_back(halves->second);
            continue;
        }
        if (const Edge* moved = table.GetRelocatedEdge(edge)) {
            stack.back() = *moved;
            continue;
        }
        // An earlier split may have given this edge its partner; it then balances and needs no
        // more work.
        if (!IsOpen(table, edge)) {
            stack.pop_back();
            continue;
        }
        EdgeSplitSearch search;
        search.m_nVertex[0] = static_cast<uint32_t>(edge.m_nKey >> 32);
        search.m_nVertex[1] = static_cast<uint32_t>(edge.m_nKey & 0xffffffffu);
        search.m_segment[0] = (*vertices)[search.m_nVertex[0]];
        search.m_segment[1] = (*vertices)[search.m_nVertex[1]];
        search.m_dBestDistance = tolerance;
        SearchEdgeSplitVertex(octree, search, GrownBox(search.m_segment[0], search.m_segment[1], tolerance));
        // No vertex is near enough, so the edge stays free, as on a true boundary.
        if (search.m_nBest < 0) {
            stack.pop_back();
            continue;
        }
        // The entry stays on the stack after the split. The next turn finds it divided and puts
        // the halves in its place, so an edge with several vertices on it is split again and again
        // until none is left.
        if (!table.DevideEdge(edge, static_cast<uint32_t>(search.m_nBest)))
            throw std::runtime_error("cannot divide edge");
        divided = true;
    }
    if (divided)
        mesh->RemoveDegenerateMesh();
}
