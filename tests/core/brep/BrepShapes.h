#pragma once
// Small B-rep bodies built by hand for the B-rep editing and check tests:
// polyhedra whose faces are given as vertex index lists, with one edge per
// vertex pair (running from the lower index to the higher) shared by every
// face that uses the pair.

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "platform/opennurbs/ON_PlaneSurface.h"
#include "tests/core/model/BrepFixtures.h"

namespace Vy::Test {

struct Polyhedron
{
    std::vector<boost::intrusive_ptr<VymVertex>> vertices;
    std::map<std::pair<size_t, size_t>, boost::intrusive_ptr<VymEdge>> edges;
    std::vector<boost::intrusive_ptr<VymFace>> faces;

    const boost::intrusive_ptr<VymEdge>& Edge(size_t a, size_t b) const
    {
        return edges.at({std::min(a, b), std::max(a, b)});
    }
};

// Faces on the world xy plane surface (the geometry of the surface does not
// matter to the topology), each with one loop running through its vertex
// list, added to `body` when given.
inline Polyhedron MakePolyhedron(VymModel& model, const std::vector<ON_3dPoint>& points,
                                 const std::vector<std::vector<size_t>>& faces,
                                 const boost::intrusive_ptr<VymBody>& body = nullptr)
{
    Polyhedron p;
    for (const ON_3dPoint& point : points)
        p.vertices.push_back(MakeVertex(model, point));
    for (const auto& indices : faces)
    {
        auto face = model.Create<VymFace>();
        auto surface = model.Create<VymSurface>();
        surface->SetPrimitive(std::make_shared<ON_PlaneSurface>(ON_Plane::World_xy));
        face->SetSurface(surface);
        auto loop = model.Create<VymLoop>();
        for (size_t k = 0; k < indices.size(); ++k)
        {
            const size_t a = indices[k];
            const size_t b = indices[(k + 1) % indices.size()];
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto& edge = p.edges[key];
            if (!edge)
                edge = MakeEdge(model, p.vertices[key.first], p.vertices[key.second]);
            const ON_3dPoint& pa = points[a];
            const ON_3dPoint& pb = points[b];
            auto tedge = MakeTEdge(model, edge, Line2d(pa.x, pa.y, pb.x, pb.y));
            tedge->SetReverse3D(a > b);
            loop->AddTEdge(tedge);
        }
        face->AddLoop(loop);
        if (body)
            body->AddShape(face);
        p.faces.push_back(face);
    }
    return p;
}

// The unit cube, vertex i at (i & 1, (i >> 1) & 1, (i >> 2) & 1), faces
// counter-clockwise seen from outside: bottom, top, front, back, left, right.
inline const std::vector<ON_3dPoint> kCubePoints{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0),
                                                 ON_3dPoint(1, 1, 0), ON_3dPoint(0, 0, 1), ON_3dPoint(1, 0, 1),
                                                 ON_3dPoint(0, 1, 1), ON_3dPoint(1, 1, 1)};
inline const std::vector<std::vector<size_t>> kCubeFaces{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

// Whether every edge used by two co-edges of the faces is run by them in
// opposite directions.
inline bool IsConsistentlyOriented(const Polyhedron& p)
{
    for (const auto& [key, edge] : p.edges)
    {
        const auto& users = edge->GetTEdges();
        if (users.size() == 2 && users.front()->IsReverse3D() == users.back()->IsReverse3D())
            return false;
    }
    return true;
}

} // namespace Vy::Test
