// Refinement of curve and surface trees, leaf searches, the tessellation
// records made while refining, and the neighbour finders.
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/nurbs/MeshUtil.h"
#include "core/nurbs/Tessellator.h"
#include "core/nurbs/VyaNeighborCurveNodeFinder.h"
#include "core/nurbs/VyaNeighborSurfaceNodeFinder.h"
#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_SurfaceTree.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/geometry/GeometryTestMeshes.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/ExpectGeometry.h"
#include "tests/support/HangWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <cmath>
#include <set>
#include <vector>

using namespace Vy;
using Vy::Test::ExpectNear;

namespace {

std::vector<const ON_SurfaceTreeNode*> Leaves(ON_SurfaceTree& tree)
{
    std::vector<const ON_SurfaceTreeNode*> leaves;
    tree.ForEachNode([&](ON_SurfaceTreeNode& n) {
        if (n.IsLeaf())
            leaves.push_back(&n);
    });
    return leaves;
}

std::vector<const ON_CurveTreeNode*> Leaves(const ON_CurveTree& tree)
{
    std::vector<const ON_CurveTreeNode*> leaves;
    for (const ON_CurveTreeNode* n = tree.m_root->FirstLeaf(); n; n = n->NextLeaf())
        leaves.push_back(n);
    return leaves;
}

ON_NurbsSurface NurbsOf(const ON_Surface& s)
{
    ON_NurbsSurface n;
    s.GetNurbForm(n);
    return n;
}

ON_NurbsCurve NurbsOf(const ON_Curve& c)
{
    ON_NurbsCurve n;
    c.GetNurbForm(n);
    return n;
}

// A bilinear patch over [0,1]^2 with the corner heights given.
ON_NurbsSurface Bilinear(double z00, double z10, double z01, double z11)
{
    ON_NurbsSurface s(3, false, 2, 2, 2, 2);
    s.SetCV(0, 0, ON_3dPoint(0, 0, z00));
    s.SetCV(1, 0, ON_3dPoint(1, 0, z10));
    s.SetCV(0, 1, ON_3dPoint(0, 1, z01));
    s.SetCV(1, 1, ON_3dPoint(1, 1, z11));
    for (int d = 0; d < 2; ++d) {
        s.SetKnot(d, 0, 0.0);
        s.SetKnot(d, 1, 1.0);
    }
    return s;
}

Tessellator::Patch* PatchOf(const ON_SurfaceTreeNode* node)
{
    return static_cast<Tessellator::Patch*>(node->m_user);
}

// Every leaf's Bezier patch lies within tolerance of the plane through its
// stored corners at a grid of points.
void ExpectLeavesFlat(const ON_NurbsSurface& s, ON_SurfaceTree& tree, double tolerance)
{
    for (const ON_SurfaceTreeNode* leaf : Leaves(tree)) {
        ASSERT_NE(leaf->m_bez, nullptr);
        if (!leaf->m_flat)
            continue;
        for (const double a : {0.0, 0.25, 0.5, 0.75, 1.0})
            for (const double b : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                const ON_3dPoint p = s.PointAt(leaf->m_domain[0].ParameterAt(a), leaf->m_domain[1].ParameterAt(b));
                EXPECT_LE(std::fabs((p - leaf->m_corners[0]) * leaf->m_normal), 2.5 * tolerance);
            }
    }
}

} // namespace

TEST(CreateCurveTree, LeavesAreStraightWithinTheToleranceAndRefineOnlyFiner)
{
    const ON_NurbsCurve circle = NurbsOf(ON_ArcCurve(Shapes::TiltedCircle()));
    ASSERT_TRUE(CreateCurveTree(0.01, circle, 1.0));
    ON_CurveTree* tree = circle.CurveTree();
    EXPECT_EQ(tree->m_tolerance, 0.01);
    const auto coarse = Leaves(*tree);
    EXPECT_GT(coarse.size(), 4u);
    for (const ON_CurveTreeNode* leaf : coarse) {
        EXPECT_EQ(leaf->m_straight, 1);
        ON_3dPoint a, b;
        leaf->m_bez->GetCV(0, a);
        leaf->m_bez->GetCV(leaf->m_bez->CVCount() - 1, b);
        const ON_3dPoint mid = leaf->m_bez->PointAt(0.5);
        const ON_3dVector chord = b - a;
        const ON_3dVector r = mid - a;
        EXPECT_LE((r - (r * chord / chord.LengthSquared()) * chord).Length(), 0.01);
        for (const ON_CurveTreeNode* up = leaf->m_up; up; up = up->m_up)
            EXPECT_EQ(up->m_straight, 0);
    }
    ASSERT_TRUE(CreateCurveTree(0.05, circle, 1.0));
    EXPECT_EQ(Leaves(*tree).size(), coarse.size()) << "a coarser tolerance changes nothing";
    EXPECT_EQ(tree->m_tolerance, 0.01);
    ASSERT_TRUE(CreateCurveTree(0.0001, circle, 1.0));
    EXPECT_GT(Leaves(*tree).size(), coarse.size());
    EXPECT_EQ(tree->m_tolerance, 0.0001);
    // A straight cubic is one leaf; with a polygon-length ratio it splits
    // where the polygon runs back.
    ON_NurbsCurve back(3, false, 4, 4);
    const ON_3dPoint cv[4] = {{0, 0, 0}, {4, 0, 0}, {-3, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i)
        back.SetCV(i, cv[i]);
    back.MakeClampedUniformKnotVector();
    ASSERT_TRUE(CreateCurveTree(0.01, back, 1.0));
    EXPECT_EQ(Leaves(*back.CurveTree()).size(), 1u);
    ON_NurbsCurve back2 = back;
    ASSERT_TRUE(CreateCurveTree(0.01, back2, 0.5));
    EXPECT_GT(Leaves(*back2.CurveTree()).size(), 1u);
    EXPECT_FALSE(CreateCurveTree(0.01, ON_NurbsCurve(), 1.0));
}

// A tolerance that gives no finite refinement (zero, below zero, far below
// what doubles resolve at the curve's size, NaN) is raised to a ten-billionth
// of the curve's size: the tree then ends as it does at that tolerance,
// where before every curved piece was split down to the depth limit (about
// 2^31 nodes, a refinement that did not end). Tolerances above the floor
// are kept.
TEST(CreateCurveTree, AToleranceBelowTheCurvesResolutionIsRaisedToItsFloor)
{
    const auto arch = [] {
        ON_NurbsCurve c(3, false, 3, 3);
        const ON_3dPoint cv[3] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
        for (int i = 0; i < 3; ++i)
            c.SetCV(i, cv[i]);
        c.MakeClampedUniformKnotVector();
        return c;
    };
    const double floor = 1e-10 * arch().BoundingBox().Diagonal().Length();
    const ON_NurbsCurve atFloor = arch();
    ASSERT_TRUE(CreateCurveTree(floor, atFloor, 1.0));
    const size_t leaves = Leaves(*atFloor.CurveTree()).size();
    EXPECT_GT(leaves, 1000u);
    for (const double tolerance : {0.0, -1.0, 1e-300, std::nan("")}) {
        SCOPED_TRACE(tolerance);
        const ON_NurbsCurve c = arch();
        ASSERT_TRUE(CreateCurveTree(tolerance, c, 1.0));
        EXPECT_EQ(c.CurveTree()->m_tolerance, floor);
        EXPECT_EQ(Leaves(*c.CurveTree()).size(), leaves);
    }
    const ON_NurbsCurve above = arch();
    ASSERT_TRUE(CreateCurveTree(1e-6, above, 1.0));
    EXPECT_EQ(above.CurveTree()->m_tolerance, 1e-6);
}

// Far from the origin the doubles are 1.5e-8 apart at 1e8: a piece of a
// curve or a surface cannot be judged straight or flat more finely than its
// control points are placed, so a finer tolerance split every curved piece
// to the depth limit (a circle or a cylinder at 1e8 refined to 1e-9 grew by
// 100 MB a second without end, where at the origin it takes a second). The
// tolerance is raised to what the doubles resolve there, and the tree is
// then the one the same shape gets at the origin at that tolerance.
TEST(CurveAndSurfaceTrees, FarFromTheOriginAToleranceBelowTheDoublesThereIsRaisedToThem)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(20));
    const ON_Circle circle = Shapes::CircleAbout(ON_3dPoint(0, 0, 0), ON_3dVector(1, 2, 2), 2.5);
    for (const double far : {1e6, 1e8}) {
        ON_Xform shift(1.0);
        shift.Translation(far, -far, far);
        {
            const auto running = watchdog.Start("curve at " + std::to_string(far));
            ON_NurbsCurve moved = NurbsOf(ON_ArcCurve(circle));
            moved.Transform(shift);
            ASSERT_TRUE(CreateCurveTree(1e-9, moved, 1.0)) << far;
            const double tolerance = moved.CurveTree()->m_tolerance;
            EXPECT_GE(tolerance, 1e-9) << far;
            EXPECT_LE(tolerance, 1e-6) << far;
            const ON_NurbsCurve near = NurbsOf(ON_ArcCurve(circle));
            ASSERT_TRUE(CreateCurveTree(tolerance, near, 1.0));
            EXPECT_LE(Leaves(*moved.CurveTree()).size(), 2 * Leaves(*near.CurveTree()).size()) << far;
        }
        {
            const auto running = watchdog.Start("cylinder at " + std::to_string(far));
            ON_NurbsSurface moved = NurbsOf(Shapes::Cylinder());
            moved.Transform(shift);
            ASSERT_TRUE(CreateSurfaceTree(1e-9, moved, nullptr)) << far;
            const double tolerance = moved.SurfaceTree()->m_tolerance;
            EXPECT_GE(tolerance, 1e-9) << far;
            EXPECT_LE(tolerance, 1e-6) << far;
            const ON_NurbsSurface near = NurbsOf(Shapes::Cylinder());
            ASSERT_TRUE(CreateSurfaceTree(tolerance, near, nullptr));
            EXPECT_LE(Leaves(*moved.SurfaceTree()).size(), 2 * Leaves(*near.SurfaceTree()).size()) << far;
        }
    }
}

// A surface and its tolerance scaled together give the same tree. The
// normal at a leaf's centre took a tangent shorter than 1e-3 for a collapsed
// one and crossed two tangents of the other direction instead: on a sphere
// or a torus a hundred-thousandth of the size every leaf got a normal across
// its tangent plane, none was ever flat, and the refinement did not end.
TEST(CreateSurfaceTree, ScaledWithItsToleranceTheTreeIsTheSame)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(30));
    const ON_RevSurface sphere = Shapes::Sphere();
    const ON_RevSurface torus = Shapes::Torus();
    const ON_RevSurface cone = Shapes::Cone();
    const std::pair<const char*, const ON_Surface*> surfaces[] = {
        {"sphere", &sphere}, {"torus", &torus}, {"cone", &cone}};
    for (const auto& [name, surface] : surfaces) {
        const ON_NurbsSurface unit = NurbsOf(*surface);
        ASSERT_TRUE(CreateSurfaceTree(1e-2, unit, nullptr));
        const size_t leaves = Leaves(*unit.SurfaceTree()).size();
        for (const double scale : {1e-5, 1e-8, 1e3}) {
            const auto running = watchdog.Start(std::string(name) + " scaled by " + std::to_string(scale));
            ON_NurbsSurface scaled = unit;
            ON_Xform by(scale);
            by.m_xform[3][3] = 1.0;
            scaled.Transform(by);
            ASSERT_TRUE(CreateSurfaceTree(1e-2 * scale, scaled, nullptr));
            EXPECT_EQ(Leaves(*scaled.SurfaceTree()).size(), leaves) << name << " scaled by " << scale;
        }
    }
}

TEST(FindLeafNodeInParam, ClimbsAndDescendsFromAnyNode)
{
    const ON_NurbsCurve c = Shapes::WavyCubic();
    ASSERT_TRUE(CreateCurveTree(0.001, c, 1.0));
    const auto leaves = Leaves(*c.CurveTree());
    const ON_CurveTreeNode* root = c.CurveTree()->m_root;
    for (const double t : {0.0, 0.3, 1.0, 1.77, 3.0}) {
        const ON_CurveTreeNode* from_root = FindLeafNodeInParam(t, root);
        ASSERT_NE(from_root, nullptr);
        EXPECT_TRUE(from_root->IsLeaf());
        EXPECT_TRUE(from_root->m_domain.Includes(t));
        const bool onSharedEnd = std::count_if(leaves.begin(), leaves.end(), [&](const ON_CurveTreeNode* n) {
                                     return n->m_domain.Includes(t);
                                 }) > 1;
        for (const ON_CurveTreeNode* start : {leaves.front(), leaves.back(), leaves[leaves.size() / 2]}) {
            const ON_CurveTreeNode* found = FindLeafNodeInParam(t, start);
            ASSERT_NE(found, nullptr) << t;
            EXPECT_TRUE(found->IsLeaf()) << t;
            EXPECT_TRUE(found->m_domain.Includes(t)) << t;
            // A leaf whose closed interval holds t answers itself. Any other
            // start climbs only to its nearest ancestor holding t: on an end
            // shared by two leaves that ancestor may lie on the other side of
            // the root's first choice, so only inside a leaf is the answer
            // the root's.
            if (start->m_domain.Includes(t)) {
                EXPECT_EQ(found, start) << t;
            } else if (!onSharedEnd) {
                EXPECT_EQ(found, from_root) << t;
            }
            const ON_CurveTreeNode* ancestor = start;
            while (!ancestor->m_domain.Includes(t))
                ancestor = ancestor->m_up;
            const ON_CurveTreeNode* up = found;
            while (up && up != ancestor)
                up = up->m_up;
            EXPECT_EQ(up, ancestor) << "the search climbs no higher than it must, " << t;
        }
    }
    EXPECT_EQ(FindLeafNodeInParam(3.5, leaves.front()), nullptr);
    EXPECT_EQ(FindLeafNodeInParam(0.5, nullptr), nullptr);
}

TEST(CreateSurfaceTree, PlaneIsOneFlatPatchWithFourCornersAndSides)
{
    const ON_NurbsSurface plane = NurbsOf(Shapes::TiltedRectangle());
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    Tessellator::Factory factory(0.2, &plane, &points, &normals);
    ASSERT_TRUE(CreateSurfaceTree(0.001, plane, &factory));
    ON_SurfaceTree* tree = plane.SurfaceTree();
    ASSERT_TRUE(tree->m_root->IsLeaf());
    EXPECT_EQ(tree->m_root->m_flat, 1);
    EXPECT_EQ(factory.GetVertices().size(), 4u);
    EXPECT_EQ(factory.GetPatches().size(), 1u);
    const Tessellator::Patch* patch = PatchOf(tree->m_root);
    ASSERT_NE(patch, nullptr);
    const ON_Interval u = tree->m_root->m_domain[0];
    const ON_Interval v = tree->m_root->m_domain[1];
    const ON_2dPoint ends[2][2][2] = {{{{u[0], v[0]}, {u[0], v[1]}}, {{u[1], v[0]}, {u[1], v[1]}}},
                                      {{{u[0], v[0]}, {u[1], v[0]}}, {{u[0], v[1]}, {u[1], v[1]}}}};
    for (int d = 0; d < 2; ++d)
        for (int s = 0; s < 2; ++s) {
            const Tessellator::Boundary* b = patch->m_pBoundary[d][s];
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->m_pOwner, patch);
            EXPECT_EQ(b->m_nState, Tessellator::kStraight);
            EXPECT_EQ(b->m_pVertex[0]->GetUV(), ends[d][s][0]);
            EXPECT_EQ(b->m_pVertex[1]->GetUV(), ends[d][s][1]);
        }
    // Grid vertices find their patch and evaluate onto the surface.
    for (Tessellator::Vertex* vertex : factory.GetVertices()) {
        EXPECT_TRUE(vertex->IsGrid());
        EXPECT_EQ(vertex->GetPatch(), patch);
        const std::int32_t index = vertex->GetPointIndex(factory);
        ExpectNear(plane.PointAt(vertex->GetUV().x, vertex->GetUV().y), points.at(static_cast<std::size_t>(index)),
                   1e-13);
    }
}

TEST(CreateSurfaceTree, CylinderSplitsOnlyAroundAndSharesMidpoints)
{
    const ON_NurbsSurface cylinder = NurbsOf(Shapes::Cylinder());
    Tessellator::Factory factory(0.2, &cylinder, nullptr, nullptr);
    ASSERT_TRUE(CreateSurfaceTree(0.001, cylinder, &factory));
    ON_SurfaceTree* tree = cylinder.SurfaceTree();
    const auto leaves = Leaves(*tree);
    EXPECT_GT(leaves.size(), 16u);
    for (const ON_SurfaceTreeNode* leaf : leaves) {
        EXPECT_EQ(leaf->m_domain[1], tree->m_root->m_domain[1]) << "the straight direction is never split";
        EXPECT_EQ(leaf->m_flat, 1);
        ASSERT_NE(PatchOf(leaf), nullptr);
    }
    tree->ForEachNode([](ON_SurfaceTreeNode& n) {
        if (!n.IsLeaf()) {
            EXPECT_EQ(n.m_bez, nullptr) << "inner nodes drop their patches";
        }
    });
    ExpectLeavesFlat(cylinder, *tree, 0.001);
    // Neighbouring leaves share their boundary vertices: every vertex at a
    // u value appears once per v end.
    std::set<std::pair<double, double>> seen;
    for (Tessellator::Vertex* vertex : factory.GetVertices())
        EXPECT_TRUE(seen.insert({vertex->GetUV().x, vertex->GetUV().y}).second) << "one vertex per grid point";
    // Each leaf's u-side boundary is the same object as its neighbour's.
    for (const ON_SurfaceTreeNode* leaf : leaves) {
        const ON_SurfaceTreeNode* next = leaf->NeighborNode(0, 1);
        if (!next)
            continue;
        ASSERT_TRUE(next->IsLeaf());
        EXPECT_EQ(PatchOf(leaf)->m_pBoundary[0][1], PatchOf(next)->m_pBoundary[0][0]);
    }
    // Vertices are numbered by position.
    for (std::size_t i = 0; i < factory.GetVertices().size(); ++i)
        EXPECT_EQ(factory.GetVertices()[i]->GetId(), i);
}

TEST(CreateSurfaceTree, TwistedPatchSplitsBothWaysAndBulgeCountsFlat)
{
    // Four straight sides, corners not in one plane: split in u, then v.
    const ON_NurbsSurface twisted = Bilinear(0, 1, 1, 0);
    ASSERT_TRUE(CreateSurfaceTree(0.1, twisted, nullptr));
    ON_SurfaceTreeNode* root = twisted.SurfaceTree()->m_root;
    EXPECT_EQ(root->m_split_dir, 0);
    for (ON_SurfaceTreeNode* child : root->m_down) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->m_split_dir, 1);
        EXPECT_FALSE(child->IsLeaf());
    }
    // The temporary factory's patches are gone, and so are the pointers.
    twisted.SurfaceTree()->ForEachNode([](ON_SurfaceTreeNode& n) { EXPECT_EQ(n.m_user, nullptr); });
    // Straight sides in one plane with a bulging centre: flat, only the
    // corners are measured.
    ON_NurbsSurface bulge(3, false, 3, 3, 3, 3);
    for (int d = 0; d < 2; ++d)
        for (int k = 0; k < 4; ++k)
            bulge.SetKnot(d, k, k < 2 ? 0.0 : 1.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            bulge.SetCV(i, j, ON_3dPoint(i, j, (i == 1 && j == 1) ? 5.0 : 0.0));
    ASSERT_TRUE(CreateSurfaceTree(0.01, bulge, nullptr));
    EXPECT_TRUE(bulge.SurfaceTree()->m_root->IsLeaf());
}

TEST(CreateSurfaceTree, CoarserCallChangesNothingFinerRefinesFurther)
{
    const ON_NurbsSurface torus = NurbsOf(Shapes::Torus());
    ASSERT_TRUE(CreateSurfaceTree(0.01, torus, nullptr));
    ON_SurfaceTree* tree = torus.SurfaceTree();
    const std::size_t nodes = tree->NodeCount();
    ASSERT_TRUE(CreateSurfaceTree(0.05, torus, nullptr));
    EXPECT_EQ(tree->NodeCount(), nodes);
    EXPECT_EQ(tree->m_tolerance, 0.01);
    ASSERT_TRUE(CreateSurfaceTree(0.002, torus, nullptr));
    EXPECT_GT(tree->NodeCount(), nodes);
    EXPECT_EQ(tree->m_tolerance, 0.002);
    ExpectLeavesFlat(torus, *tree, 0.002);
    // A factory given after an earlier refinement still gets its patches.
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    Tessellator::Factory factory(0.2, &torus, &points, &normals);
    ASSERT_TRUE(CreateSurfaceTree(0.05, torus, &factory));
    for (const ON_SurfaceTreeNode* leaf : Leaves(*tree))
        EXPECT_NE(PatchOf(leaf), nullptr);
    EXPECT_FALSE(CreateSurfaceTree(0.01, ON_NurbsSurface(), nullptr));
}

TEST(CreateSurfaceTree, AToleranceThatIsNotAPositiveNumberGivesNoTree)
{
    // Zero or a negative tolerance split every leaf down to the deepest
    // level (4^30 leaves: a refinement that never ended); NaN counted every
    // leaf flat and gave the coarsest tree as if refined.
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    const ON_NurbsSurface torus = NurbsOf(Shapes::Torus());
    for (const double tolerance : {0.0, -0.01, std::nan(""), -HUGE_VAL}) {
        const auto running = watchdog.Start("tolerance " + std::to_string(tolerance));
        EXPECT_FALSE(CreateSurfaceTree(tolerance, torus, nullptr)) << tolerance;
        std::vector<ON_3dPoint> points;
        std::vector<ON_3dVector> normals;
        Tessellator::Factory factory(0.2, &torus, &points, &normals);
        EXPECT_FALSE(CreateSurfaceTree(tolerance, torus, &factory)) << tolerance;
        const auto mesh = Vy::Test::UnitCube();
        const auto vertices = mesh->GetVertexArray();
        EXPECT_FALSE(Vy::MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), 1.0, tolerance)) << tolerance;
        EXPECT_EQ(mesh->GetVertexArray(), vertices);
    }
    // The tree is still there for a sound tolerance.
    EXPECT_TRUE(CreateSurfaceTree(0.01, torus, nullptr));
}

TEST(FindLeafNodeInUV, FromAnyNodeAndNullOutside)
{
    const ON_NurbsSurface s = Shapes::WavyPatch();
    ASSERT_TRUE(CreateSurfaceTree(0.01, s, nullptr));
    ON_SurfaceTree* tree = s.SurfaceTree();
    const auto leaves = Leaves(*tree);
    for (const ON_2dPoint uv : {ON_2dPoint(0, 0), ON_2dPoint(1.3, 0.4), ON_2dPoint(3, 2), ON_2dPoint(2.2, 1.99)}) {
        const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(uv, tree->m_root);
        ASSERT_NE(leaf, nullptr);
        EXPECT_TRUE(leaf->IsLeaf());
        EXPECT_TRUE(leaf->m_domain[0].Includes(uv.x) && leaf->m_domain[1].Includes(uv.y));
        EXPECT_EQ(FindLeafNodeInUV(uv, leaves.back()), leaf);
    }
    EXPECT_EQ(FindLeafNodeInUV(ON_2dPoint(3.5, 1), leaves.front()), nullptr);
}

TEST(TessellationFactory, KnotLinesAndSingularSides)
{
    // Degree 1 in u: every interior knot; cubic in v: a triple knot only.
    ON_NurbsSurface s(3, false, 2, 4, 4, 7);
    const double ku[4] = {0, 1, 2, 3};
    const double kv[9] = {0, 0, 0, 1, 1, 2, 2, 2, 3};
    for (int i = 0; i < 4; ++i)
        s.SetKnot(0, i, ku[i]);
    for (int i = 0; i < 9; ++i)
        s.SetKnot(1, i, kv[i]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 7; ++j)
            s.SetCV(i, j, ON_3dPoint(i, j, 0.1 * i * j));
    Tessellator::Factory factory(0.1, &s, nullptr, nullptr);
    EXPECT_EQ(factory.GetKnotLines(0), (std::vector<double>{1, 2}));
    EXPECT_EQ(factory.GetKnotLines(1), (std::vector<double>{2}));
    EXPECT_TRUE(factory.IsOnC0KnotLine(ON_2dPoint(1 + 5e-11, 0.5)));
    EXPECT_FALSE(factory.IsOnC0KnotLine(ON_2dPoint(1.5, 1.0)));
    EXPECT_EQ(factory.CreateGridVertex(ON_2dPoint(2, 0.5))->GetKind(), Tessellator::kCusp);
    EXPECT_EQ(factory.CreateGridVertex(ON_2dPoint(2.5, 0.5))->GetKind(), Tessellator::kRegular);

    // The sphere: two poles, two cores.
    const ON_NurbsSurface sphere = NurbsOf(Shapes::Sphere());
    Tessellator::Factory poles(0.1, &sphere, nullptr, nullptr);
    const ON_Interval v = sphere.Domain(1);
    auto* south = poles.FindDegenCore(ON_2dPoint(1.0, v[0]));
    auto* north = poles.FindDegenCore(ON_2dPoint(2.0, v[1]));
    ASSERT_NE(south, nullptr);
    ASSERT_NE(north, nullptr);
    EXPECT_NE(south, north);
    EXPECT_EQ(poles.FindDegenCore(ON_2dPoint(1.0, v.Mid())), nullptr);

    // The cone: its apex only, one core on the north side.
    const ON_NurbsSurface cone = NurbsOf(Shapes::Cone());
    Tessellator::Factory apex(0.1, &cone, nullptr, nullptr);
    EXPECT_EQ(apex.FindDegenCore(ON_2dPoint(0.5, cone.Domain(1)[0])), nullptr);
    EXPECT_NE(apex.FindDegenCore(ON_2dPoint(0.5, cone.Domain(1)[1])), nullptr);
}

TEST(TessellationFactory, PoleVerticesShareOnePointAndOneNormal)
{
    const ON_NurbsSurface sphere = NurbsOf(Shapes::Sphere());
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    Tessellator::Factory factory(0.3, &sphere, &points, &normals);
    ASSERT_TRUE(CreateSurfaceTree(0.01, sphere, &factory));
    std::set<std::int32_t> south_points;
    std::set<std::int32_t> south_normals;
    const double v0 = sphere.Domain(1)[0];
    for (Tessellator::Vertex* vertex : factory.GetVertices()) {
        if (vertex->GetUV().y != v0)
            continue;
        EXPECT_EQ(vertex->GetKind(), Tessellator::kDegen);
        south_points.insert(vertex->GetPointIndex(factory));
        south_normals.insert(vertex->GetNormalIndex(factory, nullptr, nullptr));
    }
    ASSERT_EQ(south_points.size(), 1u);
    ASSERT_EQ(south_normals.size(), 1u);
    ExpectNear(ON_3dPoint(0, 0, -1.5), points[static_cast<std::size_t>(*south_points.begin())], 1e-13);
    ExpectNear(ON_3dVector(0, 0, -1), normals[static_cast<std::size_t>(*south_normals.begin())], 1e-9);
    // A pole side's boundaries are degenerate at once.
    for (const Tessellator::Patch& patch : factory.GetPatches())
        if (patch.m_pNode->m_domain[1][0] == v0 && patch.m_pNode->IsLeaf()) {
            EXPECT_EQ(patch.m_pBoundary[1][0]->m_nState, Tessellator::kDegenerate);
        }
}

// ------------------------------------------------------------------- finders

TEST(VyaNeighborCurveNodeFinder, WrapsAroundAClosedCurveOnlyWhenAsked)
{
    const ON_NurbsCurve circle = NurbsOf(ON_ArcCurve(Shapes::TiltedCircle()));
    ASSERT_TRUE(CreateCurveTree(0.01, circle, 1.0));
    const auto leaves = Leaves(*circle.CurveTree());
    VyaNeighborCurveNodeFinder finder(1e-6, leaves[2]);
    EXPECT_EQ(finder.Root(), circle.CurveTree()->m_root);
    EXPECT_TRUE(finder.IsClosed());
    EXPECT_EQ(finder.FindNeighborNode(leaves.back(), 1), leaves.front());
    EXPECT_EQ(finder.FindNeighborNode(leaves.front(), 0), leaves.back());
    EXPECT_EQ(finder.FindNeighborNode(leaves[2], 1), leaves[3]);
    EXPECT_EQ(finder.FindNeighborNode(leaves[2], 0), leaves[1]);
    finder.SerchOverBorder(false);
    EXPECT_EQ(finder.FindNeighborNode(leaves.back(), 1), nullptr);
    EXPECT_EQ(finder.FindNeighborNode(leaves[2], 1), leaves[3]);
    const ON_NurbsCurve open = Shapes::WavyCubic();
    ASSERT_TRUE(CreateCurveTree(0.01, open, 1.0));
    const VyaNeighborCurveNodeFinder open_finder(1e-6, open.CurveTree()->m_root);
    EXPECT_FALSE(open_finder.IsClosed());
    EXPECT_EQ(open_finder.FindNeighborNode(Leaves(*open.CurveTree()).back(), 1), nullptr);
}

TEST(VyaNeighborSurfaceNodeFinder, WrapsInTheClosedDirectionOnly)
{
    const ON_NurbsSurface cylinder = NurbsOf(Shapes::Cylinder()); // closed in u
    ASSERT_TRUE(CreateSurfaceTree(0.01, cylinder, nullptr));
    ON_SurfaceTree* tree = cylinder.SurfaceTree();
    const ON_Interval u = tree->m_root->m_domain[0];
    const ON_Interval v = tree->m_root->m_domain[1];
    const ON_SurfaceTreeNode* last = FindLeafNodeInUV(ON_2dPoint(u[1], v.Mid()), tree->m_root);
    const ON_SurfaceTreeNode* first = FindLeafNodeInUV(ON_2dPoint(u[0], v.Mid()), tree->m_root);
    VyaNeighborSurfaceNodeFinder finder(1e-6, last);
    EXPECT_TRUE(finder.IsClosed(0));
    EXPECT_FALSE(finder.IsClosed(1));
    EXPECT_EQ(finder.FindNeighborNode(last, 0, 1), first);
    EXPECT_EQ(finder.FindNeighborNode(first, 0, 0), last);
    EXPECT_EQ(finder.FindNeighborNode(last, 1, 1), nullptr);
    const ON_SurfaceTreeNode* inner = last->NeighborNode(0, 0);
    ASSERT_NE(inner, nullptr);
    finder.SerchOverBorder(false);
    EXPECT_EQ(finder.FindNeighborNode(last, 0, 1), nullptr);
    EXPECT_EQ(finder.FindNeighborNode(first, 0, 0), nullptr);
    EXPECT_EQ(finder.FindNeighborNode(last, 0, 0), inner);
    EXPECT_TRUE(finder.IsClosed(0));
    const VyaNeighborSurfaceNodeFinder fresh(1e-6, inner);
    const_cast<VyaNeighborSurfaceNodeFinder&>(fresh).SerchOverBorder(false);
    EXPECT_TRUE(fresh.IsClosed(0)) << "closedness does not depend on the flag";
}
