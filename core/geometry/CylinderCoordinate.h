// CylinderCoordinate: cylindrical coordinates about a Line3D axis, in which
// the 3-D view interpolates camera positions around that axis.
//
// A Coord is (parameter along the axis from its origin, distance from the
// axis, angle in radians about the axis direction, measured from the
// reference towards direction x reference). The reference is a unit vector
// perpendicular to the axis, or zero when the given reference was parallel to
// the axis (then every Coord converts to the axis point at its parameter).
// Value type; no member throws; any thread may read an object nobody writes.
#pragma once

#include "core/geometry/Line3D.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class CylinderCoordinate {
public:
    struct Coord {
        double param = 0.0;  // along the axis
        double radius = 0.0; // distance from the axis
        double angle = 0.0;  // radians, -pi to pi when computed from a point
    };

    // Copies the axis; the reference loses its component along the axis
    // direction and is made a unit vector (ON_3dVector::Unitize).
    CylinderCoordinate(const Line3D& axis, const ON_3dVector& reference);
    virtual ~CylinderCoordinate() = default;

    const Line3D& Axis() const { return m_axis; }
    const ON_3dVector& Reference() const { return m_reference; }

    // p = axis point at c.param + c.radius (cos(angle) reference +
    // sin(angle) direction x reference).
    void Convert(const Coord& c, ON_3dPoint& p) const;
    // The foot parameter of p on the axis, the distance from the foot, and
    // atan2((reference x v) . direction, reference . v) with v the unit vector
    // from the foot to p (angle 0 for a point on the axis).
    void Convert(const ON_3dPoint& p, Coord& c) const;

private:
    Line3D m_axis;
    ON_3dVector m_reference;
};

} // namespace Vy
