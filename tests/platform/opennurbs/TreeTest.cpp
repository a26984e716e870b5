// Curve and surface trees: leaves over the spans, walks, splits, neighbours
// and boxes.
#include "AnalyticShapes.h"
#include "GeometryChecks.h"

#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vy::Test::ExpectNear;

// Collects the leaves by following NextLeaf() from the first one, so the result is in walking
// order and the tests can compare it with the spans by index. The pointers belong to the tree and
// last no longer than it does.
std::vector<const ON_CurveTreeNode*> Leaves(const ON_CurveTree& tree)
{
    std::vector<const ON_CurveTreeNode*> leaves;
    for (const ON_CurveTreeNode* n = tree.m_root->FirstLeaf(); n; n = n->NextLeaf())
        leaves.push_back(n);
    return leaves;
}

} // namespace

TEST(ONCurveTree, LeavesAreTheSpansInOrderAndWalkBothWays)
{
    const ON_NurbsCurve c = Shapes::WavyCubic(); // spans [0,1] [1,2] [2,3]
    ON_CurveTree* tree = c.CurveTree();
    ASSERT_NE(tree, nullptr);
    // The curve keeps the tree and hands out the same pointer on later calls, so the caller does
    // not delete it.
    EXPECT_EQ(tree, c.CurveTree()) << "built once";
    EXPECT_EQ(tree->m_tolerance, ON_UNSET_VALUE);
    const auto leaves = Leaves(*tree);
    ASSERT_EQ(leaves.size(), 3u);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        EXPECT_EQ(leaves[i]->m_domain, ON_Interval(static_cast<double>(i), i + 1.0));
        ASSERT_NE(leaves[i]->m_bez, nullptr);
        // A leaf's Bezier runs over [0, 1] whatever the span, so u is mapped through the leaf's
        // domain before the curve is evaluated. In the leaf over [1, 2], u = 0.5 stands for curve
        // parameter 1.5.
        for (const double u : {0.0, 0.5, 1.0}) {
            const ON_3dPoint p = c.PointAt(leaves[i]->m_domain.ParameterAt(u));
            ExpectNear(p, leaves[i]->m_bez->PointAt(u), 1e-13);
            EXPECT_TRUE(leaves[i]->m_bbox.IsPointIn(p));
            // Boxes must nest up to the root; a search that skips a node by its box would
            // otherwise lose points lying below it.
            for (const ON_CurveTreeNode* up = leaves[i]->m_up; up; up = up->m_up)
                EXPECT_TRUE(up->m_bbox.IsPointIn(p));
        }
        EXPECT_EQ(leaves[i]->PrevLeaf(), i == 0 ? nullptr : leaves[i - 1]);
    }
    EXPECT_EQ(tree->m_root->m_domain, c.Domain());
    EXPECT_EQ(tree->m_root->LastLeaf(), leaves.back());
}

TEST(ONCurveTree, SplitAddsTwoHalvesAndChangesDropTheTree)
{
    ON_NurbsCurve c = Shapes::UnclampedRational();
    ON_CurveTree* tree = c.CurveTree();
    ASSERT_NE(tree, nullptr);
    // The leaf walk returns const nodes, while Split() changes the node it is called on.
    ON_CurveTreeNode* leaf = const_cast<ON_CurveTreeNode*>(tree->m_root->FirstLeaf());
    const ON_Interval d = leaf->m_domain;
    ASSERT_TRUE(leaf->Split(*tree, 0.5));
    EXPECT_FALSE(leaf->Split(*tree, 0.5)) << "only leaves split";
    ASSERT_FALSE(leaf->IsLeaf());
    EXPECT_EQ(leaf->m_down[0]->m_domain, ON_Interval(d[0], d.Mid()));
    EXPECT_EQ(leaf->m_down[1]->m_domain, ON_Interval(d.Mid(), d[1]));
    EXPECT_EQ(leaf->m_down[0]->NextLeaf(), leaf->m_down[1]);
    EXPECT_EQ(leaf->m_down[1]->PrevLeaf(), leaf->m_down[0]);
    // Three quarters along the old span is the middle of its upper half, and that half's Bezier
    // has its own [0, 1] range, hence 0.5.
    ExpectNear(c.PointAt(d.ParameterAt(0.75)), leaf->m_down[1]->m_bez->PointAt(0.5), 1e-13);
    // Any change of the curve drops its tree.
    c.SetCV(2, ON_4dPoint(1, 1, 1, 1));
    // The earlier tree and leaf pointers belong to the dropped tree, so only the new one is used
    // from here on.
    ON_CurveTree* fresh = c.CurveTree();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->m_root->FirstLeaf()->IsLeaf());
    EXPECT_EQ(fresh->m_tolerance, ON_UNSET_VALUE);
    // Copies build their own.
    const ON_NurbsCurve copy = c;
    EXPECT_NE(copy.CurveTree(), c.CurveTree());
    // A curve of another class is built from its NURBS form.
    const ON_ArcCurve arc(Shapes::TiltedArcs()[3]);
    ASSERT_NE(arc.CurveTree(), nullptr);
    // One leaf is made per span of the NURBS form, which has four for this arc.
    EXPECT_EQ(Leaves(*arc.CurveTree()).size(), 4u);
}

TEST(ONSurfaceTree, LeavesCoverTheSpansWithFramesAndNeighbours)
{
    const ON_NurbsSurface s = Shapes::WavyPatch(); // 3 x 3 spans
    ON_SurfaceTree* tree = s.SurfaceTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->m_root->m_domain[0], s.Domain(0));
    EXPECT_EQ(tree->m_root->m_domain[1], s.Domain(1));
    std::vector<const ON_SurfaceTreeNode*> leaves;
    tree->ForEachNode([&](ON_SurfaceTreeNode& n) {
        if (n.IsLeaf())
            leaves.push_back(&n);
    });
    ASSERT_EQ(leaves.size(), 9u);
    for (const ON_SurfaceTreeNode* leaf : leaves) {
        ASSERT_NE(leaf->m_bez, nullptr);
        const ON_Interval& du = leaf->m_domain[0];
        const ON_Interval& dv = leaf->m_domain[1];
        // Corners go round the patch: (low u, low v), (high u, low v), (high u, high v), (low u,
        // high v).
        ExpectNear(s.PointAt(du[0], dv[0]), leaf->m_corners[0], 1e-13);
        ExpectNear(s.PointAt(du[1], dv[0]), leaf->m_corners[1], 1e-13);
        ExpectNear(s.PointAt(du[1], dv[1]), leaf->m_corners[2], 1e-13);
        ExpectNear(s.PointAt(du[0], dv[1]), leaf->m_corners[3], 1e-13);
        EXPECT_NEAR(leaf->m_normal.Length(), 1.0, 1e-14);
        // The dot product of two unit vectors is 1 only when they agree in direction, so a flipped
        // normal fails as well.
        EXPECT_NEAR(leaf->m_normal * s.NormalAt(du.Mid(), dv.Mid()), 1.0, 1e-12);
        EXPECT_TRUE(leaf->m_bbox.IsPointIn(s.PointAt(du.ParameterAt(0.3), dv.ParameterAt(0.8))));
        // Each neighbour lies against the side and spans this leaf across it.
        for (int dir = 0; dir < 2; ++dir)
            for (int end = 0; end < 2; ++end) {
                const ON_SurfaceTreeNode* n = leaf->NeighborNode(dir, end);
                // A side lying on the border of the whole surface has nothing beyond it, which is
                // reported as null.
                if (leaf->m_domain[dir][end] == tree->m_root->m_domain[dir][end]) {
                    EXPECT_EQ(n, nullptr);
                    continue;
                }
                ASSERT_NE(n, nullptr);
                EXPECT_EQ(n->m_domain[dir][1 - end], leaf->m_domain[dir][end]);
                // Across the shared side the neighbour may be wider than the leaf, but never
                // narrower, so one node is enough to cover the whole side.
                EXPECT_LE(n->m_domain[1 - dir][0], leaf->m_domain[1 - dir][0]);
                EXPECT_GE(n->m_domain[1 - dir][1], leaf->m_domain[1 - dir][1]);
            }
    }
}

TEST(ONSurfaceTree, SplitHalvesThePatchAndNeighboursFindTheHalves)
{
    const ON_NurbsSurface plane_patch = [] {
        ON_NurbsSurface n;
        Shapes::TiltedRectangle().GetNurbForm(n);
        return n;
    }();
    ON_SurfaceTree* tree = plane_patch.SurfaceTree();
    ASSERT_NE(tree, nullptr);
    ON_SurfaceTreeNode* root = tree->m_root;
    ASSERT_TRUE(root->IsLeaf());
    // A surface node can be halved along u or v, and Split() refuses until m_split_dir names one
    // of them.
    EXPECT_FALSE(root->Split(*tree, 0.5)) << "no split direction";
    root->m_split_dir = 0;
    ASSERT_TRUE(root->Split(*tree, 0.5));
    ON_SurfaceTreeNode* left = root->m_down[0];
    ON_SurfaceTreeNode* right = root->m_down[1];
    left->m_split_dir = 1;
    // The fraction applies to the chosen direction only: the lower child keeps the left half's u
    // range and takes the first quarter of v.
    ASSERT_TRUE(left->Split(*tree, 0.25));
    // Across the u split: the right half's low-u neighbour is the whole left
    // half (it spans v), a left quarter's high-u neighbour the right half.
    EXPECT_EQ(right->NeighborNode(0, 0), left);
    EXPECT_EQ(left->m_down[0]->NeighborNode(0, 1), right);
    EXPECT_EQ(left->m_down[0]->NeighborNode(1, 1), left->m_down[1]);
    // The upper piece already reaches the top of the surface in v, so nothing lies beyond it. A
    // direction other than 0 or 1 also yields null.
    EXPECT_EQ(left->m_down[1]->NeighborNode(1, 1), nullptr);
    EXPECT_EQ(right->NeighborNode(0, 1), nullptr);
    EXPECT_EQ(right->NeighborNode(2, 0), nullptr);
    const ON_Interval v = root->m_domain[1];
    EXPECT_EQ(left->m_down[0]->m_domain[1], ON_Interval(v[0], v.ParameterAt(0.25)));
    // The lower piece covers v fractions 0 to 0.25, so its middle, 0.5 in its own Bezier, is
    // fraction 0.125 of the whole range.
    for (const double a : {0.0, 0.6, 1.0})
        ExpectNear(plane_patch.PointAt(left->m_domain[0].ParameterAt(a), v.ParameterAt(0.125)),
                   left->m_down[0]->m_bez->PointAt(a, 0.5), 1e-13);
}
