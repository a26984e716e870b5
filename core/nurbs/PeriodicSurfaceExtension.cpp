#include "core/nurbs/PeriodicSurfaceExtension.h"

#include "platform/opennurbs/ON_NurbsSurface.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace Vy {

namespace {

// Number of knots equal to the first (end 0) or last (end 1) knot.
int EndMultiplicity(const std::vector<double>& knots, int end)
{
    int m = 0;
    if (end == 0) {
        while (m < static_cast<int>(knots.size()) && knots[static_cast<std::size_t>(m)] == knots.front())
            ++m;
    } else {
        while (m < static_cast<int>(knots.size()) && knots[knots.size() - 1 - static_cast<std::size_t>(m)] == knots.back())
            ++m;
    }
    return m;
}

std::vector<double> Knots(const ON_NurbsSurface& s, int dir)
{
    std::vector<double> k(static_cast<std::size_t>(s.KnotCount(dir)));
    for (int i = 0; i < s.KnotCount(dir); ++i)
        k[static_cast<std::size_t>(i)] = s.Knot(dir, i);
    return k;
}

// The weight of the seam row's end over its start, when that ratio is one
// number along the whole row (within rounding), else 1. The periods of the
// extension share their seam rows: one period's end row is the next one's
// start row. Scaling each period's control net by the ratio's power keeps
// its shape (a rational net scaled as a whole describes the same surface)
// and makes the shared rows agree. A ratio that varies along the row cannot
// be met by any scaling; such a surface keeps the start row's weights at the
// joins, as before.
double SeamWeightRatio(const std::vector<ON_4dPoint>& cv, const int count[2], int d)
{
    const auto at = [&](int i, int j) -> const ON_4dPoint& {
        return cv[static_cast<std::size_t>(i) * static_cast<std::size_t>(count[1]) + static_cast<std::size_t>(j)];
    };
    double ratio = 0.0;
    for (int m = 0; m < count[1 - d]; ++m) {
        const ON_4dPoint& start = d == 0 ? at(0, m) : at(m, 0);
        const ON_4dPoint& end = d == 0 ? at(count[0] - 1, m) : at(m, count[1] - 1);
        const double r = end.w / start.w;
        if (!std::isfinite(r) || !(r > 0.0))
            return 1.0;
        if (m == 0)
            ratio = r;
        else if (std::fabs(r - ratio) > 1e-12 * ratio)
            return 1.0;
    }
    return ratio;
}

} // namespace

bool IsExtendPeriodicSurface(double tolerance, int direction, const ON_NurbsSurface& surface)
{
    if (direction != 0 && direction != 1)
        return false;
    const ON_Interval D = surface.Domain(direction);
    const ON_Interval other = surface.Domain(1 - direction);
    const auto at = [&](double f, double g) {
        const double x = D.ParameterAt(f);
        const double y = other.ParameterAt(g);
        return direction == 0 ? surface.PointAt(x, y) : surface.PointAt(y, x);
    };
    const auto near = [&](const ON_3dPoint& a, const ON_3dPoint& b) { return a.DistanceTo(b) <= tolerance; };
    // An extended surface repeats itself at every third of its domain on
    // every row. A row pinched into one point (an apex, a pole) repeats
    // trivially, so it cannot tell: the middle row and the rows half way to
    // the borders must all repeat, and one that is not pinched must be
    // among them.
    bool informative = false;
    for (const double g : {0.5, 0.25, 0.75}) {
        ON_3dPoint previous = at(0.0, g);
        for (int i = 1; i <= 3; ++i) {
            const ON_3dPoint p = at(i / 3.0, g);
            if (!near(p, previous))
                return false;
            previous = p;
        }
        const ON_3dPoint start = at(0.0, g);
        for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0})
            informative = informative || !near(at(f, g), start);
    }
    return informative;
}

ON_Interval GetBaseDomain(double tolerance, int direction, const ON_NurbsSurface& surface)
{
    const ON_Interval D = surface.Domain(direction);
    if (surface.IsClosed(direction) && IsExtendPeriodicSurface(tolerance, direction, surface))
        return ON_Interval(D.ParameterAt(0.3333333333333333), D.ParameterAt(0.6666666666666666));
    return D;
}

bool ExtendPeriodicSurface(double tolerance, int direction, ON_NurbsSurface& surface)
{
    if ((direction != 0 && direction != 1) || !surface.IsClosed(direction) ||
        IsExtendPeriodicSurface(tolerance, direction, surface))
        return false;
    const int d = direction;
    const int dim = surface.Dimension();
    const bool rational = surface.IsRational();
    const int order[2] = {surface.Order(0), surface.Order(1)};
    std::vector<double> knots[2] = {Knots(surface, 0), Knots(surface, 1)};

    const bool start_open = EndMultiplicity(knots[d], 0) < order[d] - 1;
    const bool end_open = EndMultiplicity(knots[d], 1) < order[d] - 1;
    if (start_open || end_open) {
        const int end = start_open && end_open ? 2 : start_open ? 0 : 1;
        if (!surface.ClampEnd(d, end))
            throw std::runtime_error("cannot clamp");
        knots[d] = Knots(surface, d);
    }
    const int count[2] = {surface.CVCount(0), surface.CVCount(1)};
    std::vector<ON_4dPoint> cv(static_cast<std::size_t>(count[0]) * static_cast<std::size_t>(count[1]));
    for (int i = 0; i < count[0]; ++i)
        for (int j = 0; j < count[1]; ++j)
            if (!surface.GetCV(i, j, cv[static_cast<std::size_t>(i) * static_cast<std::size_t>(count[1]) + j]))
                throw std::runtime_error("cannot get cv");

    // Three periods of knots: K - P, the inner knots of K, K + P.
    const std::vector<double>& K = knots[d];
    const double P = K.back() - K.front();
    std::vector<double> tripled;
    tripled.reserve(3 * K.size());
    for (const double k : K)
        tripled.push_back(k - P);
    for (const double k : K)
        if (k != K.front() && k != K.back())
            tripled.push_back(k);
    for (const double k : K)
        tripled.push_back(k + P);
    knots[d] = std::move(tripled);

    const double ratio = rational ? SeamWeightRatio(cv, count, d) : 1.0;
    int new_count[2] = {count[0], count[1]};
    new_count[d] = 3 * count[d] - 2;
    if (!surface.Create(dim, rational, order[0], order[1], new_count[0], new_count[1]))
        throw std::runtime_error("cannot create surface");
    for (int dir = 0; dir < 2; ++dir)
        for (std::size_t k = 0; k < knots[dir].size(); ++k)
            if (!surface.SetKnot(dir, static_cast<int>(k), knots[dir][k]))
                throw std::runtime_error("cannot set knot");
    for (int i = 0; i < new_count[0]; ++i)
        for (int j = 0; j < new_count[1]; ++j) {
            const int oi = d == 0 ? i % (count[0] - 1) : i;
            const int oj = d == 1 ? j % (count[1] - 1) : j;
            ON_4dPoint point = cv[static_cast<std::size_t>(oi) * static_cast<std::size_t>(count[1]) + oj];
            if (ratio != 1.0) {
                const double scale = std::pow(ratio, (d == 0 ? i : j) / (count[d] - 1));
                point = ON_4dPoint(scale * point.x, scale * point.y, scale * point.z, scale * point.w);
            }
            if (!surface.SetCV(i, j, point))
                throw std::runtime_error("cannot set cv");
        }
    return true;
}

} // namespace Vy
