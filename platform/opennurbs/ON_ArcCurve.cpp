/*
 * Represents a circular arc as a curve by mapping a parameter linearly from the domain m_t to the
 * arc's angle interval, then taking cosine and sine along the plane's axes. Evaluate, GetNurbForm
 * and Split go through that same mapping, so the domain and the angle interval must change
 * together. Transform, SetDomain and Reverse first call DestroyCurveTree, because a tree built for
 * the former shape or domain would no longer match. Read and GetNurbForm build their results in
 * locals and store them once every step has succeeded.
 */
#include "platform/opennurbs/ON_ArcCurve.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_RecordIO.h"
#include "platform/opennurbs/ON_Xform.h"

#include <cmath>
#include <vector>

// openNURBS's class id of ON_ArcCurve.
ON_OBJECT_IMPLEMENT(ON_ArcCurve, ON_Curve, "CF33BE2A-09B4-11d4-BFFB-0010830122F0")

namespace {

// The negated test also catches a NaN length, so zero and NaN both give [0, 1] and the domain
// still increases. A quarter turn of radius 2 gives [0, 3.14159...].
ON_Interval LengthDomain(const ON_Arc& arc)
{
    double length = arc.Length();
    if (!(length > 0.0))
        length = 1.0;
    return {0.0, length};
}

// The angle starts at 0, so the start and end of the circle meet at origin + radius * xaxis.
ON_Arc FullCircle(const ON_Circle& circle)
{
    ON_Arc arc;
    arc.plane = circle.plane;
    arc.radius = circle.radius;
    arc.m_angle = ON_Interval(0.0, ON_2PI);
    return arc;
}

// cos and sin of angle a, snapped at quarter turns so that points on the
// axes of the arc's plane come out exact even far from the origin.
void SnappedCosSin(double a, double* c, double* s)
{
    *c = std::cos(a);
    *s = std::sin(a);
    // Either half of the test is enough to detect a quarter turn, since the squares of cosine and
    // sine add up to 1. The computed cos(pi/2) is about 6e-17, which becomes exactly 0 while the
    // sine becomes 1. Without this, a large radius would multiply that residue into the point.
    if (std::fabs(*c) < ON_EPSILON || std::fabs(*s) > 1.0 - ON_EPSILON) {
        *c = 0.0;
        *s = (*s < 0.0) ? -1.0 : 1.0;
    } else if (std::fabs(*s) < ON_EPSILON || std::fabs(*c) > 1.0 - ON_EPSILON) {
        *s = 0.0;
        *c = (*c < 0.0) ? -1.0 : 1.0;
    }
}

ON_3dPoint ArcPoint(const ON_Arc& arc, double a)
{
    double c = 0.0;
    double s = 0.0;
    SnappedCosSin(a, &c, &s);
    return arc.plane.origin + (arc.radius * c) * arc.plane.xaxis + (arc.radius * s) * arc.plane.yaxis;
}

} // namespace

ON_ArcCurve::ON_ArcCurve(const ON_Arc& arc) : m_arc(arc), m_t(LengthDomain(arc)) {}

// m_t is computed from m_arc, which works because m_arc is declared first in the class and so is
// initialised first.
ON_ArcCurve::ON_ArcCurve(const ON_Circle& circle) : m_arc(FullCircle(circle)), m_t(LengthDomain(m_arc)) {}

ON_ArcCurve::ON_ArcCurve(const ON_Arc& arc, double t0, double t1) : m_arc(arc), m_t(t0, t1) {}

ON_ArcCurve::ON_ArcCurve(const ON_Circle& circle, double t0, double t1) : m_arc(FullCircle(circle)), m_t(t0, t1)
{
}

ON_ArcCurve& ON_ArcCurve::operator=(const ON_Arc& arc)
{
    m_arc = arc;
    m_t = LengthDomain(arc);
    m_dim = 3;
    return *this;
}

ON_ArcCurve& ON_ArcCurve::operator=(const ON_Circle& circle)
{
    // FullCircle returns an ON_Arc, so this picks the arc overload, which also resets the domain
    // and dimension.
    return *this = FullCircle(circle);
}

bool ON_ArcCurve::IsValid() const
{
    return m_t.IsIncreasing() && m_arc.IsValid();
}

ON_BoundingBox ON_ArcCurve::BoundingBox() const
{
    ON_BoundingBox box;
    if (!m_arc.IsValid())
        return box;
    const double a0 = m_arc.m_angle[0];
    const double a1 = m_arc.m_angle[1];
    // The first call, with false, starts the box afresh at one end point; the second, with true,
    // grows it to take in the other end.
    box.Set(ArcPoint(m_arc, a0), false);
    box.Set(ArcPoint(m_arc, a1), true);
    const ON_3dPoint& c = m_arc.plane.origin;
    const ON_3dVector& X = m_arc.plane.xaxis;
    const ON_3dVector& Y = m_arc.plane.yaxis;
    const double r = m_arc.radius;
    const int dim = (m_dim == 2) ? 2 : 3;
    for (int k = 0; k < dim; ++k) {
        // Coordinate k is c[k] + r*R*cos(a - phi): extreme at phi and phi + pi.
        const double R = std::hypot(X[k], Y[k]);
        // The coordinate is constant along the arc, so the end points already cover it, and phi
        // would have no meaning.
        if (R == 0.0)
            continue;
        const double phi = std::atan2(Y[k], X[k]);
        for (int e = 0; e < 2; ++e) {
            const double extreme = phi + e * ON_PI;
            // This is the first angle at or after a0 that matches the extreme up to whole turns.
            // For phi = 0 and an arc from pi/2 to pi, the maximum gives ceil(0.25) = 1, so a = 2pi
            // lies past a1 and is skipped; the minimum gives a = pi, which counts.
            double a = extreme + ON_2PI * std::ceil((a0 - extreme) / ON_2PI);
            for (; a <= a1; a += ON_2PI) {
                const double value = c[k] + (e == 0 ? r * R : -r * R);
                if (value < box.m_min[k])
                    box.m_min[k] = value;
                if (value > box.m_max[k])
                    box.m_max[k] = value;
            }
        }
    }
    // The end points were added with their full z, so it is flattened here for a 2-D curve.
    if (dim == 2)
        box.m_min.z = box.m_max.z = 0.0;
    return box;
}

bool ON_ArcCurve::Transform(const ON_Xform& xform)
{
    DestroyCurveTree();
    return m_arc.Transform(xform);
}

bool ON_ArcCurve::SetDomain(double t0, double t1)
{
    // Written as a negation so that NaN ends are refused along with equal or decreasing ones.
    if (!(t0 < t1))
        return false;
    DestroyCurveTree();
    m_t.Set(t0, t1);
    return true;
}

bool ON_ArcCurve::Reverse()
{
    DestroyCurveTree();
    // The domain is reversed only when the arc was, which keeps the two paired.
    // ON_Interval::Reverse negates and swaps the ends, so [0, 3] becomes [-3, 0] and the point at
    // t is found at -t.
    if (m_arc.Reverse())
        m_t.Reverse();
    return true;
}

bool ON_ArcCurve::IsClosed() const
{
    // The sweep is compared, not the end points, so an arc of zero angle does not count as closed.
    return std::fabs(std::fabs(m_arc.AngleRadians()) - ON_2PI) <= ON_ZERO_TOLERANCE;
}

bool ON_ArcCurve::Evaluate(double t, int der_count, int v_stride, double* v, int, int*) const
{
    const int dim = (m_dim == 2) ? 2 : 3;
    // The stride must hold a whole row, and an increasing domain keeps the divisions by its length
    // below from dividing by zero.
    if (!v || der_count < 0 || v_stride < dim || !(m_t[0] < m_t[1]))
        return false;
    // Change of angle per unit of parameter: a quarter circle over [0, 1] has rate pi/2, and
    // derivative k carries that rate to the power k.
    const double rate = m_arc.m_angle.Length() / m_t.Length();
    const double a = m_arc.m_angle.ParameterAt(m_t.NormalizedParameterAt(t));
    double c = 0.0;
    double s = 0.0;
    SnappedCosSin(a, &c, &s);
    c *= m_arc.radius;
    s *= m_arc.radius;
    const ON_Plane& plane = m_arc.plane;
    const ON_3dPoint p = plane.origin + c * plane.xaxis + s * plane.yaxis;
    for (int i = 0; i < dim; ++i)
        v[i] = p[i];
    double scale = 1.0;
    // With radius 2, angle 0 and rate 1, (c, s) starts as (2, 0); the first derivative uses (0,
    // 2), which is 2 * yaxis, and the second (-2, 0), which points back to the centre.
    for (int k = 1; k <= der_count; ++k) {
        // Each derivative turns (c, s) a quarter turn and scales by the rate.
        const double turned = c;
        c = -s;
        s = turned;
        scale *= rate;
        const ON_3dVector d = scale * (c * plane.xaxis + s * plane.yaxis);
        v += v_stride;
        for (int i = 0; i < dim; ++i)
            v[i] = d[i];
    }
    return true;
}

bool ON_ArcCurve::Write(ON_BinaryArchive& archive) const
{
    // Read takes the fields in this same order, so the two must change together; the chain stops
    // at the first failed write.
    return archive.Write3dmChunkVersion(1, 0) && archive.WriteArc(m_arc) && archive.WriteInterval(m_t) &&
           archive.WriteInt(m_dim);
}

bool ON_ArcCurve::Read(ON_BinaryArchive& archive)
{
    int major = 0;
    int minor = 0;
    // Reading into locals leaves the curve as it was when a later field fails.
    ON_Arc arc;
    ON_Interval t;
    int dim = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadArc(arc) ||
        !archive.ReadInterval(t) || !archive.ReadInt(&dim))
        return false;
    m_arc = arc;
    m_t = t;
    m_dim = (dim == 2 || dim == 3) ? dim : 3;
    return true;
}

int ON_ArcCurve::GetNurbForm(ON_NurbsCurve& nurbs_curve, double, const ON_Interval* subdomain) const
{
    if (!IsValid())
        return 0;
    // A part is cut from the arc itself: the NURBS form runs with another
    // parameter, so the same numbers would name other points on it.
    ON_Arc arc = m_arc;
    ON_Interval domain = m_t;
    if (subdomain && *subdomain != m_t) {
        if (!subdomain->IsIncreasing() || subdomain->Min() < m_t[0] || subdomain->Max() > m_t[1])
            return 0;
        domain = *subdomain;
        // For angles [0, pi/2] over the domain [0, 2], the subdomain [1, 2] yields the angles
        // [pi/4, pi/2].
        arc.m_angle = ON_Interval(m_arc.m_angle.ParameterAt(m_t.NormalizedParameterAt(domain[0])),
                                  m_arc.m_angle.ParameterAt(m_t.NormalizedParameterAt(domain[1])));
    }
    ON_NurbsCurve c;
    // SetDomain moves the NURBS form onto the requested interval, so both curves start and end at
    // the same parameters, though they may differ in between.
    if (!arc.GetNurbForm(c) || !c.SetDomain(domain[0], domain[1]))
        return 0;
    if (m_dim == 2 && !c.ChangeDimension(2))
        return 0;
    nurbs_curve = std::move(c);
    return 2;
}

bool ON_ArcCurve::GetLength(double* length, double, const ON_Interval* sub_domain) const
{
    if (!length || !IsValid())
        return false;
    double fraction = 1.0;
    if (sub_domain) {
        // Min and Max order the ends, so a decreasing sub-domain is accepted too; the absolute
        // value below makes its length positive.
        if (!(sub_domain->Min() >= m_t[0] && sub_domain->Max() <= m_t[1]))
            return false;
        fraction = sub_domain->Length() / m_t.Length();
    }
    *length = std::fabs(fraction) * m_arc.Length();
    return true;
}

bool ON_ArcCurve::Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const
{
    if (!IsValid() || !SplitTargetsUsable<ON_ArcCurve>(t, left_side, right_side))
        return false;
    // For angles [0, pi] over [0, 4], t = 1 gives a = pi/4: the left part runs [0, pi/4] over [0,
    // 1], the right [pi/4, pi] over [1, 4]. Both keep the original rate of angle per parameter.
    const double a = m_arc.m_angle.ParameterAt(m_t.NormalizedParameterAt(t));
    ON_Arc first = m_arc;
    ON_Arc second = m_arc;
    first.m_angle = ON_Interval(m_arc.m_angle[0], a);
    second.m_angle = ON_Interval(a, m_arc.m_angle[1]);
    ON_ArcCurve left(first, m_t[0], t);
    ON_ArcCurve right(second, t, m_t[1]);
    // The constructors leave m_dim at 3, so a 2-D curve has to pass its dimension on.
    left.m_dim = right.m_dim = m_dim;
    HandOut(std::move(left), std::move(right), left_side, right_side);
    return true;
}

bool ON_ArcCurve::IsArc(const ON_Plane* plane, ON_Arc* arc, double tolerance) const
{
    if (!m_arc.IsValid())
        return false;
    if (plane) {
        // The height over the plane runs as c + a cos t + b sin t along the
        // circle: its extremes are at the ends and where the circle's
        // tangent is parallel to the plane.
        const double tol = tolerance > 0.0 ? tolerance : ON_ZERO_TOLERANCE;
        const auto height = [&](double t) { return std::fabs((m_arc.PointAt(t) - plane->origin) * plane->zaxis); };
        const double a = m_arc.radius * (m_arc.plane.xaxis * plane->zaxis);
        const double b = m_arc.radius * (m_arc.plane.yaxis * plane->zaxis);
        std::vector<double> angles{m_arc.m_angle[0], m_arc.m_angle[1]};
        const double extreme = std::atan2(b, a);
        // atan2 lies in [-pi, pi], so these nine candidates, half a turn apart, reach every
        // extreme for angles between -3pi and 3pi. Those outside the arc's interval are dropped.
        for (int k = -4; k <= 4; ++k) {
            const double t = extreme + k * ON_PI;
            if (m_arc.m_angle.Includes(t))
                angles.push_back(t);
        }
        for (const double t : angles)
            if (!(height(t) <= tol))
                return false;
    }
    if (arc)
        *arc = m_arc;
    return true;
}
