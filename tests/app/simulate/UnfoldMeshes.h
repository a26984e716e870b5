// Meshes for the unfolding tests: square grids in the plane or bent, and the
// shapes that cannot be unfolded (a tube, a closed cube, a bowtie, a stray
// vertex, a flipped triangle).
#pragma once

#include "tests/support/TestMeshes.h"

#include <cmath>
#include <functional>
#include <vector>

namespace UnfoldTest {

using TestMeshes::MeshPtr;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

// A grid of cells x cells squares over [0, size]^2, vertex (i, j) at index
// j (cells + 1) + i and height z(x, y); each cell is split along its rising
// diagonal into two counter-clockwise triangles.
inline MeshPtr MakeGrid(int cells, double size, const std::function<double(double, double)>& z = {})
{
    std::vector<ON_3dPoint> points;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            const double x = size * i / cells, y = size * j / cells;
            points.emplace_back(x, y, z ? z(x, y) : 0.0);
        }
    }
    std::vector<TI> triangles;
    const auto at = [cells](int i, int j) { return static_cast<size_t>(j * (cells + 1) + i); };
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return TestMeshes::MakeMesh(std::move(points), std::move(triangles));
}

// The same grid with its interior vertices moved by a fixed pattern inside
// their cells (still flat, triangles still counter-clockwise).
inline MeshPtr MakeJitteredGrid(int cells, double size)
{
    MeshPtr mesh = MakeGrid(cells, size);
    auto& points = *mesh->GetModifiableVertexArray();
    const double step = size / cells;
    for (int j = 1; j < cells; ++j) {
        for (int i = 1; i < cells; ++i) {
            ON_3dPoint& p = points[static_cast<size_t>(j * (cells + 1) + i)];
            p.x += 0.2 * step * std::sin(1.7 * i + 0.3 * j);
            p.y += 0.2 * step * std::cos(0.9 * i - 1.1 * j);
        }
    }
    return mesh;
}

// An open cylinder of `rings` x `segments` quads: two boundary loops.
inline MeshPtr MakeOpenTube(int rings, int segments)
{
    std::vector<ON_3dPoint> points;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s)
            points.emplace_back(std::cos(6.283185307179586 * s / segments), std::sin(6.283185307179586 * s / segments),
                                r);
    std::vector<TI> triangles;
    const auto at = [segments](int r, int s) { return static_cast<size_t>(r * segments + (s % segments)); };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            triangles.emplace_back(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            triangles.emplace_back(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    }
    return TestMeshes::MakeMesh(std::move(points), std::move(triangles));
}

// A welded unit cube, outward.
inline MeshPtr MakeClosedCube()
{
    std::vector<ON_3dPoint> points;
    for (int k = 0; k < 8; ++k)
        points.emplace_back(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    const std::vector<TI> triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                       {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return TestMeshes::MakeMesh(std::move(points), triangles);
}

// A grid with one more point that no triangle uses.
inline MeshPtr WithStrayVertex(const MeshPtr& grid)
{
    std::vector<ON_3dPoint> points = *grid->GetVertexArray();
    points.emplace_back(50, 50, 50);
    return TestMeshes::MakeMesh(std::move(points), *grid->GetVertexIndexArray());
}

// A grid with triangle `t` turned the other way.
inline MeshPtr WithFlippedTriangle(const MeshPtr& grid, size_t t)
{
    std::vector<TI> triangles = *grid->GetVertexIndexArray();
    std::swap(triangles[t][1], triangles[t][2]);
    return TestMeshes::MakeMesh(*grid->GetVertexArray(), std::move(triangles));
}

// Two 2 x 2 grids that touch at one corner vertex.
inline MeshPtr MakeBowtie()
{
    const MeshPtr a = MakeGrid(2, 1.0);
    std::vector<ON_3dPoint> points = *a->GetVertexArray();
    std::vector<TI> triangles = *a->GetVertexIndexArray();
    const size_t offset = points.size() - 1;   // the second grid's vertex 0 is the first's last
    for (size_t i = 1; i < a->GetVertexArray()->size(); ++i) {
        const ON_3dPoint p = (*a->GetVertexArray())[i];
        points.emplace_back(p.x + 1.0, p.y + 1.0, 0.0);
    }
    for (TI t : *a->GetVertexIndexArray()) {
        for (size_t c = 0; c < 3; ++c)
            t[c] = t[c] == 0 ? offset : t[c] + offset;
        triangles.push_back(t);
    }
    return TestMeshes::MakeMesh(std::move(points), std::move(triangles));
}

} // namespace UnfoldTest
