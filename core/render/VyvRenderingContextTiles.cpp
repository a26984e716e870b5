// Slice tiles of the rendering context: the cells of a plane's grid as
// quads, and the outline of a set of cells.
#include "core/render/VyvRenderingContext.h"

#include "core/model/VyuLimitPlane.h"
#include "core/render/DrawingOrigin.h"
#include "core/render/VboUtils.h"
#include "core/render/VyvVboManager.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Vy {

namespace {

// Grids with at least this many vertex rows are computed in parallel.
constexpr int kParallelRows = 128;

struct Grid {
    long long columns = 0; // cells along x (cx)
    long long rows = 0;    // cells along y (cy)

    // False for a grid without cells. Throws std::length_error when vertex
    // numbers would not fit the 32-bit indices.
    static bool Make(const CSize& cells, Grid& out)
    {
        if (cells.cx <= 0 || cells.cy <= 0)
            return false;
        out.columns = cells.cx;
        out.rows = cells.cy;
        if ((out.columns + 1) * (out.rows + 1) > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("tile grid has too many vertices for 32-bit indices");
        return true;
    }

    bool Contains(const CPoint& cell) const { return cell.x >= 0 && cell.x < columns && cell.y >= 0 && cell.y < rows; }
    // The vertex at the cell's lower-left corner.
    std::uint32_t CornerOf(const CPoint& cell) const
    {
        return static_cast<std::uint32_t>((columns + 1) * cell.y + cell.x);
    }
    std::size_t VertexCount() const { return static_cast<std::size_t>((columns + 1) * (rows + 1)); }
};

// The plane's rectangle, corner to corner.
ON_3dPoint GridOrigin(const VyuLimitPlane& plane)
{
    const double w = plane.Width() * 0.5;
    const double h = plane.Height() * 0.5;
    DrawingOrigin origin;
    for (const ON_3dPoint& corner : {plane.PointAt(-w, -h), plane.PointAt(w, -h), plane.PointAt(w, h),
                                     plane.PointAt(-w, h)})
        origin.Add(corner);
    return origin.Get();
}

VyvVboHeader GridHeader(std::size_t count, const ON_3dPoint& origin)
{
    VyvVboHeader header;
    header.entries.push_back({GL_VERTEX_ARRAY, GL_FLOAT, 3});
    header.count = count;
    header.origin = origin;
    return header;
}

// Vertex (i, j) = origin - w/2 X - h/2 Y + j (w / cx) X + i (h / cy) Y, row
// after row, one single-precision position each, measured from `from`.
std::vector<float> GridVertices(const VyuLimitPlane& plane, const Grid& grid, const ON_3dPoint& from)
{
    std::vector<float> vertices(grid.VertexCount() * 3);
    const ON_3dVector& X = plane.xaxis;
    const ON_3dVector& Y = plane.yaxis;
    const double w = plane.Width();
    const double h = plane.Height();
    const ON_3dPoint start = plane.origin - (w * 0.5) * X - (h * 0.5) * Y;
    const double dx = w / static_cast<double>(grid.columns);
    const double dy = h / static_cast<double>(grid.rows);
    const long long vertexRows = grid.rows + 1;
    const long long vertexColumns = grid.columns + 1;
#pragma omp parallel for schedule(static) if (vertexRows >= kParallelRows)
    for (long long i = 0; i < vertexRows; ++i) {
        float* row = vertices.data() + static_cast<std::size_t>(i * vertexColumns * 3);
        const ON_3dPoint rowStart = start + (static_cast<double>(i) * dy) * Y;
        for (long long j = 0; j < vertexColumns; ++j) {
            const ON_3dPoint p = rowStart + (static_cast<double>(j) * dx) * X;
            row[j * 3] = static_cast<float>(p.x - from.x);
            row[j * 3 + 1] = static_cast<float>(p.y - from.y);
            row[j * 3 + 2] = static_cast<float>(p.z - from.z);
        }
    }
    return vertices;
}

// The grid vertices from a filled cache, or computed and put into an empty
// cache, or computed into client memory; drawn where their origin puts them.
class GridVertexSource
{
public:
    GridVertexSource(const VyvRenderingContext& context, const VyuLimitPlane& plane, const Grid& grid,
                     boost::optional<VyvVboHolder&> cache)
        : m_context(context), m_manager(context.GetVboMan()), m_cache(cache ? &*cache : nullptr)
    {
        if (m_cache && m_cache->HoldsBuffer())
            return;
        const ON_3dPoint origin = GridOrigin(plane);
        m_vertices = GridVertices(plane, grid, origin);
        m_header = GridHeader(grid.VertexCount(), origin);
        VyvVboManager* manager = m_manager;
        if (m_cache) {
            VyvVboHolder holder = manager->CreateVbo();
            holder.second = m_header;
            *m_cache = holder;
            manager->SetBufferData(*holder.first, GL_ARRAY_BUFFER,
                                   static_cast<long long>(m_vertices.size() * sizeof(float)), m_vertices.data(),
                                   GL_STATIC_DRAW);
        }
    }

    template <class Indices>
    void Draw(GLenum mode, const Indices& indices) const
    {
        const VyvRenderingContext::TransformScope atOrigin(m_context, m_cache ? m_cache->second.origin
                                                                              : m_header.origin);
        if (m_cache)
            VboUtils::Draw(m_manager, mode, *m_cache, indices);
        else
            VboUtils::Draw(m_manager, mode, VboUtils::Data(&m_header, m_vertices.data()), indices);
    }

    VyvVboManager* Manager() const { return m_manager; }

private:
    const VyvRenderingContext& m_context;
    VyvVboManager* m_manager;
    VyvVboHolder* m_cache;
    std::vector<float> m_vertices;
    VyvVboHeader m_header;
};

// Draws the indices through an empty index cache (filled here) or from
// client memory; nothing for no indices.
void DrawIndices(VyvVboManager* manager, const GridVertexSource& source, GLenum mode,
                 const std::vector<unsigned int>& indices, boost::optional<VyvVboHolder&> indexCache)
{
    if (indices.empty())
        return;
    if (indices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("too many tile indices for one draw");
    if (indexCache) {
        *indexCache = VboUtils::CreateIndexVbo(manager, indices);
        source.Draw(mode, *indexCache);
    } else {
        source.Draw(mode, indices);
    }
}

} // namespace

void VyvRenderingContext::DrawTile(const VyuLimitPlane& plane, const CSize& cells,
                                   boost::optional<const std::vector<CPoint>&> tiles,
                                   boost::optional<VyvVboHolder&> vertexCache,
                                   boost::optional<VyvVboHolder&> indexCache) const
{
    if (m_skipDrawing)
        return;
    Grid grid;
    if (!Grid::Make(cells, grid))
        return;
    const GridVertexSource source(*this, plane, grid, vertexCache);
    if (indexCache && indexCache->HoldsBuffer()) {
        source.Draw(m_quadMode, *indexCache);
        return;
    }
    const auto appendCell = [&grid](std::vector<unsigned int>& indices, const CPoint& cell) {
        const std::uint32_t d = grid.CornerOf(cell);
        const auto stride = static_cast<std::uint32_t>(grid.columns + 1);
        indices.insert(indices.end(), {d, d + 1, d + stride + 1, d + stride});
    };
    std::vector<unsigned int> indices;
    if (tiles) {
        indices.reserve(tiles->size() * 4);
        for (const CPoint& cell : *tiles)
            if (grid.Contains(cell))
                appendCell(indices, cell);
    } else {
        indices.reserve(static_cast<std::size_t>(grid.columns * grid.rows * 4));
        for (int y = 0; y < grid.rows; ++y)
            for (int x = 0; x < grid.columns; ++x)
                appendCell(indices, CPoint(x, y));
    }
    DrawIndices(m_vboManager.get(), source, m_quadMode, indices, indexCache);
}

void VyvRenderingContext::DrawTileBorder(const VyuLimitPlane& plane, const CSize& cells,
                                         const std::vector<CPoint>& tiles, boost::optional<VyvVboHolder&> vertexCache,
                                         boost::optional<VyvVboHolder&> indexCache) const
{
    Grid grid;
    if (!Grid::Make(cells, grid))
        return;
    const GridVertexSource source(*this, plane, grid, vertexCache);
    if (indexCache && indexCache->HoldsBuffer()) {
        source.Draw(GL_LINES, *indexCache);
        return;
    }
    if (tiles.empty())
        return;
    // Bit 0 of vertex k: the edge k -> k + 1; bit 1: the edge k -> k + cx + 1.
    // A cell flips its four edges, so an edge shared by two listed cells (or
    // a cell listed twice) cancels.
    const auto stride = static_cast<std::uint32_t>(grid.columns + 1);
    std::vector<unsigned char> flags(grid.VertexCount(), 0);
    for (const CPoint& cell : tiles) {
        if (!grid.Contains(cell))
            continue;
        const std::uint32_t d = grid.CornerOf(cell);
        flags[d] ^= 3u;
        flags[d + 1] ^= 2u;
        flags[d + stride] ^= 1u;
    }
    std::vector<unsigned int> indices;
    for (std::uint32_t k = 0; k < flags.size(); ++k) {
        if (flags[k] & 1u)
            indices.insert(indices.end(), {k, k + 1});
        if (flags[k] & 2u)
            indices.insert(indices.end(), {k, k + stride});
    }
    DrawIndices(m_vboManager.get(), source, GL_LINES, indices, indexCache);
}

} // namespace Vy
