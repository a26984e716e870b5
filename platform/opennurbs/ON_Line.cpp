/*
 * Computes points, nearest parameters and distances on a segment and its infinite extension.
 * DistanceTo gets the nearest point from ClosestPointTo, which finds a parameter and passes it to
 * PointAt; none of them clamps to the segment.
 */
#include "platform/opennurbs/ON_Line.h"

#include "platform/opennurbs/ON_Xform.h"

#include <utility>

bool ON_Line::Create(const ON_3dPoint& start, const ON_3dPoint& end)
{
    from = start;
    to = end;
    return IsValid();
}

bool ON_Line::IsValid() const
{
    return from != to && from.IsValid() && to.IsValid();
}

ON_3dVector ON_Line::Tangent() const
{
    ON_3dVector v = Direction();
    v.Unitize();
    return v;
}

ON_3dPoint ON_Line::PointAt(double t) const
{
    const double s = 1.0 - t;
    // Equal coordinates are returned untouched because s * a + t * a can round away from a.
    const auto lerp = [s, t](double a, double b) { return a == b ? a : s * a + t * b; };
    return {lerp(from.x, to.x), lerp(from.y, to.y), lerp(from.z, to.z)};
}

bool ON_Line::ClosestPointTo(const ON_3dPoint& point, double* t) const
{
    if (!t)
        return false;
    const ON_3dVector D = Direction();
    const double DoD = D.LengthSquared();
    // A NaN length fails this test too and gives 0. For a line from x = 0 to x = 10 and the point
    // (9, 3, 0), the end is nearer, so t = 1 + (-1 * 10) / 100 = 0.9.
    if (DoD > 0.0) {
        // Measure from the nearer end to keep the rounding error small.
        if (point.DistanceTo(from) <= point.DistanceTo(to))
            *t = ((point - from) * D) / DoD;
        else
            *t = 1.0 + ((point - to) * D) / DoD;
    } else {
        *t = 0.0;
    }
    return true;
}

ON_3dPoint ON_Line::ClosestPointTo(const ON_3dPoint& point) const
{
    double t = 0.0;
    ClosestPointTo(point, &t);
    return PointAt(t);
}

double ON_Line::DistanceTo(const ON_3dPoint& point) const
{
    return point.DistanceTo(ClosestPointTo(point));
}

bool ON_Line::Transform(const ON_Xform& xform)
{
    from = xform * from;
    to = xform * to;
    return true;
}

void ON_Line::Reverse()
{
    std::swap(from, to);
}
