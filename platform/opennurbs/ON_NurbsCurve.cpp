/*
 * Stores a NURBS curve as a knot vector and a flat array of control points, and edits, evaluates
 * and archives it. The fields are public, so most operations first ask HasArrays whether the
 * arrays cover the declared sizes. Knot operations copy the curve into an ON_SplineData, let the
 * ON_Spline functions work on that, and take the result back through FromSpline once it succeeds.
 * Rational control points are homogeneous, with coordinates already multiplied by the weight that
 * follows them. Methods that change the shape or the parameters must also drop the curve tree with
 * DestroyCurveTree.
 */
#include "platform/opennurbs/ON_NurbsCurve.h"

#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_SplineOps.h"
#include "platform/opennurbs/ON_EvaluateNurbs.h"
#include "platform/opennurbs/ON_Knot.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <climits>
#include <cstddef>

// openNURBS's class id of ON_NurbsCurve.
ON_OBJECT_IMPLEMENT(ON_NurbsCurve, ON_Curve, "4ED7D4DD-E947-11d3-BFE5-0010830122F0")

namespace {

// True when the stored arrays are big enough for the declared sizes.
bool HasArrays(const ON_NurbsCurve& c)
{
    const int cv_size = c.CVSize();
    if (c.m_order < 2 || c.m_cv_count < c.m_order || cv_size < 1 || c.m_cv_stride < cv_size)
        return false;
    const std::size_t knots = static_cast<std::size_t>(ON_KnotCount(c.m_order, c.m_cv_count));
    // The last control point needs its coordinates but no padding up to the stride: 4 points with
    // stride 5 and size 3 need 3 * 5 + 3 = 18 doubles.
    const std::size_t doubles =
        static_cast<std::size_t>(c.m_cv_count - 1) * static_cast<std::size_t>(c.m_cv_stride) + cv_size;
    return c.m_knot.size() >= knots && c.m_cv.size() >= doubles;
}

// The curve as a plain B-spline of its stored (homogeneous) coordinates.
ON_SplineData ToSpline(const ON_NurbsCurve& c)
{
    // Call this after HasArrays, since the copies below rely on its sizes. Surplus knots and the
    // gaps left by a wider stride are not copied, so the spline is tightly packed.
    ON_SplineData s;
    s.order = c.m_order;
    s.cv_count = c.m_cv_count;
    s.cv_dim = c.CVSize();
    s.knot.assign(c.m_knot.begin(), c.m_knot.begin() + ON_KnotCount(c.m_order, c.m_cv_count));
    for (int i = 0; i < c.m_cv_count; ++i)
        s.cv.insert(s.cv.end(), c.CV(i), c.CV(i) + s.cv_dim);
    return s;
}

// Takes the knots and control points of s (same dimension and rational
// flag as c).
void FromSpline(ON_NurbsCurve& c, ON_SplineData&& s)
{
    // The dimension and rational flag are left alone, so a fresh curve must have them set
    // separately, as Split does. The stride becomes the packed size because s has no gaps.
    c.m_order = s.order;
    c.m_cv_count = s.cv_count;
    c.m_cv_stride = s.cv_dim;
    c.m_knot = std::move(s.knot);
    c.m_cv = std::move(s.cv);
}

bool HasProjectiveRow(const ON_Xform& xform)
{
    // Nonzero entries here make the resulting weight depend on the point's position, which a curve
    // without weights cannot store.
    return xform.m_xform[3][0] != 0.0 || xform.m_xform[3][1] != 0.0 || xform.m_xform[3][2] != 0.0;
}

} // namespace

ON_NurbsCurve::ON_NurbsCurve(int dimension, bool bIsRational, int order, int cv_count)
{
    Create(dimension, bIsRational, order, cv_count);
}

bool ON_NurbsCurve::Create(int dimension, bool bIsRational, int order, int cv_count)
{
    // The dimension stays below INT_MAX so that dimension + 1 fits an int, and the knot count is
    // summed in long long so that the test cannot overflow.
    if (dimension < 1 || dimension >= INT_MAX || order < 2 || cv_count < order ||
        static_cast<long long>(order) + cv_count - 2 > INT_MAX)
        return false;
    DestroyCurveTree();
    const int cv_size = bIsRational ? dimension + 1 : dimension;
    // Both arrays are allocated before any size changes; if this throws, the old sizes still match
    // the old arrays.
    std::vector<double> knot(static_cast<std::size_t>(ON_KnotCount(order, cv_count)), 0.0);
    std::vector<double> cv(static_cast<std::size_t>(cv_count) * static_cast<std::size_t>(cv_size), 0.0);
    m_dim = dimension;
    m_is_rat = bIsRational ? 1 : 0;
    m_order = order;
    m_cv_count = cv_count;
    m_cv_stride = cv_size;
    m_knot = std::move(knot);
    m_cv = std::move(cv);
    return true;
}

bool ON_NurbsCurve::CreateClampedUniformNurbs(int dimension, int order, int point_count, const ON_3dPoint* point,
                                              double knot_delta)
{
    // Written as a negated comparison so that a NaN delta is refused too.
    if (dimension < 1 || dimension > 3 || !point || !(knot_delta > 0.0))
        return false;
    // Building in a local curve leaves this one unchanged when a step fails.
    ON_NurbsCurve c;
    if (!c.Create(dimension, false, order, point_count))
        return false;
    for (int i = 0; i < point_count; ++i)
        c.SetCV(i, point[i]);
    if (!c.MakeClampedUniformKnotVector(knot_delta))
        return false;
    *this = std::move(c);
    return true;
}

void ON_NurbsCurve::Destroy()
{
    *this = ON_NurbsCurve();
}

// ------------------------------------------------------------ ON_Geometry

bool ON_NurbsCurve::IsValid() const
{
    if (m_dim < 1 || !HasArrays(*this))
        return false;
    if (!ON_IsValidKnotVector(m_order, m_cv_count, m_knot.data()))
        return false;
    const int cv_size = CVSize();
    for (int i = 0; i < m_cv_count; ++i) {
        const double* P = CV(i);
        for (int c = 0; c < cv_size; ++c)
            if (!ON_IsValid(P[c]))
                return false;
    }
    if (m_is_rat) {
        // The denominator must not vanish on a whole span, nor where the
        // curve interpolates its control point, and it keeps one sign there.
        double sign = 0.0;
        int zero_run = 0;
        for (int i = 0; i < m_cv_count; ++i) {
            const double w = Weight(i);
            zero_run = (w == 0.0) ? zero_run + 1 : 0;
            // Each span depends on m_order consecutive control points. At order 3 the weights
            // 1,0,0,1 pass this test with a run of 2, while 1,0,0,0,1 fail with a run of 3.
            if (zero_run >= m_order)
                return false;
            // Knots i .. i+order-2 all equal: the curve passes through CV i.
            const bool interpolated =
                m_knot[static_cast<std::size_t>(i)] == m_knot[static_cast<std::size_t>(i + m_order - 2)];
            // At order 4 with knots 0,0,0,1,1,1, control point 0 compares knots 0 and 2 and
            // control point 3 compares knots 3 and 5, so both ends count. Points 1 and 2 do not.
            if (interpolated) {
                if (w == 0.0)
                    return false;
                // The first interpolated weight fixes the sign and later ones must agree. Weights
                // of other control points may have either sign.
                if (sign == 0.0)
                    sign = (w > 0.0) ? 1.0 : -1.0;
                else if (w * sign <= 0.0)
                    return false;
            }
        }
        // Stored coordinates that differ can still be one location: (1,0,0) with weight 1 and
        // (2,0,0) with weight 2 are both (1,0,0). The comparison therefore uses the points from
        // GetCV.
        if (m_dim <= 3 && m_order == 2 && m_cv_count == 2) {
            ON_3dPoint a, b;
            if (!GetCV(0, a) || !GetCV(1, b) || a == b)
                return false;
        }
    }
    return true;
}

ON_BoundingBox ON_NurbsCurve::BoundingBox() const
{
    if (!HasArrays(*this))
        return ON_BoundingBox();
    // This bounds the control points, so the box can be larger than the curve itself.
    return ON_PointListBoundingBox(m_dim, m_is_rat != 0, m_cv_count, m_cv_stride, m_cv.data());
}

bool ON_NurbsCurve::Transform(const ON_Xform& xform)
{
    if (!HasArrays(*this) || m_dim > 3)
        return false;
    DestroyCurveTree();
    // Weights of 1 are added just when the matrix needs them; an affine matrix leaves a
    // non-rational curve non-rational.
    if (!m_is_rat && HasProjectiveRow(xform) && !MakeRational())
        return false;
    return ON_TransformPointList(m_dim, m_is_rat != 0, m_cv_count, m_cv_stride, m_cv.data(), xform);
}

// ----------------------------------------------------------------- record

bool ON_NurbsCurve::Write(ON_BinaryArchive& archive) const
{
    // A curve with incomplete arrays still writes its header, followed by two counts of 0. Read
    // refuses such a record, because the counts differ from the header's.
    const bool arrays = HasArrays(*this);
    if (!archive.Write3dmChunkVersion(1, 0))
        return false;
    // Two reserved ints, then a bounding box that is written empty.
    if (!archive.WriteInt(m_dim) || !archive.WriteInt(m_is_rat) || !archive.WriteInt(m_order) ||
        !archive.WriteInt(m_cv_count) || !archive.WriteInt(0) || !archive.WriteInt(0) ||
        !archive.WriteBoundingBox(ON_BoundingBox()))
        return false;
    const int knot_count = arrays ? KnotCount() : 0;
    if (!archive.WriteInt(knot_count) || !archive.WriteDouble(static_cast<std::size_t>(knot_count), m_knot.data()))
        return false;
    const int cv_count = arrays ? m_cv_count : 0;
    if (!archive.WriteInt(cv_count))
        return false;
    // Writing point by point leaves stride gaps out of the record, which is why Read can set the
    // stride to the packed size.
    for (int i = 0; i < cv_count; ++i) {
        if (!archive.WriteDouble(static_cast<std::size_t>(CVSize()), CV(i)))
            return false;
    }
    return true;
}

bool ON_NurbsCurve::Read(ON_BinaryArchive& archive)
{
    Destroy(); // drops the tree too
    int major = 0;
    int minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    int dim = 0, is_rat = 0, order = 0, cv_count = 0, reserved1 = 0, reserved2 = 0;
    ON_BoundingBox unused;
    if (!archive.ReadInt(&dim) || !archive.ReadInt(&is_rat) || !archive.ReadInt(&order) ||
        !archive.ReadInt(&cv_count) || !archive.ReadInt(&reserved1) || !archive.ReadInt(&reserved2) ||
        !archive.ReadBoundingBox(unused))
        return false;
    if (dim < 1 || dim >= INT_MAX || order < 2 || cv_count < order)
        return false;
    // Both sizes come from the archive and may be near INT_MAX, so the sum is formed in 64 bits.
    const ON__INT64 knot_count = static_cast<ON__INT64>(order) + cv_count - 2;
    const ON__INT64 cv_size = is_rat ? static_cast<ON__INT64>(dim) + 1 : dim;

    // Both arrays must be present and sized as declared; each is checked
    // against the bytes left before it is allocated.
    int count = 0;
    if (!archive.ReadInt(&count) || count != knot_count || !archive.CountFitsInChunk(knot_count, sizeof(double)))
        return false;
    std::vector<double> knot(static_cast<std::size_t>(knot_count));
    if (!archive.ReadDouble(knot.size(), knot.data()))
        return false;
    // Four rational points in 3D have 4 doubles each, so 4 * 4 * 8 = 128 bytes must remain in the
    // chunk.
    if (!archive.ReadInt(&count) || count != cv_count ||
        !archive.CountFitsInChunk(cv_count, static_cast<std::size_t>(cv_size) * sizeof(double)))
        return false;
    std::vector<double> cv(static_cast<std::size_t>(cv_count) * static_cast<std::size_t>(cv_size));
    if (!archive.ReadDouble(cv.size(), cv.data()))
        return false;

    // Members are set after the last read has succeeded, so a failure leaves the empty curve from
    // Destroy.
    m_dim = dim;
    m_is_rat = is_rat ? 1 : 0;
    m_order = order;
    m_cv_count = cv_count;
    m_cv_stride = static_cast<int>(cv_size);
    m_knot = std::move(knot);
    m_cv = std::move(cv);
    return true;
}

// --------------------------------------------------------------- ON_Curve

ON_Interval ON_NurbsCurve::Domain() const
{
    ON_Interval d;
    // Needs the knots alone, so the domain is available even when the control points are
    // incomplete.
    if (m_knot.size() < static_cast<std::size_t>(KnotCount()) ||
        !ON_GetKnotVectorDomain(m_order, m_cv_count, m_knot.data(), &d.m_t[0], &d.m_t[1]))
        return ON_Interval();
    return d;
}

bool ON_NurbsCurve::SetDomain(double t0, double t1)
{
    if (!HasArrays(*this))
        return false;
    DestroyCurveTree();
    return ON_SetKnotVectorDomain(m_order, m_cv_count, m_knot.data(), t0, t1);
}

bool ON_NurbsCurve::Reverse()
{
    if (!HasArrays(*this))
        return false;
    DestroyCurveTree();
    const int cv_size = CVSize();
    // Whole control points are exchanged, weights included. With 5 points, 0 and 4 then 1 and 3
    // change places and 2 stays; the knots must be reversed as well to keep their spacing matched
    // to the points.
    for (int i = 0, j = m_cv_count - 1; i < j; ++i, --j)
        std::swap_ranges(CV(i), CV(i) + cv_size, CV(j));
    return ON_ReverseKnotVector(m_order, m_cv_count, m_knot.data());
}

bool ON_NurbsCurve::IsClosed() const
{
    // A curve with fewer than four control points is reported as open even if its ends meet.
    return m_dim > 0 && m_cv_count >= 4 && ON_Curve::IsClosed();
}

bool ON_NurbsCurve::Evaluate(double t, int der_count, int v_stride, double* v, int side, int* hint) const
{
    // Results are v_stride doubles apart, so a stride below the dimension would make them overlap.
    // With stride 3 and der_count 2 the point is at v[0] and the derivatives at v[3] and v[6],
    // which needs room for 9 doubles.
    if (!HasArrays(*this) || der_count < 0 || v_stride < m_dim || !v)
        return false;
    // One index serves both arrays: the span starts at knot span and uses the control points from
    // CV(span) on. The caller's hint goes in as the previous span and is updated after a
    // successful search.
    const int span = ON_NurbsSpanIndex(m_order, m_cv_count, m_knot.data(), t, side, hint ? *hint : 0);
    if (span < 0)
        return false;
    if (hint)
        *hint = span;
    return ON_EvaluateNurbsSpan(m_dim, m_is_rat != 0, m_order, m_knot.data() + span, m_cv_stride, CV(span),
                                der_count, t, v_stride, v);
}

// ------------------------------------------------------------ data access

int ON_NurbsCurve::KnotCount() const
{
    return ON_KnotCount(m_order, m_cv_count);
}

double* ON_NurbsCurve::CV(int i)
{
    // Sharing the const version keeps the bounds checks in one place. The cast is valid because
    // this object is not const here.
    return const_cast<double*>(static_cast<const ON_NurbsCurve*>(this)->CV(i));
}

const double* ON_NurbsCurve::CV(int i) const
{
    const int cv_size = CVSize();
    if (i < 0 || i >= m_cv_count || cv_size < 1 || m_cv_stride < cv_size)
        return nullptr;
    const std::size_t start = static_cast<std::size_t>(i) * static_cast<std::size_t>(m_cv_stride);
    // The index is also tested against the real storage, since m_cv can be shorter than the
    // declared sizes require.
    if (start + static_cast<std::size_t>(cv_size) > m_cv.size())
        return nullptr;
    return m_cv.data() + start;
}

bool ON_NurbsCurve::GetCV(int i, ON_3dPoint& point) const
{
    const double* P = CV(i);
    return P && ON_ReadControlPoint(P, m_dim, m_is_rat, point);
}

bool ON_NurbsCurve::GetCV(int i, ON_4dPoint& point) const
{
    const double* P = CV(i);
    if (!P)
        return false;
    ON_ReadControlPoint(P, m_dim, m_is_rat, point);
    return true;
}

bool ON_NurbsCurve::SetCV(int i, const ON_3dPoint& point)
{
    double* P = CV(i);
    if (!P)
        return false;
    DestroyCurveTree();
    ON_WriteControlPoint(P, m_dim, m_is_rat, point);
    return true;
}

bool ON_NurbsCurve::SetCV(int i, const ON_4dPoint& point)
{
    double* P = CV(i);
    if (!P)
        return false;
    DestroyCurveTree();
    return ON_WriteControlPoint(P, m_dim, m_is_rat, point);
}

double ON_NurbsCurve::Weight(int i) const
{
    const double* P = CV(i);
    // A bad index and a non-rational curve both give 1.0, so this value does not prove that the
    // control point exists.
    return (P && m_is_rat) ? P[m_dim] : 1.0;
}

bool ON_NurbsCurve::SetWeight(int i, double w)
{
    double* P = CV(i);
    if (!P)
        return false;
    // A non-rational curve has no slot for a weight, so just the implied 1 is accepted; call
    // MakeRational first to set another.
    if (!m_is_rat)
        return w == 1.0;
    DestroyCurveTree();
    // The stored coordinates are not rescaled, so the point itself moves: (2,0,0) with weight 1
    // becomes the location (1,0,0) when the weight is set to 2.
    P[m_dim] = w;
    return true;
}

double ON_NurbsCurve::Knot(int i) const
{
    // An index out of range reads as 0.0, which looks the same as a knot at zero.
    return (i >= 0 && i < KnotCount() && static_cast<std::size_t>(i) < m_knot.size())
               ? m_knot[static_cast<std::size_t>(i)]
               : 0.0;
}

bool ON_NurbsCurve::SetKnot(int i, double knot_value)
{
    if (i < 0 || i >= KnotCount() || static_cast<std::size_t>(i) >= m_knot.size())
        return false;
    DestroyCurveTree();
    // The order of the knots is not checked here, so several calls may pass through an invalid
    // vector; IsValid tests the final one.
    m_knot[static_cast<std::size_t>(i)] = knot_value;
    return true;
}

bool ON_NurbsCurve::MakeClampedUniformKnotVector(double delta)
{
    const int knot_count = KnotCount();
    if (knot_count == 0)
        return false;
    DestroyCurveTree();
    // The array grows when too short but is never cut; surplus knots are ignored by code that
    // works from KnotCount.
    if (m_knot.size() < static_cast<std::size_t>(knot_count))
        m_knot.resize(static_cast<std::size_t>(knot_count), 0.0);
    return ON_MakeClampedUniformKnotVector(m_order, m_cv_count, m_knot.data(), delta);
}

bool ON_NurbsCurve::MakeRational()
{
    if (m_is_rat)
        return true;
    if (!HasArrays(*this))
        return false;
    const int dim = m_dim;
    std::vector<double> cv(static_cast<std::size_t>(m_cv_count) * static_cast<std::size_t>(dim + 1));
    for (int i = 0; i < m_cv_count; ++i) {
        const double* P = CV(i);
        double* Q = cv.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(dim + 1);
        std::copy(P, P + dim, Q);
        // With weight 1 the homogeneous coordinates equal the plain ones, so the curve keeps its
        // shape.
        Q[dim] = 1.0;
    }
    // P points into the old array, so it is replaced after the loop has finished.
    m_cv = std::move(cv);
    m_is_rat = 1;
    m_cv_stride = dim + 1;
    return true;
}

// --------------------------------------------------------- knot operations

bool ON_NurbsCurve::IsClamped(int end) const
{
    if (!HasArrays(*this))
        return false;
    const ON_SplineData s = ToSpline(*this);
    // 0 is the start, 1 the end and 2 both; other values give false.
    if (end == 2)
        return ON_SplineIsClamped(s, 0) && ON_SplineIsClamped(s, 1);
    return (end == 0 || end == 1) && ON_SplineIsClamped(s, end);
}

bool ON_NurbsCurve::ClampEnd(int end)
{
    if (!HasArrays(*this))
        return false;
    ON_SplineData s = ToSpline(*this);
    // The spline is a copy, so a refusal here leaves the curve and its tree as they were.
    if (!ON_SplineClampEnd(s, end))
        return false;
    DestroyCurveTree();
    FromSpline(*this, std::move(s));
    return true;
}

bool ON_NurbsCurve::InsertKnot(double knot_value, int knot_multiplicity)
{
    // The highest multiplicity allowed is the degree, m_order - 1.
    if (!HasArrays(*this) || knot_multiplicity < 1 || knot_multiplicity >= m_order)
        return false;
    ON_SplineData s = ToSpline(*this);
    // knot_multiplicity is the total wanted, not the number to add. A knot present once and
    // requested at 3 gets 2 more, and one that already has enough gets 0. Knots are matched by
    // exact equality.
    const int have = static_cast<int>(std::count(s.knot.begin(), s.knot.end(), knot_value));
    if (!ON_SplineInsertKnot(s, knot_value, std::max(0, knot_multiplicity - have)))
        return false;
    DestroyCurveTree();
    FromSpline(*this, std::move(s));
    return true;
}

bool ON_NurbsCurve::IncreaseDegree(int desired_degree)
{
    // The degree can stay or rise but not fall.
    if (!HasArrays(*this) || desired_degree < Degree())
        return false;
    ON_SplineData s = ToSpline(*this);
    if (!ON_SplineIncreaseOrder(s, desired_degree + 1))
        return false;
    DestroyCurveTree();
    FromSpline(*this, std::move(s));
    return true;
}

bool ON_NurbsCurve::ConvertSpanToBezier(int span_index, ON_BezierCurve& bezier) const
{
    if (!HasArrays(*this))
        return false;
    std::vector<double> cv;
    if (!ON_SplineSpanToBezier(ToSpline(*this), span_index, cv))
        return false;
    // The span's control points come back in the same homogeneous layout, so the Bezier curve
    // takes the same dimension, rational flag and order before its array is replaced.
    ON_BezierCurve b(m_dim, m_is_rat != 0, m_order);
    b.m_cv = std::move(cv);
    bezier = std::move(b);
    return true;
}

bool ON_NurbsCurve::Trim(const ON_Interval& sub_domain)
{
    if (!HasArrays(*this) || !sub_domain.IsIncreasing())
        return false;
    ON_SplineData s = ToSpline(*this);
    if (!ON_SplineTrim(s, sub_domain[0], sub_domain[1]))
        return false;
    DestroyCurveTree();
    FromSpline(*this, std::move(s));
    return true;
}

int ON_NurbsCurve::SpanCount() const
{
    if (!HasArrays(*this))
        return 0;
    // Spans lie between distinct parameter values: knots 0,0,0,1,2,2,2 at order 4 have breakpoints
    // 0, 1 and 2, hence 2 spans.
    return static_cast<int>(ON_SplineBreakpoints(ToSpline(*this)).size()) - 1;
}

bool ON_NurbsCurve::GetSpanVector(double* span_vector) const
{
    if (!span_vector || !HasArrays(*this))
        return false;
    const std::vector<double> b = ON_SplineBreakpoints(ToSpline(*this));
    if (b.size() < 2)
        return false;
    // The caller's buffer must hold SpanCount() + 1 doubles.
    std::copy(b.begin(), b.end(), span_vector);
    return true;
}

int ON_NurbsCurve::GetNurbForm(ON_NurbsCurve& nurbs_curve, double, const ON_Interval* subdomain) const
{
    if (!HasArrays(*this))
        return 0;
    // Trimming a copy leaves both this curve and the target unchanged on failure, and lets the
    // target be this curve.
    ON_NurbsCurve copy(*this);
    if (subdomain && *subdomain != Domain() && !copy.Trim(*subdomain))
        return 0;
    // When the target is this curve and no subdomain is given, it already holds the answer.
    if (&nurbs_curve != this)
        nurbs_curve = std::move(copy);
    else if (subdomain)
        nurbs_curve = std::move(copy);
    return 1;
}

bool ON_NurbsCurve::IsLinear(double tolerance) const
{
    if (!IsValid() || m_dim > 3)
        return false;
    // Zero, negative and NaN tolerances all fall back to the default.
    if (!(tolerance > 0.0))
        tolerance = ON_ZERO_TOLERANCE;
    // Clamping makes the first and last control points the true ends of the curve, which the tests
    // below take them to be. It is done on a copy because this method is const.
    ON_NurbsCurve c(*this);
    if (!c.ClampEnd(2))
        return false;
    ON_3dPoint a;
    ON_3dPoint b;
    if (!c.GetCV(0, a) || !c.GetCV(c.m_cv_count - 1, b))
        return false;
    const double length = a.DistanceTo(b);
    // Ends that meet give no direction to measure against, so a closed curve is not linear.
    if (!(length > tolerance))
        return false;
    const ON_3dVector dir = (b - a) / length;
    double last = 0.0;
    for (int i = 0; i < c.m_cv_count; ++i) {
        ON_3dPoint p;
        if (!c.GetCV(i, p))
            return false;
        if (c.Weight(i) <= 0.0)
            return false; // the control polygon no longer holds the curve
        // Splits p into a distance along the line and an offset from it. From (0,0,0) to (10,0,0),
        // the point (4,0.5,0) has along = 4 and lies 0.5 off the line.
        const double along = (p - a) * dir;
        if ((p - (a + along * dir)).Length() > tolerance)
            return false;
        // Points on the line must also advance: after one at 6, a point at 4 with tolerance 0.1
        // means that the polygon doubles back.
        if (along < last - tolerance || along > length + tolerance)
            return false;
        // Keeping the furthest position stops small steps back, each within tolerance, from adding
        // up.
        last = std::max(last, along);
    }
    return true;
}

bool ON_NurbsCurve::Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const
{
    if (!HasArrays(*this) || !SplitTargetsUsable<ON_NurbsCurve>(t, left_side, right_side))
        return false;
    ON_SplineData l;
    ON_SplineData r;
    if (!ON_SplineSplit(ToSpline(*this), t, l, r))
        return false;
    ON_NurbsCurve left;
    ON_NurbsCurve right;
    // FromSpline does not set these two fields, and CVSize depends on them.
    for (ON_NurbsCurve* part : {&left, &right}) {
        part->m_dim = m_dim;
        part->m_is_rat = m_is_rat;
    }
    FromSpline(left, std::move(l));
    FromSpline(right, std::move(r));
    // The results are handed out last, when both halves are complete.
    HandOut(std::move(left), std::move(right), left_side, right_side);
    return true;
}

bool ON_NurbsCurve::SetStartPoint(ON_3dPoint start_point)
{
    // Without a clamped start, the first control point would not be where the curve begins.
    if (!ClampEnd(0))
        return false;
    const double w = Weight(0);
    // Coordinates are multiplied by the existing weight: moving to (3,0,0) with weight 2 stores
    // (6,0,0,2).
    return SetCV(0, ON_4dPoint(start_point.x * w, start_point.y * w, start_point.z * w, w));
}

bool ON_NurbsCurve::SetEndPoint(ON_3dPoint end_point)
{
    if (!ClampEnd(1))
        return false;
    // Read after ClampEnd, which replaces the arrays and counts that this index refers to.
    const double w = Weight(m_cv_count - 1);
    return SetCV(m_cv_count - 1, ON_4dPoint(end_point.x * w, end_point.y * w, end_point.z * w, w));
}

bool ON_NurbsCurve::ChangeDimension(int desired_dimension)
{
    if (desired_dimension < 1 || !HasArrays(*this))
        return false;
    if (desired_dimension == m_dim)
        return true;
    DestroyCurveTree();
    const int size = m_is_rat ? desired_dimension + 1 : desired_dimension;
    std::vector<double> cv(static_cast<std::size_t>(m_cv_count) * static_cast<std::size_t>(size), 0.0);
    for (int i = 0; i < m_cv_count; ++i) {
        const double* P = CV(i);
        double* Q = cv.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
        // Shared coordinates are copied; added ones keep the zero fill and surplus ones are
        // dropped.
        for (int c = 0; c < std::min(m_dim, desired_dimension); ++c)
            Q[c] = P[c];
        // The weight follows the last coordinate, so its slot moves with the dimension: (x,y,z,w)
        // reduced to 2D becomes (x,y,w).
        if (m_is_rat)
            Q[desired_dimension] = P[m_dim];
    }
    // These change after the loop because CV still needs the old dimension and stride to find each
    // point.
    m_dim = desired_dimension;
    m_cv_stride = size;
    m_cv = std::move(cv);
    return true;
}
