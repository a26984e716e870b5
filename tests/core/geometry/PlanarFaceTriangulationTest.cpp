// The planar-face triangulation the readers share: faces in a tilted plane
// covered exactly and in their orientation, faces that span no plane
// refused, points added where sides cross; and which faces a fan covers.
#include "core/geometry/PlanarFaceTriangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<ON_3dPoint> corners;
    } refused[] = {
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0}}},
        {"one point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
        {"not finite", {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}, {0, 0.5, 0}}},
        {"two corners", {{0, 0, 0}, {1, 0, 0}}},
    };
    for (const auto& c : refused)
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
