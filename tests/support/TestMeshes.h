// Generated triangle meshes shared by tests: meshes from point and triangle
// lists, and welded spheres (counter-clockwise seen from outside).
#pragma once

#include "mesh/VyaMesh.h"

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace TestMeshes {

using MeshPtr = boost::intrusive_ptr<Vy::VyaMeshPrimitive>;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

// Builds ready-made meshes for tests. Point and triangle lists become shared arrays owned by a new
// mesh, returned through a reference-counted pointer. The sphere builder starts from 12 unit
// vectors and 20 faces, splits each face into four per level, then scales and moves the points and
// passes both lists on to the first function. Triangles refer to points by index, so point order
// must not change once faces exist.
inline MeshPtr MakeMesh(std::vector<ON_3dPoint> points, std::vector<TI> triangles)
{
    MeshPtr mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(std::move(points)));
    mesh->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(std::move(triangles)));
    return mesh;
}

// An icosahedron subdivided `levels` times, projected onto the sphere.
inline MeshPtr MakeSphere(const ON_3dPoint& centre, double radius, int levels)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<ON_3dVector> v{{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v)
        p.Unitize();
    std::vector<std::array<size_t, 3>> f{{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        // One map per level, since an edge belongs to two faces and both must get the same middle
        // point to keep the mesh welded. One level turns 12 points and 20 triangles into 42 and
        // 80.
        std::map<std::pair<size_t, size_t>, size_t> middles;
        auto middle = [&](size_t a, size_t b) {
            // The neighbouring face walks the edge the other way, so the ends are sorted to give
            // one key.
            const auto key = std::minmax(a, b);
            auto it = middles.find(key);
            if (it != middles.end())
                return it->second;
            ON_3dVector m = v[a] + v[b];
            m.Unitize();
            v.push_back(m);
            middles.emplace(key, v.size() - 1);
            return v.size() - 1;
        };
        std::vector<std::array<size_t, 3>> next;
        for (const auto& tri : f) {
            const size_t a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), c = middle(tri[2], tri[0]);
            // Corner order follows the parent triangle in all four pieces, which keeps them
            // counter-clockwise from outside.
            next.push_back({tri[0], a, c});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], c, b});
            next.push_back({a, b, c});
        }
        f.swap(next);
    }
    std::vector<ON_3dPoint> points;
    for (const auto& p : v)
        points.push_back(centre + radius * p);
    std::vector<TI> triangles;
    for (const auto& tri : f)
        triangles.emplace_back(tri[0], tri[1], tri[2]);
    return MakeMesh(std::move(points), std::move(triangles));
}

} // namespace TestMeshes
