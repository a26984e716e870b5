#include "app/simulate/SliceHull.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "platform/opennurbs/ON_BoundingBox.h"

namespace bg = boost::geometry;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kOneDegree = kPi / 180.0;
constexpr int kMaxHalvings = 48;

using Point = bg::model::d2::point_xy<double>;
using Hull = bg::model::polygon<Point, true, true>; // clockwise, closed

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The clockwise hull without its repeated closing point.
std::vector<ON_2dPoint> ConvexHull(const Vy::VyaPolygonSlicer::PolylineArray& section)
{
    bg::model::multi_point<Point> points;
    for (const auto& polyline : section)
        for (const auto& p : polyline.first)
            points.emplace_back(p.m_point.x, p.m_point.y);
    std::vector<ON_2dPoint> ring;
    if (points.empty())
        return ring;
    Hull hull;
    bg::convex_hull(points, hull);
    for (const Point& p : hull.outer())
        ring.emplace_back(p.x(), p.y());
    if (ring.size() > 1 && ring.front() == ring.back())
        ring.pop_back();
    return ring;
}

double Distance(const ON_2dPoint& a, const ON_2dPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// How far a point of a section may lie from another, from the line through
// its neighbours or from the line through the centre and still count as on
// it: the rings' finest detail (kSliceRingResolution of the section's
// size), or where that is finer, a few units in the last place of the
// largest coordinate. The section's points are rounded there (and the
// mesh's corners far from the origin are held no better), so nearer than
// that it is rounding, not the shape, that puts a point on one side or the
// other.
double SectionRounding(const std::vector<ON_2dPoint>& hull, double cx, double cy)
{
    double largest = std::max(std::fabs(cx), std::fabs(cy));
    ON_2dPoint low(HUGE_VAL, HUGE_VAL), high(-HUGE_VAL, -HUGE_VAL);
    for (const ON_2dPoint& p : hull) {
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
        low = ON_2dPoint(std::min(low.x, p.x), std::min(low.y, p.y));
        high = ON_2dPoint(std::max(high.x, p.x), std::max(high.y, p.y));
    }
    const double size = hull.empty() ? 0.0 : Distance(low, high);
    return std::max(4.0 * DBL_EPSILON * largest, kSliceRingResolution * size);
}

// The hull without the points that are no corner of it but for rounding:
// those within `rounding` of the point before them or of the line through
// their neighbours (a section meets a flat side's diagonals as well as its
// edges, and two triangles give one crossing twice).
void DropFlatPoints(std::vector<ON_2dPoint>& hull, double rounding)
{
    for (bool dropped = true; dropped && hull.size() >= 3;) {
        dropped = false;
        for (size_t j = 0; j < hull.size() && hull.size() >= 3;) {
            const ON_2dPoint& a = hull[(j + hull.size() - 1) % hull.size()];
            const ON_2dPoint& b = hull[j];
            const ON_2dPoint& c = hull[(j + 1) % hull.size()];
            if (Distance(a, b) <= rounding ||
                std::fabs(Cross(c.x - a.x, c.y - a.y, b.x - a.x, b.y - a.y)) <= rounding * Distance(a, c)) {
                hull.erase(hull.begin() + static_cast<std::ptrdiff_t>(j));
                dropped = true;
            } else {
                ++j;
            }
        }
    }
}

// The centre lies inside the clockwise hull, farther than `rounding` right
// of every edge.
bool HoldsCentre(const std::vector<ON_2dPoint>& hull, double cx, double cy, double rounding)
{
    if (hull.size() < 3)
        return false;
    for (size_t j = 0; j < hull.size(); ++j) {
        const ON_2dPoint& a = hull[j];
        const ON_2dPoint& b = hull[(j + 1) % hull.size()];
        if (!(Cross(b.x - a.x, b.y - a.y, cx - a.x, cy - a.y) < -rounding * Distance(a, b)))
            return false;
    }
    return true;
}

// The hull starting at its crossing with the line y = cy left of the centre
// (the crossing inserted unless it is a hull point already).
std::vector<ON_2dPoint> StartLeftOfCentre(const std::vector<ON_2dPoint>& hull, double cx, double cy)
{
    const size_t n = hull.size();
    for (size_t j = 0; j < n; ++j) {
        const ON_2dPoint& a = hull[j];
        const ON_2dPoint& b = hull[(j + 1) % n];
        if ((a.y - cy) * (b.y - cy) > 0.0 || a.y == b.y)
            continue;
        // Going clockwise the hull crosses the line upward on the left side.
        if (!(b.y >= cy && a.y <= cy))
            continue;
        const double x = a.x + (b.x - a.x) * (cy - a.y) / (b.y - a.y);
        if (!(x < cx))
            continue;
        std::vector<ON_2dPoint> ring;
        ring.reserve(n + 1);
        size_t first = (j + 1) % n;
        if (b.y == cy) {
            ring.push_back(b);
        } else if (a.y == cy) {
            ring.push_back(a);
            first = (j + 1) % n;
        } else {
            ring.emplace_back(x, cy);
        }
        for (size_t k = 0; k < n; ++k) {
            const ON_2dPoint& p = hull[(first + k) % n];
            if (p != ring.front())
                ring.push_back(p);
        }
        return ring;
    }
    return {};
}

double AngleAbout(const ON_2dPoint& p, double cx, double cy) { return std::atan2(p.y - cy, p.x - cx); }

// The angle of p about the centre, unwrapped to lie within half a turn of
// the angle `near` of a neighbouring point.
double UnwrappedAngle(const ON_2dPoint& p, const ON_2dPoint& neighbour, double near, double cx, double cy)
{
    return near + std::remainder(AngleAbout(p, cx, cy) - AngleAbout(neighbour, cx, cy), 2.0 * kPi);
}

struct Resampler
{
    double cx, cy;
    std::vector<ON_2dPoint> points;
    std::vector<double> angles;

    // Appends the points that halve a to b (both excluded), in order.
    void Subdivide(const ON_2dPoint& a, const ON_2dPoint& b, double angleA, double angleB, int depth)
    {
        const ON_2dPoint m((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
        if (depth >= kMaxHalvings || m == a || m == b || points.size() >= kSliceHullMaxPoints)
            return;
        const double angleM = UnwrappedAngle(m, a, angleA, cx, cy);
        if (!(std::fabs((angleA + angleB) / 2.0 - angleM) > kOneDegree))
            return;
        Subdivide(a, m, angleA, angleM, depth + 1);
        points.push_back(m);
        angles.push_back(angleM);
        Subdivide(m, b, angleM, angleB, depth + 1);
    }
};

} // namespace

SliceRing MakeSliceHullRing(const Vy::VyaPolygonSlicer::PolylineArray& section, double z, double cx, double cy)
{
    SliceRing ring;
    std::vector<ON_2dPoint> hull = ConvexHull(section);
    const double rounding = SectionRounding(hull, cx, cy);
    DropFlatPoints(hull, rounding);
    if (!HoldsCentre(hull, cx, cy, rounding))
        return ring;
    // A corner within rounding of the line through the centre lies on it.
    for (ON_2dPoint& p : hull)
        if (std::fabs(p.y - cy) <= rounding)
            p.y = cy;
    const std::vector<ON_2dPoint> start = StartLeftOfCentre(hull, cx, cy);
    if (start.size() < 3)
        return ring;

    // Angles are θ = atan2 + π about the centre (the ring's own angle),
    // unwrapped along the walk: 2π at the start, falling to 0 when the walk
    // is back at the start.
    Resampler resampler{cx, cy, {}, {}};
    double angle = 2.0 * kPi;
    for (size_t j = 0; j < start.size(); ++j) {
        const ON_2dPoint& a = start[j];
        const bool closing = j + 1 == start.size();
        const ON_2dPoint& b = closing ? start.front() : start[j + 1];
        const double next = closing ? 0.0 : UnwrappedAngle(b, a, angle, cx, cy);
        resampler.points.push_back(a);
        resampler.angles.push_back(angle);
        resampler.Subdivide(a, b, angle, next, 0);
        angle = next;
    }
    ring.points.reserve(resampler.points.size());
    ring.u.reserve(resampler.points.size());
    for (size_t i = 0; i < resampler.points.size(); ++i) {
        ring.points.emplace_back(resampler.points[i].x, resampler.points[i].y, z);
        ring.u.push_back(i == 0 ? 0.0 : 1.0 - resampler.angles[i] / (2.0 * kPi));
    }
    return ring;
}

boost::intrusive_ptr<Vy::VyaMeshPrimitive> BuildSliceHullMesh(const Vy::VyaMeshPrimitive& mesh,
                                                              const ON_Interval& zRange, int sliceCount)
{
    ON_BoundingBox box;
    double cx = 0.0, cy = 0.0;
    if (mesh.CalcBoundingBox(box)) {
        cx = (box.m_min.x + box.m_max.x) / 2.0;
        cy = (box.m_min.y + box.m_max.y) / 2.0;
    }
    return BuildSliceRingMesh(mesh, zRange, sliceCount, [cx, cy](const auto& section, double z) {
        return MakeSliceHullRing(section, z, cx, cy);
    });
}
