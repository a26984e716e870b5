#include "core/nurbs/VyaBSplineBaseCalculator.h"

#include "platform/opennurbs/ON_EvaluateNurbs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vy {

VyaBSplineBaseCalculator::VyaBSplineBaseCalculator(std::size_t order, const std::vector<double>* knots)
    : m_order(order)
    , m_knots(knots)
    , m_buffer(order * order, 0.0)
{
    if (order < 2 || !knots || knots->size() + 4 < 2 * order)
        throw std::runtime_error("invalid order");
}

int VyaBSplineBaseCalculator::Calculate(double x)
{
    const std::vector<double>& k = *m_knots;
    const std::size_t m = k.size();
    // A parameter that is not a number has no basis (every comparison below
    // is false for it, which would send it past the last span).
    if (std::isnan(x))
        return -3;
    if (m == 0 || x < k.front() || x > k.back())
        return -1;
    std::size_t s = static_cast<std::size_t>(std::upper_bound(k.begin(), k.end(), x) - k.begin());
    if (m + 1 < m_order)
        return -4;
    // e: the knot that ends the domain. At or beyond the last span the span
    // is the one ending there, found from the first knot equal to k[e]; an x
    // past k[e] (an unclamped tail) or a knot that is not a number has no
    // span whose knots all lie inside the vector.
    const std::size_t e = m + 1 - m_order;
    if (s > e) {
        if (!(x <= k[e]))
            return -4;
        s = e;
        while (s > 0 && k[s - 1] == k[e])
            --s;
    }
    if (s + 1 < m_order)
        return -2;
    // The span's 2 x order - 2 knots must lie inside the vector.
    if (s + m_order > m + 1)
        return -4;
    // ... and be numbers: a NaN or infinite knot has no basis.
    for (std::size_t i = s + 1 - m_order; i + 1 < s + m_order; ++i)
        if (!std::isfinite(k[i]))
            return -4;
    if (!ON_EvaluateNurbsBasis(static_cast<int>(m_order), k.data() + (s + 1 - m_order), x, m_buffer.data()))
        return -3;
    return static_cast<int>(s);
}

} // namespace Vy
