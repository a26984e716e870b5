/*
 * Implements B-spline knot operations on ON_SplineData, with knots stored without the two outer
 * end knots, so knot i here is U_(i+1) of the full vector and the domain runs from knot[order-2]
 * to knot[cv_count-1]. Knot insertion is the base: clamping and splitting raise a knot to
 * multiplicity order-1 and then cut the arrays there, and trimming is up to two splits. Raising
 * the order goes through Bezier spans obtained from Blossom. The operations that can fail build
 * their result in a local spline and move it into the caller's data at the end. The control point
 * readers and writers at the bottom convert between Euclidean and homogeneous storage.
 */
#include "platform/opennurbs/ON_SplineOps.h"

#include "platform/opennurbs/ON_Knot.h"
#include "platform/opennurbs/ON_Point.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

std::size_t Index(int i)
{
    return static_cast<std::size_t>(i);
}

// Number of knots equal to x.
int Multiplicity(const ON_SplineData& s, double x)
{
    // The comparison is exact, so a knot that differs from x in the last bit counts as a different
    // knot.
    return static_cast<int>(std::count(s.knot.begin(), s.knot.end(), x));
}

// The blossom of the span whose local knots are t[0 .. 2p-1] and local
// control points P (p+1 points of dim coordinates, stride dim) at the
// arguments u[0 .. p-1], into out (dim coordinates). With all arguments
// equal to x it is the point at x (de Boor's algorithm).
void Blossom(int p, int dim, const double* t, const double* P, const double* u, double* out)
{
    // Works on a copy of the p+1 points, because each round overwrites them.
    std::vector<double> d(P, P + static_cast<std::ptrdiff_t>(p + 1) * dim);
    for (int r = 1; r <= p; ++r) {
        const double x = u[r - 1];
        // j runs downwards so that dj1 still holds the value of the previous round when dj is
        // overwritten.
        for (int j = p; j >= r; --j) {
            // The denominator always spans [t[p-1], t[p]], since j-1 <= p-1 and j+p-r >= p; it is
            // positive as long as the caller passes a non-empty span.
            const double a = (x - t[j - 1]) / (t[j + p - r] - t[j - 1]);
            double* dj = d.data() + static_cast<std::ptrdiff_t>(j) * dim;
            const double* dj1 = dj - dim;
            for (int c = 0; c < dim; ++c)
                dj[c] = (1.0 - a) * dj1[c] + a * dj[c];
        }
    }
    std::copy(d.end() - dim, d.end(), out);
}

// Drops the first `count` knots and control points (front) or the last
// (back).
void DropFront(ON_SplineData& s, int count)
{
    // Knots and control points shrink by the same number, which keeps the knot count equal to
    // order + cv_count - 2.
    s.knot.erase(s.knot.begin(), s.knot.begin() + count);
    s.cv.erase(s.cv.begin(), s.cv.begin() + static_cast<std::ptrdiff_t>(count) * s.cv_dim);
    s.cv_count -= count;
}

void DropBack(ON_SplineData& s, int count)
{
    s.knot.resize(s.knot.size() - Index(count));
    s.cv.resize(s.cv.size() - Index(count) * Index(s.cv_dim));
    s.cv_count -= count;
}

} // namespace

bool ON_SplineData::IsValid() const
{
    // Must come first: the index arithmetic below relies on order >= 2 and cv_count >= order.
    if (order < 2 || cv_count < order || cv_dim < 1)
        return false;
    if (knot.size() != Index(ON_KnotCount(order, cv_count)) || cv.size() != Index(cv_count) * Index(cv_dim))
        return false;
    for (std::size_t i = 0; i < knot.size(); ++i) {
        if (!std::isfinite(knot[i]) || (i > 0 && knot[i] < knot[i - 1]))
            return false;
    }
    // The first and last spans of the domain must have positive length; empty spans between them
    // are allowed.
    if (!(knot[Index(order - 2)] < knot[Index(order - 1)]) ||
        !(knot[Index(cv_count - 2)] < knot[Index(cv_count - 1)]))
        return false;
    return std::all_of(cv.begin(), cv.end(), [](double x) { return std::isfinite(x); });
}

// Each round inserts x once by Boehm's rule, adding one knot and one control point. Reaching
// multiplicity order-1 early ends the loop and still returns true.
bool ON_SplineInsertKnot(ON_SplineData& s, double x, int times)
{
    if (!s.IsValid() || times < 0)
        return false;
    const int p = s.order - 1;
    const double a = s.knot[Index(p - 1)];
    const double b = s.knot[Index(s.cv_count - 1)];
    // Written as a negation so that a NaN x is refused too.
    if (!(x >= a && x <= b))
        return false;
    for (int round = 0; round < times && Multiplicity(s, x) < p; ++round) {
        const int span = ON_NurbsSpanIndex(s.order, s.cv_count, s.knot.data(), x);
        const int k = span + p; // full-vector index: U_k <= x <= U_k+1, U_i = knot[i-1]
        const int n = s.cv_count - 1;
        std::vector<double> cv(Index(n + 2) * Index(s.cv_dim));
        auto Q = [&](int i) { return cv.data() + static_cast<std::ptrdiff_t>(i) * s.cv_dim; };
        // Points up to k-p are kept, points from k+1 on are the old ones shifted by one, and the p
        // points between are blended. With order 3, knots 0,0,1,1 and x = 0.5, k is 2: Q0 = P0, Q1
        // and Q2 are midpoints (alpha 0.5), Q3 = P2, and the knots become 0,0,0.5,1,1.
        for (int i = 0; i <= n + 1; ++i) {
            double* q = Q(i);
            if (i <= k - p) {
                std::copy(s.CV(i), s.CV(i) + s.cv_dim, q);
            } else if (i >= k + 1) {
                std::copy(s.CV(i - 1), s.CV(i - 1) + s.cv_dim, q);
            } else {
                const double Ui = s.knot[Index(i - 1)];
                const double Uip = s.knot[Index(i + p - 1)];
                const double alpha = (x - Ui) / (Uip - Ui);
                const double* P = s.CV(i);
                const double* P1 = s.CV(i - 1);
                for (int c = 0; c < s.cv_dim; ++c)
                    q[c] = alpha * P[c] + (1.0 - alpha) * P1[c];
            }
        }
        // Position k lies just after U_k, so the knots stay sorted. The insertion has to follow
        // the blending, which reads the old knots.
        s.knot.insert(s.knot.begin() + k, x);
        s.cv = std::move(cv);
        s.cv_count = n + 2;
    }
    return true;
}

bool ON_SplineIsClamped(const ON_SplineData& s, int end)
{
    if (s.order < 2 || s.knot.size() != Index(ON_KnotCount(s.order, s.cv_count)))
        return false;
    // The knots are nondecreasing, so equal outermost values mean that all knots between them are
    // equal as well.
    if (end == 0)
        return s.knot.front() == s.knot[Index(s.order - 2)];
    return s.knot.back() == s.knot[Index(s.cv_count - 1)];
}

// Order 3 with knots 0,1,2,3 has the domain [1, 2]. Clamping the start inserts 1 once more, giving
// 0,1,1,2,3, and then drops the knot 0 with one control point, leaving 1,1,2,3.
bool ON_SplineClampEnd(ON_SplineData& s, int end)
{
    if (!s.IsValid() || end < 0 || end > 2)
        return false;
    ON_SplineData c = s;
    const int p = c.order - 1;
    if ((end == 0 || end == 2) && !ON_SplineIsClamped(c, 0)) {
        const double a = c.knot[Index(p - 1)];
        if (!ON_SplineInsertKnot(c, a, p))
            return false;
        const int below = static_cast<int>(std::lower_bound(c.knot.begin(), c.knot.end(), a) - c.knot.begin());
        DropFront(c, below);
    }
    if ((end == 1 || end == 2) && !ON_SplineIsClamped(c, 1)) {
        // Read from c after the front was handled, because cv_count and the knot indices may have
        // changed.
        const double b = c.knot[Index(c.cv_count - 1)];
        if (!ON_SplineInsertKnot(c, b, p))
            return false;
        const int above = static_cast<int>(c.knot.end() - std::upper_bound(c.knot.begin(), c.knot.end(), b));
        DropBack(c, above);
    }
    s = std::move(c);
    return true;
}

bool ON_SplineSpanToBezier(const ON_SplineData& s, int span_index, std::vector<double>& bezier_cv)
{
    if (!s.IsValid() || span_index < 0 || span_index > s.cv_count - s.order)
        return false;
    const int p = s.order - 1;
    // The span depends on the 2p knots from span_index on; the largest allowed span_index makes
    // the last of them the final knot.
    const double* t = s.knot.data() + span_index;
    if (!(t[p - 1] < t[p]))
        return false;
    const double* P = s.CV(span_index);
    bezier_cv.assign(Index(s.order) * Index(s.cv_dim), 0.0);
    std::vector<double> u(Index(p));
    // Bezier point i is the blossom with i arguments at the span's end: for a cubic over [a, b],
    // point 1 is the blossom at (a, a, b).
    for (int i = 0; i <= p; ++i) {
        // p - i arguments at the span's start, i at its end.
        std::fill(u.begin(), u.end(), t[p - 1]);
        std::fill(u.begin() + (p - i), u.end(), t[p]);
        Blossom(p, s.cv_dim, t, P, u.data(), bezier_cv.data() + static_cast<std::ptrdiff_t>(i) * s.cv_dim);
    }
    return true;
}

void ON_BezierIncreaseDegree(int cv_dim, int order, std::vector<double>& cv)
{
    const int n = order - 1; // the old degree
    std::vector<double> out(Index(order + 1) * Index(cv_dim));
    for (int i = 0; i <= n + 1; ++i) {
        // New point i mixes old points i-1 and i. At both ends the missing neighbour has weight 0,
        // so the end points stay: the values 0, 1 of a line become 0, 0.5, 1.
        const double a = static_cast<double>(i) / (n + 1);
        for (int c = 0; c < cv_dim; ++c) {
            const double before = i > 0 ? cv[Index((i - 1) * cv_dim + c)] : 0.0;
            const double here = i <= n ? cv[Index(i * cv_dim + c)] : 0.0;
            out[Index(i * cv_dim + c)] = a * before + (1.0 - a) * here;
        }
    }
    cv = std::move(out);
}

bool ON_SplineIncreaseOrder(ON_SplineData& s, int new_order)
{
    if (!s.IsValid() || new_order < s.order)
        return false;
    if (new_order == s.order)
        return true;
    const int p = new_order - 1;
    ON_SplineData r;
    r.order = new_order;
    r.cv_dim = s.cv_dim;
    std::vector<double> bez;
    for (int span = 0; span <= s.cv_count - s.order; ++span) {
        const double a = s.knot[Index(span + s.order - 2)];
        const double b = s.knot[Index(span + s.order - 1)];
        // Repeated knots give empty spans, which have no Bezier form and add nothing to the
        // result.
        if (!(a < b))
            continue;
        if (!ON_SplineSpanToBezier(s, span, bez))
            return false;
        for (int order = s.order; order < new_order; ++order)
            ON_BezierIncreaseDegree(s.cv_dim, order, bez);
        const bool first = r.knot.empty();
        if (first)
            r.knot.assign(Index(p), a);
        r.knot.insert(r.knot.end(), Index(p), b);
        // The joint between two pieces is stored once, so later pieces leave out their first
        // point. Two spans raised to order 4 give 4 + 3 = 7 points and 3 * 3 = 9 knots, as 4 + 7 -
        // 2 requires.
        r.cv.insert(r.cv.end(), bez.begin() + (first ? 0 : s.cv_dim), bez.end());
    }
    r.cv_count = static_cast<int>(r.cv.size() / Index(r.cv_dim));
    if (!r.IsValid())
        return false;
    s = std::move(r);
    return true;
}

bool ON_SplineSplit(const ON_SplineData& s, double t, ON_SplineData& left, ON_SplineData& right)
{
    if (!s.IsValid())
        return false;
    const int p = s.order - 1;
    if (!(t > s.knot[Index(p - 1)] && t < s.knot[Index(s.cv_count - 1)]))
        return false;
    ON_SplineData c = s;
    if (!ON_SplineInsertKnot(c, t, p))
        return false;
    // m0 is the index of the first knot equal to t and also that of the control point lying on the
    // cut. Both halves keep this point and the p copies of t. Knots 0,0,1,1 cut at 0.5 become
    // 0,0,0.5,0.5,1,1 with m0 = 2, so each half gets 4 knots and 3 points.
    const int m0 = static_cast<int>(std::lower_bound(c.knot.begin(), c.knot.end(), t) - c.knot.begin());
    ON_SplineData l;
    l.order = c.order;
    l.cv_dim = c.cv_dim;
    l.cv_count = m0 + 1;
    l.knot.assign(c.knot.begin(), c.knot.begin() + (m0 + p));
    l.cv.assign(c.cv.begin(), c.cv.begin() + static_cast<std::ptrdiff_t>(m0 + 1) * c.cv_dim);
    ON_SplineData r;
    r.order = c.order;
    r.cv_dim = c.cv_dim;
    r.cv_count = c.cv_count - m0;
    r.knot.assign(c.knot.begin() + m0, c.knot.end());
    r.cv.assign(c.cv.begin() + static_cast<std::ptrdiff_t>(m0) * c.cv_dim, c.cv.end());
    if (!l.IsValid() || !r.IsValid())
        return false;
    left = std::move(l);
    right = std::move(r);
    return true;
}

bool ON_SplineTrim(ON_SplineData& s, double t0, double t1)
{
    if (!s.IsValid() || !(t0 < t1))
        return false;
    const double a = s.knot[Index(s.order - 2)];
    const double b = s.knot[Index(s.cv_count - 1)];
    if (!(t0 >= a && t1 <= b))
        return false;
    ON_SplineData c = s;
    ON_SplineData left;
    ON_SplineData right;
    // An end that coincides with the domain's end is not cut, so it keeps its knots and is not
    // clamped here. After this cut t0 < t1 still puts t0 before the end of c.
    if (t1 < b) {
        if (!ON_SplineSplit(c, t1, left, right))
            return false;
        c = std::move(left);
    }
    if (t0 > a) {
        if (!ON_SplineSplit(c, t0, left, right))
            return false;
        c = std::move(right);
    }
    s = std::move(c);
    return true;
}

std::vector<double> ON_SplineBreakpoints(const ON_SplineData& s)
{
    std::vector<double> b;
    if (s.order < 2 || s.knot.size() < Index(ON_KnotCount(s.order, s.cv_count)) || s.cv_count < s.order)
        return b;
    // Covers the domain only; knots outside it are ignored. Order 3 with knots 0,0,1,1,2,2 gives
    // 0, 1, 2.
    for (int i = s.order - 2; i <= s.cv_count - 1; ++i) {
        const double k = s.knot[Index(i)];
        if (b.empty() || k > b.back())
            b.push_back(k);
    }
    return b;
}

bool ON_ReadControlPoint(const double* P, int dim, bool is_rat, ON_3dPoint& point)
{
    const double w = is_rat ? P[dim] : 1.0;
    if (w == 0.0)
        return false;
    // Filled locally, so point is untouched when the weight is zero.
    ON_3dPoint q;
    for (int c = 0; c < dim && c < 3; ++c)
        q[c] = P[c] / w;
    point = q;
    return true;
}

void ON_ReadControlPoint(const double* P, int dim, bool is_rat, ON_4dPoint& point)
{
    // The coordinates stay multiplied by the weight, so a zero weight needs no special case here.
    ON_4dPoint q(0.0, 0.0, 0.0, is_rat ? P[dim] : 1.0);
    for (int c = 0; c < dim && c < 3; ++c)
        q[c] = P[c];
    point = q;
}

void ON_WriteControlPoint(double* P, int dim, bool is_rat, const ON_3dPoint& point)
{
    for (int c = 0; c < dim; ++c)
        P[c] = c < 3 ? point[c] : 0.0;
    // With weight 1 the homogeneous and Euclidean coordinates are the same, so nothing has to be
    // multiplied.
    if (is_rat)
        P[dim] = 1.0;
}

bool ON_WriteControlPoint(double* P, int dim, bool is_rat, const ON_4dPoint& point)
{
    const double xyz[3] = {point.x, point.y, point.z};
    if (is_rat) {
        for (int c = 0; c < dim; ++c)
            P[c] = c < 3 ? xyz[c] : 0.0;
        P[dim] = point.w;
        return true;
    }
    if (point.w == 0.0)
        return false;
    for (int c = 0; c < dim; ++c)
        P[c] = c < 3 ? xyz[c] / point.w : 0.0;
    return true;
}
