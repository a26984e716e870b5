#include "core/nurbs/CurveAndSurfaceTrees.h"

#include "core/nurbs/BezierEvaluation.h"
#include "core/nurbs/Tessellator.h"
#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <optional>

namespace Vy {

namespace {

// Trees stop being refined below this depth.
constexpr int kMaxDepth = 30;

// The finest curve tolerance, relative to the size of the curve's control
// polygon. Below it (zero, a negative or NaN tolerance, one far below what
// doubles resolve) every curved piece would split down to kMaxDepth, about
// 2^31 nodes: a refinement that does not end. At the floor a circle gets
// about 2^18 pieces.
constexpr double kLeastRelativeCurveTolerance = 1e-10;

// The finest tolerance that the doubles resolve where the geometry lies, in
// units of the largest coordinate's magnitude. A piece's control points are
// placed only to about DBL_EPSILON times that magnitude (1.5e-8 at 1e8), and
// every split rounds them again: below a few such units a piece is never
// judged straight or flat, and every piece splits to kMaxDepth.
constexpr double kResolvedCoordinateFraction = 16 * DBL_EPSILON;

double ResolutionOf(const ON_BoundingBox& box)
{
    if (!box.IsValid())
        return 0.0;
    return kResolvedCoordinateFraction * std::max(box.m_min.MaximumCoordinate(), box.m_max.MaximumCoordinate());
}

double CurveToleranceFloor(const ON_NurbsCurve& curve)
{
    const ON_BoundingBox box = curve.BoundingBox();
    return box.IsValid() ? std::max(kLeastRelativeCurveTolerance * box.Diagonal().Length(), ResolutionOf(box)) : 0.0;
}

// ---------------------------------------------------------------- curves

void RefineCurve(ON_CurveTree& tree, ON_CurveTreeNode* node, int depth, double tolerance, double ratio)
{
    if (depth > kMaxDepth || !node)
        return;
    if (!node->IsLeaf()) {
        node->m_straight = 0;
        for (ON_CurveTreeNode* child : node->m_down)
            RefineCurve(tree, child, depth + 1, tolerance, ratio);
        return;
    }
    const ON_BezierCurve* bez = node->m_bez;
    if (!bez)
        return;
    SmallVector32<ON_3dPoint> points;
    SmallVector32<double> weights;
    bool all_one = true;
    for (int i = 0; i < bez->CVCount(); ++i) {
        ON_4dPoint h;
        bez->GetCV(i, h);
        points.emplace_back(h.x, h.y, h.z);
        weights.push_back(h.w);
        all_one = all_one && h.w == 1.0;
    }
    if (all_one)
        weights.clear();
    double argmax = 0.0;
    if (IsBezierCurveLinear(tolerance, points, weights, argmax, ratio)) {
        node->m_straight = 1;
        return;
    }
    node->m_straight = 0;
    if (!node->Split(tree, 0.5))
        return;
    for (ON_CurveTreeNode* child : node->m_down)
        RefineCurve(tree, child, depth + 1, tolerance, ratio);
}

// -------------------------------------------------------------- surfaces

class SurfaceRefiner {
public:
    SurfaceRefiner(ON_SurfaceTree& tree, Tessellator::Factory& factory, double tolerance)
        : m_tree(tree)
        , m_factory(factory)
        , m_tolerance(tolerance)
    {
    }

    // The root's patch with its four corner vertices and four sides.
    void MakeRootPatch()
    {
        ON_SurfaceTreeNode* root = m_tree.m_root;
        if (root->m_user)
            return;
        Tessellator::Patch* patch = m_factory.CreatePatch(root);
        const ON_Interval& u = root->m_domain[0];
        const ON_Interval& v = root->m_domain[1];
        Tessellator::Vertex* v00 = m_factory.CreateGridVertex(ON_2dPoint(u[0], v[0]));
        Tessellator::Vertex* v01 = m_factory.CreateGridVertex(ON_2dPoint(u[0], v[1]));
        Tessellator::Vertex* v10 = m_factory.CreateGridVertex(ON_2dPoint(u[1], v[0]));
        Tessellator::Vertex* v11 = m_factory.CreateGridVertex(ON_2dPoint(u[1], v[1]));
        patch->SetBoundary(0, 0, m_factory.CreateBoundary(v00, v01));
        patch->SetBoundary(0, 1, m_factory.CreateBoundary(v10, v11));
        patch->SetBoundary(1, 0, m_factory.CreateBoundary(v00, v10));
        patch->SetBoundary(1, 1, m_factory.CreateBoundary(v01, v11));
    }

    void Refine(ON_SurfaceTreeNode* node, int depth)
    {
        Tessellator::Patch* patch = node ? static_cast<Tessellator::Patch*>(node->m_user) : nullptr;
        if (depth > kMaxDepth || !patch)
            return;
        if (!node->IsLeaf()) {
            patch->Distribute(m_factory);
            for (ON_SurfaceTreeNode* child : node->m_down)
                Refine(child, depth + 1);
            return;
        }
        bool curved[2] = {false, false};
        if (patch->IsFlat(m_tolerance, curved))
            return;
        if (curved[0] || curved[1]) {
            // A curved side at a u end runs in v: split across it, in v.
            if (!Split(node, curved[0] ? 1 : 0))
                return;
            for (ON_SurfaceTreeNode* child : node->m_down)
                Refine(child, depth + 1);
            return;
        }
        // Straight sides but a twisted or bent patch: split both ways.
        if (!Split(node, 0))
            return;
        for (ON_SurfaceTreeNode* child : node->m_down) {
            if (!Split(child, 1)) {
                Refine(child, depth + 1);
                continue;
            }
            for (ON_SurfaceTreeNode* grandchild : child->m_down)
                Refine(grandchild, depth + 2);
        }
    }

private:
    bool Split(ON_SurfaceTreeNode* node, int direction)
    {
        node->m_split_dir = direction;
        if (!node->Split(m_tree, 0.5))
            return false;
        for (ON_SurfaceTreeNode* child : node->m_down)
            child->m_user = nullptr;
        static_cast<Tessellator::Patch*>(node->m_user)->Distribute(m_factory);
        ON_Delete(node->m_bez);
        node->m_bez = nullptr;
        return true;
    }

    ON_SurfaceTree& m_tree;
    Tessellator::Factory& m_factory;
    double m_tolerance;
};

void ClearUserPointers(ON_SurfaceTree& tree)
{
    tree.ForEachNode([](ON_SurfaceTreeNode& node) { node.m_user = nullptr; });
    tree.m_user_owner = 0;
}

} // namespace

bool CreateCurveTree(double tolerance, const ON_NurbsCurve& curve, double ratio)
{
    ON_CurveTree* tree = curve.CurveTree();
    if (!tree)
        return false;
    const double floor = CurveToleranceFloor(curve);
    if (!(tolerance >= floor))
        tolerance = floor;
    if (tree->m_tolerance != ON_UNSET_VALUE && !(tolerance < tree->m_tolerance))
        return true;
    tree->m_tolerance = tolerance;
    RefineCurve(*tree, tree->m_root, 0, tolerance, ratio);
    return true;
}

const ON_CurveTreeNode* FindLeafNodeInParam(double t, const ON_CurveTreeNode* start)
{
    const ON_CurveTreeNode* node = start;
    while (node) {
        if (node->m_domain.Includes(t)) {
            const ON_CurveTreeNode* next = nullptr;
            for (const ON_CurveTreeNode* child : node->m_down)
                if (!next && child && child->m_domain.Includes(t))
                    next = child;
            if (!next)
                return node;
            node = next;
        } else {
            node = node->m_up;
        }
    }
    return nullptr;
}

bool CreateSurfaceTree(double tolerance, const ON_NurbsSurface& surface, Tessellator::Factory* factory)
{
    // Zero or less splits every leaf to the deepest level (4^30 leaves, a
    // refinement that never ends); NaN would count every leaf flat.
    if (!(tolerance > 0.0))
        return false;
    ON_SurfaceTree* tree = surface.SurfaceTree();
    if (!tree || !tree->m_root)
        return false;
    tolerance = std::max(tolerance, ResolutionOf(surface.BoundingBox()));
    // Patches of another factory (or of one already gone) are never used.
    if (factory && tree->m_user_owner != factory->GetSerial()) {
        ClearUserPointers(*tree);
        tree->m_user_owner = factory->GetSerial();
    }
    const bool refined = tree->m_tolerance != ON_UNSET_VALUE && !(tolerance < tree->m_tolerance);
    if (refined && (!factory || tree->m_root->m_user))
        return true;
    std::optional<Tessellator::Factory> temporary;
    if (!factory) {
        factory = &temporary.emplace(0.0, &surface, nullptr, nullptr);
        ClearUserPointers(*tree);
    }
    if (!refined)
        tree->m_tolerance = tolerance;
    SurfaceRefiner refiner(*tree, *factory, refined ? tree->m_tolerance : tolerance);
    refiner.MakeRootPatch();
    refiner.Refine(tree->m_root, 0);
    if (temporary)
        ClearUserPointers(*tree);
    return true;
}

const ON_SurfaceTreeNode* FindLeafNodeInUV(const ON_2dPoint& uv, const ON_SurfaceTreeNode* start)
{
    const ON_SurfaceTreeNode* node = start;
    auto holds = [&](const ON_SurfaceTreeNode* n) {
        return n->m_domain[0].Includes(uv.x) && n->m_domain[1].Includes(uv.y);
    };
    while (node) {
        if (holds(node)) {
            const ON_SurfaceTreeNode* next = nullptr;
            for (const ON_SurfaceTreeNode* child : node->m_down)
                if (!next && child && holds(child))
                    next = child;
            if (!next)
                return node;
            node = next;
        } else {
            node = node->m_up;
        }
    }
    return nullptr;
}

} // namespace Vy
