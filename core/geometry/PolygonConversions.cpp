#include "core/geometry/PolygonConversions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "core/geometry/PlanarFaceTriangulation.h"

namespace Vy::Polygon {

namespace {

using PolygonVertex = PolygonFactory::Vertex;
using PolygonHalfEdge = PolygonFactory::HalfEdge;

// The origins of a face's cycle, or nothing when the cycle is broken (a
// missing link or origin, or a cycle longer than the list's half edges).
std::vector<const PolygonVertex*> FaceCycle(const PolygonFactory& list, const PolygonFactory::Face& face)
{
    std::vector<const PolygonVertex*> cycle;
    const PolygonHalfEdge* start = face.m_pHalfEdge;
    const PolygonHalfEdge* h = start;
    do
    {
        if (!h || !h->m_pOrigin || h->m_pOrigin->m_nId >= list.m_vertices.size() ||
            cycle.size() >= list.m_halfEdges.size())
            return {};
        cycle.push_back(h->m_pOrigin);
        h = h->m_pNext;
    } while (h != start);
    return cycle;
}

// Triangulates a face of more than three vertices in its own plane and
// appends the triangles (and any vertices the triangulation adds where sides
// cross) to the mesh arrays; a face that spans no plane gives nothing.
void TriangulateFace(const std::vector<const PolygonVertex*>& cycle, VyaMeshPrimitive::VertexArray& vertices,
                     VyaMeshPrimitive::TriangleIndexArray& triangles)
{
    std::vector<ON_3dPoint> corners;
    corners.reserve(cycle.size());
    for (const PolygonVertex* v : cycle)
        corners.push_back(v->m_value);
    std::vector<FaceTriangle> made;
    std::vector<ON_3dPoint> added;
    if (!TriangulatePlanarFace(corners, made, added))
        return;
    const size_t firstAdded = vertices.size();
    vertices.insert(vertices.end(), added.begin(), added.end());
    const auto meshIndex = [&](size_t position) {
        return position < cycle.size() ? cycle[position]->m_nId : firstAdded + (position - cycle.size());
    };
    for (const FaceTriangle& t : made)
        triangles.emplace_back(meshIndex(t[0]), meshIndex(t[1]), meshIndex(t[2]));
}

template <class Traits>
boost::shared_ptr<DoublyConnectedEdgeList::Factory<Traits>> ConvertMesh(
    const VyaMeshPrimitive* mesh, const std::vector<VyaMeshPrimitive::TriangleIndex>* triangles)
{
    static const std::vector<ON_3dPoint> kNoPoints;
    static const std::vector<VyaMeshPrimitive::TriangleIndex> kNoTriangles;
    std::shared_ptr<const VyaMeshPrimitive::VertexArray> vertices;
    std::shared_ptr<const VyaMeshPrimitive::TriangleIndexArray> meshTriangles;
    if (mesh)
    {
        vertices = mesh->GetVertexArray();
        meshTriangles = mesh->GetVertexIndexArray();
        triangles = meshTriangles.get();
    }
    auto factory = boost::make_shared<DoublyConnectedEdgeList::Factory<Traits>>();
    bool built;
    if constexpr (DoublyConnectedEdgeList::kIndexValues<Traits>)
        built = DoublyConnectedEdgeList::CreateFromTriangles<Traits>({}, triangles ? *triangles : kNoTriangles,
                                                                     *factory);
    else
        built = DoublyConnectedEdgeList::CreateFromTriangles<Traits>(vertices ? *vertices : kNoPoints,
                                                                     triangles ? *triangles : kNoTriangles, *factory);
    if (!built)
        return {};
    return factory;
}

void RequireMesh(const VyaMeshPrimitive* mesh)
{
    if (!mesh)
        throw std::invalid_argument("polygon conversion of a null mesh");
}

// Signed distance of r from the line through p and q (|q - p| > 0).
double Side(const ON_2dPoint& p, const ON_2dPoint& q, const ON_2dPoint& r)
{
    const double dx = q.x - p.x, dy = q.y - p.y;
    return (dx * (r.y - p.y) - dy * (r.x - p.x)) / std::hypot(dx, dy);
}

// True when segments ab and cd cross each other properly: each one's ends lie
// more than tol away from the other's line, on opposite sides.
bool SegmentsCross(double tol, const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c, const ON_2dPoint& d)
{
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
        return false;
    if (!(a.DistanceTo(b) > tol) || !(c.DistanceTo(d) > tol))
        return false;
    const auto opposite = [tol](double s0, double s1) { return (s0 > tol && s1 < -tol) || (s0 < -tol && s1 > tol); };
    return opposite(Side(a, b, c), Side(a, b, d)) && opposite(Side(c, d, a), Side(c, d, b));
}

bool LoopsCross(double tol, const std::vector<ON_2dPoint>& a, const std::vector<ON_2dPoint>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            if (SegmentsCross(tol, a[i], a[(i + 1) % a.size()], b[j], b[(j + 1) % b.size()]))
                return true;
    return false;
}

struct PointCounts
{
    size_t onBoundary = 0, inside = 0, outside = 0;
};

PointCounts CountPoints(double tolerance, const std::vector<ON_2dPoint>& points, const std::vector<ON_2dPoint>& loop)
{
    PointCounts counts;
    for (const ON_2dPoint& p : points)
    {
        int onBoundary = 0;
        if (!InsidePolygonUV(tolerance, p, loop, onBoundary))
            ++counts.outside;
        else if (onBoundary)
            ++counts.onBoundary;
        else
            ++counts.inside;
    }
    return counts;
}

// The relation by the loops' points alone.
int RelationByPoints(double tolerance, const std::vector<ON_2dPoint>& loopA, const std::vector<ON_2dPoint>& loopB)
{
    const PointCounts b = CountPoints(tolerance, loopB, loopA);
    if (b.inside > 0)
        return b.outside > 0 ? 4 : 2;
    bool allBOnA = false;
    if (b.outside == 0)
    {
        if (b.onBoundary == 0)
            return 0;
        allBOnA = true;
    }
    const PointCounts a = CountPoints(tolerance, loopA, loopB);
    if (a.inside == 0 && a.outside == 0)
    {
        if (a.onBoundary == 0)
            return 0;
        if (allBOnA)
            return 5;
    }
    if (a.outside > 0)
        return a.inside > 0 ? 4 : 1;
    return 3;
}

} // namespace

boost::intrusive_ptr<VyaMeshPrimitive> ConvertPolygon(boost::shared_ptr<const PolygonFactory> polygons)
{
    if (!polygons)
        throw std::invalid_argument("polygon conversion of a null half-edge list");
    boost::intrusive_ptr<VyaMeshPrimitive> mesh(new VyaMeshPrimitive);
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);

    vertices->reserve(polygons->m_vertices.size());
    for (const PolygonVertex* v : polygons->m_vertices)
        vertices->push_back(v->m_value);
    for (const PolygonFactory::Face* face : polygons->m_faces)
    {
        const std::vector<const PolygonVertex*> cycle = FaceCycle(*polygons, *face);
        if (cycle.size() < 3)
            continue;
        if (cycle.size() == 3)
            triangles->emplace_back(cycle[0]->m_nId, cycle[1]->m_nId, cycle[2]->m_nId);
        else
            TriangulateFace(cycle, *vertices, *triangles);
    }
    return mesh;
}

boost::shared_ptr<PolygonFactory> ConvertPolygon(boost::intrusive_ptr<const VyaMeshPrimitive> mesh)
{
    RequireMesh(mesh.get());
    return ConvertMesh<PolygonTraits>(mesh.get(), nullptr);
}

boost::shared_ptr<TriangleFactory> ConvertTriPolygon(boost::intrusive_ptr<const VyaMeshPrimitive> mesh)
{
    RequireMesh(mesh.get());
    return ConvertMesh<TriangleTraits>(mesh.get(), nullptr);
}

boost::shared_ptr<TriangleIndexFactory> ConvertTriPolygonIndex(
    const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles)
{
    return ConvertMesh<TriangleIndexTraits>(nullptr, &triangles);
}

bool InsidePolygonUV(const double& tolerance, const ON_2dPoint& point, const std::vector<ON_2dPoint>& loop,
                     int& onBoundary)
{
    onBoundary = 0;
    const size_t n = loop.size();
    if (n == 0)
        return false;
    const double tol = tolerance;
    const double px = point.x, py = point.y;
    size_t count = 0;
    for (size_t j = 1; j <= n; ++j)
    {
        const ON_2dPoint& A = loop[j - 1];
        const ON_2dPoint& B = loop[j % n];
        if (std::fabs(px - A.x) < tol && std::fabs(py - A.y) < tol)
        {
            onBoundary = 1;
            return true;
        }
        const double ylo = std::min(A.y, B.y), yhi = std::max(A.y, B.y);
        if (py < ylo || py > yhi)
            continue;
        if (ylo < py && py < yhi)
        {
            if (std::max(A.x, B.x) < px)
                continue;
            if (std::fabs(A.y - B.y) < tol && px >= std::min(A.x, B.x))
            {
                onBoundary = 1;
                return true;
            }
            if (std::fabs(A.x - B.x) < tol)
            {
                if (std::fabs(A.x - px) < tol)
                {
                    onBoundary = 1;
                    return true;
                }
                ++count;
                continue;
            }
            const double xi = A.x + (B.x - A.x) * (py - A.y) / (B.y - A.y);
            if (std::fabs(px - xi) < 1e-7)
            {
                onBoundary = 1;
                return true;
            }
            if (xi > px)
                ++count;
        }
        else if (A.y == B.y)
        {
            // An edge along the point's height: the point is on it, or it
            // is part of a run counted where the run begins.
            if (std::min(A.x, B.x) <= px && px <= std::max(A.x, B.x))
            {
                onBoundary = 1;
                return true;
            }
        }
        else if (B.y == py && B.x >= px)
        {
            // The loop reaches the point's height at B, perhaps runs along
            // it (edges of the case above) and leaves it at C: it crosses
            // when A and C lie on either side, and only touches otherwise.
            const ON_2dPoint* C = &A;
            for (size_t k = 1; k < n; ++k)
                if (loop[(j + k) % n].y != py)
                {
                    C = &loop[(j + k) % n];
                    break;
                }
            if ((A.y < py) != (C->y < py))
                ++count;
        }
    }
    return count % 2 == 1;
}

void JudgePolygonRelationUV(double tolerance, const std::vector<ON_2dPoint>& loopA,
                            const std::vector<ON_2dPoint>& loopB, int& relation)
{
    relation = RelationByPoints(tolerance, loopA, loopB);
    // Two loops can cross between their points while every point lies on one
    // side (two bars laid as a cross, a loop poking out through a notch).
    if ((relation == 1 || relation == 2 || relation == 3) && LoopsCross(std::max(tolerance, 0.0), loopA, loopB))
        relation = 4;
}

} // namespace Vy::Polygon
