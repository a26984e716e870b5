/*
 * Builds circular arcs, changes their angle range and turns them into bounding boxes and rational
 * quadratic curves. The constructors and the other Create overloads lead to the Create that takes
 * a circle and an interval, which repairs the interval and reports whether it had to. Circle and
 * interval describe the arc together: reversing the circle maps angle t to -t, so the interval has
 * to be negated with it. BoundingBox and GetNurbForm refuse an arc that fails IsValid().
 */
#include "platform/opennurbs/ON_Arc.h"

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_NurbsCurve.h"

#include <cmath>

ON_Arc::ON_Arc(const ON_Circle& circle, double angle_radians)
{
    // The result of Create is dropped here, as in the other constructors. IsValid() shows an
    // unusable arc afterwards, but not that an interval was repaired: 3pi cut to 2pi passes.
    Create(circle, angle_radians);
}

ON_Arc::ON_Arc(const ON_Circle& circle, const ON_Interval& angle_interval_radians)
{
    Create(circle, angle_interval_radians);
}

ON_Arc::ON_Arc(const ON_Plane& p, double r, double angle_radians)
{
    Create(p, r, angle_radians);
}

ON_Arc::ON_Arc(const ON_Plane& p, const ON_3dPoint& center, double r, double angle_radians)
{
    Create(p, center, r, angle_radians);
}

ON_Arc::ON_Arc(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R)
{
    Create(P, Q, R);
}

bool ON_Arc::Create(const ON_Circle& circle, double angle_radians)
{
    return Create(circle, ON_Interval(0.0, angle_radians));
}

bool ON_Arc::Create(const ON_Circle& circle, const ON_Interval& angle_interval_radians)
{
    bool ok = true;
    plane = circle.plane;
    plane.UpdateEquation();
    radius = circle.radius;
    m_angle = angle_interval_radians;
    // For [0, -pi/2], Swap gives [-pi/2, 0] and Reverse then gives [0, pi/2] on the reversed
    // circle, so the arc still starts at the same point and sweeps the way the caller asked.
    if (m_angle.IsDecreasing()) {
        // The interval must never decrease: run the other way round instead.
        ok = false;
        m_angle.Swap();
        Reverse();
    }
    if (m_angle.Length() > ON_2PI) {
        ok = false;
        m_angle.m_t[1] = m_angle.m_t[0] + ON_2PI;
    }
    return ok && IsValid();
}

bool ON_Arc::Create(const ON_Plane& p, double r, double angle_radians)
{
    return Create(ON_Circle(p, r), ON_Interval(0.0, angle_radians));
}

bool ON_Arc::Create(const ON_Plane& p, const ON_3dPoint& center, double r, double angle_radians)
{
    return Create(ON_Circle(p, center, r), ON_Interval(0.0, angle_radians));
}

bool ON_Arc::Create(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R)
{
    ON_Circle c;
    double a = 0.0;
    // The interval starts at 0, which relies on the three-point circle having P at angle 0; the
    // angle of R is then the sweep. An angle of 0 would leave no arc and is refused.
    if (c.Create(P, Q, R) && c.ClosestPointTo(R, &a) && a > 0.0 && Create(c, ON_Interval(0.0, a)))
        return true;
    plane = ON_Plane::World_xy;
    radius = 0.0;
    m_angle.Set(0.0, 0.0);
    return false;
}

bool ON_Arc::IsValid() const
{
    const double a = AngleRadians();
    return ON_Circle::IsValid() && m_angle.IsValid() && a > ON_ZERO_TOLERANCE && a <= ON_2PI + ON_ZERO_TOLERANCE;
}

bool ON_Arc::BoundingBox(ON_BoundingBox& box) const
{
    if (!IsValid())
        return false;
    ON_BoundingBox result(StartPoint(), StartPoint());
    result.Set(EndPoint(), true);
    // Coordinate k along the arc is centre_k + r (X_k cos t + Y_k sin t),
    // extreme where t = atan2(Y_k, X_k) (+ pi); take those angles that the
    // arc's interval reaches, turned by whole turns into it.
    const double t0 = m_angle[0];
    const double t1 = m_angle[1];
    for (int k = 0; k < 3; ++k) {
        const double xk = plane.xaxis[k];
        const double yk = plane.yaxis[k];
        // This coordinate is constant along the circle, so the end points already cover it.
        if (xk == 0.0 && yk == 0.0)
            continue;
        const double phi = std::atan2(yk, xk);
        for (const double extreme : {phi, phi + ON_PI}) {
            // fmod keeps the sign of its first argument, so the inner result may be negative;
            // adding 2pi and reducing again gives an offset in [0, 2pi) from t0. With t0 = 0, an
            // extreme at -pi/2 becomes 3pi/2, which an arc ending at pi/2 does not reach.
            const double t = t0 + std::fmod(std::fmod(extreme - t0, 2.0 * ON_PI) + 2.0 * ON_PI, 2.0 * ON_PI);
            if (t <= t1)
                result.Set(PointAt(t), true);
        }
    }
    box = result;
    return true;
}

double ON_Arc::Length() const
{
    return std::fabs(AngleRadians() * radius);
}

bool ON_Arc::SetAngleRadians(double angle_radians)
{
    const double a0 = m_angle.m_t[0];
    if (angle_radians < 0.0) {
        // The interval [a0 + a, a0] traversed backwards covers the same
        // points as [a0, a0 + a] would; check before changing anything.
        const ON_Interval reversed(-a0, -(a0 + angle_radians));
        if (!SetAngleIntervalRadians(reversed))
            return false;
        // Only the circle is reversed, because the interval is already negated; ON_Arc::Reverse()
        // would negate it again. From a0 = 1 and a sweep of -0.5 the interval is [-1, -0.5], and
        // -1 on the reversed circle is the old start point.
        ON_Circle::Reverse();
        return true;
    }
    return SetAngleIntervalRadians(ON_Interval(a0, a0 + angle_radians));
}

bool ON_Arc::SetAngleIntervalRadians(const ON_Interval& angle_radians)
{
    // Acceptance here is not validity: [1, 1] is stored, yet IsValid() then fails.
    const bool ok = (angle_radians.IsIncreasing() || std::fabs(angle_radians.Length()) < ON_EPSILON) &&
                    angle_radians.Length() < (1.0 + ON_SQRT_EPSILON) * ON_2PI;
    if (ok)
        m_angle = angle_radians;
    return ok;
}

bool ON_Arc::Reverse()
{
    m_angle.Reverse();
    return ON_Circle::Reverse();
}

int ON_Arc::GetNurbForm(ON_NurbsCurve& nurbs_curve) const
{
    if (!IsValid())
        return 0;
    const double a0 = m_angle[0];
    const double a1 = m_angle[1];
    const double angle = a1 - a0;
    const double slack = 1.0 + ON_SQRT_EPSILON;
    // The slack keeps a quarter turn that rounding made slightly too long in one span. Spans stay
    // near pi/2 or below, so w is at least about 0.707 and the division by it below is harmless.
    const int spans = angle <= 0.5 * ON_PI * slack ? 1 : angle <= ON_PI * slack ? 2 : angle <= 1.5 * ON_PI * slack ? 3 : 4;
    const double step = angle / spans;
    const double w = std::cos(0.5 * step);
    ON_NurbsCurve c(3, true, 3, 2 * spans + 1);
    for (int k = 0; k <= spans; ++k) {
        // The last angle is a1 itself, since a0 + spans * step may round differently; the curve
        // then ends exactly at EndPoint().
        const double a = k == spans ? a1 : a0 + k * step;
        c.SetCV(2 * k, PointAt(a));
    }
    for (int k = 0; k < spans; ++k) {
        const double m = a0 + (k + 0.5) * step;
        // The end tangents of a span meet at distance radius / w from the centre, along the middle
        // angle. SetCV takes homogeneous coordinates, hence the factor w: a unit quarter arc from
        // angle 0 has its corner at (1, 1), stored as about (0.707, 0.707, 0, 0.707).
        const ON_3dPoint M = plane.origin + (radius / w) * (std::cos(m) * plane.xaxis + std::sin(m) * plane.yaxis);
        c.SetCV(2 * k + 1, ON_4dPoint(M.x * w, M.y * w, M.z * w, w));
    }
    // Knots: a0 a0 | a0+step a0+step | ... | a1 a1 (2 * spans + 2 of them).
    for (int k = 0; k <= spans; ++k) {
        const double a = k == spans ? a1 : a0 + k * step;
        c.SetKnot(2 * k, a);
        c.SetKnot(2 * k + 1, a);
    }
    nurbs_curve = std::move(c);
    return 2;
}
