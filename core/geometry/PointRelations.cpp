#include "core/geometry/PointRelations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Vy {

namespace {

double SquaredDistance(const ON_2dPoint& a, const ON_2dPoint& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Whether the edge from A to B crosses the ray from p towards +x; the end
// heights form a half-open range so that a vertex on the ray counts once.
bool CrossesRay(const ON_2dPoint& p, const ON_2dPoint& A, const ON_2dPoint& B)
{
    const bool spans = (A.y <= p.y && p.y < B.y) || (B.y <= p.y && p.y < A.y);
    return spans && p.x < A.x + (p.y - A.y) * (B.x - A.x) / (B.y - A.y);
}

bool IsFinite(const ON_2dPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

bool IsPointOnLine(double tol, const ON_2dPoint& p, const ON_2dPoint& a, const ON_2dPoint& b)
{
    const double ex = b.x - a.x;
    const double ey = b.y - a.y;
    const double h = ex * ex + ey * ey;
    if (h == 0.0)
        return false; // no foot on a segment of zero length
    const double g = (p.x - a.x) * ex + (p.y - a.y) * ey;
    if (g < 0.0) {
        if (tol < g * g / h)
            return false;
        return tol > SquaredDistance(p, a);
    }
    if (g > h) {
        const double beyond = g / h - 1.0;
        if (tol < beyond * beyond * h)
            return false;
        return tol > SquaredDistance(p, b);
    }
    const double r = g / h;
    const ON_2dPoint foot(a.x + r * ex, a.y + r * ey);
    return tol > SquaredDistance(foot, p);
}

PointRelation GetRelationOfPointToTriangle(double tol, const ON_2dPoint& p, const ON_2dPoint corners[3])
{
    static const PointRelation kCorner[3] = {PointRelation::OnVertex0, PointRelation::OnVertex1,
                                             PointRelation::OnVertex2};
    static const PointRelation kEdge[3] = {PointRelation::OnEdge01, PointRelation::OnEdge12,
                                           PointRelation::OnEdge20};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (!IsPointOnLine(tol, p, corners[i], corners[j]))
            continue;
        if (tol > SquaredDistance(p, corners[i]))
            return kCorner[i];
        if (tol > SquaredDistance(p, corners[j]))
            return kCorner[j];
        return kEdge[i];
    }
    bool inside = false;
    for (int i = 0; i < 3; ++i)
        if (CrossesRay(p, corners[i], corners[(i + 1) % 3]))
            inside = !inside;
    return inside ? PointRelation::Inside : PointRelation::Outside;
}

int GetRelationOfPointToPolygon(double tol, const ON_2dPoint& p, const std::vector<ON_2dPoint>& polygon)
{
    // A corner or a point that is not finite leaves the crossings to the
    // arithmetic of infinities: a shape and its mirror image would differ.
    if (!IsFinite(p) || !std::all_of(polygon.begin(), polygon.end(), IsFinite))
        return -1;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i)
        if (IsPointOnLine(tol, p, polygon[i], polygon[(i + 1) % n]))
            return 0;
    bool inside = false;
    for (std::size_t j = 0; j < n; ++j)
        if (CrossesRay(p, polygon[j == 0 ? n - 1 : j - 1], polygon[j]))
            inside = !inside;
    return inside ? 1 : -1;
}

} // namespace Vy
