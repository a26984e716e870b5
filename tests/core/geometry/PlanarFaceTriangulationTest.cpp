// The triangulations of one polygon face: the corner-only one of the mesh
// readers (simple faces covered exactly, crossing faces given defined
// triangles, large faces far from the origin), the planar-face one (faces
// in a tilted plane covered exactly and in their orientation, faces that
// span no plane refused, points added where sides cross); and which faces a
// fan covers.
#include "core/geometry/PlanarFaceTriangulation.h"

#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// A point of the plane through the origin spanned by (1, 0, 1)/√2 and
// (0, 1, 0): a face drawn in (u, v) lies tilted in space.
ON_3dPoint Tilted(double u, double v)
{
    return ON_3dPoint(u / std::sqrt(2.0), v, u / std::sqrt(2.0));
}

std::vector<ON_3dPoint> TiltedFace(const std::vector<std::pair<double, double>>& uv)
{
    std::vector<ON_3dPoint> corners;
    for (const auto& [u, v] : uv)
        corners.push_back(Tilted(u, v));
    return corners;
}

// The plane's normal in the orientation in which (u, v) is counter-clockwise.
const ON_3dVector kNormal = ON_CrossProduct(Tilted(1, 0) - ON_3dPoint(0, 0, 0), Tilted(0, 1) - ON_3dPoint(0, 0, 0));

// Faces that span no plane (or cannot be taken), which both triangulations
// refuse.
struct RefusedFace
{
    const char* what;
    std::vector<ON_3dPoint> corners;
};

std::vector<RefusedFace> FacesWithoutAPlane()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0}}},
        {"one point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
        {"two points repeated", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
        {"not finite", {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}, {0, 0.5, 0}}},
        {"two corners", {{0, 0, 0}, {1, 0, 0}}},
    };
}

} // namespace

// An L in a tilted plane, both ways round and starting at every corner, also
// with its first corner repeated: four triangles over its corners, of the
// L's area, each facing the way the L runs.
TEST(PlanarFaceTriangulation, FacesAreCoveredExactlyInTheirOrientation)
{
    const std::vector<std::pair<double, double>> l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (int winding = 0; winding < 2; ++winding)
        for (size_t start = 0; start < l.size(); ++start)
            for (bool repeatFirst : {false, true})
            {
                std::vector<ON_3dPoint> corners = TiltedFace(l);
                if (winding == 1)
                    std::reverse(corners.begin(), corners.end());
                std::rotate(corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(start), corners.end());
                if (repeatFirst)
                    corners.insert(corners.begin() + 1, corners.front());
                SCOPED_TRACE(testing::Message() << "winding " << winding << ", start " << start << ", repeated "
                                                << repeatFirst);
                std::vector<Vy::FaceTriangle> triangles;
                std::vector<ON_3dPoint> added;
                ASSERT_TRUE(Vy::TriangulatePlanarFace(corners, triangles, added));
                EXPECT_TRUE(added.empty());
                double area = 0.0;
                for (const Vy::FaceTriangle& t : triangles)
                {
                    ASSERT_LT(std::max({t[0], t[1], t[2]}), corners.size());
                    const ON_3dVector twice =
                        ON_CrossProduct(corners[t[1]] - corners[t[0]], corners[t[2]] - corners[t[0]]);
                    area += 0.5 * twice.Length();
                    EXPECT_GT((winding == 0 ? 1.0 : -1.0) * ON_DotProduct(twice, kNormal), 0.0);
                }
                EXPECT_NEAR(area, 3.0, 1e-12);
            }
}

TEST(PlanarFaceTriangulation, FacesWithoutAPlaneAreRefusedAndCrossingSidesAddPoints)
{
    for (const RefusedFace& c : FacesWithoutAPlane())
    {
        std::vector<Vy::FaceTriangle> triangles{{9, 9, 9}};
        std::vector<ON_3dPoint> added;
        EXPECT_FALSE(Vy::TriangulatePlanarFace(c.corners, triangles, added)) << c.what;
        EXPECT_EQ(triangles.size(), 1u) << c.what << ": nothing appended";
        EXPECT_TRUE(added.empty()) << c.what;
    }

    // A bow tie: the crossing of its sides becomes a point, and both wings
    // are covered.
    const std::vector<ON_3dPoint> bowTie = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}, {-1, 1, 0}};
    std::vector<Vy::FaceTriangle> triangles;
    std::vector<ON_3dPoint> added;
    ASSERT_TRUE(Vy::TriangulatePlanarFace(bowTie, triangles, added));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_LT(added[0].DistanceTo(ON_3dPoint(1, 1, 0)), 1e-12);
    for (const Vy::FaceTriangle& t : triangles)
        EXPECT_LT(std::max({t[0], t[1], t[2]}), bowTie.size() + added.size());
}

TEST(PlanarFaceTriangulation, FansCoverConvexFacesOnly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<ON_3dPoint> corners;
        bool convex;
    } cases[] = {
        {"square", TiltedFace({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), true},
        {"square clockwise", TiltedFace({{0, 1}, {1, 1}, {1, 0}, {0, 0}}), true},
        {"hexagon", TiltedFace({{2, 0}, {1, 2}, {-1, 2}, {-2, 0}, {-1, -2}, {1, -2}}), true},
        {"warped quadrilateral", {{0, 0, 0}, {1, 0, 0.1}, {1, 1, 0}, {0, 1, 0.1}}, true},
        {"L", TiltedFace({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), false},
        {"dart", TiltedFace({{0, 0}, {2, 1}, {0, 2}, {1, 1}}), false},
        {"pentagram", TiltedFace({{0, 3}, {2, -3}, {-3, 1}, {3, 1}, {-2, -3}}), false},
        {"a straight corner", TiltedFace({{0, 0}, {1, 0}, {2, 0}, {2, 1}}), false},
        {"a repeated corner", TiltedFace({{0, 0}, {1, 0}, {1, 0}, {1, 1}}), false},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false},
        {"not finite", {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}}, false},
        {"triangle", TiltedFace({{0, 0}, {1, 0}, {0, 1}}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vy::IsConvexFace(c.corners), c.convex) << c.what;
}

namespace {

// Half the area the triangles cover, as a sum of their sizes, and whether
// each runs the way `normal` points.
struct Cover
{
    double area = 0.0;
    bool turned = false;
};

Cover CoverOf(const std::vector<ON_3dPoint>& corners, const std::vector<Vy::FaceTriangle>& triangles,
              const ON_3dVector& normal)
{
    Cover cover;
    for (const Vy::FaceTriangle& t : triangles)
    {
        const ON_3dVector twice = ON_CrossProduct(corners[t[1]] - corners[t[0]], corners[t[2]] - corners[t[0]]);
        cover.area += 0.5 * twice.Length();
        cover.turned = cover.turned || !(ON_DotProduct(twice, normal) > 0.0);
    }
    return cover;
}

} // namespace

// Simple faces in a tilted plane, both ways round: triangles over their own
// corners that cover them exactly, none turned over. Collinear corners are
// corners of triangles (a neighbour may share the sides they split);
// corners repeating the one before add none; an outline touching itself at
// a corner (a square with a square hole joined by a slit) is covered
// without its hole.
TEST(PlanarFaceTriangulation, FaceCornersCoverSimpleFacesExactly)
{
    const struct {
        const char* what;
        std::vector<std::pair<double, double>> uv;
        size_t triangles;
        double area;
    } cases[] = {
        {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4, 3.0},
        {"hexagon", {{2, 0}, {1, 2}, {-1, 2}, {-2, 0}, {-1, -2}, {1, -2}}, 4, 12.0},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
         10, 11.0},
        {"collinear corners on every side",
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}},
         6, 3.0},
        {"a triangle with many corners on one side", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {2, 2}}, 4, 4.0},
        {"a corner on the diagonal", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}}, 3, 3.0},
        {"repeated corners", {{0, 0}, {0, 0}, {2, 0}, {2, 1}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}}, 4, 3.0},
        {"square with a slit-joined hole",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}},
         8, 12.0},
    };
    for (const auto& c : cases)
        for (bool reversed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.what << (reversed ? ", clockwise" : ""));
            std::vector<ON_3dPoint> corners = TiltedFace(c.uv);
            if (reversed)
                std::reverse(corners.begin(), corners.end());
            std::vector<Vy::FaceTriangle> triangles;
            ASSERT_TRUE(Vy::TriangulateFaceCorners(corners, triangles));
            ASSERT_EQ(triangles.size(), c.triangles);
            for (const Vy::FaceTriangle& t : triangles)
                ASSERT_LT(std::max({t[0], t[1], t[2]}), corners.size());
            const Cover cover = CoverOf(corners, triangles, reversed ? -kNormal : kNormal);
            EXPECT_FALSE(cover.turned);
            EXPECT_NEAR(cover.area, c.area, 1e-12);
        }

}

// Faces without an inside to cover still get defined triangles over their
// corners: sides that cross (a bow tie, a pentagram, a figure eight whose
// loops cancel) give k - 2 triangles and no point; corners without a plane,
// too few corners or corners that are not finite give false and nothing.
TEST(PlanarFaceTriangulation, FaceCornersOfCrossingFacesAndFacesWithoutAPlane)
{
    const struct {
        const char* what;
        std::vector<ON_3dPoint> corners;
        size_t triangles;
    } crossing[] = {
        {"bow tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, 2},
        {"pentagram", TiltedFace({{0, 3}, {2, -3}, {-3, 1}, {3, 1}, {-2, -3}}), 3},
        {"figure eight", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1, 0, 0}, {0, 1, 0}}, 4},
        {"bow tie with its crossing as a corner", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {2, 0, 0}, {1, 1, 0}, {0, 2, 0}}, 4},
    };
    for (const auto& c : crossing)
    {
        std::vector<Vy::FaceTriangle> triangles;
        ASSERT_TRUE(Vy::TriangulateFaceCorners(c.corners, triangles)) << c.what;
        EXPECT_EQ(triangles.size(), c.triangles) << c.what;
        for (const Vy::FaceTriangle& t : triangles)
            EXPECT_LT(std::max({t[0], t[1], t[2]}), c.corners.size()) << c.what;
    }

    for (const RefusedFace& c : FacesWithoutAPlane())
    {
        std::vector<Vy::FaceTriangle> triangles{{9, 9, 9}};
        EXPECT_FALSE(Vy::TriangulateFaceCorners(c.corners, triangles)) << c.what;
        EXPECT_EQ(triangles.size(), 1u) << c.what << ": nothing appended";
    }
}

// Large faces, each read in well under a second: simple ones covered
// exactly (a star of 20,000 corners far from the origin; a comb whose teeth,
// once cut off, leave 4,000 corners in line on its back; a strip with
// 20,000 corners in line on one side), and an outline of 20,000 random
// corners whose sides cross everywhere still given n - 2 triangles over its
// corners.
TEST(PlanarFaceTriangulation, FaceCornersOfLargeFaces)
{
    std::mt19937 random(11);
    const auto unit = [&] { return double(random() >> 8) / 16777216.0; };
    std::vector<std::pair<double, double>> star;
    for (size_t i = 0; i < 20000; ++i)
    {
        const double angle = 2.0 * ON_PI * (double(i) + 0.8 * unit()) / 20000.0;
        const double radius = 0.15 + 0.85 * unit();
        star.emplace_back(1e6 + radius * std::cos(angle), 1e6 + radius * std::sin(angle));
    }
    // Teeth [2i, 2i + 1] x [0, 10] on a back [0, 3999] x [-1, 0].
    std::vector<std::pair<double, double>> comb = {{0, -1}, {3999, -1}};
    for (size_t i = 2000; i-- > 0;)
    {
        const double x = 2.0 * double(i);
        comb.insert(comb.end(), {{x + 1, 10}, {x, 10}});
        if (i > 0)
            comb.insert(comb.end(), {{x, 0}, {x - 1, 0}});
    }
    std::vector<std::pair<double, double>> strip = {{0, -1}, {20000, -1}};
    for (size_t i = 20000; i-- > 0;)
        strip.emplace_back(double(i) + 0.5, 0);
    std::vector<std::pair<double, double>> crossing;
    for (size_t i = 0; i < 20000; ++i)
        crossing.emplace_back(unit(), unit());

    const struct {
        const char* what;
        const std::vector<std::pair<double, double>>& uv;
        bool simple;
    } cases[] = {{"star", star, true}, {"comb", comb, true}, {"strip", strip, true}, {"crossing", crossing, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<ON_3dPoint> corners = TiltedFace(c.uv);
        const size_t n = corners.size();
        std::vector<Vy::FaceTriangle> triangles;
        ASSERT_TRUE(Vy::TriangulateFaceCorners(corners, triangles));
        ASSERT_EQ(triangles.size(), n - 2);
        for (const Vy::FaceTriangle& t : triangles)
            ASSERT_LT(std::max({t[0], t[1], t[2]}), n);
        if (!c.simple)
            continue;
        double area = 0.0;
        for (size_t i = 0; i < n; ++i)
            area += 0.5 * ON_DotProduct(ON_CrossProduct(corners[i] - corners[0], corners[(i + 1) % n] - corners[0]),
                                        kNormal);
        const Cover cover = CoverOf(corners, triangles, kNormal);
        EXPECT_FALSE(cover.turned);
        EXPECT_NEAR(cover.area, area, 1e-9 * area);
    }
}

namespace {

using Outline = std::vector<std::pair<double, double>>;

// Outlines that are simple or weakly simple (they touch themselves without
// crossing), counter-clockwise, with their area.
struct TableFace
{
    std::string what;
    Outline uv;
    double area;
};

// A star of n corners around (0, 0): corner i at an angle a little off
// 2 pi i / n and a radius in [0.15, 1].
Outline StarOutline(std::mt19937& random, size_t n)
{
    Outline star;
    for (size_t i = 0; i < n; ++i)
    {
        const double angle = 2.0 * ON_PI * (double(i) + 0.8 * double(random() >> 8) / 16777216.0) / double(n);
        const double radius = 0.15 + 0.85 * double(random() >> 8) / 16777216.0;
        star.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
    }
    return star;
}

double OutlineArea(const Outline& uv)
{
    double twice = 0.0;
    for (size_t i = 0; i < uv.size(); ++i)
    {
        const auto& [x0, y0] = uv[i];
        const auto& [x1, y1] = uv[(i + 1) % uv.size()];
        twice += (x0 - uv[0].first) * (y1 - uv[0].second) - (x1 - uv[0].first) * (y0 - uv[0].second);
    }
    return 0.5 * twice;
}

// `count` unit squares in a diagonal row, each touching the next at one
// corner: an outline through each touching point twice.
Outline SquaresCornerToCorner(size_t count)
{
    Outline uv;
    for (size_t i = 0; i < count; ++i)
    {
        const double d = double(i);
        uv.insert(uv.end(), {{d, d}, {d + 1, d}});
    }
    uv.emplace_back(double(count), double(count));
    for (size_t i = count; i-- > 0;)
    {
        const double d = double(i);
        uv.emplace_back(d, d + 1);
        if (i > 0)
            uv.emplace_back(d, d);
    }
    return uv;
}

// A w x h block with a row of square holes, each reached from the bottom side
// by a bridge run there and back (a keyhole per hole).
Outline Keyholes(size_t holes)
{
    Outline uv = {{0, 0}};
    for (size_t i = 0; i < holes; ++i)
    {
        const double x = 3.0 * double(i) + 1.0;
        // Along the bottom to the bridge, up to the hole, round it clockwise,
        // back down the same bridge.
        uv.insert(uv.end(), {{x, 0}, {x, 1}, {x, 2}, {x + 1, 2}, {x + 1, 1}, {x, 1}, {x, 0}});
    }
    const double w = 3.0 * double(holes) + 1.0;
    uv.insert(uv.end(), {{w, 0}, {w, 3}, {0, 3}});
    return uv;
}

// A 4 x 2 rectangle with spikes (sides that go out and back on themselves)
// pointing out of it and into it.
Outline Spikes()
{
    return {{0, 0}, {2, 0}, {2, -1}, {2, 0}, {4, 0}, {4, 1}, {3, 1}, {4, 1}, {4, 2}, {1, 2}, {1, 3},
            {1, 2}, {0, 2}, {0, 1.5}, {1.5, 1.5}, {0, 1.5}};
}

// A 2 x 1 rectangle whose top side runs back over `n` corners that dip
// below the straight line by up to `dip`: randomly, or along a shallow arc.
Outline DippingTop(std::mt19937& random, size_t n, double dip, bool arc)
{
    Outline uv = {{0, 0}, {2, 0}, {2, 1}};
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double t = double(i) / double(n - 1);
        const double depth = arc ? std::sin(ON_PI * t) : double(random() >> 8) / 16777216.0;
        uv.emplace_back(2.0 - 2.0 * t, 1.0 - dip * depth);
    }
    uv.emplace_back(0, 1);
    return uv;
}

// A comb whose teeth leave long runs of corners in line on its back.
Outline Comb(size_t teeth)
{
    Outline uv = {{0, -1}, {2.0 * double(teeth) - 1.0, -1}};
    for (size_t i = teeth; i-- > 0;)
    {
        const double x = 2.0 * double(i);
        uv.insert(uv.end(), {{x + 1, 10}, {x, 10}});
        if (i > 0)
            uv.insert(uv.end(), {{x, 0}, {x - 0.5, 0}, {x - 1, 0}});
    }
    return uv;
}

std::vector<TableFace> TableFaces()
{
    std::mt19937 random(63);
    std::vector<TableFace> faces;
    const auto add = [&](std::string what, Outline uv) {
        const double area = OutlineArea(uv);
        faces.push_back({std::move(what), std::move(uv), area});
    };
    for (size_t n : {3, 4, 7, 40, 1000, 5000})
        add("star of " + std::to_string(n), StarOutline(random, n));
    for (size_t count : {2, 3, 7})
        add(std::to_string(count) + " squares corner to corner", SquaresCornerToCorner(count));
    add("square with a slit-joined hole", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}});
    for (size_t holes : {1, 2, 50})
        add(std::to_string(holes) + " keyholes", Keyholes(holes));
    add("spikes out and in", Spikes());
    for (double dip : {1e-5, 3e-6, 1e-9})
        for (size_t n : {20, 241, 2000})
            for (bool arc : {false, true})
                add("top of " + std::to_string(n) + " corners dipping " + std::to_string(dip) + (arc ? " as an arc" : ""),
                    DippingTop(random, n, dip, arc));
    add("comb of 500 teeth", Comb(500));
    add("top of 100000 corners dipping 3e-6", DippingTop(random, 100000, 3e-6, false));
    return faces;
}

// A rotation of space about a random axis by a random angle.
ON_Xform Turned(std::mt19937& random)
{
    const auto unit = [&] { return double(random() >> 8) / 16777216.0; };
    ON_3dVector axis(unit() - 0.5, unit() - 0.5, unit() - 0.5);
    axis.Unitize();
    ON_Xform turn;
    turn.Rotation(2.0 * ON_PI * unit(), axis, ON_3dPoint(0, 0, 0));
    return turn;
}

} // namespace

// Weakly simple outlines included (corners touching, holes reached by
// bridges run there and back, spikes, long runs of corners in line or
// nearly so), from 3 to 100,000 corners, from 1e-6 to 1e200 across, lying in
// planes turned every way, each from several starting corners and both ways
// round: the triangles cover the face exactly (their sizes add up to its
// area) and none is turned over (measured in the face's plane, a triangle
// without area allowed where the outline has none, as along a spike).
TEST(PlanarFaceTriangulation, EveryWeaklySimpleOutlineIsCoveredExactlyAtAnyScaleAndTurn)
{
    std::mt19937 random(2063);
    size_t failures = 0;
    for (const TableFace& face : TableFaces())
        for (double scale : {1e-6, 1.0, 3e7, 1e154, 1e200})
            for (int variant = 0; variant < 4; ++variant)
            {
                // Large faces in fewer ways, so the table stays quick.
                if (face.uv.size() > 1000 && ((scale != 1.0 && scale != 1e200) || variant == 1 || variant == 2))
                    continue;
                const bool reversed = variant % 2 == 1;
                const size_t n = face.uv.size();
                const size_t start = variant < 2 ? 0 : size_t(random()) % n;
                const ON_Xform turn = Turned(random);
                const ON_3dPoint origin(scale * 0.3, -scale * 0.7, scale * 0.1);
                const ON_3dVector u = turn * ON_3dVector(1, 0, 0);
                const ON_3dVector v = turn * ON_3dVector(0, 1, 0);
                const ON_3dVector normal = reversed ? -ON_CrossProduct(u, v) : ON_CrossProduct(u, v);
                std::vector<std::pair<double, double>> local(face.uv);
                if (reversed)
                    std::reverse(local.begin(), local.end());
                std::rotate(local.begin(), local.begin() + std::ptrdiff_t(start), local.end());
                std::vector<ON_3dPoint> corners;
                for (const auto& [x, y] : local)
                    corners.push_back(origin + scale * x * u + scale * y * v);
                std::vector<Vy::FaceTriangle> triangles;
                const std::string what = face.what + ", scale " + std::to_string(scale) +
                                         (reversed ? ", clockwise" : "") + ", start " + std::to_string(start);
                ASSERT_TRUE(Vy::TriangulateFaceCorners(corners, triangles)) << what;
                ASSERT_LE(triangles.size(), n - 2) << what;
                // Sizes in the face's own units, so that no product overflows.
                double covered = 0.0;
                size_t turned = 0;
                for (const Vy::FaceTriangle& t : triangles)
                {
                    ASSERT_LT(std::max({t[0], t[1], t[2]}), n) << what;
                    const ON_3dVector a = (corners[t[1]] - corners[t[0]]) / scale;
                    const ON_3dVector b = (corners[t[2]] - corners[t[0]]) / scale;
                    const double signedArea = 0.5 * ON_DotProduct(ON_CrossProduct(a, b), normal);
                    covered += std::abs(signedArea);
                    turned += signedArea < -1e-12 * face.area ? 1 : 0;
                }
                const bool exact = turned == 0 && std::abs(covered - face.area) <= 1e-9 * face.area;
                EXPECT_TRUE(exact) << what << ": " << turned << " of " << triangles.size()
                                   << " triangles turned over, covering " << covered / face.area << " x the face";
                failures += exact ? 0 : 1;
                if (failures > 20)
                    FAIL() << "stopping after 20 faces";
            }
}
