/*
 * Keeps the vertex lists of a face's trim edges in step with its triangle mesh while triangles are
 * removed and vertices merged. Each entry of m_tedges holds vertices that carry a vertex index and
 * the indices of their triangles, so deletion has to renumber the triangles and merging has to
 * rewrite the vertex indices. Merging takes two calls: CreateShortSegmentMergeTable fills the
 * tables without changing the mesh, then ApplyMergeTable writes them into it. Tessellate and
 * FitBoundaryOn3DCurve throw std::logic_error.
 */
#include "core/nurbs/VyaMeshFace.h"

#include <algorithm>
#include <stdexcept>

#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymTEdge.h"
#include "core/nurbs/MergeTable.h"
#include "mesh/VyaMeshDegenJudge.h"

namespace Vy {

IMPLEMENT_DYNAMIC(VyaMeshFace, VyaMesh)

void intrusive_ptr_add_ref(const VyaMeshFace* mesh) { intrusive_ptr_add_ref(static_cast<const VyaMesh*>(mesh)); }
// The cast forwards to the base mesh's overload instead of recursing into this one.
void intrusive_ptr_release(const VyaMeshFace* mesh) { intrusive_ptr_release(static_cast<const VyaMesh*>(mesh)); }

VyaMeshFace::VyaMeshFace(boost::intrusive_ptr<VymFace> face, double distanceTolerance, double creaseAngle,
                         double circleDivisionTolerance)
    : m_pFace(face.get()),
      m_dDistanceTolerance(distanceTolerance),
      m_dCircleDivisionTolerance(circleDivisionTolerance)
{
    SetCreaseAngle(creaseAngle);
}

VyaMeshFace::~VyaMeshFace() = default;

VyaMeshFace::EStatus VyaMeshFace::Tessellate(std::shared_ptr<ON_NurbsSurface>*)
{
    throw std::logic_error("face tessellation is not built yet: it needs the surface trees, the vertex factory "
                           "and the trim loop polylines");
}

bool VyaMeshFace::FitBoundaryOn3DCurve()
{
    throw std::logic_error("fitting face boundaries onto edge curves is not built yet: it needs the cached NURBS "
                           "edge curves");
}

std::shared_ptr<const std::vector<size_t>> VyaMeshFace::GetTessellatedEdge(
    boost::intrusive_ptr<const VymEdge> edge) const
{
    if (!edge)
        return nullptr;
    // The first trim edge with at least two vertices in this face decides the result. A shorter
    // list spans no segment and is passed over, and null means that no trim edge qualified.
    for (const VymTEdge* tedge : edge->GetTEdges())
    {
        const std::shared_ptr<MeshVertexList>* list = m_tedges.Find(tedge);
        if (!list || !*list || (*list)->size() <= 1)
            continue;
        // The caller gets a copy of the indices, so a later merge in this mesh does not show in
        // it.
        auto indices = std::make_shared<std::vector<size_t>>();
        indices->reserve((*list)->size());
        for (const MeshVertex& vertex : **list)
            indices->push_back(vertex.m_nVertexIndex);
        return indices;
    }
    return nullptr;
}

size_t VyaMeshFace::DeleteFacetFaces(const std::vector<size_t>& triangles)
{
    const auto indices = GetVertexIndexArray();
    // The count must be read before the base class removes triangles, because the lists still
    // refer to the old numbering.
    const size_t count = indices ? indices->size() : 0;
    if (!m_tedges.empty() && !triangles.empty())
    {
        // New index of each triangle, or npos when it goes.
        constexpr size_t npos = ~size_t(0);
        std::vector<size_t> renumber(count, 0);
        // Indices out of range are ignored, and a repeated one only sets the same mark again.
        for (size_t t : triangles)
            if (t < count)
                renumber[t] = npos;
        // With five triangles and 1 and 3 deleted, the table becomes 0, npos, 1, npos, 2. A vertex
        // that listed triangles 1, 2 and 4 then lists 1 and 2.
        size_t next = 0;
        for (size_t& entry : renumber)
            entry = entry == npos ? npos : next++;
        for (auto& [tedge, list] : m_tedges)
        {
            if (!list)
                continue;
            for (MeshVertex& vertex : *list)
            {
                std::vector<size_t> kept;
                kept.reserve(vertex.m_triangles.size());
                for (size_t t : vertex.m_triangles)
                    if (t < count && renumber[t] != npos)
                        kept.push_back(renumber[t]);
                vertex.m_triangles = std::move(kept);
            }
        }
    }
    return VyaMesh::DeleteFacetFaces(triangles);
}

bool VyaMeshFace::OnRemoveDegenerateMesh(VyaMeshDegenJudge& judge, bool judgeByIndices)
{
    // When the base class returns false, the texture coordinates and edge lists stay as they are.
    if (!VyaMesh::OnRemoveDegenerateMesh(judge, judgeByIndices))
        return false;
    if (!judge.IsExistDegen())
        return true;
    judge.SetMode(VyaMeshDegenJudge::eUseTable);
    const std::vector<int32_t>& table = judge.GetTable();
    if (const auto uvs = GetModifiableUVArray())
    {
        // Three corners per triangle, in triangle order.
        size_t kept = 0;
        for (size_t corner = 0; corner < uvs->size(); ++corner)
        {
            const size_t triangle = corner / 3;
            // A negative table entry drops all three corners of its triangle, while triangles
            // beyond the table are kept. With the table {0, -1, 1}, corners 3 to 5 of nine go and
            // six remain. Compacting in place works because kept never runs ahead of corner.
            if (triangle >= table.size() || table[triangle] >= 0)
                (*uvs)[kept++] = (*uvs)[corner];
        }
        uvs->resize(kept);
    }
    judge.ResetIndex();
    for (auto& [tedge, list] : m_tedges)
    {
        if (!list)
            continue;
        // The judge renumbers each vertex's triangles and reports a vertex
        // that repeats the one before it (a side collapsed to a point).
        for (auto it = list->begin(); it != list->end();)
            it = judge(*it) ? list->erase(it) : std::next(it);
        // The judge compares a vertex with its predecessor, so it is reset between lists to keep
        // the end of one edge from being matched with the start of the next.
        judge.ResetIndex();
    }
    return true;
}

void VyaMeshFace::CreateShortSegmentMergeTable(double length, MergeTable& vertices, MergeTable& normals) const
{
    const auto triangles = GetVertexIndexArray();
    const auto points = GetVertexArray();
    // Without triangles or points both tables stay as they were passed in.
    if (!triangles || !points)
        return;
    const auto normalIndices = GetNormalIndexArray();
    // Only normals indexed per corner can be joined along a side; with another layout the normals
    // table is left alone.
    const auto* cornerNormals =
        normalIndices ? std::get_if<kPerCorner>(normalIndices.get()) : nullptr;
    for (size_t t = 0; t < triangles->size(); ++t)
    {
        for (size_t side = 0; side < 3; ++side)
        {
            const size_t a = side;
            const size_t b = (side + 1) % 3;
            // Looking up first measures the side between vertices as merged so far, so earlier
            // joins influence later ones and the outcome can depend on triangle order.
            const size_t i = vertices.Lookup((*triangles)[t][a]);
            const size_t j = vertices.Lookup((*triangles)[t][b]);
            // A side exactly as long as the limit is kept.
            if (points->at(i).DistanceTo(points->at(j)) >= length)
                continue;
            vertices.Join(i, j);
            if (cornerNormals && t < cornerNormals->size())
                normals.Join((*cornerNormals)[t][a], (*cornerNormals)[t][b]);
        }
    }
}

void VyaMeshFace::ApplyMergeTable(MergeTable& vertices, MergeTable& normals)
{
    // Both tables are flattened before the lookups below, so this call changes the tables as well
    // as the mesh.
    vertices.Flatten();
    normals.Flatten();
    // Triangles are rewritten but not removed: if 7 was merged into 4, {4, 7, 9} becomes {4, 4,
    // 9}. Their number and order stay the same, so the triangle indices held in the edge lists
    // remain valid.
    if (const auto triangles = GetModifiableVertexIndexArray())
        for (TriangleIndex& triangle : *triangles)
            for (size_t corner = 0; corner < 3; ++corner)
                triangle[corner] = vertices.Lookup(triangle[corner]);
    if (const auto normalIndices = GetModifiableNormalIndexArray())
        if (auto* corners = std::get_if<kPerCorner>(normalIndices.get()))
            for (TriangleIndex& triangle : *corners)
                for (size_t corner = 0; corner < 3; ++corner)
                    triangle[corner] = normals.Lookup(triangle[corner]);
    // The edge lists must follow the merge too, or GetTessellatedEdge would hand out indices that
    // the triangles no longer use.
    for (auto& [tedge, list] : m_tedges)
        if (list)
            for (MeshVertex& vertex : *list)
                vertex.m_nVertexIndex = vertices.Lookup(vertex.m_nVertexIndex);
}

} // namespace Vy
