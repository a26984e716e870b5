/*
 * Evaluates, edits, splits, measures and stores a curve of straight segments, held as parallel
 * arrays of points and parameters plus a dimension. Methods that need a usable curve either ask
 * Domain(), which is increasing only when the arrays match in length, or compare the sizes
 * themselves. Evaluate picks its segment through SegmentIndex, and Split takes its cut point from
 * PointAt. Read and GetNurbForm build into locals and assign last, so a failure leaves the target
 * as it was.
 */
#include "platform/opennurbs/ON_PolylineCurve.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_RecordIO.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>

// openNURBS's class id of ON_PolylineCurve.
ON_OBJECT_IMPLEMENT(ON_PolylineCurve, ON_Curve, "4ED7D4E6-E947-11d3-BFE5-0010830122F0")

namespace {

// Index i of the segment [t[i], t[i+1]] that evaluates t: the last segment
// whose start is at or below t (the one before when t is an inner break and
// side < 0), clamped to the first and last segments.
std::size_t SegmentIndex(const std::vector<double>& params, double t, int side)
{
    // Needs at least two parameters, or this subtraction wraps around. The search covers the inner
    // breaks only, which does the clamping: for {0, 1, 2, 3}, t = 5 finds no break and gives
    // segment 2, while t = 1 gives segment 1, or 0 when side < 0.
    const std::size_t last = params.size() - 2;
    const auto begin = params.begin() + 1;
    const auto end = params.begin() + static_cast<std::ptrdiff_t>(last) + 1;
    // First inner break above t (strictly above from above, at or above from
    // below).
    const auto it = (side < 0) ? std::lower_bound(begin, end, t) : std::upper_bound(begin, end, t);
    return static_cast<std::size_t>(it - begin);
}

} // namespace

ON_PolylineCurve::ON_PolylineCurve(const std::vector<ON_3dPoint>& points)
{
    *this = points;
}

ON_PolylineCurve& ON_PolylineCurve::operator=(const std::vector<ON_3dPoint>& points)
{
    m_pline = points;
    m_t.resize(points.size());
    for (std::size_t i = 0; i < m_t.size(); ++i)
        m_t[i] = static_cast<double>(i);
    m_dim = 3;
    return *this;
}

bool ON_PolylineCurve::IsValid() const
{
    // The sizes are compared before the loop because it indexes m_t with the positions of m_pline.
    if (m_pline.size() < 2 || m_t.size() != m_pline.size() || (m_dim != 2 && m_dim != 3))
        return false;
    for (std::size_t i = 0; i < m_pline.size(); ++i) {
        if (!m_pline[i].IsValid() || !ON_IsValid(m_t[i]) || (i > 0 && !(m_t[i - 1] < m_t[i])))
            return false;
    }
    return true;
}

ON_BoundingBox ON_PolylineCurve::BoundingBox() const
{
    ON_BoundingBox box;
    // Each point is taken by value, so clearing z for a 2-D curve leaves m_pline untouched.
    // Without points the default box is returned.
    for (ON_3dPoint p : m_pline) {
        if (m_dim == 2)
            p.z = 0.0;
        box.Set(p, true);
    }
    return box;
}

bool ON_PolylineCurve::Transform(const ON_Xform& xform)
{
    // The tree belongs to the old points, so it goes before they move. SetDomain, Reverse and the
    // end-point setters do the same before their edits.
    DestroyCurveTree();
    for (ON_3dPoint& p : m_pline)
        p = xform * p;
    return true;
}

ON_Interval ON_PolylineCurve::Domain() const
{
    const std::size_t count = m_pline.size();
    // Only the two ends are compared here; the order of the inner parameters is left to IsValid.
    if (count >= 2 && m_t.size() == count && m_t.front() < m_t.back())
        return {m_t.front(), m_t.back()};
    return {};
}

bool ON_PolylineCurve::SetDomain(double t0, double t1)
{
    const ON_Interval old_domain = Domain();
    if (!old_domain.IsIncreasing() || !(t0 < t1))
        return false;
    if (t0 == m_t.front() && t1 == m_t.back())
        return true;
    DestroyCurveTree();
    const ON_Interval new_domain(t0, t1);
    // Inner parameters keep their relative place: {0, 1, 4} mapped onto [0, 8] puts 1 at fraction
    // 0.25 and so at 2.
    for (std::size_t i = 1; i + 1 < m_t.size(); ++i)
        m_t[i] = new_domain.ParameterAt(old_domain.NormalizedParameterAt(m_t[i]));
    // The ends are assigned rather than computed, so Domain() returns exactly t0 and t1 without
    // rounding.
    m_t.front() = t0;
    m_t.back() = t1;
    return true;
}

bool ON_PolylineCurve::Reverse()
{
    if (m_pline.size() < 2 || m_t.size() != m_pline.size())
        return false;
    DestroyCurveTree();
    std::reverse(m_pline.begin(), m_pline.end());
    // Reversing alone would leave the parameters decreasing, and negating restores the order: {0,
    // 1, 3} becomes {3, 1, 0} and then {-3, -1, 0}. Each segment keeps its parameter length.
    std::reverse(m_t.begin(), m_t.end());
    for (double& t : m_t)
        t = -t;
    return true;
}

bool ON_PolylineCurve::IsClosed() const
{
    // Three points A, B, A only run out and back, so they do not count as a loop.
    if (m_pline.size() < 4)
        return false;
    const ON_3dPoint& first = m_pline.front();
    const ON_3dPoint& last = m_pline.back();
    if (first != last)
        return false;
    return std::any_of(m_pline.begin() + 1, m_pline.end() - 1,
                       [&](const ON_3dPoint& p) { return p != first && p != last; });
}

bool ON_PolylineCurve::Evaluate(double t, int der_count, int v_stride, double* v, int side, int* hint) const
{
    const int dim = (m_dim == 2) ? 2 : 3;
    if (!v || der_count < 0 || v_stride < dim || m_pline.size() < 2 || m_t.size() != m_pline.size())
        return false;
    // A t outside the domain gets the first or last segment and is extrapolated along its line.
    const std::size_t i = SegmentIndex(m_t, t, side);
    const double t0 = m_t[i];
    const double t1 = m_t[i + 1];
    // At the segment's end s is set to 1 outright, so the vertex comes out without rounding from
    // the division.
    const double s = (t == t1) ? 1.0 : (t - t0) / (t1 - t0);
    const ON_3dPoint p = (1.0 - s) * m_pline[i] + s * m_pline[i + 1];
    // The slope is constant along a segment: points 6 apart over parameters [2, 4] give a
    // derivative of length 3. Derivatives of order two and up are zero.
    const ON_3dVector d = (m_pline[i + 1] - m_pline[i]) / (t1 - t0);
    for (int k = 0; k <= der_count; ++k, v += v_stride) {
        for (int c = 0; c < dim; ++c)
            v[c] = (k == 0) ? p[c] : (k == 1 ? d[c] : 0.0);
    }
    // The hint is only an output here; the search does not start from it.
    if (hint)
        *hint = static_cast<int>(i);
    return true;
}

bool ON_PolylineCurve::Write(ON_BinaryArchive& archive) const
{
    // Read takes the fields in this same order, so the two must change together.
    return archive.Write3dmChunkVersion(1, 0) && ON_WritePointArray(archive, m_pline) &&
           ON_WriteDoubleArray(archive, m_t) && archive.WriteInt(m_dim);
}

bool ON_PolylineCurve::Read(ON_BinaryArchive& archive)
{
    int major = 0;
    int minor = 0;
    std::vector<ON_3dPoint> points;
    std::vector<double> params;
    int dim = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !ON_ReadPointArray(archive, points) ||
        !ON_ReadDoubleArray(archive, params) || !archive.ReadInt(&dim) || points.size() != params.size() ||
        (dim != 2 && dim != 3))
        return false;
    // Reached only when every field was read and checked, so a bad record leaves the curve
    // unchanged.
    m_pline = std::move(points);
    m_t = std::move(params);
    m_dim = dim;
    return true;
}

int ON_PolylineCurve::SpanCount() const
{
    return Domain().IsIncreasing() ? PointCount() - 1 : 0;
}

bool ON_PolylineCurve::GetSpanVector(double* span_vector) const
{
    if (!span_vector || !Domain().IsIncreasing())
        return false;
    // Writes one double per point, so the caller's array must hold SpanCount() + 1 values.
    std::copy(m_t.begin(), m_t.end(), span_vector);
    return true;
}

int ON_PolylineCurve::GetNurbForm(ON_NurbsCurve& nurbs_curve, double, const ON_Interval* subdomain) const
{
    if (!Domain().IsIncreasing())
        return 0;
    const int dim = (m_dim == 2) ? 2 : 3;
    // With order 2, openNURBS stores as many knots as control points, so point i and parameter i
    // map straight to control point i and knot i.
    ON_NurbsCurve c(dim, false, 2, PointCount());
    for (int i = 0; i < PointCount(); ++i) {
        c.SetCV(i, m_pline[static_cast<std::size_t>(i)]);
        c.SetKnot(i, m_t[static_cast<std::size_t>(i)]);
    }
    if (subdomain && *subdomain != Domain() && !c.Trim(*subdomain))
        return 0;
    nurbs_curve = std::move(c);
    return 1;
}

bool ON_PolylineCurve::GetLength(double* length, double, const ON_Interval* sub_domain) const
{
    const ON_Interval d = Domain();
    if (!length || !d.IsIncreasing())
        return false;
    double a = d[0];
    double b = d[1];
    if (sub_domain) {
        // Min and Max let a decreasing sub-domain count like an increasing one.
        a = sub_domain->Min();
        b = sub_domain->Max();
        if (!(a >= d[0] && b <= d[1]))
            return false;
    }
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < m_pline.size(); ++i) {
        const double t0 = m_t[i];
        const double t1 = m_t[i + 1];
        const double s0 = std::max(a, t0);
        const double s1 = std::min(b, t1);
        // Skips segments outside [a, b]. As s0 >= t0 and s1 <= t1, passing this test also means t0
        // < t1, so the division below cannot be by zero.
        if (!(s0 < s1))
            continue;
        ON_3dVector e = m_pline[i + 1] - m_pline[i];
        if (m_dim == 2)
            e.z = 0.0;
        // Speed is constant on a segment, so the share of the parameter range is the share of the
        // length: length 10 over [0, 2] clipped to [1, 2] adds 5.
        total += e.Length() * (s1 - s0) / (t1 - t0);
    }
    *length = total;
    return true;
}

bool ON_PolylineCurve::Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const
{
    if (!SplitTargetsUsable<ON_PolylineCurve>(t, left_side, right_side))
        return false;
    const ON_3dPoint p = PointAt(t);
    ON_PolylineCurve left;
    ON_PolylineCurve right;
    left.m_dim = right.m_dim = m_dim;
    // Both comparisons are strict, so a vertex at t joins neither side here and p takes its place
    // once in each. Parameters {0, 1, 2} split at 1 give {0, 1} and {1, 2}; split at 0.5 they give
    // {0, 0.5} and {0.5, 1, 2}.
    for (std::size_t i = 0; i < m_pline.size(); ++i) {
        if (m_t[i] < t) {
            left.m_pline.push_back(m_pline[i]);
            left.m_t.push_back(m_t[i]);
        } else if (m_t[i] > t) {
            right.m_pline.push_back(m_pline[i]);
            right.m_t.push_back(m_t[i]);
        }
    }
    left.m_pline.push_back(p);
    left.m_t.push_back(t);
    right.m_pline.insert(right.m_pline.begin(), p);
    right.m_t.insert(right.m_t.begin(), t);
    HandOut(std::move(left), std::move(right), left_side, right_side);
    return true;
}

bool ON_PolylineCurve::SetStartPoint(ON_3dPoint start_point)
{
    if (m_pline.empty())
        return false;
    // Only the point moves; its parameter and the domain stay.
    DestroyCurveTree();
    m_pline.front() = start_point;
    return true;
}

bool ON_PolylineCurve::SetEndPoint(ON_3dPoint end_point)
{
    if (m_pline.empty())
        return false;
    DestroyCurveTree();
    m_pline.back() = end_point;
    return true;
}
