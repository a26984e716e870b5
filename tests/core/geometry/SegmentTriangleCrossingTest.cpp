// Segment-triangle crossings decided exactly with every tie broken by one
// common shift: the number of crossings of a closed box tells whether the
// ends lie on the same side, also for ends on its faces, edges and corners
// and for segments through its edges and corners, near the origin and far
// from it.
#include "core/geometry/RobustPredicates.h"
#include "core/geometry/SegmentTriangleCrossing.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Triangle = std::array<ON_3dPoint, 3>;

// The twelve triangles of the box [lo, hi]^3, facing outwards.
std::vector<Triangle> Box(double lo, double hi)
{
    const auto p = [&](int i) {
        return ON_3dPoint((i & 1) ? hi : lo, (i & 2) ? hi : lo, (i & 4) ? hi : lo);
    };
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Triangle> triangles;
    for (const auto& q : quads) {
        triangles.push_back({p(q[0]), p(q[1]), p(q[2])});
        triangles.push_back({p(q[0]), p(q[2]), p(q[3])});
    }
    return triangles;
}

// Inside the box once shifted by (e, e^2, e^3): a coordinate on the low face
// moves in, one on the high face moves out.
bool ShiftedInside(const ON_3dPoint& p, double lo, double hi)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(lo <= p[axis] && p[axis] < hi))
            return false;
    return true;
}

} // namespace

TEST(SegmentTriangleCrossing, CrossingsOfAClosedBoxTellTheSidesWhereverTheEndsLie)
{
    for (const double origin : {0.0, 1.0e6, -1.0e5 + 0.1}) {
        SCOPED_TRACE(origin);
        const double lo = origin + 1.0, hi = origin + 2.0;
        const std::vector<Triangle> box = Box(lo, hi);
        // Ends on the faces, edges and corners, between them, inside and
        // outside; segments between them pass through edges and corners.
        std::vector<ON_3dPoint> points;
        const double steps[] = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
        for (double x : steps)
            for (double y : steps)
                for (double z : steps)
                    points.emplace_back(origin + x, origin + y, origin + z);
        size_t wrong = 0;
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t j = i + 1; j < points.size(); ++j) {
                int crossings = 0;
                int winding = 0;
                for (const Triangle& t : box) {
                    const int c = Vy::ShiftedSegmentCrossing(points[i], points[j], t[0], t[1], t[2]);
                    crossings += c != 0 ? 1 : 0;
                    winding += c;
                }
                const bool a = ShiftedInside(points[i], lo, hi);
                const bool b = ShiftedInside(points[j], lo, hi);
                // Leaving the inside counts +1, entering it -1.
                const int expected = (a ? 1 : 0) - (b ? 1 : 0);
                if ((crossings % 2 == 1) != (a != b) || winding != expected) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "from (" << points[i].x - origin << ", " << points[i].y - origin << ", "
                                      << points[i].z - origin << ") to (" << points[j].x - origin << ", "
                                      << points[j].y - origin << ", " << points[j].z - origin << "): " << crossings
                                      << " crossings, winding " << winding;
                }
            }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(SegmentTriangleCrossing, SidesAndOrientationAreExact)
{
    const ON_3dPoint a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case
    {
        ON_3dPoint p;
        int orient; // Orient3d(a, b, c, p)
        int side;   // after the shift
    };
    const Case cases[] = {
        {ON_3dPoint(0.2, 0.2, -1), 1, 1},    // behind the normal (0, 0, 1)
        {ON_3dPoint(0.2, 0.2, 1), -1, -1},   // in front
        {ON_3dPoint(0.2, 0.2, 0), 0, -1},    // on it: the shift's z part moves it to the front
        {ON_3dPoint(0.2, 0.2, 1e-300), -1, -1},
        {ON_3dPoint(5, 5, -1e-300), 1, 1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Vy::RobustPredicates::Orient3d(a, b, c, k.p), k.orient) << k.p.z;
        EXPECT_EQ(Vy::ShiftedSideOfTriangle(a, b, c, k.p), k.side) << k.p.z;
    }
    // Points that are one plane only after rounding are told apart.
    const double big = 1.0e8;
    EXPECT_EQ(Vy::RobustPredicates::Orient3d(ON_3dPoint(big, 0, 0), ON_3dPoint(big + 1, 0, 0), ON_3dPoint(big, 1, 0),
                                             ON_3dPoint(big + 0.5, 0.5, 1e-9)),
              -1);
    // A triangle without area has no side and is never crossed.
    EXPECT_EQ(Vy::ShiftedSideOfTriangle(a, b, ON_3dPoint(2, 0, 0), ON_3dPoint(0, 0, 1)), 0);
    EXPECT_EQ(Vy::ShiftedSegmentCrossing(ON_3dPoint(0.5, 0, -1), ON_3dPoint(0.5, 0, 1), a, b, ON_3dPoint(2, 0, 0)), 0);
}
