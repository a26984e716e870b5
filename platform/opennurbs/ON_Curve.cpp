/*
 * Supplies what curve classes share: arc length, tests for arcs, lines and closure, point and
 * derivative evaluation, and a cached curve tree. The evaluation helpers go through EvaluateRows
 * to the curve's own Evaluate, and length and shape tests build on those helpers together with
 * Domain and the span functions. Operations that depend on the representation, such as Split,
 * SetDomain and the end point setters, refuse here by returning false, and GetNurbForm returns 0.
 * The tree is built on first request and belongs to the curve, so it has to be destroyed whenever
 * the geometry changes.
 */
#include "platform/opennurbs/ON_Curve.h"

#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_NurbsCurve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

// openNURBS's class id of ON_Curve.
ON_VIRTUAL_OBJECT_IMPLEMENT(ON_Curve, ON_Geometry, "4ED7D4D7-E947-11d3-BFE5-0010830122F0")

namespace {

// Five-point Gauss-Legendre rule on [-1, 1].
constexpr double kGaussNode[5] = {-0.9061798459386639927976, -0.5384693101056830910363, 0.0,
                                  0.5384693101056830910363, 0.9061798459386639927976};
constexpr double kGaussWeight[5] = {0.2369268850561890875143, 0.4786286704993664680413, 0.5688888888888888888889,
                                    0.4786286704993664680413, 0.2369268850561890875143};

// The integral of the speed over [a, b] by one Gauss-Legendre rule.
bool GaussLength(const ON_Curve& curve, double a, double b, double& length)
{
    // Maps the rule from [-1, 1] to [a, b]: for [2, 6] half is 2 and mid is 4, so the outer nodes
    // fall near 2.19 and 5.81. The weights sum to 2, hence the final factor of half.
    const double half = 0.5 * (b - a);
    const double mid = 0.5 * (a + b);
    length = 0.0;
    for (int i = 0; i < 5; ++i) {
        ON_3dPoint p;
        ON_3dVector d;
        if (!curve.Ev1Der(mid + half * kGaussNode[i], p, d))
            return false;
        length += kGaussWeight[i] * d.Length();
    }
    length *= half;
    return std::isfinite(length);
}

// Refines the integral `whole` over [a, b] by halving until the halves agree
// with it to the relative tolerance, or to within `noise`, the rounding that
// the speeds over [a, b] carry: a curve of no length (a pole's row of equal
// points with unequal weights) has speeds of pure rounding noise, whose
// integrals never agree relative to their own size, and halving them to
// depth 40 would take 2^40 evaluations.
bool AdaptiveLength(const ON_Curve& curve, double a, double b, double whole, double tolerance, double noise,
                    int depth, double& length)
{
    const double m = 0.5 * (a + b);
    double left = 0.0;
    double right = 0.0;
    if (!GaussLength(curve, a, m, left) || !GaussLength(curve, m, b, right))
        return false;
    const double sum = left + right;
    // Besides agreement, two limits end the recursion: the depth, and an interval so narrow that
    // its midpoint rounds onto an end. In those cases the current sum is accepted as it is.
    if (std::fabs(sum - whole) <= tolerance * sum + noise || depth >= 40 || !(a < m && m < b)) {
        length = sum;
        return true;
    }
    double l = 0.0;
    double r = 0.0;
    // Each half gets half the noise allowance, so the allowances of the pieces together never
    // exceed the one given for the whole. The halves' integrals are passed on to save computing
    // them again.
    if (!AdaptiveLength(curve, a, m, left, tolerance, 0.5 * noise, depth + 1, l) ||
        !AdaptiveLength(curve, m, b, right, tolerance, 0.5 * noise, depth + 1, r))
        return false;
    length = l + r;
    return true;
}

} // namespace

// The source's tree is not taken over: both destructors would delete the same object.
ON_Curve::ON_Curve(const ON_Curve& src)
    : ON_Geometry(src)
{
}

ON_Curve& ON_Curve::operator=(const ON_Curve& src)
{
    if (this != &src) {
        // The tree describes the geometry about to be replaced. The self-assignment test keeps a
        // still valid tree from being thrown away.
        DestroyRuntimeCache(true);
        ON_Geometry::operator=(src);
    }
    return *this;
}

ON_Curve::~ON_Curve()
{
    delete m_ctree;
}

void ON_Curve::DestroyRuntimeCache(bool)
{
    delete m_ctree;
    m_ctree = nullptr;
}

void ON_Curve::DestroyCurveTree()
{
    DestroyRuntimeCache(true);
}

ON_CurveTree* ON_Curve::CurveTree() const
{
    if (m_ctree)
        return m_ctree;
    // A NURBS curve is used directly; another kind is converted into the local form, which lives
    // only until this function returns.
    const ON_NurbsCurve* nurbs = ON_NurbsCurve::Cast(this);
    ON_NurbsCurve form;
    if (!nurbs) {
        if (!GetNurbForm(form))
            return nullptr;
        nurbs = &form;
    }
    auto tree = std::make_unique<ON_CurveTree>();
    // Nothing is cached on failure, so a later call tries again. The unique_ptr frees the
    // unfinished tree.
    if (!tree->Create(*nurbs))
        return nullptr;
    m_ctree = tree.release();
    return m_ctree;
}

int ON_Curve::SpanCount() const
{
    // By default the domain counts as one smooth span. A class with interior breaks must override
    // this together with GetSpanVector, which has to write SpanCount() + 1 increasing values.
    return Domain().IsIncreasing() ? 1 : 0;
}

bool ON_Curve::GetSpanVector(double* span_vector) const
{
    const ON_Interval d = Domain();
    if (!span_vector || !d.IsIncreasing())
        return false;
    span_vector[0] = d[0];
    span_vector[1] = d[1];
    return true;
}

int ON_Curve::GetNurbForm(ON_NurbsCurve&, double, const ON_Interval*) const
{
    // Zero means that there is no NURBS form; CurveTree then returns nullptr and the base IsLinear
    // returns false.
    return 0;
}

int ON_Curve::HasNurbForm() const
{
    return 0;
}

bool ON_Curve::GetLength(double* length, double fractional_tolerance, const ON_Interval* sub_domain) const
{
    if (!length)
        return false;
    const ON_Interval d = Domain();
    if (!d.IsIncreasing())
        return false;
    double a = d[0];
    double b = d[1];
    if (sub_domain) {
        a = sub_domain->Min();
        b = sub_domain->Max();
        // Written as a negated condition so that NaN limits are rejected too. The sub-domain must
        // lie wholly inside the domain; it is not clipped.
        if (!(a >= d[0] && b <= d[1]))
            return false;
    }
    // A tolerance of zero would ask for exact agreement between rounded sums, which halving might
    // never reach.
    const double tolerance = std::max(fractional_tolerance, 1e-14);
    const int spans = SpanCount();
    if (spans < 1)
        return false;
    std::vector<double> breaks(static_cast<std::size_t>(spans) + 1);
    if (!GetSpanVector(breaks.data()))
        return false;
    // Points are placed to about DBL_EPSILON times the largest coordinate's
    // magnitude; the length carries a few such units of rounding, shared out
    // over the parameter range.
    const ON_BoundingBox box = BoundingBox();
    // For a largest coordinate of 1000 this is about 3.6e-12. Without a valid box there is no
    // allowance and only the relative tolerance applies.
    const double rounding =
        box.IsValid() ? 16 * DBL_EPSILON * std::max(box.m_min.MaximumCoordinate(), box.m_max.MaximumCoordinate())
                      : 0.0;
    double total = 0.0;
    // Integrates span by span because the speed may jump or kink at a break, where a Gauss rule
    // converges slowly. Spans are clipped to [a, b], and those outside are skipped; if a equals b,
    // the length is 0 and the call succeeds.
    for (int i = 0; i < spans; ++i) {
        const double s0 = std::max(a, breaks[static_cast<std::size_t>(i)]);
        const double s1 = std::min(b, breaks[static_cast<std::size_t>(i) + 1]);
        if (!(s0 < s1))
            continue;
        // A piece covering a quarter of the range receives a quarter of the rounding allowance.
        const double noise = rounding * (s1 - s0) / (b - a);
        double whole = 0.0;
        double piece = 0.0;
        if (!GaussLength(*this, s0, s1, whole) || !AdaptiveLength(*this, s0, s1, whole, tolerance, noise, 0, piece))
            return false;
        total += piece;
    }
    *length = total;
    return true;
}

bool ON_Curve::IsShort(double tolerance, const ON_Interval* sub_domain, double* length_estimate) const
{
    double length = 0.0;
    // A curve that cannot be measured is not reported as short, and length_estimate is left
    // untouched.
    if (!GetLength(&length, 1.0e-6, sub_domain))
        return false;
    if (length_estimate)
        *length_estimate = length;
    return length <= tolerance;
}

bool ON_Curve::IsLinear(double tolerance) const
{
    ON_NurbsCurve nurbs;
    // GetNurbForm returns an int, and any nonzero value counts as success here.
    return GetNurbForm(nurbs) && nurbs.IsLinear(tolerance);
}

bool ON_Curve::IsArc(const ON_Plane* plane, ON_Arc* arc, double tolerance) const
{
    const double tol = tolerance > 0.0 ? tolerance : ON_ZERO_TOLERANCE;
    const ON_Interval domain = Domain();
    // A straight curve is ruled out first, since within a tolerance it could pass for an arc of
    // enormous radius.
    if (!domain.IsIncreasing() || IsLinear(ON_ZERO_TOLERANCE))
        return false;

    const ON_3dPoint start = PointAtStart();
    // A closed curve needs its own construction: its start and end coincide and would not give
    // three distinct points.
    const bool closed = start.DistanceTo(PointAtEnd()) <= tol;
    ON_Arc candidate;
    if (closed) {
        // Three points a third of the way apart fix the circle and its sense.
        if (!candidate.Create(start, PointAt(domain.ParameterAt(1.0 / 3.0)), PointAt(domain.ParameterAt(2.0 / 3.0))) ||
            !candidate.SetAngleRadians(ON_2PI))
            return false;
    } else if (!candidate.Create(start, PointAt(domain.Mid()), PointAtEnd())) {
        return false;
    }

    // Every sample on the circle, in the plane, and never turning back along
    // the arc (a curve that runs to and fro over a circle is no arc).
    const int samples = std::max(64, 16 * std::max(1, SpanCount()));
    const double sweep = candidate.AngleRadians();
    // The tolerance is a distance; divided by the radius it becomes the angle that the same
    // distance covers along the circle.
    const double backStep = tol / candidate.radius;
    double last = 0.0;
    for (int i = 0; i <= samples; ++i) {
        const ON_3dPoint p = PointAt(domain.ParameterAt(static_cast<double>(i) / samples));
        const ON_3dVector v = p - candidate.Center();
        const double height = v * candidate.plane.zaxis;
        const double x = v * candidate.plane.xaxis;
        const double y = v * candidate.plane.yaxis;
        // Distance from the sample to the circle in space, combining the height above the plane
        // with the radial error. With radius 5, a sample 5.3 from the axis and 0.4 above the plane
        // is off by 0.5.
        const double off = std::hypot(height, std::hypot(x, y) - candidate.radius);
        if (!(off <= tol))
            return false;
        // If the caller names a plane, the samples must lie in it as well as on the candidate
        // circle.
        if (plane && !(std::fabs((p - plane->origin) * plane->zaxis) <= tol))
            return false;
        double angle = std::atan2(y, x) - candidate.m_angle[0];
        // Brings the angle from the arc's start into one turn: -pi/2 becomes 3pi/2. Without this,
        // an arc crossing atan2's jump at pi would seem to run backwards.
        angle -= ON_2PI * std::floor(angle / ON_2PI);
        if (closed && i == samples)
            break; // back at the start, angle 0 again
        if (i == 0)
            angle = 0.0; // the start itself (rounding may put it just below)
        // Steps back are tolerated only up to backStep. Because last keeps the furthest angle
        // reached, many small steps back cannot add up unnoticed.
        if (angle < last - backStep || angle > sweep + backStep)
            return false;
        last = std::max(last, angle);
    }
    // Written only after the samples have passed, so the caller's arc is unchanged when the answer
    // is false.
    if (arc)
        *arc = candidate;
    return true;
}

bool ON_Curve::Split(double, ON_Curve*&, ON_Curve*&) const
{
    return false;
}

bool ON_Curve::SetStartPoint(ON_3dPoint)
{
    return false;
}

bool ON_Curve::SetEndPoint(ON_3dPoint)
{
    return false;
}

bool ON_Curve::PointsAreCoincident(const ON_3dPoint& a, const ON_3dPoint& b)
{
    for (int i = 0; i < 3; ++i) {
        // The tolerance grows with the coordinates, separately on each axis, but never falls below
        // ON_ZERO_TOLERANCE. At a coordinate of 1e6 the allowed gap is a million times that.
        const double scale = std::max({1.0, std::fabs(a[i]), std::fabs(b[i])});
        if (!(std::fabs(a[i] - b[i]) <= ON_ZERO_TOLERANCE * scale))
            return false;
    }
    return true;
}

ON_Curve* ON_Curve::DuplicateCurve() const
{
    // The copy has the dynamic type of *this, so the cast cannot fail.
    return static_cast<ON_Curve*>(Duplicate());
}

bool ON_Curve::SetDomain(double, double)
{
    return false;
}

bool ON_Curve::GetDomain(double* t0, double* t1) const
{
    const ON_Interval d = Domain();
    // The ends are written even if the domain is not increasing; check the result before using
    // them.
    if (t0)
        *t0 = d[0];
    if (t1)
        *t1 = d[1];
    return d.IsIncreasing();
}

bool ON_Curve::IsClosed() const
{
    const ON_Interval d = Domain();
    if (!d.IsIncreasing())
        return false;
    ON_3dPoint start, end, a, b;
    // Evaluates from inside the domain at both ends: side 1 approaches the start from above, -1
    // the end from below.
    if (!EvPoint(d[0], start, 1) || !EvPoint(d[1], end, -1) || !PointsAreCoincident(start, end))
        return false;
    // A curve that never leaves its start point is a point, not a loop.
    if (!EvPoint(d.ParameterAt(1.0 / 3.0), a) || !EvPoint(d.ParameterAt(2.0 / 3.0), b))
        return false;
    return !PointsAreCoincident(start, a) && !PointsAreCoincident(start, b);
}

bool ON_Curve::EvaluateRows(double t, int der_count, ON_3dVector* rows, int side, int* hint) const
{
    const int dim = Dimension();
    if (dim < 1 || der_count < 0 || !rows)
        return false;
    const std::size_t n = static_cast<std::size_t>(der_count + 1) * static_cast<std::size_t>(dim);
    // Twelve values hold a point and two derivatives in up to four dimensions, so the Ev functions
    // need no heap allocation for ordinary curves.
    double local[12] = {};
    std::vector<double> heap;
    double* v = local;
    if (n > std::size(local)) {
        heap.assign(n, 0.0);
        v = heap.data();
    }
    if (!Evaluate(t, der_count, dim, v, side, hint))
        return false;
    for (int k = 0; k <= der_count; ++k) {
        const double* row = v + static_cast<std::size_t>(k) * dim;
        // Row k is the k-th derivative, with dim values. Missing coordinates become 0, so a 2-D
        // curve lies in z = 0; coordinates past the third are dropped.
        rows[k] = ON_3dVector(row[0], dim > 1 ? row[1] : 0.0, dim > 2 ? row[2] : 0.0);
    }
    return true;
}

bool ON_Curve::EvPoint(double t, ON_3dPoint& point, int side, int* hint) const
{
    ON_3dVector row;
    // On failure the caller's point keeps its value; the same holds for the outputs of Ev1Der and
    // Ev2Der.
    if (!EvaluateRows(t, 0, &row, side, hint))
        return false;
    point = ON_3dPoint(row);
    return true;
}

bool ON_Curve::Ev1Der(double t, ON_3dPoint& point, ON_3dVector& derivative, int side, int* hint) const
{
    ON_3dVector rows[2];
    if (!EvaluateRows(t, 1, rows, side, hint))
        return false;
    point = ON_3dPoint(rows[0]);
    derivative = rows[1];
    return true;
}

bool ON_Curve::Ev2Der(double t, ON_3dPoint& point, ON_3dVector& first_derivative, ON_3dVector& second_derivative,
                      int side, int* hint) const
{
    ON_3dVector rows[3];
    if (!EvaluateRows(t, 2, rows, side, hint))
        return false;
    point = ON_3dPoint(rows[0]);
    first_derivative = rows[1];
    second_derivative = rows[2];
    return true;
}

ON_3dPoint ON_Curve::PointAt(double t) const
{
    ON_3dPoint p;
    // Failure shows only as UnsetPoint, so callers that must tell it apart reliably should use
    // EvPoint.
    return EvPoint(t, p) ? p : ON_3dPoint::UnsetPoint;
}

ON_3dPoint ON_Curve::PointAtStart() const
{
    return PointAt(Domain()[0]);
}

ON_3dPoint ON_Curve::PointAtEnd() const
{
    return PointAt(Domain()[1]);
}

ON_3dVector ON_Curve::DerivativeAt(double t) const
{
    ON_3dPoint p;
    ON_3dVector d;
    return Ev1Der(t, p, d) ? d : ON_3dVector::ZeroVector;
}

ON_3dVector ON_Curve::TangentAt(double t) const
{
    ON_3dVector d = DerivativeAt(t);
    // The result of Unitize is ignored: where the derivative is zero or cannot be evaluated, there
    // is no unit tangent to return.
    d.Unitize();
    return d;
}

bool ON_Curve::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const
{
    ON_BoundingBox box = BoundingBox();
    if (!box.IsValid() || !boxmin || !boxmax)
        return false;
    // The caller's arrays need room for only this many values: two for a plane curve, at most
    // three.
    const int dim = std::min(Dimension(), 3);
    if (bGrowBox) {
        ON_BoundingBox given;
        for (int i = 0; i < dim; ++i) {
            given.m_min[i] = boxmin[i];
            given.m_max[i] = boxmax[i];
        }
        // An incoming box that is not valid is ignored, and the result is then the curve's own
        // box.
        if (given.IsValid())
            box.Union(given);
    }
    for (int i = 0; i < dim; ++i) {
        boxmin[i] = box.m_min[i];
        boxmax[i] = box.m_max[i];
    }
    return true;
}
