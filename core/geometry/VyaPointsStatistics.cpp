/*
 * Each statistic builds on the one before: the mean centres the scatter matrix, its eigenvectors
 * become standard-error axes, a Student t factor stretches them into confidence intervals, and
 * these carry a unit sphere to an ellipsoid. Nothing is cached, so each call walks the points
 * again. The empty-set check sits in GetMean and GetSem; the other methods must reach one of them
 * before they touch m_pPoints.
 */
#include "core/geometry/VyaPointsStatistics.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "core/geometry/SphereNurbsForm.h"
#include "mesh/LinearSolvers.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

void VyaPointsStatistics::CheckValidPointset() const
{
    if (!m_pPoints || m_pPoints->empty())
        throw std::runtime_error("pointset is empty");
}

ON_3dPoint VyaPointsStatistics::GetMean() const
{
    CheckValidPointset();
    ON_3dPoint sum(0.0, 0.0, 0.0);
    for (const ON_3dPoint& p : *m_pPoints)
        sum = sum + p;
    const double n = double(m_pPoints->size());
    if (std::isfinite(sum.x) && std::isfinite(sum.y) && std::isfinite(sum.z))
        return ON_3dPoint(sum.x / n, sum.y / n, sum.z / n);
    // Only coordinates near the largest double overflow the sum: summed
    // again scaled down by a power of two (exact), no partial sum can, and
    // the mean scaled back lies within the points. A point that is not
    // finite keeps the mean from being a number.
    const double down = std::ldexp(1.0, -(std::ilogb(n) + 1));
    ON_3dPoint scaled(0.0, 0.0, 0.0);
    for (const ON_3dPoint& p : *m_pPoints)
        scaled = scaled + down * p;
    const double back = 1.0 / down;
    constexpr double kMax = std::numeric_limits<double>::max();
    // For n = 3, ilogb gives 1 and down is 1/4, so three terms of at most a quarter of the largest
    // double cannot overflow. The clamp catches a final rounding past that limit. Infinity and NaN
    // bypass it, since clamping would turn infinity into a finite mean.
    auto mean = [&](double s) { return std::isfinite(s) ? std::clamp(back * (s / n), -kMax, kMax) : s; };
    return ON_3dPoint(mean(scaled.x), mean(scaled.y), mean(scaled.z));
}

ON_Matrix VyaPointsStatistics::GetCovariance() const
{
    const ON_3dPoint m = GetMean();
    ON_Matrix scatter(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
        {
            double sum = 0.0;
            for (const ON_3dPoint& p : *m_pPoints)
                sum += (p[j] - m[j]) * (p[i] - m[i]);
            scatter[i][j] = sum;
            scatter[j][i] = sum;
        }
    return scatter;
}

boost::array<ON_3dVector, 3> VyaPointsStatistics::GetSem() const
{
    CheckValidPointset();
    boost::array<ON_3dVector, 3> result;
    result.fill(ON_3dVector(0.0, 0.0, 0.0));
    const size_t n = m_pPoints->size();
    if (n <= 1)
        return result;

    std::vector<std::complex<double>> values;
    std::vector<std::vector<double>> vectors;
    if (!UBLAS::Symmetric::Eigen(GetCovariance(), values, vectors) || values.size() < 3 || vectors.size() < 3)
        return result;

    std::pair<double, ON_3dVector> axes[3];
    const double nd = double(n);
    for (int k = 0; k < 3; ++k)
    {
        // Rounding can make the eigenvalue of a flat set slightly negative; the max keeps the root
        // real. Points (0,0,0) and (2,0,0) give 2 along x, so s = sqrt(2 / 2 / 1) = 1.
        double s = std::sqrt(std::max(values[k].real(), 0.0) / nd / (nd - 1.0));
        const std::vector<double>& e = vectors[k];
        ON_3dVector u(e.size() > 0 ? e[0] : 0.0, e.size() > 1 ? e[1] : 0.0, e.size() > 2 ? e[2] : 0.0);
        if (!u.Unitize())
            s = 0.0;
        axes[k] = {s, u};
    }
    // Axes of equal length are ordered by direction, so the result does not depend on the order in
    // which the solver lists them.
    std::sort(std::begin(axes), std::end(axes), [](const auto& l, const auto& r) {
        if (l.first != r.first)
            return l.first > r.first;
        return r.second < l.second;
    });
    for (int k = 0; k < 3; ++k)
        result[k] = axes[k].first * axes[k].second;
    if (ON_DotProduct(ON_CrossProduct(result[0], result[1]), result[2]) < 0.0)
        result[2] = -result[2];
    return result;
}

boost::array<ON_3dVector, 3> VyaPointsStatistics::GetConfidenceInterval(double percent) const
{
    boost::array<ON_3dVector, 3> axes = GetSem();
    const size_t n = m_pPoints->size();
    if (n <= 1)
        return axes;
    // percent = 95 gives alpha = 0.025, half of the 5 % left outside. The early return above keeps
    // 0 degrees of freedom from reaching the distribution, which would throw.
    const double t = VyaCalcStudentDistribution(n - 1, (1.0 - percent * 0.01) * 0.5);
    for (ON_3dVector& v : axes)
        v = t * v;
    return axes;
}

boost::shared_ptr<ON_NurbsSurface> VyaPointsStatistics::GetConfidenceSpheroid(double percent) const
{
    const boost::array<ON_3dVector, 3> axes = GetConfidenceInterval(percent);
    // The axes are sorted by length and share one factor, so a zero first axis means three zero
    // axes. percent = 0 also ends here, because t is then 0.
    if (axes[0].IsZero())
        return {};
    auto surface = boost::make_shared<ON_NurbsSurface>(SphereNurbsForm(ON_3dPoint(0.0, 0.0, 0.0), 1.0));
    if (!surface->IsValid())
        return {};
    surface->Transform(ON_Xform(GetMean(), axes[0], axes[1], axes[2]));
    return surface;
}

double VyaCalcStudentDistribution(size_t degreesOfFreedom, double alpha)
{
    const boost::math::students_t_distribution<double> distribution(static_cast<double>(degreesOfFreedom));
    // 0.0 - q rather than -q: a median of 0 gives +0, not -0.
    return 0.0 - boost::math::quantile(distribution, alpha);
}

} // namespace Vy
