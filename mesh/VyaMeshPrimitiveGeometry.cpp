// Normals, measures and transforms of the mesh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "mesh/ParallelLoop.h"
#include "mesh/VyaMeshPrimitive.h"
#include "mesh/VyaTriangleNormal.h"

namespace Vy {

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

ON_3dVector RawFaceNormal(const VyaMeshPrimitive::VertexArray& vertices, const TriangleIndex& t)
{
    const ON_3dPoint& p0 = vertices[t[0]];
    const ON_3dPoint& p1 = vertices[t[1]];
    const ON_3dPoint& p2 = vertices[t[2]];
    return ON_CrossProduct(p1 - p0, p2 - p1);
}

} // namespace

bool VyaMeshPrimitive::CreateNormalPerTriangle()
{
    const auto vertices = GetVertexArray();
    const auto triangles = GetVertexIndexArray();
    if (!vertices || !triangles)
        return true;

    const auto count = static_cast<int64_t>(triangles->size());
    auto normals = std::make_shared<NormalArray>(triangles->size());
    auto indices = std::make_shared<IndexArray>(std::in_place_index<kPerTriangle>, triangles->size());
    auto& perTriangle = std::get<kPerTriangle>(*indices);

#pragma omp parallel for schedule(static) if (count >= kParallelLoopMinItems)
    for (int64_t t = 0; t < count; ++t)
    {
        const TriangleIndex& tri = (*triangles)[t];
        (*normals)[t] = TriangleFacetNormal((*vertices)[tri[0]], (*vertices)[tri[1]], (*vertices)[tri[2]]);
        perTriangle[t] = static_cast<size_t>(t);
    }

    SetNormalArray(std::move(normals));
    SetNormalIndexArray(std::move(indices));
    return true;
}

bool VyaMeshPrimitive::CreateNormalPerVertex()
{
    const auto vertices = GetVertexArray();
    const auto triangles = GetVertexIndexArray();
    if (!vertices || !triangles)
        return true;

    const auto vertexCount = static_cast<int64_t>(vertices->size());
    const auto triangleCount = static_cast<int64_t>(triangles->size());

    // Triangles around each vertex, ascending; a triangle that uses a vertex at
    // two corners stands there twice.
    std::vector<std::vector<size_t>> around(vertices->size());
#pragma omp parallel for schedule(static) if (vertexCount >= kParallelLoopMinItems)
    for (int64_t v = 0; v < vertexCount; ++v)
        around[v].reserve(16);
    for (int64_t t = 0; t < triangleCount; ++t)
        for (int c = 0; c < 3; ++c)
            around[(*triangles)[t][c]].push_back(static_cast<size_t>(t));

    std::vector<ON_3dVector> raw(triangles->size());
    std::vector<ON_3dVector> unit(triangles->size());
#pragma omp parallel for schedule(static) if (triangleCount >= kParallelLoopMinItems)
    for (int64_t t = 0; t < triangleCount; ++t)
    {
        raw[t] = RawFaceNormal(*vertices, (*triangles)[t]);
        unit[t] = raw[t];
        unit[t].Unitize();
    }

    auto indices = std::make_shared<IndexArray>(std::in_place_index<kPerCorner>, triangles->size());
    auto& perCorner = std::get<kPerCorner>(*indices);

    // Each vertex's groups are formed independently; their normals are then
    // numbered in vertex order, so the result does not depend on the number of
    // threads. Each corner is written by exactly one vertex.
    const double threshold = std::cos(m_dCreaseAngle) - 1e-12;
    std::vector<std::vector<ON_3dVector>> groupNormals(vertices->size());
    std::vector<std::vector<std::pair<size_t, int>>> groupCorners(vertices->size()); // (triangle, corner) per group member
    std::vector<std::vector<size_t>> groupOf(vertices->size());                      // group of each member above
    bool cornerMissing = false;

#pragma omp parallel for schedule(static) reduction(|| : cornerMissing) if (vertexCount >= kParallelLoopMinItems)
    for (int64_t v = 0; v < vertexCount; ++v)
    {
        std::vector<size_t> list = std::move(around[v]);
        // Corners of one triangle already given to this vertex: a triangle that
        // uses the vertex twice must give its second corner a normal too.
        std::vector<std::pair<size_t, int>> taken;
        while (!list.empty())
        {
            std::vector<size_t> group;
            std::vector<size_t> rest;
            if (m_dCreaseAngle < 0.0)
            {
                group.swap(list);
            }
            else
            {
                const size_t first = list.front();
                group.push_back(first);
                for (size_t i = 1; i < list.size(); ++i)
                {
                    if (ON_DotProduct(unit[first], unit[list[i]]) > threshold)
                        group.push_back(list[i]);
                    else
                        rest.push_back(list[i]);
                }
                list.swap(rest);
            }

            ON_3dVector sum(0.0, 0.0, 0.0);
            for (size_t t : group)
                sum = sum + raw[t];
            sum.Unitize();
            const size_t groupIndex = groupNormals[v].size();
            groupNormals[v].push_back(sum);

            for (size_t t : group)
            {
                int corner = -1;
                for (int c = 0; c < 3 && corner < 0; ++c)
                {
                    if ((*triangles)[t][c] != static_cast<size_t>(v))
                        continue;
                    bool used = false;
                    for (const auto& entry : taken)
                        used = used || (entry.first == t && entry.second == c);
                    if (!used)
                        corner = c;
                }
                if (corner < 0)
                {
                    cornerMissing = true;
                    continue;
                }
                taken.emplace_back(t, corner);
                groupCorners[v].emplace_back(t, corner);
                groupOf[v].push_back(groupIndex);
            }
        }
    }
    if (cornerMissing)
        throw std::runtime_error("conrer index not found");

    std::vector<size_t> firstNormal(vertices->size() + 1, 0);
    for (size_t v = 0; v < vertices->size(); ++v)
        firstNormal[v + 1] = firstNormal[v] + groupNormals[v].size();

    auto normals = std::make_shared<NormalArray>(firstNormal.back());
#pragma omp parallel for schedule(static) if (vertexCount >= kParallelLoopMinItems)
    for (int64_t v = 0; v < vertexCount; ++v)
    {
        std::copy(groupNormals[v].begin(), groupNormals[v].end(), normals->begin() + firstNormal[v]);
        for (size_t i = 0; i < groupCorners[v].size(); ++i)
        {
            const auto [t, c] = groupCorners[v][i];
            perCorner[t][c] = firstNormal[v] + groupOf[v][i];
        }
    }

    SetNormalArray(std::move(normals));
    SetNormalIndexArray(std::move(indices));
    return true;
}

double VyaMeshPrimitive::GetTriangleArea(size_t triangle) const
{
    const auto vertices = GetVertexArray();
    const auto triangles = GetVertexIndexArray();
    if (!vertices || !triangles || triangle >= triangles->size())
        return -1.0;
    const TriangleIndex& t = (*triangles)[triangle];
    const ON_3dPoint& p0 = (*vertices)[t[0]];
    return 0.5 * ON_CrossProduct((*vertices)[t[1]] - p0, (*vertices)[t[2]] - p0).Length();
}

double VyaMeshPrimitive::CalcVolume(ON_3dPoint reference) const
{
    const auto vertices = GetVertexArray();
    const auto triangles = GetVertexIndexArray();
    if (!vertices || !triangles)
        return 0.0;
    double volume = 0.0;
    for (const TriangleIndex& t : *triangles)
    {
        const ON_3dPoint& p0 = (*vertices)[t[0]];
        const ON_3dVector area = ON_CrossProduct((*vertices)[t[1]] - p0, (*vertices)[t[2]] - p0);
        volume += ON_DotProduct(area, p0 - reference) / 6.0;
    }
    return volume;
}

bool VyaMeshPrimitive::CalcBoundingBox(ON_BoundingBox& box) const
{
    const auto vertices = GetVertexArray();
    const auto triangles = GetVertexIndexArray();
    if (!vertices || !triangles || triangles->empty())
        return false;
    box.Set((*vertices)[triangles->front()[0]], false);
    for (const TriangleIndex& t : *triangles)
        for (int c = 0; c < 3; ++c)
            box.Set((*vertices)[t[c]], true);
    return true;
}

void VyaMeshPrimitive::GetFreeEdges(std::vector<FreeEdge>& edges) const
{
    const auto triangles = GetVertexIndexArray();
    if (!triangles)
        return;
    std::set<FreeEdge> open;
    for (const TriangleIndex& t : *triangles)
    {
        for (int c = 0; c < 3; ++c)
        {
            const size_t a = t[c];
            const size_t b = t[(c + 1) % 3];
            const auto opposite = open.find(FreeEdge(b, a));
            if (opposite != open.end())
                open.erase(opposite);
            else
                open.insert(FreeEdge(a, b));
        }
    }
    edges.insert(edges.end(), open.begin(), open.end());
}

namespace {

// Whether the linear part of the transform has a negative determinant.
bool TurnsInsideOut(const ON_Xform& x)
{
    const auto& m = x.m_xform;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return det < 0.0;
}

} // namespace

bool VyaMeshPrimitive::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    if (m_pNormalArray && done.insert(m_pNormalArray.get()).second)
    {
        ON_Xform normalXform = xform;
        if (!normalXform.Invert())
            return false;
        normalXform.Transpose();
        for (ON_3dVector& n : *m_pNormalArray)
        {
            n.Transform(normalXform);
            n.Unitize();
        }
    }
    if (m_pVertexArray && done.insert(m_pVertexArray.get()).second)
    {
        for (ON_3dPoint& p : *m_pVertexArray)
            p.Transform(xform);
    }
    // A mirror turns every triangle's corners the other way round while the
    // normals (moved by the inverse transpose) keep facing out: the corner
    // order is turned back, once for each triangle list, so that a closed
    // mesh stays a solid facing out and its winding agrees with its normals.
    if (TurnsInsideOut(xform) && m_pVertexIndexArray && done.insert(m_pVertexIndexArray.get()).second)
        ReverseFaces(false);
    return true;
}

bool VyaMeshPrimitive::Scale(double factor)
{
    if (m_pVertexArray)
        for (ON_3dPoint& p : *m_pVertexArray)
            p = p * factor;
    return true;
}

namespace {

void SwapCorners12(std::vector<TriangleIndex>& list)
{
    for (TriangleIndex& t : list)
        std::swap(t[1], t[2]);
}

} // namespace

void VyaMeshPrimitive::ReverseFaces(bool reverseNormals)
{
    const auto triangles = GetModifiableVertexIndexArray();
    if (triangles)
        SwapCorners12(*triangles);

    // Per-corner data must follow its corners, or a flipped triangle would
    // read the normal, colour or texture coordinate of its neighbour corner.
    // Each array object is swapped once, whatever roles it holds.
    const auto normalIndices = GetModifiableNormalIndexArray();
    if (normalIndices && normalIndices->index() == kPerCorner)
        SwapCorners12(std::get<kPerCorner>(*normalIndices));
    const auto colorIndices = GetModifiableColorIndexArray();
    if (colorIndices && colorIndices != normalIndices && colorIndices->index() == kPerCorner)
        SwapCorners12(std::get<kPerCorner>(*colorIndices));
    const auto textureIndices = GetModifiableTextureUVIndexArray();
    if (textureIndices && textureIndices != triangles)
        SwapCorners12(*textureIndices);

    if (reverseNormals)
        if (const auto normals = GetModifiableNormalArray())
            for (ON_3dVector& n : *normals)
                n.Reverse();
}

} // namespace Vy
