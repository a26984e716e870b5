// ON_Cylinder: a right circular cylinder, openNURBS's conventions.
//
// The cylinder is the circle swept along its normal (circle.plane.zaxis) from
// height[0] to height[1]; equal heights mean an infinite cylinder. PointAt
// and NormalAt take the circle's angle parameter and a height. A
// default-constructed cylinder has the unit circle in the world XY plane and
// heights 0, 0. Plain value; no member throws.
#pragma once

#include "platform/opennurbs/ON_Circle.h"

class ON_Cylinder {
public:
    ON_Circle circle;
    double height[2] = {0.0, 0.0};

    constexpr ON_Cylinder() = default;
    // See Create.
    ON_Cylinder(const ON_Circle& circle, double height);

    // height > 0 gives heights [0, height]; otherwise [height, 0] (so a
    // height of 0 gives an infinite cylinder). Returns IsValid().
    bool Create(const ON_Circle& circle, double height);
    // The circle is valid.
    bool IsValid() const { return circle.IsValid(); }
    // height[0] != height[1].
    bool IsFinite() const { return height[0] != height[1]; }

    const ON_3dVector& Axis() const { return circle.plane.zaxis; }
    const ON_3dPoint& Center() const { return circle.plane.origin; }
    // height[1] - height[0].
    double Height() const { return height[1] - height[0]; }

    // circle.PointAt(s) + t*axis.
    ON_3dPoint PointAt(double s, double t) const;
    // Unit outward radial direction at angle s (independent of t).
    ON_3dVector NormalAt(double s, double t) const;
};
