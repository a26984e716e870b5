#pragma once
// Small meshes for the geometry tests: triangles given by vertex indices, with
// enough vertices (on a line, unless given) for every index used.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

namespace Vy::Test {

using Triangles = std::vector<VyaMeshPrimitive::TriangleIndex>;

inline boost::intrusive_ptr<VyaMesh> MeshOf(const Triangles& triangles, std::vector<ON_3dPoint> vertices = {})
{
    if (vertices.empty())
    {
        size_t count = 0;
        for (const auto& t : triangles)
            count = std::max({count, t[0] + 1, t[1] + 1, t[2] + 1});
        for (size_t i = 0; i < count; ++i)
            vertices.emplace_back(static_cast<double>(i), 0.0, 0.0);
    }
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(std::move(vertices)));
    mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(triangles));
    return mesh;
}

// The closed unit cube: 8 shared corners, 12 triangles facing outwards.
inline boost::intrusive_ptr<VyaMesh> UnitCube(double offset = 0.0)
{
    std::vector<ON_3dPoint> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back((i & 1) + offset, ((i >> 1) & 1) + offset, ((i >> 2) & 1) + offset);
    const Triangles faces = {
        {0, 2, 1}, {1, 2, 3}, // z = 0
        {4, 5, 6}, {5, 7, 6}, // z = 1
        {0, 1, 4}, {1, 5, 4}, // y = 0
        {2, 6, 3}, {3, 6, 7}, // y = 1
        {0, 4, 2}, {2, 4, 6}, // x = 0
        {1, 3, 5}, {3, 7, 5}, // x = 1
    };
    return MeshOf(faces, corners);
}

} // namespace Vy::Test
