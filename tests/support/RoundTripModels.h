// Models for the round trips of the readers, writers and the document: a
// small closed mesh whose corners no float holds, and meshes joined as one
// for comparing what a reader gave as several.
#pragma once

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

namespace Vy::Test::RoundTrip {

// The centre of Octahedron().
inline ON_3dPoint OctahedronCentre() { return ON_3dPoint(0.1, 0.2, 0.3); }

// A closed octahedron facing out about OctahedronCentre(), its half axes a
// third, two sevenths and five elevenths: a writer or reader that rounds a
// double to fewer digits, or to a float, shows it.
inline boost::intrusive_ptr<VyaMesh> Octahedron()
{
    using Points = VyaMeshPrimitive::VertexArray;
    using Triangles = VyaMeshPrimitive::TriangleIndexArray;
    const ON_3dPoint c = OctahedronCentre();
    const double a = 1.0 / 3.0, b = 2.0 / 7.0, h = 5.0 / 11.0;
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<Points>(Points{c + ON_3dVector(a, 0, 0), c + ON_3dVector(-a, 0, 0),
                                                         c + ON_3dVector(0, b, 0), c + ON_3dVector(0, -b, 0),
                                                         c + ON_3dVector(0, 0, h), c + ON_3dVector(0, 0, -h)}));
    mesh->SetVertexIndexArray(std::make_shared<Triangles>(Triangles{{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                                                    {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}}));
    return mesh;
}

// The vertices and triangles of the meshes as one mesh, in list order.
template <class MeshList>
boost::intrusive_ptr<VyaMesh> Joined(const MeshList& meshes)
{
    auto points = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    for (const auto& mesh : meshes)
    {
        if (!mesh || !mesh->GetVertexArray() || !mesh->GetVertexIndexArray())
            continue;
        const auto first = static_cast<unsigned>(points->size());
        points->insert(points->end(), mesh->GetVertexArray()->begin(), mesh->GetVertexArray()->end());
        for (const auto& t : *mesh->GetVertexIndexArray())
            triangles->emplace_back(first + t[0], first + t[1], first + t[2]);
    }
    boost::intrusive_ptr<VyaMesh> joined(new VyaMesh);
    joined->SetVertexArray(points);
    joined->SetVertexIndexArray(triangles);
    return joined;
}

} // namespace Vy::Test::RoundTrip
