// Normals, measures and transforms of the mesh.
#include <algorithm>
#include <vector>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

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
// left. With `all` every triangle is in one group. The groups are written
// one after another into `members`, the k-th from `starts[k]` to
// `starts[k + 1]`; the buffers are the caller's, so a vertex costs no
// allocation once they have grown.
//
// Unit normals are sorted by the cell of a grid they fall in, cells twice as
// wide as the largest distance two grouped normals can have, so a group
// looks only at the one or two cells per axis that a ball of that radius
// round its first normal meets: near-linear for many triangles around a
// vertex, also when their normals differ (a fan of slivers) or vanish
// (triangles without area, which join nothing while the threshold is not
// negative).
class CreaseGrouping
{
public:
    void Group(const size_t* list, size_t count, const std::vector<ON_3dVector>& unit, double threshold, bool all)
    {
        m_members.clear();
        m_starts.assign(1, 0);
        if (count == 0)
            return;
        if (all)
        {
            for (size_t i = 0; i < count; ++i)
                m_members.push_back(i);
            m_starts.push_back(count);
            return;
        }
        if (std::isnan(threshold))
        {
            // Nothing joins: every triangle is a group of its own.
            for (size_t i = 0; i < count; ++i)
            {
                m_members.push_back(i);
                m_starts.push_back(i + 1);
            }
            return;
        }
        m_grouped.assign(count, 0);
        const auto joins = [&](size_t first, size_t i) {
            return ON_DotProduct(unit[list[first]], unit[list[i]]) > threshold;
        };
        if (threshold < 0.0 || count < 16)
        {
            // A negative threshold lets a group take more than a half sphere,
            // so there are few groups: comparing every one is cheap.
            for (size_t first = 0; first < count; ++first)
            {
                if (m_grouped[first])
                    continue;
                m_members.push_back(first);
                for (size_t i = first + 1; i < count; ++i)
                    if (!m_grouped[i] && joins(first, i))
                    {
                        m_grouped[i] = 1;
                        m_members.push_back(i);
                    }
                m_starts.push_back(m_members.size());
            }
            return;
        }
        // dot(a, b) > t for unit a and b means |a - b|^2 < 2 - 2t, up to the
        // rounding of the dot product and of the normals' lengths (far below
        // the 1e-13 added): a group's members lie within `reach` of its first.
        // With threshold at most 1 - 1e-12 the cells number below 2^20 a side.
        const double reach = std::sqrt(std::max(0.0, 2.0 - 2.0 * threshold) + 1e-13) * (1.0 + 1e-6);
        const double width = 2.0 * reach;
        const auto cellAt = [&](double x) { return static_cast<uint64_t>(std::floor(x / width) + 1048576.0); };
        const auto key = [](uint64_t x, uint64_t y, uint64_t z) { return x << 42 | y << 21 | z; };
        m_slots.clear();
        for (size_t i = 0; i < count; ++i)
        {
            const ON_3dVector& n = unit[list[i]];
            // A normal without length joins no group but its own.
            if (n.x != 0.0 || n.y != 0.0 || n.z != 0.0)
                m_slots.emplace_back(key(cellAt(n.x), cellAt(n.y), cellAt(n.z)), i);
        }
        std::sort(m_slots.begin(), m_slots.end());
        // Each cell's slots run from m_cellBegin to m_cellEnd; grouped slots
        // are dropped from a cell as they are met, so it is not walked again
        // for them.
        m_cellKeys.clear();
        m_cellBegin.clear();
        m_cellEnd.clear();
        for (size_t s = 0; s < m_slots.size(); ++s)
        {
            if (s == 0 || m_slots[s].first != m_slots[s - 1].first)
            {
                m_cellKeys.push_back(m_slots[s].first);
                m_cellBegin.push_back(s);
                m_cellEnd.push_back(s);
            }
            ++m_cellEnd.back();
        }
        // The cells by key in an open-addressed table (at most half full):
        // a group's cells, most of them empty, are found in about one probe.
        m_tableBits = 1;
        while ((size_t{1} << m_tableBits) < 2 * m_cellKeys.size())
            ++m_tableBits;
        m_table.assign(size_t{1} << m_tableBits, kNoCell);
        for (size_t cell = 0; cell < m_cellKeys.size(); ++cell)
        {
            size_t at = Probe(m_cellKeys[cell]);
            while (m_table[at] != kNoCell)
                at = (at + 1) & (m_table.size() - 1);
            m_table[at] = cell;
        }
        for (size_t first = 0; first < count; ++first)
        {
            if (m_grouped[first])
                continue;
            const size_t groupStart = m_members.size();
            m_members.push_back(first);
            m_grouped[first] = 1;
            const ON_3dVector& n = unit[list[first]];
            if (n.x != 0.0 || n.y != 0.0 || n.z != 0.0)
            {
                const uint64_t low[3] = {cellAt(n.x - reach), cellAt(n.y - reach), cellAt(n.z - reach)};
                const uint64_t high[3] = {cellAt(n.x + reach), cellAt(n.y + reach), cellAt(n.z + reach)};
                for (uint64_t x = low[0]; x <= high[0]; ++x)
                    for (uint64_t y = low[1]; y <= high[1]; ++y)
                        for (uint64_t z = low[2]; z <= high[2]; ++z)
                            Visit(key(x, y, z), first, joins);
                std::sort(m_members.begin() + static_cast<std::ptrdiff_t>(groupStart), m_members.end());
            }
            m_starts.push_back(m_members.size());
        }
    }

    size_t Count() const { return m_starts.size() - 1; }
    const size_t* begin(size_t group) const { return m_members.data() + m_starts[group]; }
    const size_t* end(size_t group) const { return m_members.data() + m_starts[group + 1]; }

private:
    template <class Joins>
    void Visit(uint64_t cellKey, size_t first, const Joins& joins)
    {
        size_t at = Probe(cellKey);
        while (m_table[at] != kNoCell && m_cellKeys[m_table[at]] != cellKey)
            at = (at + 1) & (m_table.size() - 1);
        const size_t cell = m_table[at];
        if (cell == kNoCell)
            return;
        size_t kept = m_cellBegin[cell];
        for (size_t s = m_cellBegin[cell]; s < m_cellEnd[cell]; ++s)
        {
            const size_t i = m_slots[s].second;
            if (m_grouped[i])
                continue;
            if (i > first && joins(first, i))
            {
                m_grouped[i] = 1;
                m_members.push_back(i);
                continue;
            }
            m_slots[kept++] = m_slots[s];
        }
        m_cellEnd[cell] = kept;
    }

    static constexpr size_t kNoCell = ~size_t{0};

    size_t Probe(uint64_t cellKey) const
    {
        return static_cast<size_t>((cellKey * 0x9E3779B97F4A7C15ull) >> (64 - m_tableBits));
    }

    std::vector<size_t> m_members;
    std::vector<size_t> m_starts;
    std::vector<char> m_grouped;
    std::vector<std::pair<uint64_t, size_t>> m_slots;   // (cell, position), by cell
    std::vector<uint64_t> m_cellKeys;
    std::vector<size_t> m_cellBegin;
    std::vector<size_t> m_cellEnd;
    std::vector<size_t> m_table;   // cell numbers, kNoCell where free
    int m_tableBits = 1;
};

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

    // Triangles around each vertex, ascending, vertex v's from firstAround[v]
    // to firstAround[v + 1]; a triangle that uses a vertex at two corners
    // stands there twice, side by side.
    std::vector<size_t> firstAround(vertices->size() + 1, 0);
    for (const TriangleIndex& t : *triangles)
        for (int c = 0; c < 3; ++c)
            ++firstAround[t[c] + 1];
    for (size_t v = 0; v < vertices->size(); ++v)
        firstAround[v + 1] += firstAround[v];
    std::vector<size_t> around(firstAround.back());
    {
        std::vector<size_t> filled(firstAround.begin(), firstAround.end() - 1);
        for (size_t t = 0; t < triangles->size(); ++t)
            for (int c = 0; c < 3; ++c)
                around[filled[(*triangles)[t][c]]++] = t;
    }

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

    // Each vertex's groups are formed independently, their normals kept in
    // the vertex's own stretch of `groupNormals` (a vertex has no more groups
    // than triangles around it) and each corner given its group's number
    // within the vertex; the normals are then numbered in vertex order, so the
    // result does not depend on the number of threads. Each corner is written
    // by exactly one vertex.
    const double threshold = std::cos(m_dCreaseAngle) - 1e-12;
    const bool all = m_dCreaseAngle < 0.0;
    std::vector<ON_3dVector> groupNormals(around.size());
    std::vector<size_t> groupCount(vertices->size(), 0);
    bool cornerMissing = false;

#pragma omp parallel reduction(|| : cornerMissing) if (vertexCount >= kParallelLoopMinItems)
    {
        CreaseGrouping grouping;
        // Corners of a triangle already given to the vertex (a bit each), at
        // the first of the triangle's places in the list: a triangle that uses
        // the vertex twice must give its second corner a normal too.
        std::vector<unsigned char> taken;
#pragma omp for schedule(static)
        for (int64_t v = 0; v < vertexCount; ++v)
        {
            const size_t* list = around.data() + firstAround[v];
            const size_t count = firstAround[v + 1] - firstAround[v];
            grouping.Group(list, count, unit, threshold, all);
            taken.assign(count, 0);
            for (size_t g = 0; g < grouping.Count(); ++g)
            {
                ON_3dVector sum(0.0, 0.0, 0.0);
                for (const size_t* i = grouping.begin(g); i != grouping.end(g); ++i)
                    sum = sum + raw[list[*i]];
                sum.Unitize();
                groupNormals[firstAround[v] + g] = sum;

                for (const size_t* i = grouping.begin(g); i != grouping.end(g); ++i)
                {
                    const size_t t = list[*i];
                    size_t place = *i;
                    while (place > 0 && list[place - 1] == t)
                        --place;
                    unsigned char& used = taken[place];
                    int corner = -1;
                    for (int c = 0; c < 3 && corner < 0; ++c)
                        if ((*triangles)[t][c] == static_cast<size_t>(v) && !(used & (1u << c)))
                            corner = c;
                    if (corner < 0)
                    {
                        cornerMissing = true;
                        continue;
                    }
                    used |= static_cast<unsigned char>(1u << corner);
                    perCorner[t][corner] = g;
                }
            }
            groupCount[v] = grouping.Count();
        }
    }
    if (cornerMissing)
        throw std::runtime_error("conrer index not found");

    std::vector<size_t> firstNormal(vertices->size() + 1, 0);
    for (size_t v = 0; v < vertices->size(); ++v)
        firstNormal[v + 1] = firstNormal[v] + groupCount[v];

    auto normals = std::make_shared<NormalArray>(firstNormal.back());
#pragma omp parallel for schedule(static) if (vertexCount >= kParallelLoopMinItems)
    for (int64_t v = 0; v < vertexCount; ++v)
        std::copy_n(groupNormals.begin() + static_cast<std::ptrdiff_t>(firstAround[v]), groupCount[v],
                    normals->begin() + static_cast<std::ptrdiff_t>(firstNormal[v]));
#pragma omp parallel for schedule(static) if (triangleCount >= kParallelLoopMinItems)
    for (int64_t t = 0; t < triangleCount; ++t)
        for (int c = 0; c < 3; ++c)
            perCorner[t][c] += firstNormal[(*triangles)[t][c]];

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
    const ON_3dVector n = ON_CrossProduct((*vertices)[t[1]] - p0, (*vertices)[t[2]] - p0);
    // A corner that is not finite gives a triangle without an area, never
    // one of 0 (the length of a NaN vector whose NaN stands first reads 0).
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
        return std::numeric_limits<double>::quiet_NaN();
    return 0.5 * n.Length();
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
    // The corners are boxed in fixed chunks of triangles on a team of
    // threads, and the chunks' boxes united in chunk order onto the box: the
    // box Set makes corner by corner (the first corner, or the caller's box
    // when that corner has no position, then every corner with a position),
    // also among equal bounds (+0 and -0), where the first in corner order
    // stays either way.
    constexpr std::size_t kChunk = 16384;
    const std::size_t count = triangles->size();
    const auto chunks = static_cast<std::int64_t>((count + kChunk - 1) / kChunk);
    std::vector<ON_BoundingBox> chunkBoxes(static_cast<std::size_t>(chunks));
#pragma omp parallel for schedule(static) if (static_cast<std::int64_t>(count) >= kParallelLoopMinItems)
    for (std::int64_t c = 0; c < chunks; ++c)
    {
        ON_BoundingBox& chunkBox = chunkBoxes[static_cast<std::size_t>(c)];
        const std::size_t end = std::min(count, static_cast<std::size_t>(c + 1) * kChunk);
        for (std::size_t i = static_cast<std::size_t>(c) * kChunk; i < end; ++i)
            for (int k = 0; k < 3; ++k)
                chunkBox.Set((*vertices)[(*triangles)[i][k]], true);
    }
    for (const ON_BoundingBox& chunkBox : chunkBoxes)
        box.Union(chunkBox);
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

void SwapCorners12(std::vector<TriangleIndex>& list)
{
    for (TriangleIndex& t : list)
        std::swap(t[1], t[2]);
}

} // namespace

bool VyaMeshPrimitive::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    // A transform holding a NaN or an infinity would put every vertex
    // nowhere (and its "inverse" for the normals is found from NaN pivots).
    for (const auto& row : xform.m_xform)
        for (const double c : row)
            if (!std::isfinite(c))
                return false;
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
    // order is turned back, so that a closed mesh stays a solid facing out
    // and its winding agrees with its normals. The per-corner lists turn
    // with it, each once for the set by its own address: meshes may share
    // their triangles and not their normal lists, or the other way round.
    if (TurnsInsideOut(xform))
    {
        const auto turn = [&done](std::vector<TriangleIndex>* list, const void* array) {
            if (list && done.insert(const_cast<void*>(array)).second)
                SwapCorners12(*list);
        };
        const auto perCorner = [](const std::shared_ptr<IndexArray>& indices) {
            return indices ? std::get_if<kPerCorner>(indices.get()) : nullptr;
        };
        turn(m_pVertexIndexArray.get(), m_pVertexIndexArray.get());
        turn(perCorner(m_pNormalIndexArray), m_pNormalIndexArray.get());
        turn(perCorner(m_pColorIndexArray), m_pColorIndexArray.get());
        turn(m_pTextureUVIndexArray.get(), m_pTextureUVIndexArray.get());
    }
    return true;
}

bool VyaMeshPrimitive::Scale(double factor)
{
    if (!std::isfinite(factor))
        return false;
    if (m_pVertexArray)
        for (ON_3dPoint& p : *m_pVertexArray)
            p = p * factor;
    return true;
}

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
