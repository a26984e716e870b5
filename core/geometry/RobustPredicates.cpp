/*
 * Each public test subtracts the last point from the others, evaluates its determinant in doubles,
 * and then either returns a sign whose size beats the rounding bound or calls the matching Exact
 * function. The Exact functions start again from the original coordinates, so no earlier rounding
 * reaches them. They also hold the finiteness check and the per-thread counter, which the quick
 * path therefore does not pay for. This relies on non-finite values being sent to the exact stage
 * before a sign is returned.
 */
#include "core/geometry/RobustPredicates.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>

#include <gmpxx.h>

namespace Vy::RobustPredicates {

namespace {

// Half the machine epsilon: the relative error of one rounded operation.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon() * 0.5;
// Error bounds of the double-precision determinants relative to their
// permanents (the same sums with every term made positive).
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;
constexpr double kOrient3dBound = (7.0 + 56.0 * kEpsilon) * kEpsilon;
// Differences smaller than this may lose relative accuracy when multiplied
// (products fall below the normal range); such inputs go to the exact stage.
constexpr double kOrientTiny = 1e-140;
// An in-circle term multiplies four differences, so this limit keeps a product near 1e-280 or
// above, clear of the smallest normal double (about 2.2e-308).
constexpr double kInCircleTiny = 1e-70;
// Three factors per term here: 1e-90 cubed is 1e-270.
constexpr double kOrient3dTiny = 1e-90;

// One counter per thread, so the increment needs no lock.
thread_local unsigned long long t_exactCount = 0;

// NaN fails both comparisons and comes out as 0, so callers rule it out first.
int Sign(double value) { return value > 0.0 ? 1 : (value < 0.0 ? -1 : 0); }

// Zero passes, because a product with an exact zero factor has no accuracy to lose.
bool IsTiny(double value, double tiny) { return value != 0.0 && std::fabs(value) < tiny; }

// Every non-finite input ends in the exact stage (its determinant is not
// finite); the big-number library raises SIGFPE for such a value, so it is
// refused here.
void RequireFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            throw std::invalid_argument("coordinate is not finite");
}

int ExactOrient2d(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c)
{
    // Checked before the count, so refused input does not count as a run.
    RequireFinite({a.x, a.y, b.x, b.y, c.x, c.y});
    ++t_exactCount;
    // Each coordinate is converted before subtracting: a finite double is a binary fraction and
    // converts exactly, while a difference taken in doubles could already be rounded.
    const mpq_class acx = mpq_class(a.x) - mpq_class(c.x);
    const mpq_class bcy = mpq_class(b.y) - mpq_class(c.y);
    const mpq_class acy = mpq_class(a.y) - mpq_class(c.y);
    const mpq_class bcx = mpq_class(b.x) - mpq_class(c.x);
    const mpq_class det = acx * bcy - acy * bcx;
    return sgn(det);
}

int ExactInCircle(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c, const ON_2dPoint& d)
{
    RequireFinite({a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y});
    ++t_exactCount;
    const mpq_class dx(d.x), dy(d.y);
    const mpq_class adx = mpq_class(a.x) - dx, ady = mpq_class(a.y) - dy;
    const mpq_class bdx = mpq_class(b.x) - dx, bdy = mpq_class(b.y) - dy;
    const mpq_class cdx = mpq_class(c.x) - dx, cdy = mpq_class(c.y) - dy;
    const mpq_class alift = adx * adx + ady * ady;
    const mpq_class blift = bdx * bdx + bdy * bdy;
    const mpq_class clift = cdx * cdx + cdy * cdy;
    // The same expansion as the double stage, so both stages share one sign convention; swapping
    // two points in only one of them would make the answers disagree.
    const mpq_class det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
                          clift * (adx * bdy - bdx * ady);
    return sgn(det);
}

int ExactOrient3d(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, const ON_3dPoint& d)
{
    RequireFinite({a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z});
    ++t_exactCount;
    const mpq_class dx(d.x), dy(d.y), dz(d.z);
    const mpq_class adx = mpq_class(a.x) - dx, ady = mpq_class(a.y) - dy, adz = mpq_class(a.z) - dz;
    const mpq_class bdx = mpq_class(b.x) - dx, bdy = mpq_class(b.y) - dy, bdz = mpq_class(b.z) - dz;
    const mpq_class cdx = mpq_class(c.x) - dx, cdy = mpq_class(c.y) - dy, cdz = mpq_class(c.z) - dz;
    const mpq_class det =
        adz * (bdx * cdy - cdx * bdy) + bdz * (cdx * ady - adx * cdy) + cdz * (adx * bdy - bdx * ady);
    return sgn(det);
}

} // namespace

int Orient2d(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c)
{
    const double acx = a.x - c.x, bcy = b.y - c.y;
    const double acy = a.y - c.y, bcx = b.x - c.x;
    if (IsTiny(acx, kOrientTiny) || IsTiny(bcy, kOrientTiny) || IsTiny(acy, kOrientTiny) ||
        IsTiny(bcx, kOrientTiny))
        return ExactOrient2d(a, b, c);
    const double left = acx * bcy;
    const double right = acy * bcx;
    const double det = left - right;
    // Must come before the sign branches: a NaN term would fall to the last one and return 0, as
    // if collinear. Finite coordinates near 1e200 also land here, since their products overflow,
    // and the exact stage still answers them.
    if (!std::isfinite(det))
        return ExactOrient2d(a, b, c);
    // A rounded difference or product keeps the sign of the exact one, so
    // terms of opposite signs (or a zero term) decide the sign at once.
    double sum;
    if (left > 0.0)
    {
        if (right <= 0.0)
            return Sign(det);
        sum = left + right;
    }
    else if (left < 0.0)
    {
        if (right >= 0.0)
            return Sign(det);
        // Both terms are negative here, so this is the sum of their magnitudes.
        sum = -left - right;
    }
    else
    {
        return Sign(det);
    }
    // With a (2, 1), b (1, 2) and c (0, 0), left is 4, right is 1 and det is 3, far above a bound
    // of about 1.7e-15. With a (1, 1) and b (2, 2), det is 0, so collinear points with non-zero
    // terms go to the exact stage.
    const double bound = kOrientBound * sum;
    if (det > bound || -det > bound)
        return Sign(det);
    return ExactOrient2d(a, b, c);
}

// For a (1, 0), b (0, 1), c (-1, 0) and d (0, 0) every lift is 1 and det is 2, giving +1. Moving d
// to (0, -1) makes the terms 4 - 8 + 4 = 0, which only the exact stage can confirm.
int InCircle(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c, const ON_2dPoint& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    for (double v : {adx, ady, bdx, bdy, cdx, cdy})
        if (IsTiny(v, kInCircleTiny))
            return ExactInCircle(a, b, c, d);

    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    // The error bound belongs to this grouping of operations; regrouping the terms would need a
    // new bound.
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    if (!std::isfinite(det) || !std::isfinite(permanent))
        return ExactInCircle(a, b, c, d);
    const double bound = kInCircleBound * permanent;
    if (det > bound || -det > bound)
        return Sign(det);
    return ExactInCircle(a, b, c, d);
}

// For a (0, 0, 0), b (1, 0, 0), c (0, 1, 0) and d (0, 0, -1), det is 1, so a point below the plane
// gives +1.
int Orient3d(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, const ON_3dPoint& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y, adz = a.z - d.z;
    const double bdx = b.x - d.x, bdy = b.y - d.y, bdz = b.z - d.z;
    const double cdx = c.x - d.x, cdy = c.y - d.y, cdz = c.z - d.z;
    for (double v : {adx, ady, adz, bdx, bdy, bdz, cdx, cdy, cdz})
        if (IsTiny(v, kOrient3dTiny))
            return ExactOrient3d(a, b, c, d);

    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
    if (!std::isfinite(det) || !std::isfinite(permanent))
        return ExactOrient3d(a, b, c, d);
    const double bound = kOrient3dBound * permanent;
    if (det > bound || -det > bound)
        return Sign(det);
    return ExactOrient3d(a, b, c, d);
}

unsigned long long ExactEvaluationCount() { return t_exactCount; }

} // namespace Vy::RobustPredicates
