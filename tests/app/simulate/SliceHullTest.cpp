#include "app/simulate/SliceHull.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_BoundingBox.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Vy::VyaPolygonSlicer::PolylineArray Section(const std::vector<std::vector<ON_2dPoint>>& polylines, double z = 0.0)
{
    Vy::VyaPolygonSlicer::PolylineArray section;
    for (const auto& points : polylines) {
        Vy::VyaPolygonSlicer::Polyline polyline;
        polyline.second = true;
        for (const ON_2dPoint& p : points) {
            Vy::VyaPolygonSlicer::PointInfo info;
            info.m_point = ON_3dPoint(p.x, p.y, z);
            polyline.first.push_back(info);
        }
        section.push_back(polyline);
    }
    return section;
}

// Runs the ring maker on a thread of its own and gives up after the time
// limit: a resampling that never ends fails the test instead of hanging it.
bool MakeRingWithin(const Vy::VyaPolygonSlicer::PolylineArray& section, double cx, double cy, SliceRing& out)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        SliceRing ring;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, section, cx, cy] {
        SliceRing ring = MakeSliceHullRing(section, 1.5, cx, cy);
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->ring = std::move(ring);
        shared->finished = true;
        shared->done.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::seconds(5), [&] { return shared->finished; }))
        return false;
    out = std::move(shared->ring);
    return true;
}

double AngleAbout(const ON_3dPoint& p, double cx, double cy) { return std::atan2(p.y - cy, p.x - cx); }

} // namespace

// The hull ring starts on the line through the centre left of it and runs
// clockwise once round; every edge's midpoint is within a degree of the mean
// of its ends' angles, no point repeats its neighbour, u rises from 0 below
// 1. Hulls whose first point lies on that line, hulls given in another
// order and hulls that miss the centre all end in time; those without the
// centre strictly inside give no ring.
TEST(MakeSliceHullRing, RingsStartLeftOfTheCentreAndEndInTime)
{
    struct Case {
        const char* what;
        std::vector<std::vector<ON_2dPoint>> polylines;
        double cx, cy;
        bool ring;
        ON_2dPoint start;
    };
    const std::vector<ON_2dPoint> square = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    const std::vector<Case> cases = {
        {"centred square", {square}, 0, 0, true, {-5, 0}},
        {"square listed from another corner", {{{5, 5}, {-5, 5}, {-5, -5}, {5, -5}}}, 0, 0, true, {-5, 0}},
        {"square with inner points, open pieces", {{{-5, -5}, {1, 1}, {5, -5}}, {{5, 5}, {0, 0}, {-5, 5}}}, 0, 0, true,
         {-5, 0}},
        {"rhombus with a point on y = cy", {{{-5, 0}, {0, -5}, {5, 0}, {0, 5}}}, 0, 0, true, {-5, 0}},
        {"rhombus listed from that point", {{{0, 5}, {5, 0}, {0, -5}, {-5, 0}}}, 0, 0, true, {-5, 0}},
        {"off-centre triangle", {{{-2, -1}, {7, -3}, {1, 8}}}, 1, 1, true, {-4.0 / 3, 1}},
        {"hull missing the centre", {{{10, 10}, {20, 10}, {15, 20}}}, 0, 0, false, {}},
        {"centre on the hull", {square}, -5, 0, false, {}},
        {"collinear points", {{{-3, 0}, {0, 0}, {4, 0}}}, 0, 0, false, {}},
        {"one point", {{{0, 0}}}, 0, 0, false, {}},
        {"no points", {}, 0, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliceRing ring;
        ASSERT_TRUE(MakeRingWithin(Section(c.polylines), c.cx, c.cy, ring)) << "did not end within 5 s";
        ASSERT_EQ(ring.points.size(), ring.u.size());
        if (!c.ring) {
            EXPECT_TRUE(ring.points.empty());
            continue;
        }
        ASSERT_GE(ring.points.size(), 3u);
        EXPECT_NEAR(ring.points.front().x, c.start.x, 1e-12);
        EXPECT_EQ(ring.points.front().y, c.start.y);
        EXPECT_EQ(ring.u.front(), 0.0);
        const size_t n = ring.points.size();
        double turned = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const ON_3dPoint& a = ring.points[i];
            const ON_3dPoint& b = ring.points[(i + 1) % n];
            EXPECT_EQ(a.z, 1.5);
            EXPECT_NE(a, b) << i;
            const double step = std::remainder(AngleAbout(b, c.cx, c.cy) - AngleAbout(a, c.cx, c.cy), 2 * kPi);
            EXPECT_LT(step, 0.0) << "clockwise " << i;
            turned += step;
            const ON_3dPoint m((a.x + b.x) / 2, (a.y + b.y) / 2, 0);
            const double half = std::remainder(AngleAbout(m, c.cx, c.cy) - AngleAbout(a, c.cx, c.cy), 2 * kPi);
            EXPECT_LE(std::fabs(half - step / 2), kPi / 180 + 1e-12) << i;
            if (i > 0) {
                EXPECT_GT(ring.u[i], ring.u[i - 1]) << i;
                EXPECT_LT(ring.u[i], 1.0) << i;
            }
        }
        EXPECT_NEAR(turned, -2 * kPi, 1e-9);
    }
}

// The square's ring is the same whichever corner the section lists first.
TEST(MakeSliceHullRing, DoesNotDependOnWhereTheSectionBegins)
{
    const std::vector<ON_2dPoint> corners = {{-4, -6}, {5, -5}, {6, 4}, {-5, 5}};
    const SliceRing reference = MakeSliceHullRing(Section({corners}), 0, 0.5, -0.25);
    ASSERT_FALSE(reference.points.empty());
    for (size_t shift = 1; shift < corners.size(); ++shift) {
        std::vector<ON_2dPoint> rotated(corners.begin() + static_cast<std::ptrdiff_t>(shift), corners.end());
        rotated.insert(rotated.end(), corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(shift));
        const SliceRing ring = MakeSliceHullRing(Section({rotated}), 0, 0.5, -0.25);
        EXPECT_EQ(ring.points, reference.points) << shift;
        EXPECT_EQ(ring.u, reference.u) << shift;
    }
}

// The shrink shape of a box: hull rings about the box's centre, two
// slices 2e-12 of its height inside the box giving one band of triangles
// facing outward.
TEST(BuildSliceHullMesh, WrapsTheSlicesInAnOutwardBand)
{
    boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
    box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(10, 20, 0), ON_3dPoint(14, 22, 3)));
    const auto mesh = BuildSliceHullMesh(*box, ON_Interval(-1e308, 1e308), 2);
    const auto& vertices = *mesh->GetVertexArray();
    ASSERT_GE(vertices.size(), 8u);
    ASSERT_EQ(vertices.size() % 2, 0u);
    const size_t ring = vertices.size() / 2;
    // The section at 6e-12 meets the side faces' diagonals as well as their
    // upright edges, so a corner of the left side may lie up to 4/3 of the
    // height off x = 10 (still on the box's surface): the ring starts within
    // that of (10, 21).
    const double sideShift = 4.0 / 3.0 * 6e-12 * 1.01;
    EXPECT_NEAR(vertices[0].x, 10, sideShift);
    EXPECT_EQ(vertices[0].y, 21);
    EXPECT_EQ(vertices[0].z, 2e-12 * 3);
    EXPECT_NEAR(vertices[ring].x, 10, sideShift);
    EXPECT_EQ(vertices[ring].y, 21);
    EXPECT_EQ(vertices[ring].z, 3 - 2e-12 * 3);
    const auto& triangles = *mesh->GetVertexIndexArray();
    ASSERT_EQ(triangles.size(), vertices.size());
    for (const auto& t : triangles) {
        const ON_3dPoint& p0 = vertices[t.m_nIndex[0]];
        const ON_3dVector n =
            ON_CrossProduct(vertices[t.m_nIndex[1]] - p0, vertices[t.m_nIndex[2]] - p0);
        const ON_3dPoint centre = (p0 + vertices[t.m_nIndex[1]] + vertices[t.m_nIndex[2]]) / 3.0;
        EXPECT_GT(n.x * (centre.x - 12) + n.y * (centre.y - 21), 0.0);
    }
    EXPECT_EQ(mesh->GetTextureUVArray()->size(), vertices.size() + 2);
}
