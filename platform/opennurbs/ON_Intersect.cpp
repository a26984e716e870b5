/*
 * Computes where a line meets a plane and where two lines come closest, as parameters along the
 * lines. Both overloads refuse near-parallel input before dividing, and a null result pointer is
 * allowed.
 */
#include "platform/opennurbs/ON_Intersect.h"

#include <cmath>

namespace {

// Relative size below which a denominator counts as zero.
constexpr double kParallelTolerance = 1e-12;

} // namespace

bool ON_Intersect(const ON_Line& line, const ON_Plane& plane, double* line_parameter)
{
    const ON_3dVector n = plane.zaxis;
    const ON_3dVector d = line.Direction();
    const double dn = d * n;
    const double scale = d.Length() * n.Length();
    if (!(scale > 0.0) || !std::isfinite(scale) || std::fabs(dn) <= kParallelTolerance * scale)
        return false;
    // Solves (from + t*d - origin) * n = 0. From z = 4 with d = (0, 0, -2) and the plane z = 0, t
    // = -4 / -2 = 2.
    const double t = ((plane.origin - line.from) * n) / dn;
    if (!std::isfinite(t))
        return false;
    if (line_parameter)
        *line_parameter = t;
    return true;
}

bool ON_Intersect(const ON_Line& lineA, const ON_Line& lineB, double* a, double* b)
{
    const ON_3dVector u = lineA.Direction();
    const ON_3dVector v = lineB.Direction();
    const ON_3dVector w = lineA.from - lineB.from;
    const double uu = u * u;
    const double uv = u * v;
    const double vv = v * v;
    const double uw = u * w;
    const double vw = v * w;
    // Equals uu * vv * sin² of the angle between the lines, so the scaled test below works at any
    // line length.
    const double det = uu * vv - uv * uv;
    if (!(uu > 0.0) || !(vv > 0.0) || !(det > kParallelTolerance * uu * vv) || !std::isfinite(det))
        return false;
    const double s = (uv * vw - vv * uw) / det;
    const double t = (uu * vw - uv * uw) / det;
    if (a)
        *a = s;
    if (b)
        *b = t;
    return true;
}
