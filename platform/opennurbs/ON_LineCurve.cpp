/*
 * Implements a line segment as a parametric curve by mapping the domain m_t linearly onto the 0 to
 * 1 parameter of m_line. Evaluation, NURBS conversion, length and splitting all derive from those
 * two members, with m_dim deciding whether z counts. Transform, SetDomain, Reverse and the end
 * point setters call DestroyCurveTree before they change anything, so that no tree built from the
 * old shape remains.
 */
#include "platform/opennurbs/ON_LineCurve.h"

#include <cmath>

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_RecordIO.h"
#include "platform/opennurbs/ON_Xform.h"

// openNURBS's class id of ON_LineCurve.
ON_OBJECT_IMPLEMENT(ON_LineCurve, ON_Curve, "4ED7D4DB-E947-11d3-BFE5-0010830122F0")

namespace {

// Arc-length domain, or [0, 1] for a (nearly) degenerate line.
ON_Interval LengthDomain(const ON_Line& line)
{
    double length = line.Length();
    // Written as a negated comparison so that a NaN length also falls back to 1.
    if (!(length > ON_ZERO_TOLERANCE))
        length = 1.0;
    return {0.0, length};
}

} // namespace

// m_t is computed from m_line, which works only because the class declares m_line first and
// members are initialised in that order.
ON_LineCurve::ON_LineCurve(const ON_2dPoint& a, const ON_2dPoint& b)
    : m_line(ON_3dPoint(a), ON_3dPoint(b)), m_t(LengthDomain(m_line)), m_dim(2)
{
}

ON_LineCurve::ON_LineCurve(const ON_3dPoint& a, const ON_3dPoint& b)
    : m_line(a, b), m_t(LengthDomain(m_line)), m_dim(3)
{
}

ON_LineCurve::ON_LineCurve(const ON_Line& line) : m_line(line), m_t(LengthDomain(line)), m_dim(3) {}

ON_LineCurve::ON_LineCurve(const ON_Line& line, double t0, double t1) : m_line(line), m_t(t0, t1), m_dim(3) {}

ON_LineCurve& ON_LineCurve::operator=(const ON_Line& line)
{
    m_line = line;
    m_t = LengthDomain(line);
    m_dim = 3;
    return *this;
}

bool ON_LineCurve::IsValid() const
{
    return m_t[0] < m_t[1] && m_line.Length() > 0.0;
}

ON_BoundingBox ON_LineCurve::BoundingBox() const
{
    ON_3dPoint a = m_line.from;
    ON_3dPoint b = m_line.to;
    if (m_dim == 2)
        a.z = b.z = 0.0;
    ON_BoundingBox box;
    // The first Set starts the box at one end and the second, with true, grows it to the other.
    if (box.Set(a, false))
        box.Set(b, true);
    return box;
}

bool ON_LineCurve::Transform(const ON_Xform& xform)
{
    DestroyCurveTree();
    return m_line.Transform(xform);
}

bool ON_LineCurve::SetDomain(double t0, double t1)
{
    // Refuses equal, decreasing and NaN bounds, and leaves the old domain in place.
    if (!(t0 < t1))
        return false;
    DestroyCurveTree();
    m_t.Set(t0, t1);
    return true;
}

bool ON_LineCurve::Reverse()
{
    DestroyCurveTree();
    m_line.Reverse();
    m_t.Reverse();
    return true;
}

bool ON_LineCurve::Evaluate(double t, int der_count, int v_stride, double* v, int, int*) const
{
    const int dim = (m_dim == 2) ? 2 : 3;
    // The increasing domain is required because dt divides below. The stride may exceed dim; the
    // extra slots are left untouched.
    if (!v || der_count < 0 || v_stride < dim || !(m_t[0] < m_t[1]))
        return false;
    const double dt = m_t[1] - m_t[0];
    // The end parameter maps to exactly 1 so that the end point is exact.
    const double s = (t == m_t[1]) ? 1.0 : (t - m_t[0]) / dt;
    const ON_3dPoint p = m_line.PointAt(s);
    // Derivative with respect to t, not s, hence the division by dt. With domain [0, 4] and x
    // running from 0 to 8, t = 1 gives s = 0.25, x = 2 and a first derivative of 2; higher
    // derivatives are 0.
    const ON_3dVector d = (m_line.to - m_line.from) / dt;
    for (int k = 0; k <= der_count; ++k, v += v_stride) {
        for (int i = 0; i < dim; ++i)
            v[i] = (k == 0) ? p[i] : (k == 1 ? d[i] : 0.0);
    }
    return true;
}

bool ON_LineCurve::Write(ON_BinaryArchive& archive) const
{
    return archive.Write3dmChunkVersion(1, 0) && archive.WriteLine(m_line) && archive.WriteInterval(m_t) &&
           archive.WriteInt(m_dim);
}

bool ON_LineCurve::Read(ON_BinaryArchive& archive)
{
    int major = 0;
    int minor = 0;
    ON_Line line;
    ON_Interval t;
    int dim = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadLine(line) ||
        !archive.ReadInterval(t) || !archive.ReadInt(&dim) || (dim != 2 && dim != 3))
        return false;
    // Members are assigned only after the whole record has been read and checked, so a failed read
    // leaves the curve as it was.
    m_line = line;
    m_t = t;
    m_dim = dim;
    return true;
}

int ON_LineCurve::GetNurbForm(ON_NurbsCurve& nurbs_curve, double, const ON_Interval* subdomain) const
{
    if (!m_t.IsIncreasing())
        return 0;
    const int dim = (m_dim == 2) ? 2 : 3;
    ON_NurbsCurve c(dim, false, 2, 2);
    c.SetCV(0, m_line.from);
    c.SetCV(1, m_line.to);
    c.SetKnot(0, m_t[0]);
    c.SetKnot(1, m_t[1]);
    // Trimming works on the local curve, so nurbs_curve is not modified when it fails.
    if (subdomain && *subdomain != m_t && !c.Trim(*subdomain))
        return 0;
    nurbs_curve = std::move(c);
    return 1;
}

bool ON_LineCurve::GetLength(double* length, double, const ON_Interval* sub_domain) const
{
    if (!length || !m_t.IsIncreasing())
        return false;
    double fraction = 1.0;
    if (sub_domain) {
        // Min and Max accept a sub-domain given in either direction, and fabs below drops the sign
        // a decreasing one brings. For domain [0, 4], length 8 and sub-domain [1, 3], the fraction
        // is 0.5 and the result 4.
        if (!(sub_domain->Min() >= m_t[0] && sub_domain->Max() <= m_t[1]))
            return false;
        fraction = sub_domain->Length() / m_t.Length();
    }
    const ON_3dVector d = m_line.to - m_line.from;
    const double full = (m_dim == 2) ? std::hypot(d.x, d.y) : d.Length();
    *length = std::fabs(fraction) * full;
    return true;
}

bool ON_LineCurve::IsLinear(double tolerance) const
{
    // Zero, negative and NaN tolerances are replaced by the default.
    if (!(tolerance > 0.0))
        tolerance = ON_ZERO_TOLERANCE;
    return IsValid() && m_line.Length() > tolerance;
}

bool ON_LineCurve::Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const
{
    if (!SplitTargetsUsable<ON_LineCurve>(t, left_side, right_side))
        return false;
    // Both halves use this one point and the same t, so they meet exactly and keep the original
    // parameters.
    const ON_3dPoint p = PointAt(t);
    ON_LineCurve left(ON_Line(m_line.from, p), m_t[0], t);
    ON_LineCurve right(ON_Line(p, m_line.to), t, m_t[1]);
    // The constructor used above sets dimension 3, so the dimension of a 2-D curve has to be
    // restored.
    left.m_dim = right.m_dim = m_dim;
    HandOut(std::move(left), std::move(right), left_side, right_side);
    return true;
}

bool ON_LineCurve::SetStartPoint(ON_3dPoint start_point)
{
    DestroyCurveTree();
    // The domain stays as it is, so an arc-length parameterisation generally no longer matches the
    // new length.
    m_line.from = start_point;
    return true;
}

bool ON_LineCurve::SetEndPoint(ON_3dPoint end_point)
{
    DestroyCurveTree();
    m_line.to = end_point;
    return true;
}
