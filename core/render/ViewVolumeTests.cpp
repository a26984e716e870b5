/*
 * Answers three culling questions in double arithmetic; the public functions do not call each
 * other and keep no state. SegmentCrossesQuad finds where the segment pierces the plane and tests
 * that point in two dimensions. TriangleMeetsDeviceCube searches for a separating axis, and
 * ClipTriangleAtNearPlane cuts the triangle before dividing by w.
 */
#include "core/render/ViewVolumeTests.h"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {

double Dot(const ON_3dVector& a, const ON_3dVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

ON_3dVector Cross(const ON_3dVector& a, const ON_3dVector& b)
{
    return ON_3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

ON_3dVector Between(const ON_3dPoint& from, const ON_3dPoint& to)
{
    return ON_3dVector(to.x - from.x, to.y - from.y, to.z - from.z);
}

// Drops the coordinate of the normal's largest component.
void Project(const ON_3dPoint& p, int dropped, double& u, double& v)
{
    u = dropped == 0 ? p.y : p.x;
    v = dropped == 2 ? p.y : p.z;
}

} // namespace

bool SegmentCrossesQuad(const ON_3dPoint& p0, const ON_3dPoint& p1, const ON_PlaneEquation& equation,
                        const std::array<ON_3dPoint, 4>& quad)
{
    const double d0 = equation.ValueAt(p0);
    const double d1 = equation.ValueAt(p1);
    // For finite values this leaves ends that differ and are not on the same side, so the divisor
    // below is not zero and t lies from 0 to 1: d0 = 2 and d1 = -6 give t = 0.25.
    if ((d0 > 0.0 && d1 > 0.0) || (d0 < 0.0 && d1 < 0.0) || d0 == d1)
        return false;
    const double t = d0 / (d0 - d1);
    const ON_3dPoint x(p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y), p0.z + t * (p1.z - p0.z));

    const double nx = std::fabs(equation.x), ny = std::fabs(equation.y), nz = std::fabs(equation.z);
    // Dropping the axis of the largest normal component keeps the projected quad from collapsing
    // to a line. The normal (0.1, -0.9, 0.4) drops y and leaves (x, z).
    const int dropped = nx >= ny && nx >= nz ? 0 : (ny >= nz ? 1 : 2);
    std::array<double, 4> qu{}, qv{};
    for (std::size_t i = 0; i < 4; ++i)
        Project(quad[i], dropped, qu[i], qv[i]);
    double xu = 0.0, xv = 0.0;
    Project(x, dropped, xu, xv);
    // Becomes twice the signed area, whose sign tells the winding: the unit square taken
    // counter-clockwise gives 2.
    double area = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t j = (i + 1) % 4;
        area += qu[i] * qv[j] - qu[j] * qv[i];
    }
    if (area == 0.0)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t j = (i + 1) % 4;
        // The sign tells on which side of the edge the point lies. Multiplying by area makes the
        // test work for either winding, and 0, a point on the edge's line, is not rejected. This
        // inside test relies on a convex quad.
        const double side = (qu[j] - qu[i]) * (xv - qv[i]) - (qv[j] - qv[i]) * (xu - qu[i]);
        if (side * area < 0.0)
            return false;
    }
    return true;
}

bool TriangleMeetsDeviceCube(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    const std::array<ON_3dVector, 3> v = {ON_3dVector(a.x, a.y, a.z), ON_3dVector(b.x, b.y, b.z),
                                          ON_3dVector(c.x, c.y, c.z)};
    // Separated along the axis when the triangle's projection lies wholly
    // beyond the cube's (half extent 1 along each coordinate).
    const auto separated = [&v](const ON_3dVector& axis) {
        const double p0 = Dot(axis, v[0]), p1 = Dot(axis, v[1]), p2 = Dot(axis, v[2]);
        // The axis needs no unit length, since projections and radius scale together. A zero axis,
        // as parallel edges give, compares 0 with 0 and does not separate.
        const double radius = std::fabs(axis.x) + std::fabs(axis.y) + std::fabs(axis.z);
        return std::min({p0, p1, p2}) > radius || std::max({p0, p1, p2}) < -radius;
    };
    const std::array<ON_3dVector, 3> boxAxes = {ON_3dVector(1.0, 0.0, 0.0), ON_3dVector(0.0, 1.0, 0.0),
                                                ON_3dVector(0.0, 0.0, 1.0)};
    for (const ON_3dVector& axis : boxAxes)
        if (separated(axis))
            return false;
    const std::array<ON_3dVector, 3> edges = {Between(a, b), Between(b, c), Between(c, a)};
    if (separated(Cross(edges[0], edges[1])))
        return false;
    for (const ON_3dVector& boxAxis : boxAxes)
        for (const ON_3dVector& edge : edges)
            if (separated(Cross(boxAxis, edge)))
                return false;
    // NaN coordinates separate along no axis; such a triangle shows nothing.
    for (const ON_3dVector& p : v)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    return true;
}

std::vector<ON_3dPoint> ClipTriangleAtNearPlane(const ON_4dPoint& a, const ON_4dPoint& b, const ON_4dPoint& c)
{
    const std::array<ON_4dPoint, 3> corners = {a, b, c};
    std::vector<ON_4dPoint> kept;
    for (std::size_t i = 0; i < 3; ++i) {
        const ON_4dPoint& p = corners[i];
        const ON_4dPoint& q = corners[(i + 1) % 3];
        const double dp = p.z + p.w;
        const double dq = q.z + q.w;
        if (dp >= 0.0)
            kept.push_back(p);
        // With finite values the signs differ here, so dp - dq is not zero; dp = 3 and dq = -1
        // give t = 0.75. One corner cut off leaves 4 points, two leave 3.
        if ((dp >= 0.0) != (dq >= 0.0)) {
            const double t = dp / (dp - dq);
            kept.push_back(ON_4dPoint(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z),
                                      p.w + t * (q.w - p.w)));
        }
    }
    std::vector<ON_3dPoint> device;
    for (const ON_4dPoint& p : kept) {
        // Written as a negation so that a NaN w is rejected too.
        if (!(p.w > 0.0))
            return {}; // at or behind the eye: not a picture point
        device.emplace_back(p.x / p.w, p.y / p.w, p.z / p.w);
    }
    return device.size() >= 3 ? device : std::vector<ON_3dPoint>{};
}

} // namespace Vy
