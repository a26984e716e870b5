// The triangulations of one polygon face: the corner-only one of the mesh
// readers (simple faces covered exactly, crossing faces given defined
// triangles, large faces far from the origin), the planar-face one (faces
// in a tilted plane covered exactly and in their orientation, faces that
// span no plane refused, points added where sides cross); and which faces a
// fan covers.
#include "core/geometry/PlanarFaceTriangulation.h"

#include "platform/opennurbs/ON_Defines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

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
