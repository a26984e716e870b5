// VyaBSplineBaseCalculator: the B-spline basis functions of a knot vector
// (openNURBS's convention, no outer end knots) that can be non-zero at a
// parameter. The NURBS construction by interpolation builds its collocation
// matrices with it.
//
// The knot vector is the caller's and must outlive the calculator. One
// calculator per thread (Calculate writes its buffer).
#pragma once

#include <cstddef>
#include <vector>

namespace Vy {

class VyaBSplineBaseCalculator {
public:
    // Throws std::runtime_error "invalid order" for an order below 2, no
    // knot vector, or fewer than 2 x order - 4 knots.
    VyaBSplineBaseCalculator(std::size_t order, const std::vector<double>* knots);
    virtual ~VyaBSplineBaseCalculator() = default;

    // Evaluates the basis at x into the buffer and returns the span index s
    // (the index of the first knot greater than x; at and beyond the last
    // span, the first knot equal to the last knot): value j of the buffer
    // belongs to control point s - order + 1 + j. Negative codes: -1 x
    // outside the knots, -2 too few knots before the span, -3 the basis
    // could not be evaluated (an empty span, x not a number), -4 the knots
    // after the span do not reach a whole span (an unclamped end, a last
    // knot that is not a number, a short vector).
    int Calculate(double x);

    std::size_t GetOrder() const { return m_order; }
    // order x order values; the first order of them after a successful
    // Calculate.
    const std::vector<double>& GetBuffer() const { return m_buffer; }

private:
    std::size_t m_order;
    const std::vector<double>* m_knots;
    std::vector<double> m_buffer;
};

} // namespace Vy
