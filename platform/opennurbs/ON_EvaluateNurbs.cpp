/*
 * Evaluates single spans of B-spline and NURBS curves and surfaces, and compares, bounds and
 * transforms control points. Both span evaluators take basis values and derivatives from
 * BasisDerivatives, sum them against the control points in homogeneous form, and for rational data
 * then divide the weight out. ON_EvaluateNurbsBasis runs a recurrence of its own because it has to
 * keep the functions of every lower degree as well. Nothing is shared between calls, and failure
 * is reported by returning false.
 */
#include "platform/opennurbs/ON_EvaluateNurbs.h"

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// 2^-42, openNURBS's relative tolerance for coincident points.
constexpr double kRelativeTolerance = 2.27373675443232059478759765625e-13;

// Basis functions of one span and their derivatives up to n (n <= degree):
// ders[k*(p+1) + j] is the k-th derivative of the basis function of the
// span's control point j at t. knot holds the span's 2p knots.
bool BasisDerivatives(int p, const double* knot, double t, int n, std::vector<double>& ders)
{
    // Written as a negated less-than so that a NaN knot is refused too. The divisors below are
    // differences knot[p+r] - knot[p-j+r] that bracket the span, so for non-decreasing knots a
    // non-empty span keeps them positive.
    if (!(knot[p - 1] < knot[p]))
        return false; // empty span
    const int w = p + 1;
    // ndu: upper triangle the basis functions of rising degree, lower
    // triangle the knot differences.
    std::vector<double> ndu(static_cast<std::size_t>(w * w), 0.0);
    // left[j] is the distance from t back to the j-th knot before it, counted from the span's
    // start; right[j] is the distance on to the j-th knot, counted from its end. Index 0 stays
    // unused.
    std::vector<double> left(static_cast<std::size_t>(w), 0.0);
    std::vector<double> right(static_cast<std::size_t>(w), 0.0);
    auto NDU = [&](int r, int c) -> double& { return ndu[static_cast<std::size_t>(r * w + c)]; };
    NDU(0, 0) = 1.0;
    // Column j holds the degree-j functions, built from column j-1. With p = 2, knots {0, 0, 1, 1}
    // and t = 0.25, column 1 is 0.75, 0.25 and column 2 is 0.5625, 0.375, 0.0625, which sums to 1.
    for (int j = 1; j <= p; ++j) {
        left[j] = t - knot[p - j];
        right[j] = knot[p - 1 + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            NDU(j, r) = right[r + 1] + left[j - r];
            // Each quotient feeds two neighbours: the right part goes to function r now, and the
            // left part is carried in saved to function r+1.
            const double temp = NDU(r, j - 1) / NDU(j, r);
            NDU(r, j) = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        NDU(j, j) = saved;
    }
    ders.assign(static_cast<std::size_t>((n + 1) * w), 0.0);
    auto D = [&](int k, int j) -> double& { return ders[static_cast<std::size_t>(k * w + j)]; };
    for (int j = 0; j <= p; ++j)
        D(0, j) = NDU(j, p);
    // Two rows of coefficients, for the previous and the current derivative order; s1 and s2 trade
    // places after each k, so nothing is copied.
    std::vector<double> a(static_cast<std::size_t>(2 * w), 0.0);
    auto A = [&](int row, int c) -> double& { return a[static_cast<std::size_t>(row * w + c)]; };
    for (int r = 0; r <= p; ++r) {
        int s1 = 0;
        int s2 = 1;
        A(0, 0) = 1.0;
        // Needs n <= p: beyond that pk would be negative and index outside ndu. Both callers'
        // clamps with std::min keep this.
        for (int k = 1; k <= n; ++k) {
            double d = 0.0;
            const int rk = r - k;
            const int pk = p - k;
            if (r >= k) {
                A(s2, 0) = A(s1, 0) / NDU(pk + 1, rk);
                d = A(s2, 0) * NDU(rk, pk);
            }
            // These bounds keep rk + j within 0..pk, the functions that exist at degree pk, and
            // admit only entries of row s1 written for this r, so leftovers of another function
            // are not read. For p = 3, r = 0, k = 2 the loop is empty (2 to 1) and only the last
            // term below contributes.
            const int j1 = (rk >= -1) ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                A(s2, j) = (A(s1, j) - A(s1, j - 1)) / NDU(pk + 1, rk + j);
                d += A(s2, j) * NDU(rk + j, pk);
            }
            if (r <= pk) {
                A(s2, k) = -A(s1, k - 1) / NDU(pk + 1, r);
                d += A(s2, k) * NDU(r, pk);
            }
            D(k, r) = d;
            std::swap(s1, s2);
        }
    }
    // Applies the factor p!/(p-k)! that the recurrence leaves out; for p = 3 the rows 1, 2, 3 are
    // multiplied by 3, 6, 6.
    double factor = p;
    for (int k = 1; k <= n; ++k) {
        for (int j = 0; j <= p; ++j)
            D(k, j) *= factor;
        factor *= (p - k);
    }
    return true;
}

// After step i, b is the binomial of n-k+i over i, a whole number, because the product is taken
// before the division. For n = 4, k = 2 it goes 3, then 3 * 4 / 2 = 6.
double Binomial(int n, int k)
{
    double b = 1.0;
    for (int i = 1; i <= k; ++i)
        b = b * (n - k + i) / i;
    return b;
}

// Applied to finished sums, so one pass catches overflow as well as infinities and NaNs that came
// in with the knots or control points.
bool AllFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x); });
}

} // namespace

bool ON_EvaluateNurbsBasis(int order, const double* knot, double t, double* N)
{
    if (order < 1 || !N || !std::isfinite(t))
        return false;
    // Degree 0 uses no knots (2*order-2 is 0), so this case comes before the null test on knot.
    if (order == 1) {
        N[0] = 1.0;
        return true;
    }
    if (!knot)
        return false;
    const int p = order - 1;
    if (!(knot[p - 1] < knot[p]))
        return false; // empty span
    std::fill(N, N + order * order, 0.0);
    // Row p - d holds the degree-d functions; degree 0 is the span's
    // indicator.
    auto row = [&](int d) { return N + static_cast<std::ptrdiff_t>(p - d) * order; };
    // The recurrence climbs from the last row of N to the first. For order 3, knots {0, 0, 1, 1}
    // and t = 0.25 the rows end as 0.5625 0.375 0.0625, then 0.75 0.25 0, then 1 0 0.
    row(0)[0] = 1.0;
    std::vector<double> left(static_cast<std::size_t>(order), 0.0);
    std::vector<double> right(static_cast<std::size_t>(order), 0.0);
    for (int j = 1; j <= p; ++j) {
        left[j] = t - knot[p - j];
        right[j] = knot[p - 1 + j] - t;
        const double* lower = row(j - 1);
        double* upper = row(j);
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double temp = lower[r] / (right[r + 1] + left[j - r]);
            upper[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        upper[j] = saved;
    }
    // By now N has been written, so a caller must not read it as a result after false.
    for (int i = 0; i < order * order; ++i)
        if (!std::isfinite(N[i]))
            return false;
    return true;
}

bool ON_EvaluateNurbsBasisDerivatives(int order, const double* knot, int der_count, double t, double* N)
{
    if (order < 2 || !knot || !N || der_count < 0 || !std::isfinite(t))
        return false;
    const int p = order - 1;
    std::vector<double> ders;
    if (!BasisDerivatives(p, knot, t, std::min(der_count, p), ders))
        return false;
    // ders stops at the degree, so the rows above it must be zeroed here. For order 3 and
    // der_count 4, ders supplies 9 of the 15 values.
    std::fill(N, N + static_cast<std::ptrdiff_t>(der_count + 1) * order, 0.0);
    std::copy(ders.begin(), ders.end(), N);
    return AllFinite(ders);
}

bool ON_EvaluateNurbsSpan(int dim, bool is_rat, int order, const double* knot, int cv_stride, const double* cv,
                          int der_count, double t, int v_stride, double* v)
{
    // The weight is summed like one more coordinate, which is why the loops below run over cv_size
    // and not dim.
    const int cv_size = is_rat ? dim + 1 : dim;
    if (dim < 1 || order < 2 || !knot || !cv || cv_stride < cv_size || der_count < 0 || v_stride < dim || !v ||
        !std::isfinite(t))
        return false;
    const int p = order - 1;
    // Rows n+1..der_count of h keep their zeros. The rational branch must still visit them, since
    // the quotient of two polynomials can have non-zero derivatives above the degree.
    const int n = std::min(der_count, p);
    std::vector<double> ders;
    if (!BasisDerivatives(p, knot, t, n, ders))
        return false;

    // Homogeneous derivatives h[k*cv_size + c], k = 0..der_count.
    std::vector<double> h(static_cast<std::size_t>((der_count + 1) * cv_size), 0.0);
    for (int k = 0; k <= n; ++k) {
        for (int j = 0; j <= p; ++j) {
            const double b = ders[static_cast<std::size_t>(k * (p + 1) + j)];
            const double* P = cv + static_cast<std::ptrdiff_t>(j) * cv_stride;
            for (int c = 0; c < cv_size; ++c)
                h[static_cast<std::size_t>(k * cv_size + c)] += b * P[c];
        }
    }
    // This test and the one on w0 both come before the first store, so a false return leaves v
    // untouched.
    if (!AllFinite(h))
        return false;

    if (!is_rat) {
        for (int k = 0; k <= der_count; ++k)
            for (int c = 0; c < dim; ++c)
                v[static_cast<std::ptrdiff_t>(k) * v_stride + c] = h[static_cast<std::size_t>(k * cv_size + c)];
        return true;
    }
    const double w0 = h[static_cast<std::size_t>(dim)];
    if (w0 == 0.0)
        return false;
    // C(k) = (A(k) - sum_{i=1..k} binom(k,i) w(i) C(k-i)) / w(0).
    for (int k = 0; k <= der_count; ++k) {
        // Rows must be made in rising k, since row k reads the finished points 0..k-1 back from v.
        // With w = 2, w' = 1, A = 4, A' = 6: C = 4 / 2 = 2 and C' = (6 - 1 * 2) / 2 = 2.
        double* Ck = v + static_cast<std::ptrdiff_t>(k) * v_stride;
        for (int c = 0; c < dim; ++c) {
            double x = h[static_cast<std::size_t>(k * cv_size + c)];
            for (int i = 1; i <= k; ++i) {
                const double wi = h[static_cast<std::size_t>(i * cv_size + dim)];
                x -= Binomial(k, i) * wi * v[static_cast<std::ptrdiff_t>(k - i) * v_stride + c];
            }
            Ck[c] = x / w0;
        }
    }
    return true;
}

bool ON_EvaluateNurbsSurfaceSpan(int dim, bool is_rat, int order0, int order1, const double* knot0,
                                 const double* knot1, int cv_stride0, int cv_stride1, const double* cv,
                                 int der_count, double s, double t, int v_stride, double* v)
{
    const int cv_size = is_rat ? dim + 1 : dim;
    // Only the size of the strides is tested, so a negative stride, which walks the net backwards,
    // is accepted here, unlike in the curve form.
    if (dim < 1 || order0 < 2 || order1 < 2 || !knot0 || !knot1 || !cv || std::abs(cv_stride0) < cv_size ||
        std::abs(cv_stride1) < cv_size || der_count < 0 || v_stride < dim || !v || !std::isfinite(s) ||
        !std::isfinite(t))
        return false;
    const int p0 = order0 - 1;
    const int p1 = order1 - 1;
    const int n0 = std::min(der_count, p0);
    const int n1 = std::min(der_count, p1);
    std::vector<double> ders0;
    std::vector<double> ders1;
    if (!BasisDerivatives(p0, knot0, s, n0, ders0) || !BasisDerivatives(p1, knot1, t, n1, ders1))
        return false;

    // Homogeneous partials h[(a*(der_count+1) + b)*cv_size + c] for a+b <= der_count.
    const int m = der_count + 1;
    auto H = [&](std::vector<double>& h, int a, int b, int c) -> double& {
        return h[static_cast<std::size_t>((a * m + b) * cv_size + c)];
    };
    // A full m by m square for simple indexing; entries with a + b > der_count, or above the
    // degree in either direction, stay 0.
    std::vector<double> h(static_cast<std::size_t>(m * m * cv_size), 0.0);
    std::vector<double> row(static_cast<std::size_t>(cv_size), 0.0);
    for (int a = 0; a <= n0; ++a) {
        for (int b = 0; b <= n1 && a + b <= der_count; ++b) {
            for (int i = 0; i <= p0; ++i) {
                const double Ni = ders0[static_cast<std::size_t>(a * (p0 + 1) + i)];
                // The tensor product is split in two: row collects the sum along t for a fixed i,
                // and is then weighted once by Ni.
                std::fill(row.begin(), row.end(), 0.0);
                for (int j = 0; j <= p1; ++j) {
                    const double Mj = ders1[static_cast<std::size_t>(b * (p1 + 1) + j)];
                    const double* P = cv + static_cast<std::ptrdiff_t>(i) * cv_stride0 +
                                      static_cast<std::ptrdiff_t>(j) * cv_stride1;
                    for (int c = 0; c < cv_size; ++c)
                        row[c] += Mj * P[c];
                }
                for (int c = 0; c < cv_size; ++c)
                    H(h, a, b, c) += Ni * row[c];
            }
        }
    }
    if (!AllFinite(h))
        return false;

    // Euclidean partials S(a, b), same layout without the weight.
    std::vector<double> S(static_cast<std::size_t>(m * m * dim), 0.0);
    auto SP = [&](int a, int b, int c) -> double& { return S[static_cast<std::size_t>((a * m + b) * dim + c)]; };
    const double w00 = is_rat ? H(h, 0, 0, dim) : 1.0;
    if (w00 == 0.0)
        return false;
    // Goes by rising total order because every SP(a-i, b-j) subtracted below has a smaller total
    // and must already be final.
    for (int total = 0; total <= der_count; ++total) {
        for (int b = 0; b <= total; ++b) {
            const int a = total - b;
            for (int c = 0; c < dim; ++c) {
                double x = H(h, a, b, c);
                if (is_rat) {
                    // Quotient rule: subtract every w(i,j) S(a-i, b-j) with (i,j) != (0,0).
                    for (int i = 0; i <= a; ++i) {
                        for (int j = 0; j <= b; ++j) {
                            if (i == 0 && j == 0)
                                continue;
                            // For a = b = 1 this takes w01*S10, w10*S01 and w11*S00 from H11, each
                            // with factor 1, before the divide by w00.
                            x -= Binomial(a, i) * Binomial(b, j) * H(h, i, j, dim) * SP(a - i, b - j, c);
                        }
                    }
                    x /= w00;
                }
                SP(a, b, c) = x;
            }
            // The lower orders fill total*(total+1)/2 rows, and b counts the t derivatives: Dss,
            // Dst and Dtt go to rows 3, 4 and 5.
            double* out = v + static_cast<std::ptrdiff_t>(total * (total + 1) / 2 + b) * v_stride;
            for (int c = 0; c < dim; ++c)
                out[c] = SP(a, b, c);
        }
    }
    return true;
}

bool ON_PointsAreCoincident(int dim, bool is_rat, const double* a, const double* b)
{
    if (dim < 1 || !a || !b)
        return false;
    double wa = 1.0;
    double wb = 1.0;
    if (is_rat) {
        wa = a[dim];
        wb = b[dim];
        if (wa == 0.0 || wb == 0.0) {
            if (wa != 0.0 || wb != 0.0)
                return false;
            wa = wb = 1.0;
        }
    }
    for (int i = 0; i < dim; ++i) {
        const double x = a[i] / wa;
        const double y = b[i] / wb;
        const double d = std::fabs(x - y);
        // Passing either test is enough. The absolute one serves values near 0, where the relative
        // bound vanishes; at x and y near 1e6 the relative one allows about 4.5e-7. A NaN fails
        // both and ends as a mismatch.
        if (d <= ON_ZERO_TOLERANCE)
            continue;
        if (d <= (std::fabs(x) + std::fabs(y)) * kRelativeTolerance)
            continue;
        return false;
    }
    return true;
}

ON_BoundingBox ON_PointListBoundingBox(int dim, bool is_rat, int count, int stride, const double* points)
{
    ON_BoundingBox box;
    const int cv_size = is_rat ? dim + 1 : dim;
    if (dim < 1 || count < 1 || stride < cv_size || !points)
        return box;
    for (int i = 0; i < count; ++i) {
        const double* P = points + static_cast<std::ptrdiff_t>(i) * stride;
        const double w = is_rat ? P[dim] : 1.0;
        // Gives back a new empty box, because box may already hold earlier points and a partial
        // box would pass for a complete one.
        if (w == 0.0)
            return ON_BoundingBox();
        ON_3dPoint q;
        // Coordinates past the third are left out, though the weight is still taken from P[dim].
        for (int c = 0; c < dim && c < 3; ++c)
            q[c] = P[c] / w;
        if (!q.IsValid())
            return ON_BoundingBox();
        box.Set(q, i > 0);
    }
    return box;
}

bool ON_TransformPointList(int dim, bool is_rat, int count, int stride, double* points, const ON_Xform& xform)
{
    const int cv_size = is_rat ? dim + 1 : dim;
    if (dim < 1 || dim > 3 || count < 0 || (count > 0 && (stride < cv_size || !points)))
        return false;
    for (int i = 0; i < count; ++i) {
        double* P = points + static_cast<std::ptrdiff_t>(i) * stride;
        // The point is copied first because each output coordinate depends on all the inputs,
        // which the stores below overwrite.
        const double in[4] = {P[0], dim > 1 ? P[1] : 0.0, dim > 2 ? P[2] : 0.0, is_rat ? P[dim] : 1.0};
        double out[4];
        for (int r = 0; r < 4; ++r)
            out[r] = xform.m_xform[r][0] * in[0] + xform.m_xform[r][1] * in[1] + xform.m_xform[r][2] * in[2] +
                     xform.m_xform[r][3] * in[3];
        // The new w is stored without a divide, so w = 0 is no failure for rational points.
        if (is_rat) {
            for (int c = 0; c < dim; ++c)
                P[c] = out[c];
            P[dim] = out[3];
        } else {
            // A matrix whose last row is 0 0 0 1 gives 1 here for finite points, so only
            // projective ones can fail.
            if (out[3] == 0.0)
                return false;
            const double inv = 1.0 / out[3];
            for (int c = 0; c < dim; ++c)
                P[c] = out[c] * inv;
        }
    }
    return true;
}
