// Normals, measures and transforms of the mesh.
#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <vector>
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

// The crease groups of the triangles around one vertex, as positions in
// `list` (ascending within a group): the first triangle not yet grouped takes
// every later one whose unit normal makes a dot product above `threshold`
// with its own (compared with that first one only), and so on until none is
// left. With `all` every triangle is in one group. Unit normals are sorted
// into cells of a grid as wide as the largest distance two grouped normals
// can have, so a group looks only at the cells next to its first normal:
// near-linear for many triangles around a vertex, also when their normals
// differ (a fan of slivers) or vanish (triangles without area, which join
// nothing while the threshold is not negative).
std::vector<std::vector<size_t>> CreaseGroups(const std::vector<size_t>& list, const std::vector<ON_3dVector>& unit,
                                              double threshold, bool all)
{
    std::vector<std::vector<size_t>> groups;
    const size_t count = list.size();
    if (count == 0)
        return groups;
    std::vector<size_t> every(count);
    for (size_t i = 0; i < count; ++i)
        every[i] = i;
    if (all)
    {
        groups.push_back(std::move(every));
        return groups;
    }
    std::vector<bool> grouped(count, false);
    const auto joins = [&](size_t first, size_t i) {
        return ON_DotProduct(unit[list[first]], unit[list[i]]) > threshold;
    };
    if (threshold < 0.0 || count < 16)
    {
        // A negative threshold lets a group take more than a half sphere, so
        // there are few groups: comparing every one is cheap.
        for (size_t first = 0; first < count; ++first)
        {
            if (grouped[first])
                continue;
            std::vector<size_t> group{first};
            grouped[first] = true;
            for (size_t i = first + 1; i < count; ++i)
                if (!grouped[i] && joins(first, i))
                {
                    grouped[i] = true;
                    group.push_back(i);
                }
            groups.push_back(std::move(group));
        }
        return groups;
    }
    // dot(a, b) > t for unit a and b means |a - b|^2 < 2 - 2t; a normal without
    // length joins no group but its own.
    const double reach = std::sqrt(std::max(0.0, 2.0 - 2.0 * threshold)) * (1.0 + 1e-9) + 1e-300;
    using Cell = std::array<int64_t, 3>;
    const auto cellOf = [&](const ON_3dVector& n) {
        return Cell{static_cast<int64_t>(std::floor(n.x / reach)), static_cast<int64_t>(std::floor(n.y / reach)),
                    static_cast<int64_t>(std::floor(n.z / reach))};
    };
    struct CellHash
    {
        size_t operator()(const Cell& c) const
        {
            return std::hash<int64_t>()(c[0] * 73856093 ^ c[1] * 19349663 ^ c[2] * 83492791);
        }
    };
    std::unordered_map<Cell, std::vector<size_t>, CellHash> cells;
    for (size_t i = 0; i < count; ++i)
    {
        const ON_3dVector& n = unit[list[i]];
        if (n.x != 0.0 || n.y != 0.0 || n.z != 0.0)
            cells[cellOf(n)].push_back(i);
    }
    for (size_t first = 0; first < count; ++first)
    {
        if (grouped[first])
            continue;
        std::vector<size_t> group{first};
        grouped[first] = true;
        const ON_3dVector& n = unit[list[first]];
        if (n.x != 0.0 || n.y != 0.0 || n.z != 0.0)
        {
            const Cell home = cellOf(n);
            for (int64_t dx = -1; dx <= 1; ++dx)
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dz = -1; dz <= 1; ++dz)
                    {
                        const auto found = cells.find(Cell{home[0] + dx, home[1] + dy, home[2] + dz});
                        if (found == cells.end())
                            continue;
                        // Drop the grouped ones as they are met, so a cell is
                        // not walked again for them.
                        std::vector<size_t>& members = found->second;
                        size_t kept = 0;
                        for (size_t i : members)
                        {
                            if (grouped[i])
                                continue;
                            if (i > first && joins(first, i))
                            {
                                grouped[i] = true;
                                group.push_back(i);
                                continue;
                            }
                            members[kept++] = i;
                        }
                        members.resize(kept);
                    }
            std::sort(group.begin(), group.end());
        }
        groups.push_back(std::move(group));
    }
    return groups;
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
        const std::vector<size_t> list = std::move(around[v]);
        // Corners of a triangle already given to this vertex (a bit each): a
        // triangle that uses the vertex twice must give its second corner a
        // normal too.
        std::unordered_map<size_t, unsigned> taken;
        for (const std::vector<size_t>& group : CreaseGroups(list, unit, threshold, m_dCreaseAngle < 0.0))
        {
            ON_3dVector sum(0.0, 0.0, 0.0);
            for (size_t i : group)
                sum = sum + raw[list[i]];
            sum.Unitize();
            const size_t groupIndex = groupNormals[v].size();
            groupNormals[v].push_back(sum);

            for (size_t i : group)
            {
                const size_t t = list[i];
                const bool repeated = (i > 0 && list[i - 1] == t) || (i + 1 < list.size() && list[i + 1] == t);
                unsigned once = 0;
                unsigned& used = repeated ? taken[t] : once;
                int corner = -1;
                for (int c = 0; c < 3 && corner < 0; ++c)
                    if ((*triangles)[t][c] == static_cast<size_t>(v) && !(used & (1u << c)))
                        corner = c;
                if (corner < 0)
                {
                    cornerMissing = true;
                    continue;
                }
                used |= 1u << corner;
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
