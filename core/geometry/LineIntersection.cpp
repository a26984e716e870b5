#include "core/geometry/LineIntersection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/geometry/LinePlaneIntersection.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

namespace {

const ON_3dPoint& Corner(const std::vector<ON_3dPoint>& vertices, size_t index)
{
    if (index >= vertices.size())
        throw std::out_of_range("vertex index out of range");
    return vertices[index];
}

// The plane parameter of a line through the plane of (a, b, c); false when
// the corners span no plane or the line runs along it.
bool IntersectTrianglePlane(const ON_Line& line, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c,
                            double& t)
{
    ON_Plane plane;
    if (!plane.CreateFromPoints(a, b, c))
        return false;
    double parameter = 0.0;
    if (!IntersectLineWithPlane(line, plane.plane_equation, parameter))
        return false;
    t = parameter;
    return true;
}

// The part of segment `line` inside box: 2 when it touches the box in one
// parameter, 3 when it runs through it from t0 to t1, 0 or 1 otherwise (no
// overlap of the segment itself). The counts and parameters are those of
// openNURBS's ON_BoundingBox::GetClosestPoint for a segment that meets the
// box.
int ClipSegment(const ON_BoundingBox& box, const ON_Line& line, double& t0, double& t1)
{
    if (!box.IsValid() || !line.IsValid())
        return 0;
    if (line.Direction().Length() <= ON_SQRT_EPSILON) {
        // A segment too short to clip: judged by its middle point.
        t0 = 0.0;
        t1 = 1.0;
        return box.IsPointIn(line.PointAt(0.5)) ? 3 : 1;
    }
    double lo = -ON_DBL_MAX;
    double hi = ON_DBL_MAX;
    for (int j = 0; j < 3; ++j) {
        const double from = line.from[j];
        const double to = line.to[j];
        if (from == to) {
            if (from < box.m_min[j] || from > box.m_max[j])
                return 0;
            continue;
        }
        double a = (box.m_min[j] - from) / (to - from);
        double b = (box.m_max[j] - from) / (to - from);
        if (a > b)
            std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        if (!(lo <= hi))
            return 0;
    }
    lo = std::max(lo, 0.0);
    hi = std::min(hi, 1.0);
    if (!(lo <= hi))
        return 1;
    t0 = lo;
    t1 = hi;
    return hi - lo > 0.0 ? 3 : 2;
}

void SortUnique(std::vector<ON_3dPoint>& points)
{
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
}

// The points where the edges of box B, transformed by M, lie in box K.
std::vector<ON_3dPoint> ClipBoxEdges(const ON_BoundingBox& B, const ON_Xform& M, const ON_BoundingBox& K)
{
    static const int kCorner[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1},
                                      {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    static const int kEdge[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    ON_3dPoint corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = M * B.Corner(kCorner[i][0], kCorner[i][1], kCorner[i][2]);
    std::vector<ON_3dPoint> points;
    for (const auto& edge : kEdge) {
        const ON_Line line(corners[edge[0]], corners[edge[1]]);
        if (!line.IsValid())
            continue;
        double t0 = 0.0;
        double t1 = 0.0;
        const int kind = ClipSegment(K, line, t0, t1);
        if (kind == 2) {
            points.push_back(line.PointAt(t0));
        } else if (kind == 3) {
            points.push_back(line.PointAt(t0));
            points.push_back(line.PointAt(t1));
        }
    }
    SortUnique(points);
    return points;
}

} // namespace

bool IsIntersectLineTriangle(const ON_Line& line, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    const ON_3dVector d = line.to - line.from;
    if (d.Length() == 0.0)
        return false;
    // The triple product (A x B) . d does not change when multiples of d are
    // added to A and B: each corner is first sheared along d onto the
    // coordinate plane most across it, and the products become 2-D
    // determinants of those projections. Taken whole, A and B of a corner
    // the line passes through are nearly parallel to d and their product is
    // rounding noise, which could put the line outside every triangle
    // around that corner; projected, a corner gives the same point in every
    // triangle and its determinants keep their signs.
    int kz = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(d[k]) > std::fabs(d[kz]))
            kz = k;
    const int kx = (kz + 1) % 3, ky = (kz + 2) % 3;
    const double sx = d[kx] / d[kz], sy = d[ky] / d[kz];
    const auto project = [&](const ON_3dPoint& p) {
        const ON_3dVector r = p - line.from;
        return ON_2dPoint(r[kx] - sx * r[kz], r[ky] - sy * r[kz]);
    };
    const ON_2dPoint A = project(a), B = project(b), C = project(c);
    const auto det = [](const ON_2dPoint& p, const ON_2dPoint& q) { return p.x * q.y - p.y * q.x; };
    const double s1 = det(A, B);
    const double s2 = det(B, C);
    if (s1 * s2 < 0.0)
        return false;
    const double s3 = det(C, A);
    if (s3 * s2 < 0.0)
        return false;
    return !(s3 * s1 < 0.0);
}

bool CalcIntersectionLineTriangle(const ON_Line& line, const ON_3dPoint& a, const ON_3dPoint& b,
                                  const ON_3dPoint& c, double& t)
{
    if (!IsIntersectLineTriangle(line, a, b, c))
        return false;
    return IntersectTrianglePlane(line, a, b, c, t);
}

bool VyaCalcIntersectionLineTriangle(double eps, const ON_Line& line, const ON_3dPoint& a, const ON_3dPoint& b,
                                     const ON_3dPoint& c, double& t, double& u, double& v)
{
    const ON_3dVector e1 = b - a;
    const ON_3dVector e2 = c - a;
    const ON_3dVector d = line.to - line.from;
    const ON_3dVector P = ON_CrossProduct(d, e2);
    const double det = e1 * P;
    const ON_3dVector T = line.from - a;
    double uu = 0.0;
    double vv = 0.0;
    ON_3dVector Q;
    if (det > eps) {
        uu = T * P;
        if (uu < 0.0 || uu > det)
            return false;
        Q = ON_CrossProduct(T, e1);
        vv = d * Q;
        if (vv < 0.0 || uu + vv > det)
            return false;
    } else if (det < -eps) {
        uu = T * P;
        if (uu > 0.0 || uu < det)
            return false;
        Q = ON_CrossProduct(T, e1);
        vv = d * Q;
        if (vv > 0.0 || uu + vv < det)
            return false;
    } else {
        return false;
    }
    t = (e2 * Q) / det;
    u = uu / det;
    v = vv / det;
    return true;
}

void CalcIntersectionLineMesh(const ON_Line& line, const VyaMeshPrimitive& mesh, std::multimap<double, size_t>& hits)
{
    hits.clear();
    if (line.Direction().Length() == 0.0)
        return;
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles)
        return;
    for (size_t i = 0; i < triangles->size(); ++i) {
        const auto& tri = (*triangles)[i];
        const ON_3dPoint& a = Corner(*vertices, tri[0]);
        const ON_3dPoint& b = Corner(*vertices, tri[1]);
        const ON_3dPoint& c = Corner(*vertices, tri[2]);
        double t = 0.0;
        if (IsIntersectLineTriangle(line, a, b, c) && IntersectTrianglePlane(line, a, b, c, t))
            hits.emplace(t, i); // after any equal key: triangle order is kept
    }
}

void VyaCalcIntersectonModelViewBox(const ON_BoundingBox& modelBox, const ON_BoundingBox& viewBox,
                                    const ON_Xform& modelToView, std::vector<ON_3dPoint>* inModel,
                                    std::vector<ON_3dPoint>* inView)
{
    const ON_Xform viewToModel = modelToView.Inverse();
    const std::vector<ON_3dPoint> V = ClipBoxEdges(modelBox, modelToView, viewBox);
    const std::vector<ON_3dPoint> W = ClipBoxEdges(viewBox, viewToModel, modelBox);
    if (inModel) {
        std::vector<ON_3dPoint> points(W);
        for (const ON_3dPoint& p : V)
            points.push_back(viewToModel * p);
        SortUnique(points);
        *inModel = std::move(points);
    }
    if (inView) {
        std::vector<ON_3dPoint> points(V);
        for (const ON_3dPoint& p : W)
            points.push_back(modelToView * p);
        SortUnique(points);
        *inView = std::move(points);
    }
}

} // namespace Vy
