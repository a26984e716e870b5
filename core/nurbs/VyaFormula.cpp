/*
 * Evaluates polynomials and quotients of polynomials, solves them up to degree 2 and searches an
 * interval for the largest value. Maximum gathers candidate points, either the derivative's roots
 * and the two ends or equally spaced samples, and Pick compares them through the virtual Value.
 * Derivative, Product and Difference return their results through the polynomial constructor,
 * which trims them, so Roots can choose its case by Degree and divide by a nonzero leading
 * coefficient.
 */
#include "core/nurbs/VyaFormula.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {

std::vector<double> Trimmed(std::vector<double> c)
{
    // The comparison is exact, so a tiny leading coefficient still counts towards the degree; {1,
    // 2, 0} becomes {1, 2}.
    while (!c.empty() && c.back() == 0.0)
        c.pop_back();
    // At least one coefficient must remain, or Degree would be -1 and the size computed in Product
    // could wrap.
    if (c.empty())
        c.push_back(0.0);
    return c;
}

// count equally spaced points over [a, b], both ends included.
std::vector<double> Spaced(double a, double b, std::size_t intervals)
{
    // The third argument counts gaps, not points: 4 over [0, 2] gives 0, 0.5, 1, 1.5 and 2.
    std::vector<double> points;
    points.reserve(intervals + 1);
    for (std::size_t i = 0; i <= intervals; ++i)
        points.push_back(a + static_cast<double>(i) * (b - a) / static_cast<double>(intervals));
    return points;
}

// The first candidate with the largest value (later ones replace it only
// when strictly larger).
bool Pick(const VyaFormula& f, const std::vector<double>& candidates, double* argmax, double* max)
{
    double best_x = 0.0;
    double best = 0.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double v = f.Value(candidates[i]);
        // Taking the first candidate unconditionally lets a function that is negative throughout
        // win over the initial 0.
        if (i == 0 || v > best) {
            best = v;
            best_x = candidates[i];
        }
    }
    if (argmax)
        *argmax = best_x;
    if (max)
        *max = best;
    return true;
}

} // namespace

VyaPolynomialFormula::VyaPolynomialFormula(std::vector<double> coefficients)
    : m_coefficients(Trimmed(std::move(coefficients)))
{
}

double VyaPolynomialFormula::Value(double x) const
{
    double v = 0.0;
    // For {1, 2, 3} at x = 2 the running value goes 3, 8, 17.
    for (auto it = m_coefficients.rbegin(); it != m_coefficients.rend(); ++it)
        v = v * x + *it;
    return v;
}

void VyaPolynomialFormula::Roots(double a, double b, std::vector<double>& roots) const
{
    auto keep = [&](double x) {
        if (x >= a && x <= b)
            roots.push_back(x);
    };
    const std::vector<double>& c = m_coefficients;
    switch (Degree()) {
    case 0:
        // The zero polynomial vanishes everywhere, so one point stands for all. Maximum of a
        // constant meets this case through its derivative: on [0, 4] the midpoint 2 comes first in
        // the list and wins the tie with the ends.
        if (c[0] == 0.0)
            roots.push_back(0.5 * (a + b));
        break;
    case 1:
        keep(-c[0] / c[1]);
        break;
    case 2: {
        const double disc = c[1] * c[1] - 4.0 * c[2] * c[0];
        // For {2, -3, 1} disc is 9 - 8 = 1 and the roots are 1 and 2. A disc of exactly 0 appends
        // the double root twice, which does no harm to Pick.
        if (disc >= 0.0) {
            const double s = std::sqrt(disc);
            keep((-c[1] - s) / (2.0 * c[2]));
            keep((s - c[1]) / (2.0 * c[2]));
        }
        break;
    }
    default:
        break;
    }
}

bool VyaPolynomialFormula::Maximum(double a, double b, double* argmax, double* max) const
{
    std::vector<double> candidates;
    // From degree 4 on the derivative is at least a cubic, which Roots does not solve, so the
    // maximum is only approximated by sampling. Five coefficients give 10 intervals and 11 points.
    if (Degree() >= 4) {
        candidates = Spaced(a, b, 2 * m_coefficients.size());
    } else {
        Derivative().Roots(a, b, candidates);
        candidates.push_back(a);
        candidates.push_back(b);
    }
    return Pick(*this, candidates, argmax, max);
}

VyaPolynomialFormula VyaPolynomialFormula::Derivative() const
{
    std::vector<double> d;
    // A constant leaves d empty, which the constructor turns into the zero polynomial; {5, 3, 2}
    // gives {3, 4}.
    for (std::size_t i = 1; i < m_coefficients.size(); ++i)
        d.push_back(static_cast<double>(i) * m_coefficients[i]);
    return VyaPolynomialFormula(std::move(d));
}

VyaPolynomialFormula VyaPolynomialFormula::Product(const VyaPolynomialFormula& other) const
{
    const std::vector<double>& p = m_coefficients;
    const std::vector<double>& q = other.m_coefficients;
    // Degrees add, so the sizes add less one: {1, 1} times {1, -1} gives {1, 0, -1}.
    std::vector<double> r(p.size() + q.size() - 1, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j < q.size(); ++j)
            r[i + j] += p[i] * q[j];
    return VyaPolynomialFormula(std::move(r));
}

VyaPolynomialFormula VyaPolynomialFormula::Difference(const VyaPolynomialFormula& other) const
{
    std::vector<double> r = m_coefficients;
    // Padding lets a longer subtrahend fit. Equal leading terms cancel and are trimmed afterwards:
    // {1, 2, 3} minus {0, 1, 3} is {1, 1}.
    r.resize(std::max(r.size(), other.m_coefficients.size()), 0.0);
    for (std::size_t i = 0; i < other.m_coefficients.size(); ++i)
        r[i] -= other.m_coefficients[i];
    return VyaPolynomialFormula(std::move(r));
}

VyaRationalFormula::VyaRationalFormula(std::vector<double> numerator, std::vector<double> denominator)
    : m_numerator(std::move(numerator))
    , m_denominator(std::move(denominator))
{
}

VyaRationalFormula::VyaRationalFormula(const VyaPolynomialFormula& numerator, const VyaPolynomialFormula& denominator)
    : m_numerator(numerator)
    , m_denominator(denominator)
{
}

double VyaRationalFormula::Value(double x) const
{
    const double n = m_numerator.Value(x);
    const double d = m_denominator.Value(x);
    // Zero over zero also yields -infinity, so in Pick such a point loses to a candidate with a
    // finite value.
    if (d == 0.0)
        return n > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    return n / d;
}

void VyaRationalFormula::Roots(double a, double b, std::vector<double>& roots) const
{
    m_numerator.Roots(a, b, roots);
}

VyaRationalFormula VyaRationalFormula::Derivative() const
{
    const VyaPolynomialFormula& N = m_numerator;
    const VyaPolynomialFormula& D = m_denominator;
    return VyaRationalFormula(N.Derivative().Product(D).Difference(N.Product(D.Derivative())), D.Product(D));
}

bool VyaRationalFormula::Maximum(double a, double b, double* argmax, double* max) const
{
    const std::size_t n = m_numerator.Coefficients().size();
    const std::size_t m = m_denominator.Coefficients().size();
    std::vector<double> candidates;
    // The derivative's numerator has degree at most n + m - 3, so up to a sum of 5 it is no more
    // than quadratic and Roots can solve it.
    if (n + m > 5) {
        candidates = Spaced(a, b, 2 * (n + m));
    } else {
        Derivative().Roots(a, b, candidates);
        candidates.push_back(a);
        candidates.push_back(b);
    }
    return Pick(*this, candidates, argmax, max);
}

} // namespace Vy
