#include "core/nurbs/BezierEvaluation.h"

#include "core/nurbs/VyaBinomialCoefficientCalculator.h"
#include "core/nurbs/VyaFormula.h"
#include "platform/opennurbs/ON_BezierSurface.h"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {

constexpr double kCornerTolerance = 1e-8;

double Binomial(int n, int i)
{
    return static_cast<double>(VyaBinomialCoefficientCalculator::Evaluate(static_cast<std::uint64_t>(n),
                                                                          static_cast<std::uint64_t>(i)));
}

// The binomial table's rows are exact up to this degree; higher rows no
// longer fit in 64 bits (and the table ends at row 99), while a curve or
// surface read from a file may have any degree.
constexpr int kExactDegree = 67;

// The Bernstein polynomials of degree n at x: B[i] = C(n, i) x^i (1-x)^(n-i).
SmallVector32<double> Bernstein(int n, double x)
{
    SmallVector32<double> B(static_cast<std::size_t>(std::max(n + 1, 0)));
    const double y = 1.0 - x;
    if (n <= kExactDegree) {
        for (int i = 0; i <= n; ++i)
            B[static_cast<std::size_t>(i)] = Binomial(n, i) * std::pow(x, i) * std::pow(y, n - i);
        return B;
    }
    // Above the table: raise the degree one step at a time,
    // B(k, i) = y B(k - 1, i) + x B(k - 1, i - 1), which forms no coefficient.
    B[0] = 1.0;
    for (std::size_t k = 1; k < B.size(); ++k) {
        B[k] = x * B[k - 1];
        for (std::size_t i = k - 1; i > 0; --i)
            B[i] = y * B[i] + x * B[i - 1];
        B[0] *= y;
    }
    return B;
}

// The power-basis coefficients of a degree-n bound are sums of terms up to
// about 3^n times the distances with alternating signs, so they lose about
// n log10(3) of the 16 digits: beyond this degree more than 9 (its largest
// value then misses the bound's by more than one part in 10^7 and, from
// degree 36 on, answers the test wrongly).
constexpr int kPowerBasisDegree = 20;

// sum B[i] values[i] with B the Bernstein polynomials of degree n at x.
double Blend(int n, double x, const SmallVector32<double>& values)
{
    const SmallVector32<double> B = Bernstein(n, x);
    double sum = 0.0;
    for (std::size_t i = 0; i < B.size(); ++i)
        sum += B[i] * values[i];
    return sum;
}

ON_4dPoint Homogeneous(const ON_BezierSurface& patch, int i, int j)
{
    ON_4dPoint p;
    patch.GetCV(i, j, p);
    return p;
}

// A tangent, or a chord across the patch, counts as collapsed (the patch
// runs into a pole there) below these fractions of the squared size of the
// patch's control net, so that a patch is judged alike at any scale: against
// fixed bounds every tangent of a patch smaller than 1e-6, and every chord
// shorter than 1e-3, was a collapsed one, and the normal of a small patch
// was crossed from two tangents of one direction.
constexpr double kCollapsedTangent = 1e-12;
constexpr double kCollapsedChord = 1e-6;

double NetSizeSquared(const ON_BezierSurface& patch)
{
    const ON_BoundingBox box = patch.BoundingBox();
    return box.IsValid() ? box.Diagonal().LengthSquared() : 0.0;
}

ON_3dPoint Euclidean(const ON_BezierSurface& patch, int i, int j)
{
    ON_3dPoint p;
    patch.GetCV(i, j, p);
    return p;
}

// The homogeneous point and its partials of the patch at (u, v), by the
// Bernstein form; the partials by the derivative Bezier form, which has no
// singular powers on the patch's sides.
struct PatchValues {
    ON_4dPoint X;
    ON_4dPoint Xu;
    ON_4dPoint Xv;
};

PatchValues Evaluate(const ON_BezierSurface& patch, double u, double v)
{
    const int n = patch.Degree(0);
    const int m = patch.Degree(1);
    const SmallVector32<double> Bu = Bernstein(n, u);
    const SmallVector32<double> Bv = Bernstein(m, v);
    const SmallVector32<double> Du = Bernstein(n - 1, u);
    const SmallVector32<double> Dv = Bernstein(m - 1, v);
    PatchValues r;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= m; ++j) {
            const ON_4dPoint P = Homogeneous(patch, i, j);
            r.X = r.X + P * (Bu[static_cast<std::size_t>(i)] * Bv[static_cast<std::size_t>(j)]);
            if (i < n)
                r.Xu = r.Xu + (Homogeneous(patch, i + 1, j) - P) *
                                  (n * Du[static_cast<std::size_t>(i)] * Bv[static_cast<std::size_t>(j)]);
            if (j < m)
                r.Xv = r.Xv + (Homogeneous(patch, i, j + 1) - P) *
                                  (m * Bu[static_cast<std::size_t>(i)] * Dv[static_cast<std::size_t>(j)]);
        }
    return r;
}

ON_3dPoint PointOf(const ON_4dPoint& X)
{
    return ON_3dPoint(X.x / X.w, X.y / X.w, X.z / X.w);
}

// The Euclidean partial from the homogeneous ones (quotient rule).
ON_3dVector PartialOf(const ON_4dPoint& X, const ON_4dPoint& Xd)
{
    return ON_3dVector((Xd.x - Xd.w * X.x / X.w) / X.w, (Xd.y - Xd.w * X.y / X.w) / X.w,
                       (Xd.z - Xd.w * X.z / X.w) / X.w);
}

struct Frame {
    ON_3dPoint point;
    ON_3dVector du;
    ON_3dVector dv;
};

Frame FrameAt(const ON_BezierSurface& patch, double u, double v)
{
    const PatchValues r = Evaluate(patch, u, v);
    return {PointOf(r.X), PartialOf(r.X, r.Xu), PartialOf(r.X, r.Xv)};
}

void CornerRule(const ON_BezierSurface& patch, int c, int d, ON_3dPoint* point, ON_3dVector* du, ON_3dVector* dv,
                ON_3dVector* normal)
{
    const int c1 = c == 0 ? 1 : c - 1;
    const int d1 = d == 0 ? 1 : d - 1;
    const ON_3dPoint P = Euclidean(patch, c, d);
    ON_3dVector U = Euclidean(patch, c1, d) - P;
    ON_3dVector V = Euclidean(patch, c, d1) - P;
    if (point)
        *point = P;
    if (du)
        *du = U;
    if (dv)
        *dv = V;
    if (!normal)
        return;
    const ON_3dVector diagonal = Euclidean(patch, c1, d1) - P;
    const double collapsed = kCollapsedTangent * NetSizeSquared(patch);
    if (!(U.LengthSquared() > collapsed))
        U = diagonal;
    if (!(V.LengthSquared() > collapsed))
        V = diagonal;
    if (c != 0)
        U = -U;
    if (d != 0)
        V = -V;
    ON_3dVector N = ON_CrossProduct(U, V);
    N.Unitize();
    *normal = N;
}

} // namespace

void CalcPointNormal(const ON_BezierSurface* patch, const ON_2dPoint& uv, ON_3dPoint* point, ON_3dVector* du,
                     ON_3dVector* dv, ON_3dVector* normal)
{
    if (!patch || (!point && !du && !dv && !normal))
        return;
    const double u = uv.x;
    const double v = uv.y;
    const bool u_end = std::fabs(u) < kCornerTolerance || std::fabs(u - 1.0) < kCornerTolerance;
    const bool v_end = std::fabs(v) < kCornerTolerance || std::fabs(v - 1.0) < kCornerTolerance;
    if (u_end && v_end) {
        const int c = std::fabs(u) < kCornerTolerance ? 0 : patch->Degree(0);
        const int d = std::fabs(v) < kCornerTolerance ? 0 : patch->Degree(1);
        CornerRule(*patch, c, d, point, du, dv, normal);
        return;
    }
    Frame f = FrameAt(*patch, u, v);
    if (point)
        *point = f.point;
    if (du)
        *du = f.du;
    if (dv)
        *dv = f.dv;
    if (!normal)
        return;
    ON_3dVector U = f.du;
    ON_3dVector V = f.dv;
    const double size2 = NetSizeSquared(*patch);
    const double collapsed = kCollapsedTangent * size2;
    const double collapsedChord = kCollapsedChord * size2;
    if (!(U.LengthSquared() > collapsed)) {
        const Frame a = FrameAt(*patch, 0.0, v);
        const Frame b = FrameAt(*patch, 1.0, v);
        U = b.point - a.point;
        if (!(U.LengthSquared() > collapsedChord)) {
            U = v >= 0.5 ? a.dv : b.dv;
            V = v >= 0.5 ? b.dv : a.dv;
        }
    }
    if (!(V.LengthSquared() > collapsed)) {
        const Frame a = FrameAt(*patch, u, 0.0);
        const Frame b = FrameAt(*patch, u, 1.0);
        V = b.point - a.point;
        if (!(V.LengthSquared() > collapsedChord)) {
            U = u >= 0.5 ? b.du : a.du;
            V = u >= 0.5 ? a.du : b.du;
        }
    }
    ON_3dVector N = ON_CrossProduct(U, V);
    N.Unitize();
    *normal = N;
}

ON_3dPoint EvaluateBezierCurve(const SmallVector32<ON_4dPoint>& cvs, double t)
{
    if (cvs.empty())
        return ON_3dPoint::UnsetPoint;
    auto dehomogenise = [](const ON_4dPoint& p) { return ON_3dPoint(p.x / p.w, p.y / p.w, p.z / p.w); };
    if (t == 0.0)
        return dehomogenise(cvs.front());
    if (t == 1.0)
        return dehomogenise(cvs.back());
    const int n = static_cast<int>(cvs.size()) - 1;
    const SmallVector32<double> B = Bernstein(n, t);
    ON_4dPoint sum;
    for (int i = 0; i <= n; ++i)
        sum = sum + cvs[static_cast<std::size_t>(i)] * B[static_cast<std::size_t>(i)];
    return dehomogenise(sum);
}

bool IsBezierCurveLinear(double tolerance, const SmallVector32<ON_3dPoint>& points,
                         const SmallVector32<double>& weights, double& argmax, double ratio)
{
    const std::size_t count = points.size();
    if (count < 3)
        return true;
    const bool rational = !weights.empty();
    SmallVector32<ON_3dPoint> p(points.begin(), points.end());
    if (rational)
        for (std::size_t i = 0; i < count; ++i)
            p[i] = p[i] / weights[i];
    const ON_3dVector chord = p.back() - p.front();
    const double c = chord.Length();
    if (ratio < 1.0) {
        const double limit = c / (1.0 - ratio);
        double sum = 0.0;
        for (std::size_t i = 1; i < count; ++i) {
            sum += p[i].DistanceTo(p[i - 1]);
            if (sum > limit)
                return false;
        }
    }
    // Distances from the chord's line (a closed piece: from its first point).
    const int n = static_cast<int>(count) - 1;
    SmallVector32<double> L(count);
    SmallVector32<double> w(count, 1.0);
    if (rational)
        std::copy(weights.begin(), weights.end(), w.begin());
    for (std::size_t i = 0; i < count; ++i) {
        const ON_3dVector r = p[i] - p.front();
        double plain = r.Length();
        if (c > 0.0) {
            const double along = r * (chord / c);
            plain = std::sqrt(std::max(0.0, r.LengthSquared() - along * along));
        }
        L[i] = plain * w[i];
    }
    std::size_t first = 0;
    for (std::size_t i = 1; i + 1 < count && first == 0; ++i)
        if (L[i] / w[i] > tolerance)
            first = i;
    if (first == 0)
        return true;
    // The distance bound at t = 0.5.
    const double estimate = rational ? Blend(n, 0.5, L) / Blend(n, 0.5, w) : Blend(n, 0.5, L);
    if (estimate > tolerance) {
        argmax = 0.5;
        return false;
    }
    if (n > kPowerBasisDegree) {
        // The power basis of such a degree cancels beyond any precision: the
        // bound is sampled in Bernstein form at the equally spaced candidates
        // the formulas take for it, the first of equal values winning.
        const std::size_t intervals = rational ? 4 * count : 2 * count;
        double max = 0.0;
        for (std::size_t s = 0; s <= intervals; ++s) {
            const double t = static_cast<double>(s) / static_cast<double>(intervals);
            const double value = rational ? Blend(n, t, L) / Blend(n, t, w) : Blend(n, t, L);
            if (s == 0 || value > max) {
                max = value;
                argmax = t;
            }
        }
        return tolerance > max;
    }
    // The bound D(t) = sum B_i(t) L_i (and W(t) likewise) in power basis.
    auto power_basis = [&](const SmallVector32<double>& values) {
        std::vector<double> coefficients(static_cast<std::size_t>(n + 1), 0.0);
        for (int k = 0; k <= n; ++k)
            for (int i = 0; i <= k; ++i)
                coefficients[static_cast<std::size_t>(k)] += values[static_cast<std::size_t>(i)] * Binomial(n, i) *
                                                             Binomial(n - i, k - i) * ((k - i) % 2 ? -1.0 : 1.0);
        return coefficients;
    };
    double max = 0.0;
    if (rational)
        VyaRationalFormula(power_basis(L), power_basis(w)).Maximum(0.0, 1.0, &argmax, &max);
    else
        VyaPolynomialFormula(power_basis(L)).Maximum(0.0, 1.0, &argmax, &max);
    return tolerance > max;
}

bool CalcNearestPointOnLinierBezierCurve(double tolerance, ON_3dPoint p, const SmallVector32<ON_4dPoint>& cvs,
                                         double& t, ON_3dPoint& nearest)
{
    if (cvs.size() < 2)
        return false;
    const ON_3dPoint a = EvaluateBezierCurve(cvs, 0.0);
    const ON_3dPoint b = EvaluateBezierCurve(cvs, 1.0);
    const ON_3dVector e = b - a;
    const double ee = e.LengthSquared();
    // A collapsed chord, relative to the control polygon's size (a fixed
    // bound refused every chord shorter than 1e-6, the whole edge of a small
    // patch).
    ON_BoundingBox box;
    for (const ON_4dPoint& cv : cvs)
        box.Set(ON_3dPoint(cv.x / cv.w, cv.y / cv.w, cv.z / cv.w), true);
    if (!(ee > kCollapsedTangent * box.Diagonal().LengthSquared()))
        return false;
    // Chord steps towards the parameter where p - C(t) is perpendicular to
    // the chord. Where the curve runs faster than its chord a full step
    // overshoots; each overshoot (a step against the previous one) halves
    // the step factor, so the steps contract instead of swinging.
    double factor = 1.0;
    double previous = 0.0;
    for (int iteration = 0; iteration < 50; ++iteration) {
        const double t0 = t;
        nearest = EvaluateBezierCurve(cvs, t0);
        double step = ((p - nearest) * e) / ee;
        if (iteration > 0 && step * previous < 0.0)
            factor *= 0.5;
        step *= factor;
        previous = step;
        t = t0 + step;
        if (t < tolerance) {
            t = 0.0;
            nearest = a;
        } else if (t > 1.0 - tolerance) {
            t = 1.0;
            nearest = b;
        }
        if (std::fabs(t - t0) < tolerance)
            return true;
    }
    return false;
}

} // namespace Vy
