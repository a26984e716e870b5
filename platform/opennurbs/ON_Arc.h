// ON_Arc: a piece of an ON_Circle, openNURBS's conventions.
//
// The arc is the circle's points for t in m_angle (radians, increasing,
// at most 2pi long); PointAt(t) and TangentAt(t) are the circle's. A
// default-constructed arc is the full unit circle in the world XY plane.
// Plain value; no member throws.
#pragma once

#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_Interval.h"

class ON_BoundingBox;

class ON_Arc : public ON_Circle {
public:
    ON_Interval m_angle{0.0, ON_2PI};

    constexpr ON_Arc() = default;
    // From angle 0 to angle_radians.
    ON_Arc(const ON_Circle& circle, double angle_radians);
    ON_Arc(const ON_Circle& circle, const ON_Interval& angle_interval_radians);
    ON_Arc(const ON_Plane& plane, double radius, double angle_radians);
    // The plane moved to center.
    ON_Arc(const ON_Plane& plane, const ON_3dPoint& center, double radius, double angle_radians);
    // Through three points; see Create.
    ON_Arc(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R);

    // A decreasing interval is swapped and the arc reversed, and an interval
    // longer than 2pi is cut to 2pi; both return false (bogus input), as does
    // an arc that fails IsValid().
    bool Create(const ON_Circle& circle, double angle_radians);
    bool Create(const ON_Circle& circle, const ON_Interval& angle_interval_radians);
    bool Create(const ON_Plane& plane, double radius, double angle_radians);
    bool Create(const ON_Plane& plane, const ON_3dPoint& center, double radius, double angle_radians);
    // The arc that starts at P, passes through Q and ends at R. False (zero
    // arc in the world XY plane) for collinear points.
    bool Create(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R);

    // A valid circle and a valid angle interval with
    // ON_ZERO_TOLERANCE < length <= 2pi + ON_ZERO_TOLERANCE.
    bool IsValid() const;

    double AngleRadians() const { return m_angle[1] - m_angle[0]; }
    double AngleDegrees() const { return AngleRadians() * ON_RADIANS_TO_DEGREES; }
    ON_Interval Domain() const { return m_angle; }
    ON_3dPoint StartPoint() const { return PointAt(m_angle[0]); }
    ON_3dPoint MidPoint() const { return PointAt(m_angle.Mid()); }
    ON_3dPoint EndPoint() const { return PointAt(m_angle[1]); }
    double Length() const;
    // The tight box of the arc's points: its two ends and every point of the
    // arc where a coordinate is extreme. False (box untouched) for an arc
    // that fails IsValid().
    bool BoundingBox(ON_BoundingBox& box) const;

    // Keeps the start point and sweeps angle_radians from it, counter-
    // clockwise about the normal for a positive angle. A negative angle
    // sweeps the other way: the circle is reversed (so the interval stays
    // increasing and now starts at minus the old start angle). False, and
    // unchanged, when the angle is not acceptable (see
    // SetAngleIntervalRadians).
    bool SetAngleRadians(double angle_radians);
    // Accepts an increasing (or shorter than ON_EPSILON) interval shorter
    // than 2pi*(1 + ON_SQRT_EPSILON); otherwise false and unchanged.
    bool SetAngleIntervalRadians(const ON_Interval& angle_radians);

    // Same point set, traversed the other way: the interval is negated and
    // the circle reversed.
    bool Reverse();
    // The arc as a rational quadratic NURBS curve over the domain m_angle:
    // 1 to 4 equal spans (one per started quarter turn), each a circular
    // Bezier arc with end weights 1 and middle weight cos(half the span's
    // angle), double knots at the span ends (whose angles they are). 2 on
    // success, 0 for an invalid arc.
    int GetNurbForm(ON_NurbsCurve& nurbs_curve) const;
};
