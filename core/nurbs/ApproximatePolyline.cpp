#include "core/nurbs/ApproximatePolyline.h"

#include <algorithm>
#include <functional>

namespace Vy {

namespace {

// The chord from a to b, for squared distances from it: from its nearest
// point, an end when a point lies beyond it (a point on the chord's line but
// past an end is not on the polyline the chord replaces).
class Chord
{
public:
    Chord(const ON_3dPoint& a, const ON_3dPoint& b) : m_a(a), m_b(b), m_along(b - a), m_length2(m_along.LengthSquared())
    {}

    double SquaredDistance(const ON_3dPoint& p) const
    {
        const ON_3dVector r = p - m_a;
        const double along = r * m_along;
        if (along <= 0.0)
            return r.LengthSquared();
        if (along >= m_length2)
            return (p - m_b).LengthSquared();
        return r.LengthSquared() - along * (along / m_length2);
    }

private:
    ON_3dPoint m_a, m_b;
    ON_3dVector m_along;
    double m_length2;
};

// Greedy chords: from each anchor the farthest end whose chord holds every
// point between within t.
void ReduceByChords(double t, const std::vector<ON_3dPoint>& p, std::vector<std::size_t>& kept)
{
    kept.clear();
    const std::size_t n = p.size();
    const double tt = t * t;
    const Chord whole(p[0], p[n - 1]);
    bool straight = true;
    for (std::size_t i = 1; i + 1 < n && straight; ++i)
        straight = whole.SquaredDistance(p[i]) <= tt;
    if (straight) {
        kept = {0, n - 1};
        return;
    }
    std::size_t a = 0;
    for (;;) {
        kept.push_back(a);
        std::size_t next = n; // none found: every chord to the end holds
        for (std::size_t e = a + 2; e < n && next == n; ++e) {
            // A chord of no length is passed over, but the last one must
            // hold its points too (a closed polyline ends where it starts).
            if (p[e] == p[a] && e + 1 < n)
                continue;
            const Chord chord(p[a], p[e]);
            for (std::size_t j = a + 1; j < e; ++j)
                if (chord.SquaredDistance(p[j]) > tt) {
                    next = e - 1;
                    break;
                }
        }
        if (next == n) {
            kept.push_back(n - 1);
            return;
        }
        a = next;
    }
}

double Length(const std::vector<ON_3dPoint>& p, const std::vector<std::size_t>& index)
{
    double length = 0.0;
    for (std::size_t i = 1; i < index.size(); ++i)
        length += p[index[i]].DistanceTo(p[index[i - 1]]);
    return length;
}

double SweptArea(const std::vector<ON_3dPoint>& p, const std::vector<std::size_t>& index)
{
    double area = 0.0;
    for (std::size_t i = 1; i < index.size(); ++i)
        area += ON_CrossProduct(ON_3dVector(p[index[i - 1]]), ON_3dVector(p[index[i]])).Length();
    return area;
}

} // namespace

void ApproximatePolyline(double tolerance, const std::vector<ON_3dPoint>& points, std::vector<std::size_t>& kept,
                         double lengthRatio, double areaRatio)
{
    kept.clear();
    const std::size_t n = points.size();
    // A negative or NaN tolerance is no distance any point could keep (its
    // square would pass for a positive one, and NaN holds every chord).
    if (n < 2 || !(tolerance >= 0.0) || !(lengthRatio >= 0.0 && lengthRatio <= 1.0) ||
        !(areaRatio >= 0.0 && areaRatio <= 1.0))
        return;
    if (n == 2) {
        kept = {0, 1};
        return;
    }
    const double gap = points[0].DistanceTo(points[n - 1]);
    if (n <= 3 || gap > tolerance || gap > points[1].DistanceTo(points[n - 1]) ||
        gap > points[n - 2].DistanceTo(points[0]))
        areaRatio = 1.0; // open: no swept area to keep
    const bool lengthOn = lengthRatio < 1.0;
    bool areaOn = areaRatio < 1.0;
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i)
        all[i] = i;
    double length = 0.0;
    if (lengthOn || areaOn) {
        std::vector<double> segments;
        for (std::size_t i = 1; i < n; ++i)
            segments.push_back(points[i].DistanceTo(points[i - 1]));
        length = Length(points, all);
        std::sort(segments.begin(), segments.end(), std::greater<double>());
        const double bound = areaOn ? segments[std::min<std::size_t>(2, segments.size() - 1)] : segments[0];
        tolerance = std::min(tolerance, bound);
    }
    double area = 0.0;
    if (gap > tolerance)
        areaOn = false;
    else if (areaOn)
        area = SweptArea(points, all);
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (attempt > 0) {
            tolerance *= 0.5;
            if (gap > tolerance)
                areaOn = false;
        }
        ReduceByChords(tolerance, points, kept);
        if (lengthOn && Length(points, kept) < (1.0 - lengthRatio) * length)
            continue;
        if (!areaOn || !(SweptArea(points, kept) < (1.0 - areaRatio) * area))
            return;
    }
}

} // namespace Vy
