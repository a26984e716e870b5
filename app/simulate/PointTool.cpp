/*
 * Computes lengths, angles, signed areas, the derivatives of a plane-to-space triangle map and the
 * weights of one sector, from the arguments alone. Lengths and distances reduce to the dot
 * product, and both derivatives go through one weighted sum of three points, so a change to either
 * helper reaches several results. The derivative methods divide by twice the area they are given.
 */
#include "app/simulate/PointTool.h"

#include <algorithm>
#include <cmath>

namespace {

// u x w of plane vectors.
double Cross2d(const Point2d& u, const Point2d& w) { return u.x * w.y - u.y * w.x; }
Point2d Minus(const Point2d& a, const Point2d& b) { return {a.x - b.x, a.y - b.y}; }

Point3d Combine(double a, const Point3d& p, double b, const Point3d& q, double c, const Point3d& r, double divisor)
{
    return {(a * p.x + b * q.x + c * r.x) / divisor, (a * p.y + b * q.y + c * r.y) / divisor,
            (a * p.z + b * q.z + c * r.z) / divisor};
}

} // namespace

// The arguments read as from and to, the reverse of Minus above, which gives a - b.
Point3d PointTool::Difference(const Point3d& a, const Point3d& b) const { return {b.x - a.x, b.y - a.y, b.z - a.z}; }

double PointTool::Distance(const Point3d& p, const Point3d& q) const { return Length(Difference(p, q)); }

double PointTool::Dot(const Point3d& a, const Point3d& b) const { return a.x * b.x + a.y * b.y + a.z * b.z; }

double PointTool::Length(const Point3d& a) const { return std::sqrt(Dot(a, a)); }

Point3d PointTool::Cross(const Point3d& a, const Point3d& b) const
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double PointTool::Angle(const Point3d& centre, const Point3d& a, const Point3d& b) const
{
    const Point3d da = Difference(centre, a);
    const Point3d db = Difference(centre, b);
    const double lengths = Length(da) * Length(db);
    if (lengths == 0.0)
        return 0.0;
    return std::acos(std::clamp(Dot(da, db) / lengths, -1.0, 1.0));
}

double PointTool::ParamArea(double u0, double v0, double u1, double v1, double u2, double v2) const
{
    const double area = ((u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0)) / 2.0;
    return area == 0.0 ? 1.0 : area;
}

Point3d PointTool::StretchS(const Point3d& p0, const Point3d& p1, const Point3d& p2, double v0, double v1, double v2,
                            double area) const
{
    // The weights sum to zero, so shifting all three points changes nothing. For the plane
    // triangle (0, 0), (1, 0), (0, 1) the area is 0.5, the weights are -1, 1, 0 and the result is
    // p1 - p0.
    return Combine(v1 - v2, p0, v2 - v0, p1, v0 - v1, p2, 2.0 * area);
}

Point3d PointTool::StretchT(const Point3d& p0, const Point3d& p1, const Point3d& p2, double u0, double u1, double u2,
                            double area) const
{
    // For the same plane triangle the weights are -1, 0, 1, giving p2 - p0.
    return Combine(u2 - u1, p0, u0 - u2, p1, u1 - u0, p2, 2.0 * area);
}

OppositeWeights PointTool::OppositeBarycentric(const Point2d& p, const Point2d& a, const Point2d& b,
                                               const Point2d& c) const
{
    const Point2d ab = Minus(a, b);
    const double length = std::sqrt(ab.x * ab.x + ab.y * ab.y);
    // l and m are twice the signed areas of P, A, B and of C, B, A. P (0, 0), A (1, 0), B (0, 1)
    // and C (1, 1) make both 1, and the weights are √2, -√2, -√2, √2, which sum to zero.
    const double l = Cross2d(Minus(a, p), Minus(b, p));
    const double m = Cross2d(Minus(b, c), Minus(a, c));
    OppositeWeights o;
    o.o0 = length / l;
    o.o1 = -length * Cross2d(Minus(c, p), Minus(b, p)) / (m * l);
    o.o2 = -length * Cross2d(Minus(a, p), Minus(c, p)) / (m * l);
    o.o3 = length / m;
    return o;
}
