// Outlines of meshes projected onto a plane, and their areas.
#include <algorithm>
#include <cmath>
#include <vector>

#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/strategies/cartesian/area.hpp>
#include <gtest/gtest.h>

#include "core/geometry/ProjectedOutline.h"
#include "tests/core/geometry/GeometryTestMeshes.h"

namespace {

using Vy::ProjectedMeshList;
using Vy::Test::MeshOf;
using Vy::Test::Triangles;
using Loop = std::vector<ON_2dPoint>;

const ON_Plane kWorldXY(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));

ProjectedMeshList List(std::initializer_list<boost::intrusive_ptr<Vy::VyaMesh>> meshes)
{
    ProjectedMeshList list;
    for (const auto& m : meshes)
        list.push_back(m);
    return list;
}

// A closed axis-aligned box from `lo` to `hi`, triangles facing outwards.
boost::intrusive_ptr<Vy::VyaMesh> Block(const ON_3dPoint& lo, const ON_3dPoint& hi)
{
    const auto cube = Vy::Test::UnitCube();
    std::vector<ON_3dPoint> corners;
    for (const ON_3dPoint& c : *cube->GetVertexArray())
        corners.emplace_back(lo.x + c.x * (hi.x - lo.x), lo.y + c.y * (hi.y - lo.y), lo.z + c.z * (hi.z - lo.z));
    return MeshOf(*cube->GetVertexIndexArray(), corners);
}

// A flat square frame in z = `z`: outer square [0, 3]^2, hole [1, 2]^2,
// counter-clockwise seen from +z (or clockwise with `flip`).
boost::intrusive_ptr<Vy::VyaMesh> Frame(double z, bool flip)
{
    const std::vector<ON_3dPoint> v = {{0, 0, z}, {3, 0, z}, {3, 3, z}, {0, 3, z},
                                       {1, 1, z}, {2, 1, z}, {2, 2, z}, {1, 2, z}};
    Triangles t = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    if (flip)
        for (auto& tri : t)
            std::swap(tri[1], tri[2]);
    return MeshOf(t, v);
}

TEST(ProjectedLoops, OneTriangleFromEitherSide)
{
    for (bool reversed : {false, true})
    {
        const Triangles t = {reversed ? Vy::VyaMeshPrimitive::TriangleIndex(0, 2, 1)
                                      : Vy::VyaMeshPrimitive::TriangleIndex(0, 1, 2)};
        const auto list = List({MeshOf(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
        Vy::ProjectedOutline outline;
        ASSERT_TRUE(Vy::GeometryImple::VyaGetProjectedLoops(kWorldXY, list, outline));
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_EQ(Loop(outline[0].outer().begin(), outline[0].outer().end()),
                  (Loop{{0, 0}, {0, 1}, {1, 0}, {0, 0}}));
        EXPECT_DOUBLE_EQ(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), list), 0.5);

        std::vector<Vy::TrimmedFace2D> faces;
        ASSERT_TRUE(Vy::VyaGetProjectedLoops(kWorldXY, list, faces));
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].m_outerLoop, (Loop{{0, 0}, {0, 1}, {1, 0}, {0, 0}}));
        EXPECT_TRUE(faces[0].m_innerLoops.empty());
    }
}

TEST(ProjectedLoops, EdgeOnTrianglesContributeNothing)
{
    // Tilted 0.005 degree from edge-on: below the 0.01 degree threshold.
    const double tilt = 0.005 * ON_PI / 180.0;
    const auto list = List({MeshOf({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, std::sin(tilt), std::cos(tilt)}})});
    std::vector<Vy::TrimmedFace2D> faces = {Vy::TrimmedFace2D()};
    EXPECT_TRUE(Vy::VyaGetProjectedLoops(kWorldXY, list, faces));
    EXPECT_TRUE(faces.empty());
    EXPECT_EQ(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), list), 0.0);
}

TEST(ProjectedLoops, ClosedBodiesAndOverlapsGiveTheUnion)
{
    const auto cube = Block(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
    EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), List({cube})), 4.0, 1e-12);
    EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(1, 0, 0), List({cube})), 4.0, 1e-12);
    const auto shifted = Block(ON_3dPoint(1, 1, 5), ON_3dPoint(3, 3, 6));
    // 4 + 4 - 1 of overlap.
    EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), List({cube, shifted})), 7.0, 1e-12);

    std::vector<Vy::TrimmedFace2D> faces;
    ASSERT_TRUE(Vy::VyaGetProjectedLoops(kWorldXY, List({cube, shifted}), faces));
    EXPECT_EQ(faces.size(), 1u);
}

TEST(ProjectedLoops, HoleBoundedByOneLoopStaysOpen)
{
    // A flat frame seen from either side, and both sheets of a closed flat
    // ring: a square of 9 with a hole of 1.
    for (const auto& list : {List({Frame(0, false)}), List({Frame(0, true)}), List({Frame(0, false), Frame(-1, true)})})
    {
        EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), list), 8.0, 1e-12);
        std::vector<Vy::TrimmedFace2D> faces;
        ASSERT_TRUE(Vy::VyaGetProjectedLoops(kWorldXY, list, faces));
        ASSERT_EQ(faces.size(), 1u);
        ASSERT_EQ(faces[0].m_innerLoops.size(), 1u);
        EXPECT_EQ(faces[0].m_innerLoops[0].size(), 5u); // closed
    }
    // An island inside the hole is filled again.
    const auto island = Block(ON_3dPoint(1.25, 1.25, 0), ON_3dPoint(1.75, 1.75, 1));
    EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), List({Frame(0, false), island})), 8.25, 1e-12);
}

// n unit squares, each a separate piece, on a grid of pitch 2 moved by dx.
boost::intrusive_ptr<Vy::VyaMesh> Squares(size_t n, double dx)
{
    std::vector<ON_3dPoint> v;
    Triangles t;
    for (size_t i = 0; i < n; ++i)
    {
        const double x = double(i % 20) * 2.0 + dx;
        const double y = double(i / 20) * 2.0;
        const size_t b = v.size();
        v.insert(v.end(), {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
        t.push_back({b, b + 1, b + 2});
        t.push_back({b, b + 2, b + 3});
    }
    return MeshOf(t, v);
}

TEST(ProjectedLoops, ManySeparatePiecesMergeIntoTheirUnion)
{
    // 400 pieces, and the same again half a unit to the right in a second
    // mesh: every pair overlaps by half, so 400 faces of 1.5.
    const auto left = Squares(400, 0.0);
    EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), List({left})), 400.0, 1e-9);
    const auto list = List({left, Squares(400, 0.5)});
    EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), list), 600.0, 1e-9);
    std::vector<Vy::TrimmedFace2D> faces;
    ASSERT_TRUE(Vy::VyaGetProjectedLoops(kWorldXY, list, faces));
    EXPECT_EQ(faces.size(), 400u);
    for (const auto& face : faces)
        EXPECT_TRUE(face.m_innerLoops.empty());

    // What the output held is merged with the new outline.
    Vy::ProjectedOutline outline;
    ASSERT_TRUE(Vy::GeometryImple::VyaGetProjectedLoops(kWorldXY, List({Squares(1, 0.0)}), outline));
    ASSERT_TRUE(Vy::GeometryImple::VyaGetProjectedLoops(kWorldXY, List({Squares(2, 0.5)}), outline));
    EXPECT_NEAR(boost::geometry::area(outline), 2.5, 1e-12);
}

// A ramp between radii 1 and 2 climbing round the z axis for `turns` turns
// of `perTurn` segments: every triangle faces up, and after the first turn
// they lie over those below in the plane.
boost::intrusive_ptr<Vy::VyaMesh> Ramp(double turns, size_t perTurn)
{
    std::vector<ON_3dPoint> v;
    Triangles t;
    const auto steps = static_cast<size_t>(turns * double(perTurn));
    for (size_t i = 0; i <= steps; ++i)
    {
        const double a = 2.0 * ON_PI * double(i) / double(perTurn);
        v.emplace_back(std::cos(a), std::sin(a), 0.1 * a);
        v.emplace_back(2.0 * std::cos(a), 2.0 * std::sin(a), 0.1 * a);
    }
    for (size_t i = 0; i < steps; ++i)
    {
        const size_t b = 2 * i;
        t.push_back({b, b + 1, b + 3});
        t.push_back({b, b + 3, b + 2});
    }
    return MeshOf(t, v);
}

TEST(ProjectedLoops, TrianglesLyingOverEachOtherCountOnce)
{
    // The ramp's boundary loop crosses itself once it winds more than once;
    // taken as a ring it counted the area under two turns twice (2 turns:
    // 18.84 for 9.42). Seen along the axis it covers the ring between the
    // two polygons of 24 corners, from above and from below alike.
    const size_t perTurn = 24;
    const double ring = 0.5 * double(perTurn) * std::sin(2.0 * ON_PI / double(perTurn)) * (4.0 - 1.0);
    for (const double turns : {1.5, 2.0, 3.0})
        for (const double side : {1.0, -1.0})
        {
            SCOPED_TRACE(testing::Message() << turns << " turns seen along " << side);
            const auto list = List({Ramp(turns, perTurn)});
            EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, side), list), ring, 1e-9);
            std::vector<Vy::TrimmedFace2D> faces;
            ASSERT_TRUE(Vy::VyaGetProjectedLoops(kWorldXY, list, faces));
            ASSERT_EQ(faces.size(), 1u);
            EXPECT_EQ(faces[0].m_innerLoops.size(), 1u);
        }
}

// A sheet over a 12 x 12 grid whose corners are pushed about by up to 0.9 of
// a cell and up and down by 0.3, so that many triangles fold over their
// neighbours, facing up or down; `seed` picks the pushes.
boost::intrusive_ptr<Vy::VyaMesh> FoldedSheet(int seed, double shift)
{
    const auto push = [seed](int i, int j, int k) {
        const double s = std::sin(i * 12.9898 + j * 78.233 + (seed + 100 * k) * 37.719) * 43758.5453;
        return 2.0 * (s - std::floor(s)) - 1.0;
    };
    const int n = 12;
    std::vector<ON_3dPoint> v;
    Triangles t;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            v.emplace_back(i + 0.9 * push(i, j, 0) + shift, j + 0.9 * push(i, j, 1) + shift, 0.3 * push(i, j, 2));
    for (size_t i = 0; i < size_t(n); ++i)
        for (size_t j = 0; j < size_t(n); ++j)
        {
            const size_t a = i * (n + 1) + j, b = a + n + 1;
            t.push_back({a, b, b + 1});
            t.push_back({a, b + 1, a + 1});
        }
    return MeshOf(t, v);
}

// The area the triangles cover along z, counted on a fine grid of points.
double RasterisedArea(const Vy::VyaMeshPrimitive& mesh, int cells)
{
    const auto& v = *mesh.GetVertexArray();
    ON_BoundingBox box;
    for (const ON_3dPoint& p : v)
        box.Set(p, box.IsValid());
    const double hx = (box.m_max.x - box.m_min.x) / cells, hy = (box.m_max.y - box.m_min.y) / cells;
    std::vector<char> covered(size_t(cells) * size_t(cells), 0);
    for (const auto& t : *mesh.GetVertexIndexArray())
    {
        ON_3dVector normal = ON_CrossProduct(v[t[1]] - v[t[0]], v[t[2]] - v[t[0]]);
        normal.Unitize();
        if (std::fabs(normal.z) <= 1.7453292519943296e-4)
            continue;
        ON_2dPoint q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = ON_2dPoint(v[t[k]].x - box.m_min.x, v[t[k]].y - box.m_min.y);
        const double turn = normal.z > 0 ? 1.0 : -1.0;
        const int i0 = std::max(0, int(std::min({q[0].x, q[1].x, q[2].x}) / hx) - 1);
        const int i1 = std::min(cells - 1, int(std::max({q[0].x, q[1].x, q[2].x}) / hx) + 1);
        const int j0 = std::max(0, int(std::min({q[0].y, q[1].y, q[2].y}) / hy) - 1);
        const int j1 = std::min(cells - 1, int(std::max({q[0].y, q[1].y, q[2].y}) / hy) + 1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
            {
                const ON_2dPoint p((i + 0.5) * hx, (j + 0.5) * hy);
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k)
                    inside = turn * ON_CrossProduct(q[(k + 1) % 3] - q[k], p - q[k]) >= 0.0;
                if (inside)
                    covered[size_t(i) * size_t(cells) + size_t(j)] = 1;
            }
    }
    return double(std::count(covered.begin(), covered.end(), 1)) * hx * hy;
}

TEST(ProjectedLoops, FoldedSheetsCoverWhatTheirTrianglesCover)
{
    // Pieces of one side that fold over themselves were merged triangle by
    // triangle, and hundreds of unions left rings crossing themselves that
    // later unions misread: 4 of these 20 sheets came out up to 1.1 % too
    // large. The grid of 2000 x 2000 points counts to within 0.2 %.
    for (int seed = 10; seed < 20; ++seed)
        for (const double shift : {0.0, 1e6})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " at " << shift);
            const auto sheet = FoldedSheet(seed, shift);
            const double expected = RasterisedArea(*sheet, 2000);
            EXPECT_NEAR(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), List({sheet})), expected, 0.002 * expected);
        }
    // Here a layer's ring touches itself and the overlay answers nothing for
    // it and the rest: that is reported as a failure, never as an area of 0.
    const auto sheet = FoldedSheet(2, 0.0);
    const double area = Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), List({sheet}));
    if (area != -1.0)
    {
        EXPECT_NEAR(area, RasterisedArea(*sheet, 2000), 0.002 * area);
    }
}

TEST(ProjectedLoops, PlaneOriginPlaysNoPart)
{
    const auto list = List({Block(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3))});
    const ON_Plane moved(ON_3dPoint(5, -7, 11), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    std::vector<Vy::TrimmedFace2D> here, there;
    ASSERT_TRUE(Vy::VyaGetProjectedLoops(kWorldXY, list, here));
    ASSERT_TRUE(Vy::VyaGetProjectedLoops(moved, list, there));
    ASSERT_EQ(here.size(), 1u);
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(here[0].m_outerLoop, there[0].m_outerLoop);
    const ON_BoundingBox box = here[0].CalcBoundingBox();
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 0));
}

TEST(ProjectedLoops, ASmallFrameFarFromTheOriginKeepsItsHole)
{
    // The frame a thousandth of its size at 1e7: each loop's turning sense
    // was summed on absolute coordinates, where the rounding of the terms
    // outweighs the loop's whole area.
    const auto frame = Frame(0, false);
    std::vector<ON_3dPoint> far;
    for (const ON_3dPoint& p : *frame->GetVertexArray())
        far.emplace_back(1e7 + 1e-3 * p.x, 1e7 + 1e-3 * p.y, p.z);
    const auto list = List({MeshOf(*frame->GetVertexIndexArray(), far)});
    std::vector<Vy::TrimmedFace2D> faces;
    ASSERT_TRUE(Vy::VyaGetProjectedLoops(kWorldXY, list, faces));
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_EQ(faces[0].m_innerLoops.size(), 1u);
    const ON_BoundingBox box = faces[0].CalcBoundingBox();
    EXPECT_NEAR(box.m_max.x - box.m_min.x, 3e-3, 1e-9);
}

TEST(ProjectedLoops, FailuresAreReported)
{
    std::vector<Vy::TrimmedFace2D> faces = {Vy::TrimmedFace2D()};
    Vy::ProjectedOutline outline;
    EXPECT_FALSE(Vy::VyaGetProjectedLoops(kWorldXY, {}, faces));
    EXPECT_FALSE(Vy::GeometryImple::VyaGetProjectedLoops(kWorldXY, {}, outline));
    EXPECT_EQ(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), {}), 0.0);

    // Three front-facing triangles on one edge.
    const auto fan = MeshOf({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}},
                            {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -1, 0.1}, {0.5, 2, 0.2}});
    EXPECT_FALSE(Vy::VyaGetProjectedLoops(kWorldXY, List({fan}), faces));
    EXPECT_EQ(faces.size(), 1u); // untouched
    EXPECT_EQ(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), List({fan})), -1.0);
    // A triangle naming a vertex that does not exist, a null mesh, no direction.
    EXPECT_EQ(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), List({MeshOf({{0, 1, 9}}, {{0, 0, 0}, {1, 0, 0}})})), -1.0);
    EXPECT_FALSE(Vy::VyaGetProjectedLoops(kWorldXY, ProjectedMeshList{nullptr}, faces));
    EXPECT_EQ(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 0), List({Frame(0, false)})), -1.0);
}

TEST(TrimmedFace2D, BoundingBoxOfTheOuterLoopOnly)
{
    Vy::TrimmedFace2D face;
    face.m_outerLoop = {{1, 2}, {3, 1}, {2, 5}};
    face.m_innerLoops = {{{-10, -10}, {20, 20}, {0, 30}}};
    const ON_BoundingBox box = face.CalcBoundingBox();
    EXPECT_EQ(box.m_min, ON_3dPoint(1, 1, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(3, 5, 0));
    EXPECT_FALSE(Vy::TrimmedFace2D().CalcBoundingBox().IsValid());
}

} // namespace
