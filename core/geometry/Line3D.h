// Line3D: an infinite line, origin + t * direction with a unit direction, so
// parameters are lengths along the line. It answers nearest points, the
// common perpendicular of two lines and a parallel test; the 3-D view's
// rotation animation finds the axis between two camera poses with it.
//
// A zero direction stays zero (and such a line counts as parallel to every
// line). A default-constructed line has its origin and direction at zero.
// The closest-pair computation runs in double precision. Plain value; no
// member throws; any thread may read a line nobody writes.
#pragma once

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class Line3D {
public:
    Line3D() = default;
    // Stores both; the direction is made a unit vector (ON_3dVector::Unitize).
    Line3D(const ON_3dPoint& origin, const ON_3dVector& direction);

    const ON_3dPoint& Origin() const { return m_origin; }
    const ON_3dVector& Direction() const { return m_direction; }

    // t = (p - origin) . direction, the parameter of the foot of the
    // perpendicular from p. Always true.
    bool CalcNearestPoint(const ON_3dPoint& p, double& t) const;
    // Parameters t on this line and s on other of the closest pair of points;
    // false, with t and s untouched, when the lines are parallel (IsParallel)
    // or the pair is not finite (a line that is not finite).
    bool CalcNearestPoint(const Line3D& other, double& t, double& s) const;
    // The common perpendicular: the line through this line's point of the
    // closest pair, along this direction x other direction (normalised);
    // false (out untouched) when the lines are parallel.
    bool CreateBothPrpLine(const Line3D& other, Line3D& out) const;
    // |direction x other direction| < sin(0.1 degree): the directions are
    // within 0.1 degree of each other or of opposite directions.
    bool IsParallel(const Line3D& other) const;
    // origin + t * direction.
    ON_3dPoint ParameterToPoint(double t) const;

private:
    ON_3dPoint m_origin;
    ON_3dVector m_direction;
};

} // namespace Vy
