// Scalar functions of one variable for the straightness test of Bezier
// curves: a polynomial, a quotient of polynomials, their values, real roots
// of low degree and the maximum on an interval.
//
// VyaFormula is the interface. VyaPolynomialFormula holds its coefficients
// constant term first, with trailing exact zeros dropped (the zero
// polynomial keeps the single coefficient 0). VyaRationalFormula holds a
// numerator and a denominator polynomial. Plain values; nothing throws
// except std::bad_alloc. Safe to use from several threads (each object from
// one at a time).
#pragma once

#include <vector>

namespace Vy {

class VyaFormula {
public:
    virtual ~VyaFormula() = default;
    virtual double Value(double x) const = 0;
    // Appends the real roots that lie in [a, b] (bounds included).
    virtual void Roots(double a, double b, std::vector<double>& roots) const = 0;
    // The largest value on [a, b] among the candidate points (see the
    // classes) and where it is taken; the first candidate wins ties. Either
    // pointer may be null. Returns true.
    virtual bool Maximum(double a, double b, double* argmax, double* max) const = 0;
};

class VyaPolynomialFormula : public VyaFormula {
public:
    explicit VyaPolynomialFormula(std::vector<double> coefficients);

    const std::vector<double>& Coefficients() const { return m_coefficients; }
    int Degree() const { return static_cast<int>(m_coefficients.size()) - 1; }

    // Horner's scheme.
    double Value(double x) const override;
    // Exact roots for degree 0 (the zero polynomial gives the midpoint of
    // [a, b]), 1 and 2 (the smaller one first); none above degree 2.
    void Roots(double a, double b, std::vector<double>& roots) const override;
    // Candidates: the derivative's roots in [a, b], then a and b; from degree
    // 4 on instead 2k + 1 equally spaced points over [a, b], k the number of
    // coefficients.
    bool Maximum(double a, double b, double* argmax, double* max) const override;

    VyaPolynomialFormula Derivative() const;
    VyaPolynomialFormula Product(const VyaPolynomialFormula& other) const;
    // this - other.
    VyaPolynomialFormula Difference(const VyaPolynomialFormula& other) const;

private:
    std::vector<double> m_coefficients;
};

class VyaRationalFormula : public VyaFormula {
public:
    VyaRationalFormula(std::vector<double> numerator, std::vector<double> denominator);
    VyaRationalFormula(const VyaPolynomialFormula& numerator, const VyaPolynomialFormula& denominator);

    const VyaPolynomialFormula& Numerator() const { return m_numerator; }
    const VyaPolynomialFormula& Denominator() const { return m_denominator; }

    // numerator / denominator; where the denominator is exactly 0, +infinity
    // for a positive numerator and -infinity otherwise.
    double Value(double x) const override;
    // The numerator's roots.
    void Roots(double a, double b, std::vector<double>& roots) const override;
    // Candidates: the roots of the derivative's numerator in [a, b], then a
    // and b; when the coefficient counts n and m of numerator and
    // denominator have n + m - 2 > 3, instead 2(n + m) + 1 equally spaced
    // points over [a, b].
    bool Maximum(double a, double b, double* argmax, double* max) const override;
    // (N' D - N D') / (D D).
    VyaRationalFormula Derivative() const;

private:
    VyaPolynomialFormula m_numerator;
    VyaPolynomialFormula m_denominator;
};

} // namespace Vy
