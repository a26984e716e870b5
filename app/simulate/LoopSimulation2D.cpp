#include "app/simulate/LoopSimulation2D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <stdexcept>
#include <string>

#include "app/simulate/PlanarRayFunctions.h"

namespace {

double Cross(const ON_2dVector& a, const ON_2dVector& b) { return a.x * b.y - a.y * b.x; }
double Dot(const ON_2dVector& a, const ON_2dVector& b) { return a.x * b.x + a.y * b.y; }
double Length(const ON_2dVector& v) { return std::hypot(v.x, v.y); }

// b is no corner between a and c: it repeats a neighbour, or the loop goes
// on in a straight line or turns straight back there.
bool IsNoCorner(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c)
{
    if (a == b || b == c)
        return true;
    const ON_2dVector d1 = b - a;
    const ON_2dVector d2 = c - b;
    return std::fabs(Cross(d1, d2)) <= 1e-12 * Length(d1) * Length(d2);
}

std::vector<ON_2dPoint> CleanLoop(const std::vector<ON_2dPoint>& loop)
{
    std::vector<ON_2dPoint> kept;
    kept.reserve(loop.size());
    for (const ON_2dPoint& p : loop) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            throw std::invalid_argument("a point of the loop is not finite");
        if (!kept.empty() && kept.back() == p)
            continue;
        kept.push_back(p);
        while (kept.size() >= 3 && IsNoCorner(kept[kept.size() - 3], kept[kept.size() - 2], kept.back()))
            kept.erase(kept.end() - 2);
    }
    // Where the loop closes, the last point and the first one.
    size_t first = 0;
    while (kept.size() - first >= 3) {
        const size_t last = kept.size() - 1;
        if (kept[last] == kept[first] || IsNoCorner(kept[last - 1], kept[last], kept[first]))
            kept.pop_back();
        else if (IsNoCorner(kept[last], kept[first], kept[first + 1]))
            ++first;
        else
            break;
    }
    return {kept.begin() + static_cast<std::ptrdiff_t>(first), kept.end()};
}

// Twice the loop's signed area, positive when it runs counter-clockwise;
// taken about its first point, so that digits far from the origin count.
double DoubleSignedArea(const std::vector<ON_2dPoint>& loop)
{
    double area = 0.0;
    for (size_t i = 1; i + 1 < loop.size(); ++i)
        area += Cross(loop[i] - loop[0], loop[i + 1] - loop[0]);
    return area;
}

// The corner at loop[i], rounded on the side `side` of its edges (+1: the
// left, the inside of a counter-clockwise loop; -1: the right).
EnvelopeCorner2D MakeCorner(const std::vector<ON_2dPoint>& loop, size_t i, double radius, double side)
{
    const size_t n = loop.size();
    const ON_2dPoint& pp = loop[(i + n - 1) % n];
    const ON_2dPoint& pi = loop[i];
    const ON_2dPoint& pq = loop[(i + 1) % n];
    const ON_2dVector d1 = pi - pp;
    const ON_2dVector d2 = pq - pi;
    EnvelopeCorner2D corner;
    corner.corner = i;
    const double turn = Cross(d1, d2);
    if (turn * side < 0.0) {
        // The corner turns away from the inside: a circle inside the loop
        // touches it at its point and reaches no further, so the corner
        // stays sharp. Rounded with the shifted edges it would cross the
        // edges it comes from.
        corner.t1 = 1.0;
        corner.incoming = pi;
        corner.t2 = 0.0;
        corner.outgoing = pi;
        corner.centre = pi;
        corner.radius = 0.0;
        return corner;
    }
    const double l1 = Length(d1);
    const double l2 = Length(d2);
    const ON_2dVector q1(-d1.y / l1, d1.x / l1);
    const ON_2dVector q2(-d2.y / l2, d2.x / l2);
    const double r = side * radius;
    // The two edge lines shifted by r to the inside cross at the centre.
    const ON_2dPoint a = pi + q1 * r;
    const ON_2dPoint b = pi + q2 * r;
    const double s = Cross(a - b, d2) / Cross(d1, d2);
    corner.centre = a - d1 * s;
    corner.incoming = corner.centre - q1 * r;
    corner.outgoing = corner.centre - q2 * r;
    corner.t1 = Dot(corner.incoming - pp, d1) / (l1 * l1);
    corner.t2 = Dot(corner.outgoing - pi, d2) / (l2 * l2);
    corner.radius = radius;
    corner.start = std::atan2(-side * q1.y, -side * q1.x);
    corner.sweep = std::atan2(turn, Dot(d1, d2));
    return corner;
}

// One pass of the overlap removal: a corner goes when its outgoing foot lies
// beyond the next corner's incoming foot on the edge they share. Corners
// whose neighbour has gone no longer share an edge and are not compared.
bool RemoveOverlappingCorners(std::vector<EnvelopeCorner2D>& corners, size_t loopSize)
{
    bool removed = false;
    size_t k = 0;
    for (size_t j = 0; j < corners.size() && corners.size() > 2; ++j) {
        const size_t m = j - k;
        if (m >= corners.size())
            break;
        const EnvelopeCorner2D& next = corners[(m + 1) % corners.size()];
        if (next.corner == (corners[m].corner + 1) % loopSize && corners[m].t2 > next.t1) {
            corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(m));
            ++k;
            removed = true;
        }
    }
    return removed;
}

} // namespace

std::vector<ON_2dPoint> MakeStartCircle(int count, double radius)
{
    std::vector<ON_2dPoint> circle;
    circle.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * 3.141592653589793 * i / count;
        circle.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
    }
    return circle;
}

std::vector<ON_2dPoint> ReadLoop2D(std::istream& in)
{
    std::string token;
    if (!(in >> token))
        throw std::runtime_error("the loop file does not begin with its number of points");
    long long count = 0;
    const auto parsed = std::from_chars(token.data(), token.data() + token.size(), count);
    if (parsed.ec != std::errc() || parsed.ptr != token.data() + token.size())
        throw std::runtime_error("the loop file's number of points is not an integer: " + token);
    if (count <= 0)
        throw std::runtime_error("the loop file's number of points is not positive: " + token);
    std::vector<ON_2dPoint> loop;
    for (long long i = 0; i < count; ++i) {
        double x = 0.0, y = 0.0, z = 0.0;
        if (!(in >> x >> y >> z))
            throw std::runtime_error("the loop file ends or holds a non-number after " + std::to_string(i) +
                                     " of its " + token + " points");
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            throw std::runtime_error("point " + std::to_string(i + 1) + " of the loop file is not finite");
        loop.emplace_back(x, y);
    }
    return loop;
}

std::vector<EnvelopeCorner2D> BuildEnvelopeCorners2D(const std::vector<ON_2dPoint>& loop, double radius)
{
    if (!(radius > 0.0) || !std::isfinite(radius))
        throw std::invalid_argument("the envelope radius must be positive");
    const std::vector<ON_2dPoint> cleaned = CleanLoop(loop);
    if (cleaned.size() < 3)
        throw std::invalid_argument("the loop has fewer than three corners");
    // The inside is on the left of a counter-clockwise loop, on the right of
    // a clockwise one: either way round the loop has the same envelope.
    const double side = DoubleSignedArea(cleaned) < 0.0 ? -1.0 : 1.0;
    std::vector<EnvelopeCorner2D> corners;
    corners.reserve(cleaned.size());
    for (size_t i = 0; i < cleaned.size(); ++i)
        corners.push_back(MakeCorner(cleaned, i, radius, side));
    while (RemoveOverlappingCorners(corners, cleaned.size())) {
    }
    return corners;
}

std::vector<ON_2dPoint> BuildEnvelopeLoop2D(const std::vector<ON_2dPoint>& loop)
{
    constexpr double kRadius = 1.0;
    const std::vector<EnvelopeCorner2D> corners = BuildEnvelopeCorners2D(loop, kRadius);
    std::vector<ON_2dPoint> envelope;
    envelope.reserve(corners.size() * kEnvelopeArcPoints);
    constexpr double kDivisions = static_cast<double>(kEnvelopeArcPoints - 1);
    for (const EnvelopeCorner2D& c : corners) {
        envelope.push_back(c.incoming);
        for (size_t k = 1; k + 1 < kEnvelopeArcPoints; ++k) {
            const double phi = c.start + static_cast<double>(k) * c.sweep / kDivisions;
            envelope.emplace_back(c.centre.x + c.radius * std::cos(phi), c.centre.y + c.radius * std::sin(phi));
        }
        envelope.push_back(c.outgoing);
    }
    return envelope;
}

namespace {

constexpr double kStretchLimit = 0.05;
// Below these sizes a loop over the points is cheaper than waking threads
// (a step of the 3600-point circle is a few microseconds of work; with the
// machine busy, each parallel region can cost milliseconds).
constexpr int kParallelPoints = 1 << 16;
constexpr double kParallelHitTests = 1 << 16;
constexpr double kHitTolerance = 0.01;

// The points moved by one travel, with the lengths of their edges (edge i
// runs from point i to point i + 1) and the stretch limit of that shape.
struct TrialMove
{
    std::vector<ON_2dPoint> shape;
    std::vector<double> lengths;
    double limit = 0.0;
    bool overStretched = false;
};

class Expansion
{
public:
    Expansion(const std::vector<ON_2dPoint>& obstacle, const std::vector<ON_2dPoint>& initial)
        : m_n(initial.size()), m_directions(m_n), m_hits(m_n), m_fixed(m_n, 0)
    {
        const int n = static_cast<int>(m_n);
        constexpr double kTwoPi = 6.283185307179586;
        for (int i = 0; i < n; ++i) {
            const double angle = kTwoPi * i / n;
            m_directions[static_cast<size_t>(i)] = ON_2dVector(std::cos(angle), std::sin(angle));
        }
        const size_t m = obstacle.size();
        std::vector<ON_2dVector> edges(m);
        for (size_t k = 0; k < m; ++k)
            edges[k] = obstacle[(k + 1) % m] - obstacle[k];
        const bool parallel = static_cast<double>(n) * static_cast<double>(m) >= kParallelHitTests;
#pragma omp parallel for schedule(static) if (parallel)
        for (int i = 0; i < n; ++i) {
            const size_t u = static_cast<size_t>(i);
            const double hit = IntersectRayWithSegments2D(obstacle, edges, initial[u], m_directions[u]);
            // A broken obstacle (not finite) gives no hit rather than a
            // travel that never ends.
            m_hits[u] = std::isfinite(hit) ? hit : kNoRayHit;
        }
    }

    bool AllFixed() const { return std::all_of(m_fixed.begin(), m_fixed.end(), [](char f) { return f != 0; }); }

    std::vector<ON_2dPoint> Step(const std::vector<ON_2dPoint>& current)
    {
        double nearest = kNoRayHit;
        for (size_t i = 0; i < m_n; ++i)
            if (!m_fixed[i])
                nearest = std::min(nearest, m_hits[i]);
        if (nearest >= kNoRayHit) {
            std::fill(m_fixed.begin(), m_fixed.end(), 1);
            return current;
        }
        TrialMove next;
        Move(current, nearest, next);
        double travel = nearest;
        if (next.overStretched) {
            TrialMove trial;
            double lo = m_travel;
            double hi = nearest;
            while (hi - lo > kHitTolerance) {
                const double mid = (lo + hi) / 2.0;
                if (!(mid > lo && mid < hi))
                    break; // far from the origin the halves no longer differ
                Move(current, mid, trial);
                if (trial.overStretched) {
                    hi = mid;
                    std::swap(next, trial);
                } else {
                    lo = mid;
                }
            }
            travel = hi;
        }
        FixPoints(current, travel, next);
        m_travel = travel;
        return std::move(next.shape);
    }

private:
    bool IsOverLong(const TrialMove& move, size_t i) const
    {
        return move.lengths[(i + m_n - 1) % m_n] > move.limit || move.lengths[i] > move.limit;
    }

    void Move(const std::vector<ON_2dPoint>& current, double travel, TrialMove& move) const
    {
        move.shape.resize(m_n);
        move.lengths.resize(m_n);
        const int n = static_cast<int>(m_n);
        const double by = travel - m_travel;
#pragma omp parallel for schedule(static) if (n >= kParallelPoints)
        for (int i = 0; i < n; ++i) {
            const size_t u = static_cast<size_t>(i);
            move.shape[u] = OffsetPoint2D(by, current[u], m_directions[u], m_fixed[u] != 0);
        }
#pragma omp parallel for schedule(static) if (n >= kParallelPoints)
        for (int i = 0; i < n; ++i) {
            const size_t u = static_cast<size_t>(i);
            move.lengths[u] = Length(move.shape[(u + 1) % m_n] - move.shape[u]);
        }
        // Summed in order, so that the limit does not depend on the threads.
        double sum = 0.0;
        for (double length : move.lengths)
            sum += length;
        move.limit = (1.0 + kStretchLimit) * sum / static_cast<double>(m_n);
        move.overStretched = false;
        for (size_t i = 0; i < m_n && !move.overStretched; ++i)
            move.overStretched = !m_fixed[i] && IsOverLong(move, i);
    }

    void FixPoints(const std::vector<ON_2dPoint>& current, double travel, TrialMove& next)
    {
        for (size_t i = 0; i < m_n; ++i) {
            if (m_fixed[i])
                continue;
            if (m_hits[i] - travel < kHitTolerance) {
                next.shape[i] = OffsetPoint2D(m_hits[i] - m_travel, current[i], m_directions[i], false);
                m_fixed[i] = 1;
            } else if (IsOverLong(next, i)) {
                m_fixed[i] = 1;
            }
        }
    }

    size_t m_n;
    std::vector<ON_2dVector> m_directions;
    std::vector<double> m_hits;
    std::vector<char> m_fixed;
    double m_travel = 0.0;
};

} // namespace

std::vector<ON_2dPoint> ExpandLoop2D(const std::vector<ON_2dPoint>& obstacle, const std::vector<ON_2dPoint>& initial,
                                     CallbackOnStep* observer)
{
    if (observer)
        observer->OnStep(initial, 0);
    if (initial.empty())
        return {};
    Expansion expansion(obstacle, initial);
    std::vector<ON_2dPoint> current = initial;
    for (int step = 1;; ++step) {
        std::vector<ON_2dPoint> next = expansion.Step(current);
        if (observer)
            observer->OnStep(next, step);
        if (expansion.AllFixed())
            return next;
        current = std::move(next);
    }
}
