#include "core/geometry/PlanarFaceTriangulation.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/DelaunayTriangulator.h"
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

namespace {

bool IsFinite(const ON_3dPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// The plane of the face: the first triple, in order, whose third point lies
// off the line through the first two and that spans a plane. When the first
// point equals every later one, so do all later points each other, so the
// first proper line starts at the first point; once it is found and no later
// point leaves it, the face is collinear. One pass each: a face of many
// corners on one point costs linear time.
bool FitFacePlane(const std::vector<ON_3dPoint>& points, ON_Plane& plane)
{
    const size_t n = points.size();
    size_t j = 1;
    while (j < n && points[j] == points[0])
        ++j;
    if (j >= n)
        return false;
    const ON_Line line(points[0], points[j]);
    for (size_t k = j + 1; k < n; ++k) {
        if (line.DistanceTo(points[k]) <= 1e-12)
            continue;
        if (plane.CreateFromPoints(points[0], points[j], points[k]))
            return true;
    }
    return false;
}

} // namespace

bool TriangulatePlanarFace(const std::vector<ON_3dPoint>& corners, std::vector<FaceTriangle>& triangles,
                           std::vector<ON_3dPoint>& added)
{
    namespace Cdt = DelaunayTriangulator;
    const size_t n = corners.size();
    if (n < 3 || !std::all_of(corners.begin(), corners.end(), IsFinite))
        return false;
    ON_Plane plane;
    if (!FitFacePlane(corners, plane))
        return false;

    std::vector<Cdt::Point> planePoints(n);
    double twiceArea = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double s = 0.0, t = 0.0;
        plane.ClosestPointTo(corners[i], &s, &t);
        planePoints[i] = {s, t, i + 1};
    }
    for (size_t i = 0; i < n; ++i) {
        const Cdt::Point& p = planePoints[i];
        const Cdt::Point& q = planePoints[(i + 1) % n];
        twiceArea += p.m_dX * q.m_dY - q.m_dX * p.m_dY;
    }
    // The triangulator keeps the left side of a loop.
    const bool reversed = !(0.5 * twiceArea > 0.0);
    if (reversed)
        std::reverse(planePoints.begin(), planePoints.end());

    std::vector<Cdt::Constraint> constraints(n);
    for (size_t i = 0; i < n; ++i)
        constraints[i] = {i, (i + 1) % n, 1, 0};
    Cdt::DelaunayTriangulator triangulator;
    if (!triangulator.Triangulate(planePoints, constraints))
        return false;
    std::vector<Cdt::TriangleFace> faces;
    std::vector<Cdt::TriangleHalfEdge> halfEdges;
    std::vector<Cdt::TriangleVertex> vertices;
    std::vector<Cdt::ConstraintOutput> loops;
    triangulator.RetrieveTriangles(faces, halfEdges, vertices, loops);

    std::vector<size_t> position(vertices.size());
    std::vector<ON_3dPoint> newPoints;
    for (size_t v = 0; v < vertices.size(); ++v) {
        const uint64_t tag = vertices[v].m_nDatum;
        if (tag >= 1 && tag <= n) {
            position[v] = static_cast<size_t>(tag - 1);
            continue;
        }
        position[v] = n + added.size() + newPoints.size();
        newPoints.push_back(plane.PointAt(vertices[v].m_point.x, vertices[v].m_point.y));
    }
    const auto at = [&](size_t halfEdge) { return position.at(static_cast<size_t>(halfEdges.at(halfEdge).m_nVertex)); };
    std::vector<FaceTriangle> made;
    made.reserve(faces.size());
    for (const Cdt::TriangleFace& face : faces) {
        const auto e0 = static_cast<size_t>(face.m_nHalfEdge);
        const auto e1 = static_cast<size_t>(halfEdges.at(e0).m_nNext);
        const auto e2 = static_cast<size_t>(halfEdges.at(e1).m_nNext);
        made.push_back(reversed ? FaceTriangle{at(e0), at(e2), at(e1)} : FaceTriangle{at(e0), at(e1), at(e2)});
    }
    triangles.insert(triangles.end(), made.begin(), made.end());
    added.insert(added.end(), newPoints.begin(), newPoints.end());
    return true;
}

ON_3dVector NewellNormal(const std::vector<ON_3dPoint>& points)
{
    ON_3dVector normal(0, 0, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const ON_3dPoint& p = points[i];
        const ON_3dPoint& q = points[(i + 1) % points.size()];
        normal.x += (p.y - q.y) * (p.z + q.z);
        normal.y += (p.z - q.z) * (p.x + q.x);
        normal.z += (p.x - q.x) * (p.y + q.y);
    }
    return normal;
}

bool IsConvexFace(const std::vector<ON_3dPoint>& corners)
{
    const size_t n = corners.size();
    if (n < 3 || !std::all_of(corners.begin(), corners.end(), IsFinite))
        return false;
    ON_3dVector normal = NewellNormal(corners);
    if (!normal.Unitize())
        return false;
    // Every turn the same way; the turning angles add up to one revolution
    // (a star's add up to two or more).
    double turning = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const ON_3dVector in = corners[i] - corners[(i + n - 1) % n];
        const ON_3dVector out = corners[(i + 1) % n] - corners[i];
        const double turn = ON_DotProduct(ON_CrossProduct(in, out), normal);
        if (!(turn > 0.0))
            return false;
        turning += std::atan2(turn, ON_DotProduct(in, out));
    }
    return turning < 3.0 * ON_PI;
}

} // namespace Vy
