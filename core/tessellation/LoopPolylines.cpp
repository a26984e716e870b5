/*
 * Turns the trim curves of one loop into UV polylines whose points are vertices of the shared
 * factory. Each attempt settles a tolerance from the loop's vertices and its neighbour loops,
 * samples the co-edge curves in UV scaled to model length, snaps the points to the surface domain,
 * thins them and creates the vertices. The joined points must enclose an area, or the next attempt
 * starts with half the tolerance. The caller's record is written only once an attempt has
 * succeeded.
 */
#include "core/tessellation/LoopPolylines.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "core/geometry/PolygonArea.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "core/nurbs/ApproximatePolyline.h"
#include "core/nurbs/Tessellator.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

namespace Vy {

namespace {

// The limit is inclusive: from depth 0 there are at most eleven attempts, 0 to 10.
constexpr int kMaxDepth = 10;
constexpr double kToleranceFloor = 1e-4;
constexpr double kDomainSnap = 1e-5;

// The distinct end vertices of the edges of a loop's co-edges.
void CollectVertices(const VymLoop& loop, std::vector<const VymVertex*>& out)
{
    for (const auto& tedge : loop.GetTEdges())
    {
        const auto edge = tedge ? tedge->GetEdge() : nullptr;
        if (!edge)
            continue;
        for (size_t end = 0; end < 2; ++end)
        {
            const auto vertex = edge->GetVertex(end);
            if (vertex && std::find(out.begin(), out.end(), vertex.get()) == out.end())
                out.push_back(vertex.get());
        }
    }
}

// The working tolerance bounded by the loop's chords and its neighbours.
double BoundTolerance(double x, const VymFace& face, const VymLoop& loop)
{
    double longest = 0.0;
    for (const auto& tedge : loop.GetTEdges())
    {
        const auto edge = tedge ? tedge->GetEdge() : nullptr;
        if (!edge)
            continue;
        const auto a = edge->GetVertex(0);
        const auto b = edge->GetVertex(1);
        // An edge that starts and ends at one vertex has no chord; a loop of such edges alone
        // leaves longest at 0 and the tolerance unbounded by it.
        if (a && b && a != b)
            longest = std::max(longest, a->GetPoint().DistanceTo(b->GetPoint()));
    }
    // At tolerance 0.5, a loop whose longest chord is 0.2 is sampled at 0.2.
    if (longest > 0.0 && longest <= x)
        x = longest;

    std::vector<const VymVertex*> own;
    CollectVertices(loop, own);
    std::vector<const VymVertex*> others;
    const auto& loops = face.GetLoops();
    const bool first = !loops.empty() && loops.front().get() == &loop;
    for (const auto& other : loops)
    {
        if (other.get() == &loop)
            continue;
        // The first loop is measured against all the others, any other loop against the first
        // alone.
        if (first || other == loops.front())
            CollectVertices(*other, others);
    }
    for (const VymVertex* a : own)
        for (const VymVertex* b : others)
        {
            const double d = a->GetPoint().DistanceTo(b->GetPoint());
            if (d <= x)
                x = d;
        }
    // Loops that share a vertex give distance 0; the floor keeps x positive for the scaling and
    // sampling that follow.
    return std::max(x, kToleranceFloor);
}

// The UV points of one trim curve at tolerance x (UV scaled by sx, sy for
// measuring); empty when the curve gives none.
std::vector<ON_3dPoint> TrimPoints(const ON_Curve& primitive, double x, double sx, double sy)
{
    std::vector<ON_3dPoint> points;
    if (const auto* cached = dynamic_cast<const VyaNurbsCurve*>(&primitive); cached && cached->GetDistTole() <= x)
    {
        const std::vector<ON_3dPoint>& polyline = cached->GetPolyline();
        if (cached->GetDistTole() == x)
            return polyline;
        // The cached polyline may already be off the curve by its own tolerance, so thinning gets
        // only the rest: cached at 0.01 and asked for 0.03, it may add 0.02. Distances are
        // measured on scaled copies, while the kept indices pick the unscaled UV points.
        std::vector<ON_3dPoint> scaled;
        scaled.reserve(polyline.size());
        for (const ON_3dPoint& p : polyline)
            scaled.emplace_back(p.x * sx, p.y * sy, 0.0);
        std::vector<size_t> kept;
        ApproximatePolyline(x - cached->GetDistTole(), scaled, kept, 1.0, 1.0);
        for (size_t i : kept)
            points.push_back(polyline[i]);
        return points;
    }
    ON_NurbsCurve nurbs;
    if (!primitive.GetNurbForm(nurbs))
        return points;
    for (int i = 0; i < nurbs.CVCount(); ++i)
    {
        ON_4dPoint cv;
        if (!nurbs.GetCV(i, cv))
            return points;
        // The control point is homogeneous, so scaling x and y but not the weight scales the curve
        // itself.
        cv.x *= sx;
        cv.y *= sy;
        nurbs.SetCV(i, cv);
    }
    try
    {
        const VyaNurbsCurve scaled(x, nurbs, 1.0);
        for (const ON_3dPoint& p : scaled.GetPolyline())
            points.emplace_back(p.x / sx, p.y / sy, 0.0);
    }
    catch (const std::domain_error&)
    {
        points.clear();
    }
    return points;
}

} // namespace

bool CreateLoopPolylines(int depth, double tolerance, const VymFace& face, const VymLoop& loop,
                         const ON_NurbsSurface& surface, Tessellator::Factory& factory, LoopPolylines& record)
{
    // Iterative: each zero-area attempt halves the tolerance.
    for (; depth <= kMaxDepth; ++depth)
    {
        const double x = BoundTolerance(tolerance, face, loop);
        tolerance = 0.5 * x; // for the next attempt

        double width = 0.0, height = 0.0;
        if (!surface.GetSurfaceSize(&width, &height))
            return false;
        // x is at least 1e-4, so even a surface without width gets a scale above 0, by which
        // TrimPoints can divide.
        width = std::max(width, x);
        height = std::max(height, x);
        const ON_SurfaceTree* tree = surface.SurfaceTree();
        if (!tree || !tree->m_root)
            return false;
        const ON_Interval U = tree->m_root->m_domain[0];
        const ON_Interval V = tree->m_root->m_domain[1];
        if (!(U.Length() >= 1e-6) || !(V.Length() >= 1e-6))
            return false;
        // A surface 50 wide over a U length of 2 gives sx = 25, so a step of 0.01 in u counts as
        // 0.25.
        const double sx = width / U.Length();
        const double sy = height / V.Length();

        std::vector<TEdgePolyline> polylines;
        // Each vertex search starts at the node where the previous vertex was found, as successive
        // points tend to lie close together.
        const ON_SurfaceTreeNode* hint = tree->m_root;
        for (const auto& tedge : loop.GetTEdges())
        {
            const auto uvCurve = tedge ? tedge->GetUVCurve() : nullptr;
            const auto primitive = uvCurve ? uvCurve->GetPrimitive() : nullptr;
            if (!primitive)
                continue;
            std::vector<ON_3dPoint> points = TrimPoints(*primitive, x, sx, sy);
            if (points.size() < 2)
                continue;
            // Points outside the domain are pulled onto its border as well: on 0 to 1, both
            // 0.999995 and 1.2 become 1.
            for (ON_3dPoint& p : points)
            {
                if (p.x < U[0] + kDomainSnap)
                    p.x = U[0];
                else if (p.x > U[1] - kDomainSnap)
                    p.x = U[1];
                if (p.y < V[0] + kDomainSnap)
                    p.y = V[0];
                else if (p.y > V[1] - kDomainSnap)
                    p.y = V[1];
            }
            // Thinning follows the snap, which can make points coincide or line up on the border.
            std::vector<size_t> kept;
            ApproximatePolyline(1e-8, points, kept, 1.0, 1.0);
            if (kept.size() < 2)
                continue;
            TEdgePolyline polyline;
            polyline.m_pTEdge = tedge.get();
            // Kept indices 0, 3 and 7 give vertices for 0 and 3 only.
            for (size_t k = 0; k + 1 < kept.size(); ++k)
            {
                const ON_3dPoint& p = points[kept[k]];
                Tessellator::Vertex* vertex = factory.CreateFreeVertex(ON_2dPoint(p.x, p.y), hint);
                polyline.m_vertices.push_back(vertex);
                if (const Tessellator::Patch* patch = vertex->GetPatch())
                    hint = patch->m_pNode;
            }
            polylines.push_back(std::move(polyline));
        }

        std::vector<ON_2dPoint> uv;
        for (const TEdgePolyline& polyline : polylines)
            for (const Tessellator::Vertex* vertex : polyline.m_vertices)
                uv.push_back(vertex->GetUV());
        // A coarse cut can flatten a thin loop into a line run out and back; a finer one may bring
        // back its bends.
        if (std::fabs(TwiceSignedArea(uv)) < 1e-12)
            continue;
        if (polylines.empty())
            return false;
        record.m_pLoop = const_cast<VymLoop*>(&loop);
        record.m_polylines = std::move(polylines);
        return true;
    }
    return false;
}

} // namespace Vy
