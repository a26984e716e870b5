/*
 * Tells the side of a point by counting signed crossings of a ray along x, testing only the
 * triangles filed under the point's y-z cell. The constructor validates indices, fits the box,
 * decides whether the mesh is closed and only then fills the grid. Cell reads the box and the cell
 * count, so both must be final before the first triangle is filed.
 */
#include "app/heal/MeshSideProbe.h"

#include "core/geometry/SegmentTriangleCrossing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr std::size_t kMaxCells = 256;

bool HasEvenEdgeUses(const Vy::VyaMeshPrimitive::TriangleIndexArray& triangles, std::size_t vertexCount)
{
    std::unordered_map<uint64_t, uint32_t> uses;
    uses.reserve(triangles.size() * 2);
    for (const auto& t : triangles)
        for (int corner = 0; corner < 3; ++corner) {
            const uint64_t a = t[corner], b = t[(corner + 1) % 3];
            // The smaller index goes first so both directions share a key: with 10 vertices, 3-7
            // and 7-3 both give 37. Keys stay distinct only while indices are below vertexCount,
            // which the constructor checks beforehand.
            ++uses[std::min(a, b) * vertexCount + std::max(a, b)];
        }
    return std::all_of(uses.begin(), uses.end(), [](const auto& entry) { return entry.second % 2 == 0; });
}

} // namespace

MeshSideProbe::MeshSideProbe(const Vy::VyaMeshPrimitive& mesh)
    : m_vertices(mesh.GetVertexArray()), m_triangles(mesh.GetVertexIndexArray())
{
    // Missing arrays become empty ones, so later code dereferences them freely; triangles without
    // vertices then fail the index check.
    if (!m_vertices)
        m_vertices = std::make_shared<const Vy::VyaMeshPrimitive::VertexArray>();
    if (!m_triangles)
        m_triangles = std::make_shared<const Vy::VyaMeshPrimitive::TriangleIndexArray>();
    const auto& vertices = *m_vertices;
    const auto& triangles = *m_triangles;
    for (const auto& t : triangles)
        for (int corner = 0; corner < 3; ++corner) {
            if (t[corner] >= vertices.size())
                throw std::out_of_range("vertex index out of range");
            // The first corner starts the box and later ones grow it; unused vertices never widen
            // it.
            m_box.Set(vertices[t[corner]], m_box.IsValid());
        }
    if (triangles.empty())
        return;
    m_closed = HasEvenEdgeUses(triangles, vertices.size());
    if (!m_closed)
        return;

    // About four triangles per cell: 10,000 triangles give 50 cells per axis, and the cap is
    // reached at 262,144.
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(triangles.size())) / 2.0);
    m_cells = std::clamp<std::size_t>(side, 1, kMaxCells);
    m_grid.assign(m_cells * m_cells, {});
    m_maxX.resize(triangles.size());
    for (std::size_t n = 0; n < triangles.size(); ++n) {
        const auto& t = triangles[n];
        ON_BoundingBox box(vertices[t[0]], vertices[t[0]]);
        box.Set(vertices[t[1]], true);
        box.Set(vertices[t[2]], true);
        m_maxX[n] = box.m_max.x;
        for (std::size_t y = Cell(box.m_min.y, 1); y <= Cell(box.m_max.y, 1); ++y)
            for (std::size_t z = Cell(box.m_min.z, 2); z <= Cell(box.m_max.z, 2); ++z)
                m_grid[y * m_cells + z].push_back(static_cast<uint32_t>(n));
    }
}

// Cells over the box, by one monotone rule for triangles and queries alike,
// so a query on a triangle's bounding coordinate finds it.
std::size_t MeshSideProbe::Cell(double value, int axis) const
{
    const double extent = m_box.m_max[axis] - m_box.m_min[axis];
    if (!(extent > 0.0))
        return 0;
    const double cell = std::floor((value - m_box.m_min[axis]) / extent * static_cast<double>(m_cells));
    // The box maximum would land one past the end: with 50 cells it computes 50 and is clamped to
    // 49.
    return static_cast<std::size_t>(std::clamp(cell, 0.0, static_cast<double>(m_cells - 1)));
}

std::optional<bool> MeshSideProbe::IsOutside(const ON_3dPoint& p) const
{
    if (!m_box.IsValid())
        return std::nullopt;
    for (int axis = 0; axis < 3; ++axis)
        if (p[axis] < m_box.m_min[axis] || p[axis] > m_box.m_max[axis])
            return true;
    if (!m_closed)
        return std::nullopt;
    const double width = m_box.m_max.x - m_box.m_min.x;
    // The end lies beyond the box even when its width is zero, and keeps y and z, so one cell
    // suffices.
    const ON_3dPoint far(m_box.m_max.x + 1.0 + width, p.y, p.z);
    const auto& vertices = *m_vertices;
    int crossings = 0;
    int winding = 0;
    for (const uint32_t n : m_grid[Cell(p.y, 1) * m_cells + Cell(p.z, 2)]) {
        if (m_maxX[n] < p.x)
            continue;
        const auto& t = (*m_triangles)[n];
        const int crossing = Vy::ShiftedSegmentCrossing(p, far, vertices[t[0]], vertices[t[1]], vertices[t[2]]);
        crossings += crossing != 0 ? 1 : 0;
        winding += crossing;
    }
    // Two crossings of +1 each are even but sum to 2, so neither test accepts them.
    if (crossings % 2 == 0 && winding == 0)
        return true;
    if (crossings % 2 == 1 && winding != 0)
        return false;
    return std::nullopt;
}
