// ON_Cone: a right circular cone, openNURBS's conventions.
//
// The apex is plane.origin and the axis is plane.zaxis. The base circle lies
// at height `height` along the axis with radius `radius`; the ring at height
// h has radius (radius/height)*h. Both height and radius may be negative
// (a negative height puts the base below the apex). PointAt and NormalAt take
// an angle about the axis (0 on plane.xaxis) and a height. A
// default-constructed cone has the world XY plane, height 0 and radius 1 and
// is not valid. Plain value; no member throws.
#pragma once

#include "platform/opennurbs/ON_Circle.h"

class ON_Cone {
public:
    ON_Plane plane;
    double height = 0.0;
    double radius = 1.0;

    constexpr ON_Cone() = default;
    ON_Cone(const ON_Plane& plane, double height, double radius);

    bool Create(const ON_Plane& plane, double height, double radius);
    // A valid plane, height != 0 and radius != 0.
    bool IsValid() const;

    const ON_3dPoint& ApexPoint() const { return plane.origin; }
    const ON_3dVector& Axis() const { return plane.zaxis; }
    // Centre of the base circle.
    ON_3dPoint BasePoint() const { return plane.origin + height * plane.zaxis; }
    // The base circle (at `height`, radius `radius`, axes parallel to the
    // cone's plane).
    ON_Circle BaseCircle() const;

    // Point at angle radial_parameter on the ring at height height_parameter.
    // For height 0 the ring radius is 0 at height 0 and `radius` elsewhere.
    ON_3dPoint PointAt(double radial_parameter, double height_parameter) const;
    // Unit normal at PointAt(radial_parameter, any height): the ring's
    // direction of travel crossed with the ruling from the apex, the same all
    // along a ruling. For radius > 0 this is openNURBS's NormalAt exactly:
    // with height > 0 it points away from the axis and back toward the apex
    // side, with height < 0 toward the axis. (For a negative radius openNURBS
    // evaluates the ruling opposite the point PointAt returns; here the
    // normal belongs to that point, keeping the same orientation rule.)
    // Zero when undefined.
    ON_3dVector NormalAt(double radial_parameter, double height_parameter) const;
};
