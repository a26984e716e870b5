#include "core/geometry/SegmentTriangleCrossing.h"

#include "core/geometry/RobustPredicates.h"

#include <gmpxx.h>

namespace Vy {

namespace {

using RobustPredicates::Orient2d;
using RobustPredicates::Orient3d;

// The first non-zero of three signs: what a shift (e, e^2, e^3) dotted with
// a vector of these signs gives.
int FirstNonZero(int x, int y, int z) { return x != 0 ? x : (y != 0 ? y : z); }

ON_2dPoint YZ(const ON_3dPoint& p) { return ON_2dPoint(p.y, p.z); }
ON_2dPoint ZX(const ON_3dPoint& p) { return ON_2dPoint(p.z, p.x); }
ON_2dPoint XY(const ON_3dPoint& p) { return ON_2dPoint(p.x, p.y); }

// The leading sign of (b - a) x (c - a) (of (a - c) x (b - c) alike): its
// components are the signed areas of the triangle's three projections.
int LeadingCrossSign(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    return FirstNonZero(Orient2d(YZ(a), YZ(b), YZ(c)), Orient2d(ZX(a), ZX(b), ZX(c)), Orient2d(XY(a), XY(b), XY(c)));
}

// The leading sign of (q - p) x (b - a), exactly (only ever asked for a
// segment that meets the line of an edge).
int LeadingDirectionCrossSign(const ON_3dPoint& p, const ON_3dPoint& q, const ON_3dPoint& a, const ON_3dPoint& b)
{
    const mpq_class dx = mpq_class(q.x) - mpq_class(p.x), dy = mpq_class(q.y) - mpq_class(p.y),
                    dz = mpq_class(q.z) - mpq_class(p.z);
    const mpq_class ex = mpq_class(b.x) - mpq_class(a.x), ey = mpq_class(b.y) - mpq_class(a.y),
                    ez = mpq_class(b.z) - mpq_class(a.z);
    return FirstNonZero(sgn(dy * ez - dz * ey), sgn(dz * ex - dx * ez), sgn(dx * ey - dy * ex));
}

// On which side the shifted segment p -> q passes the directed edge a -> b:
// the sign of (q - p) . ((a - p) x (b - p)) after the shifts. Antisymmetric
// in a and b, so the two triangles of an edge see it from opposite sides.
int EdgeSign(const ON_3dPoint& p, const ON_3dPoint& q, const ON_3dPoint& a, const ON_3dPoint& b)
{
    if (const int exact = Orient3d(q, a, b, p); exact != 0)
        return exact;
    // The common shift d adds d . ((q - p) x (b - a)).
    if (const int byShift = LeadingDirectionCrossSign(p, q, a, b); byShift != 0)
        return byShift;
    // The segment is parallel to the edge in one plane with it: the far
    // end's own shift h adds h . ((a - p) x (b - p)).
    return LeadingCrossSign(p, a, b);
}

} // namespace

int ShiftedSideOfTriangle(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, const ON_3dPoint& p)
{
    if (LeadingCrossSign(a, b, c) == 0)
        return 0;
    if (const int exact = Orient3d(a, b, c, p); exact != 0)
        return exact;
    // det[a - p - d; b - p - d; c - p - d] = det[...] - d . ((b - a) x (c - a)).
    return -LeadingCrossSign(a, b, c);
}

int ShiftedSegmentCrossing(const ON_3dPoint& p, const ON_3dPoint& q, const ON_3dPoint& a, const ON_3dPoint& b,
                           const ON_3dPoint& c)
{
    const int sideP = ShiftedSideOfTriangle(a, b, c, p);
    if (sideP == 0 || ShiftedSideOfTriangle(a, b, c, q) == sideP)
        return 0;
    const int ab = EdgeSign(p, q, a, b);
    if (ab == 0 || EdgeSign(p, q, b, c) != ab || EdgeSign(p, q, c, a) != ab)
        return 0;
    return sideP;
}

} // namespace Vy
