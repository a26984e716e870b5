// Polygon faces the mesh readers' tests write into files: seeded random
// simple star polygons (flat or slightly warped), a concave hexagon, a
// U-shaped 9-gon whose second corner lies off its plane, and the measures that tell whether
// triangles cover a polygon exactly (area, turned triangles, free edges).
#pragma once

#include "platform/opennurbs/ON_Point.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace PolygonTest {

// A number in [0, 1) from the generator's bits (the same on every library,
// unlike the standard distributions).
inline double Unit(std::mt19937& random)
{
    return static_cast<double>(random() >> 8) / 16777216.0;
}

// A simple polygon of `n` corners around the origin, counter-clockwise seen
// from +z: corner i at an angle a little off 2 pi i / n and a radius in
// [0.15, 1]. With `warp`, each corner moves off the plane z = 0 by up to
// that much.
inline std::vector<ON_3dPoint> StarPolygon(std::mt19937& random, size_t n, double warp = 0.0)
{
    std::vector<ON_3dPoint> corners;
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < n; ++i) {
        const double angle = 2.0 * pi * (static_cast<double>(i) + 0.8 * Unit(random)) / static_cast<double>(n);
        const double radius = 0.15 + 0.85 * Unit(random);
        const double z = warp * (2.0 * Unit(random) - 1.0);
        corners.emplace_back(radius * std::cos(angle), radius * std::sin(angle), z);
    }
    return corners;
}

// A U of area 7 in the plane z = 0 whose second corner, in the middle of
// the bottom side, lies `lift` above it: the first three corners span a
// plane almost at right angles to the U's.
inline std::vector<ON_3dPoint> UShape(double lift = 0.001)
{
    return {{0, 0, 0}, {1.5, 0, lift}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0},
            {2, 1, 0}, {1, 1, 0},      {1, 3, 0}, {0, 3, 0}};
}

// A simple concave hexagon of area 31,917.5 on which a constrained Delaunay
// triangulation puts a point on the side from the third corner to the
// fourth.
inline std::vector<ON_3dPoint> ConcaveHexagon()
{
    return {{199, 83, 0}, {270, 151, 0}, {288, 176, 0}, {459, 32, 0}, {379, 120, 0}, {40, 457, 0}};
}

// Half the signed area of the outline projected onto z = 0 (positive when
// it runs counter-clockwise seen from +z).
inline double ShoelaceArea(const std::vector<ON_3dPoint>& corners)
{
    double twice = 0.0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const ON_3dPoint& p = corners[i];
        const ON_3dPoint& q = corners[(i + 1) % corners.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return 0.5 * twice;
}

// Twice the area vector of triangle (a, b, c).
inline ON_3dVector TwiceArea(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    return ON_CrossProduct(b - a, c - a);
}

// Polygons to cover, by kind: `count` seeded random stars each of 8, 50 and
// 100 corners, flat and warped by 0.002; the concave hexagon; the U.
struct PolygonCase
{
    std::string what;
    std::vector<std::vector<ON_3dPoint>> polygons;
};

inline std::vector<PolygonCase> PolygonCases(int count, unsigned seed)
{
    std::vector<PolygonCase> cases;
    for (size_t n : {8, 50, 100})
        for (double warp : {0.0, 0.002}) {
            std::mt19937 random(static_cast<unsigned>(seed + n * 10 + (warp > 0)));
            PolygonCase c{std::to_string(n) + " corners, warp " + std::to_string(warp), {}};
            for (int k = 0; k < count; ++k)
                c.polygons.push_back(StarPolygon(random, n, warp));
            cases.push_back(c);
        }
    cases.push_back({"concave hexagon", {ConcaveHexagon()}});
    cases.push_back({"U with its second corner off the plane", {UShape()}});
    return cases;
}

// Whether `triangles` (corner triples into `points`) cover the polygon whose
// corners are `face` exactly, seen from +z: every corner one of the face's,
// none turned over (a triangle without area seen from +z passes: the U's
// bottom corners are in line), their areas adding up to the polygon's.
inline bool CoversExactly(const std::vector<ON_3dPoint>& points, const std::vector<size_t>& face,
                          const std::vector<std::array<size_t, 3>>& triangles)
{
    std::vector<ON_3dPoint> corners;
    for (size_t corner : face)
        corners.push_back(points[corner]);
    const double area = ShoelaceArea(corners);
    double covered = 0.0;
    for (const auto& t : triangles) {
        for (size_t corner : t)
            if (std::find(face.begin(), face.end(), corner) == face.end())
                return false;
        const double z = TwiceArea(points[t[0]], points[t[1]], points[t[2]]).z;
        if (!(z * area >= 0.0))
            return false;
        covered += 0.5 * std::abs(z);
    }
    return std::abs(covered - std::abs(area)) <= 1e-9 * std::abs(area);
}

// The undirected sides that only one face (a list of corners) uses.
inline std::vector<std::pair<size_t, size_t>> FreeEdges(const std::vector<std::vector<size_t>>& faces)
{
    std::map<std::pair<size_t, size_t>, int> uses;
    for (const std::vector<size_t>& face : faces) {
        const size_t n = face.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t a = face[i];
            const size_t b = face[(i + 1) % n];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::vector<std::pair<size_t, size_t>> free;
    for (const auto& [edge, count] : uses)
        if (count == 1)
            free.push_back(edge);
    return free;
}

} // namespace PolygonTest
