// Fields and mesh checks shared by the polygonisation tests.
#pragma once

#include "mesh/VyaMeshPrimitive.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace PolygonizeFixtures {

// Values at grid point (i, j, k) of an n^3 grid, x varying fastest.
template <class T, class F>
std::vector<T> SampleGrid(int nx, int ny, int nz, F&& f)
{
    std::vector<T> values(static_cast<size_t>(nx) * ny * nz);
    size_t n = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                values[n++] = static_cast<T>(f(i, j, k));
    return values;
}

// The signed distance of a sphere of radius r (grid units) about the grid's
// centre: negative inside, positive outside.
inline auto SphereDistance(int n, double r)
{
    const double c = (n - 1) * 0.5;
    return [c, r](int i, int j, int k) { return std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c)) - r; };
}

// A distance field made infinite beyond `far` and minus infinity below
// `deep`, as distance transforms leave the regions they never reached.
template <class T>
void MakeInfiniteBeyond(std::vector<T>& values, double far, double deep)
{
    for (T& value : values) {
        if (value > far)
            value = std::numeric_limits<T>::infinity();
        else if (value < deep)
            value = -std::numeric_limits<T>::infinity();
    }
}

// What a closed, consistently oriented mesh must satisfy, measured.
struct MeshReport {
    size_t vertices = 0;
    size_t triangles = 0;
    size_t freeEdges = 0;          // edges with one triangle
    size_t overSharedEdges = 0;    // edges with more than two triangles
    size_t misorientedEdges = 0;   // edges whose two triangles run it the same way
    size_t degenerateTriangles = 0;   // a repeated vertex index or a zero-length side
    size_t unusedVertices = 0;
    size_t nonFiniteVertices = 0;
    double volume = 0;   // signed: positive when the normals point outwards
    double area = 0;

    bool ClosedManifold() const
    {
        return triangles > 0 && freeEdges == 0 && overSharedEdges == 0 && misorientedEdges == 0;
    }
};

inline MeshReport Analyse(const Vy::VyaMeshPrimitive& mesh)
{
    MeshReport report;
    const auto& v = *mesh.GetVertexArray();
    const auto& t = *mesh.GetVertexIndexArray();
    report.vertices = v.size();
    report.triangles = t.size();
    std::vector<bool> used(v.size(), false);
    std::map<std::pair<size_t, size_t>, std::pair<int, int>> edges;   // (min, max) -> (forward, backward)
    for (const auto& tri : t) {
        const ON_3dPoint& a = v[tri[0]];
        const ON_3dPoint& b = v[tri[1]];
        const ON_3dPoint& c = v[tri[2]];
        const ON_3dVector n = ON_CrossProduct(b - a, c - a);
        report.area += 0.5 * n.Length();
        report.volume += (ON_3dVector(a.x, a.y, a.z) * ON_CrossProduct(ON_3dVector(b.x, b.y, b.z), ON_3dVector(c.x, c.y, c.z))) / 6.0;
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2] || a == b || b == c || a == c)
            ++report.degenerateTriangles;
        for (int k = 0; k < 3; ++k) {
            used[tri[k]] = true;
            const size_t p = tri[k], q = tri[(k + 1) % 3];
            auto& e = edges[{std::min(p, q), std::max(p, q)}];
            (p < q ? e.first : e.second) += 1;
        }
    }
    for (const auto& [key, count] : edges) {
        const int total = count.first + count.second;
        if (total == 1)
            ++report.freeEdges;
        else if (total > 2)
            ++report.overSharedEdges;
        else if (count.first != 1)
            ++report.misorientedEdges;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        if (!used[i])
            ++report.unusedVertices;
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].z))
            ++report.nonFiniteVertices;
    }
    return report;
}

} // namespace PolygonizeFixtures
