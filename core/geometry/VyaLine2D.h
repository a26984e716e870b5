// VyaLine2D: an infinite line in the plane, given by an origin and a
// direction that is not normalised; the parameter t names the point
// origin + direction * t. The band polygon uses it for its mitre points, the
// trim-loop code for intersections and perpendicular feet.
//
// Plain value; nothing throws; values may be shared between threads that
// only read them.
#pragma once

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VyaLine2D {
public:
    // Origin the unset point and a zero direction: not valid until set.
    VyaLine2D();
    // Origin a, direction b - a.
    VyaLine2D(const ON_2dPoint& a, const ON_2dPoint& b);
    VyaLine2D(const ON_2dPoint& origin, const ON_2dVector& direction);

    // The direction is longer than 1e-12.
    bool IsValid() const;
    // origin + direction * t.
    ON_2dPoint ParameterToPoint(double t) const;
    void SetOrigin(const ON_2dPoint& origin) { m_origin = origin; }
    void SetDir(const ON_2dVector& direction) { m_direction = direction; }

    // The intersection with other: this line's parameter into *t and the
    // other's into *s (each only when its pointer is not null), so that
    // ParameterToPoint(*t) == other.ParameterToPoint(*s). False, writing
    // nothing, when the cross product of the two directions is below 1e-12
    // in magnitude (parallel or degenerate lines).
    bool CalcIntersection(const VyaLine2D& other, double* t, double* s) const;
    // The foot of the perpendicular from p: the foot point, its parameter
    // and the signed distance (positive when p lies left of the direction),
    // each written only when its pointer is not null. False, writing
    // nothing, for a direction shorter than 1e-12.
    bool CalcPrpPoint(const ON_2dPoint& p, ON_2dPoint* foot, double* t, double* distance) const;

private:
    ON_2dPoint m_origin;
    ON_2dVector m_direction;
};

} // namespace Vy
