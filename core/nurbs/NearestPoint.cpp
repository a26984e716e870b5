#include "core/nurbs/NearestPoint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/geometry/BoundedNodeQueue.h"
#include "core/geometry/LinePlaneIntersection.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "core/nurbs/BezierEvaluation.h"
#include "core/nurbs/VyaNeighborCurveNodeFinder.h"
#include "core/nurbs/VyaNeighborSurfaceNodeFinder.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

namespace Vy {

namespace {

using ControlPoints = boost::container::small_vector<ON_4dPoint, 32>;

// The point of the box farthest from p, coordinate by coordinate (the lower
// side wins ties), as openNURBS's ON_BoundingBox::FarPoint.
ON_3dPoint FarPoint(const ON_BoundingBox& box, const ON_3dPoint& p)
{
    ON_3dPoint far;
    for (int i = 0; i < 3; ++i)
        far[i] = std::fabs(box.m_min[i] - p[i]) >= std::fabs(box.m_max[i] - p[i]) ? box.m_min[i] : box.m_max[i];
    return far;
}

// The result of solving one leaf: its leaf-local parameters (s, or (u, v) in
// [0, 1]) and the distance of its point from p.
struct LeafAnswer {
    double s[2] = {0.0, 0.0};
    double distance = 0.0;
};

// ------------------------------------------------------- tree-node adapters

struct CurveNodes {
    using Node = ON_CurveTreeNode;
    using Finder = VyaNeighborCurveNodeFinder;
    static constexpr int kDirections = 1;
    static const ON_Interval& Domain(const Node* n, int) { return n->m_domain; }
};

struct SurfaceNodes {
    using Node = ON_SurfaceTreeNode;
    using Finder = VyaNeighborSurfaceNodeFinder;
    static constexpr int kDirections = 2;
    static const ON_Interval& Domain(const Node* n, int direction) { return n->m_domain[direction]; }
};

// ------------------------------------------------------------ leaf solvers

// The curve leaf: the chord's foot, refined on the Bezier segment unless it
// falls on a chord end.
std::optional<LeafAnswer> SolveLeaf(double tol, const ON_3dPoint& p, const ON_CurveTreeNode* leaf, double bound)
{
    if (!leaf || !leaf->m_bez || !leaf->m_bez->IsValid())
        return std::nullopt;
    const ON_BezierCurve& bez = *leaf->m_bez;
    ON_Line chord;
    if (!bez.GetCV(0, chord.from) || !bez.GetCV(bez.CVCount() - 1, chord.to))
        return std::nullopt;
    double s = 0.0;
    chord.ClosestPointTo(p, &s);
    s = s < 0.0 ? 0.0 : s > 1.0 ? 1.0 : s;
    LeafAnswer answer;
    answer.distance = p.DistanceTo(chord.PointAt(s));
    if (answer.distance > bound)
        return std::nullopt;
    if (s == 0.0 || s == 1.0) {
        answer.s[0] = s;
        return answer;
    }
    ControlPoints cvs(static_cast<std::size_t>(bez.CVCount()));
    for (int i = 0; i < bez.CVCount(); ++i)
        bez.GetCV(i, cvs[static_cast<std::size_t>(i)]);
    ON_3dPoint nearest;
    if (!CalcNearestPointOnLinierBezierCurve(tol / chord.Length(), p, cvs, s, nearest))
        return std::nullopt;
    answer.s[0] = s;
    answer.distance = p.DistanceTo(nearest);
    return answer;
}

ON_3dPoint PatchPoint(const ON_BezierSurface& patch, double u, double v)
{
    ON_3dPoint point;
    CalcPointNormal(&patch, ON_2dPoint(u, v), &point, nullptr, nullptr, nullptr);
    return point;
}

// One boundary row or column of the patch's control points: along u at the
// fixed v index j (row), or along v at the fixed u index i (column).
ControlPoints RowAtV(const ON_BezierSurface& patch, int j)
{
    ControlPoints cvs;
    for (int i = 0; i < patch.m_order[0]; ++i)
        patch.GetCV(i, j, cvs.emplace_back());
    return cvs;
}

ControlPoints ColumnAtU(const ON_BezierSurface& patch, int i)
{
    ControlPoints cvs;
    for (int j = 0; j < patch.m_order[1]; ++j)
        patch.GetCV(i, j, cvs.emplace_back());
    return cvs;
}

// Units in the last place of the largest coordinate a leaf's steps meet
// that their positions may differ by: a patch point is a weighted sum of
// control points, each rounded where it lies.
constexpr double kResolvedUlps = 16.0;

// The largest coordinate magnitude of the point and the leaf's corners.
double Reach(const ON_3dPoint& p, const ON_3dPoint (&corners)[4])
{
    double reach = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    for (const ON_3dPoint& c : corners)
        reach = std::max({reach, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    return reach;
}

// The surface leaf: p projected into the leaf's plane, then a corner, an
// edge or the interior by Newton steps on the bilinear tangents.
std::optional<LeafAnswer> SolveLeaf(double tol, const ON_3dPoint& p, const ON_SurfaceTreeNode* leaf, double bound)
{
    if (!leaf || !leaf->m_bez || !leaf->m_bez->IsValid())
        return std::nullopt;
    const ON_BezierSurface& patch = *leaf->m_bez;
    const ON_3dPoint& C00 = leaf->m_corners[0];
    const ON_3dPoint& C10 = leaf->m_corners[1];
    const ON_3dPoint& C11 = leaf->m_corners[2];
    const ON_3dPoint& C01 = leaf->m_corners[3];
    const ON_3dVector& N = leaf->m_normal;

    const double h = (p - C00) * N;
    if (std::fabs(h) > tol + bound)
        return std::nullopt;
    // The steps below compare positions, which the doubles resolve only to
    // the units in their last place where the leaf lies (1.5e-8 at 1e8): a
    // finer tolerance could never be met, and the leaf would be given up.
    const double resolved = std::max(tol, kResolvedUlps * DBL_EPSILON * Reach(p, leaf->m_corners));
    const ON_3dPoint q = p - h * N;

    const ON_3dVector eu0 = C10 - C00;
    const ON_3dVector eu1 = C11 - C01;
    const ON_3dVector ev0 = C01 - C00;
    const ON_3dVector ev1 = C11 - C10;
    // Sides, tangents and the step's system count as degenerate relative to
    // the leaf's size, so that a leaf is measured alike at any scale: against
    // fixed bounds every side of a leaf smaller than 1e-6 (near a cone's apex
    // at a thousandth of its size) was a collapsed one.
    const double size2 = std::max({eu0.LengthSquared(), eu1.LengthSquared(), ev0.LengthSquared(), ev1.LengthSquared()});
    const double flat2 = 1e-12 * size2;
    auto degenerate = [&](const ON_3dVector& e) { return !(e.LengthSquared() > flat2); };
    auto along = [&](const ON_3dPoint& from, const ON_3dVector& e) {
        return degenerate(e) ? 0.5 : (q - from) * e / e.LengthSquared();
    };
    const double a0 = along(C00, eu0);
    const double a1 = along(C01, eu1);
    const double b0 = along(C00, ev0);
    const double b1 = along(C10, ev1);
    const double fu = std::min(resolved / std::max(eu0.Length(), eu1.Length()), 0.01);
    const double fv = std::min(resolved / std::max(ev0.Length(), ev1.Length()), 0.01);

    double u = 0.0;
    double v = 0.0;
    ON_3dPoint nearest;
    bool decided = true;
    // Corners.
    if (a0 < fu && b0 < fv) {
        u = 0.0, v = 0.0;
    } else if (a0 > 1.0 - fu && b1 < fv) {
        u = 1.0, v = 0.0;
    } else if (a1 > 1.0 - fu && b1 > 1.0 - fv) {
        u = 1.0, v = 1.0;
    } else if (a1 < fu && b0 > 1.0 - fv) {
        u = 0.0, v = 1.0;
    } else {
        decided = false;
    }
    if (decided) {
        nearest = PatchPoint(patch, u, v);
    } else {
        // Edges: the free parameter refined on the boundary curve of the patch.
        struct Edge {
            bool holds;
            bool alongU;          // the free parameter is u
            double fixed;         // the other parameter
            double start;         // the free parameter's start value
            ON_3dVector e;        // the edge vector
            ControlPoints cvs;    // the boundary curve
            double collapsedAt;   // the patch corner (u = v) a collapsed edge ends in
        };
        const int lastU = patch.m_order[0] - 1;
        const int lastV = patch.m_order[1] - 1;
        const Edge edges[4] = {
            {a0 < fu && a1 < fu, false, 0.0, b0, ev0, ColumnAtU(patch, 0), 0.0},
            {b0 < fv && b1 < fv, true, 0.0, a0, eu0, RowAtV(patch, 0), 0.0},
            {a0 > 1.0 - fu && a1 > 1.0 - fu, false, 1.0, b1, ev1, ColumnAtU(patch, lastU), 1.0},
            {b0 > 1.0 - fv && b1 > 1.0 - fv, true, 1.0, a1, eu1, RowAtV(patch, lastV), 1.0},
        };
        for (const Edge& edge : edges) {
            if (!edge.holds)
                continue;
            double freeParam = edge.start;
            if (degenerate(edge.e)) {
                // The patch's own corner, where the edge collapses: the
                // tree may keep a leaf's corners in its plane, off the
                // surface by up to the flatness.
                nearest = PatchPoint(patch, edge.collapsedAt, edge.collapsedAt);
            } else {
                const double ftol = std::min(resolved / edge.e.Length(), 0.01);
                if (!CalcNearestPointOnLinierBezierCurve(ftol, q, edge.cvs, freeParam, nearest)) {
                    // The point of the parameters answered, never one left
                    // over from before.
                    freeParam = std::clamp(freeParam, 0.0, 1.0);
                    nearest = edge.alongU ? PatchPoint(patch, freeParam, edge.fixed)
                                          : PatchPoint(patch, edge.fixed, freeParam);
                }
            }
            u = edge.alongU ? freeParam : edge.fixed;
            v = edge.alongU ? edge.fixed : freeParam;
            decided = true;
            break;
        }
    }
    if (!decided) {
        // Interior.
        u = (a0 + a1) / 2.0;
        v = (b0 + b1) / 2.0;
        bool converged = false;
        for (int step = 0; step < 50 && !converged; ++step) {
            const ON_3dPoint S = PatchPoint(patch, u, v);
            const ON_3dVector r = q - S;
            const ON_3dVector Su = (1.0 - v) * eu0 + v * eu1;
            const ON_3dVector Sv = (1.0 - u) * ev0 + u * ev1;
            const double F = Su * Su;
            const double G = Su * Sv;
            const double H = Sv * Sv;
            const double I = Su * r;
            const double J = Sv * r;
            double du = 0.0;
            double dv = 0.0;
            if (!(F > flat2)) {
                if (!(H > flat2))
                    return std::nullopt;
                dv = J / H;
            } else if (!(H > flat2)) {
                du = I / F;
            } else {
                const double K = F * H - G * G;
                if (!(K > flat2 * flat2))
                    return std::nullopt;
                du = (I * H - J * G) / K;
                dv = (J * F - I * G) / K;
            }
            const double nu = std::clamp(u + du, 0.0, 1.0);
            const double nv = std::clamp(v + dv, 0.0, 1.0);
            if (std::fabs(nu - u) < fu && std::fabs(nv - v) < fv) {
                u = nu;
                v = nv;
                bool snapped = false;
                if (u < fu)
                    u = 0.0, snapped = true;
                else if (u > 1.0 - fu)
                    u = 1.0, snapped = true;
                if (v < fv)
                    v = 0.0, snapped = true;
                else if (v > 1.0 - fv)
                    v = 1.0, snapped = true;
                nearest = snapped ? PatchPoint(patch, u, v) : S;
                converged = true;
            } else {
                u = nu;
                v = nv;
            }
        }
        if (!converged)
            return std::nullopt;
    }
    LeafAnswer answer;
    answer.s[0] = u;
    answer.s[1] = v;
    answer.distance = p.DistanceTo(nearest);
    if (!(answer.distance < bound))
        return std::nullopt;
    return answer;
}

// The neighbouring leaf across one side of a node, through the finder.
const ON_CurveTreeNode* Neighbour(const VyaNeighborCurveNodeFinder& finder, const ON_CurveTreeNode* node, int,
                                  int end)
{
    return finder.FindNeighborNode(node, end);
}

const ON_SurfaceTreeNode* Neighbour(const VyaNeighborSurfaceNodeFinder& finder, const ON_SurfaceTreeNode* node,
                                    int direction, int end)
{
    return finder.FindNeighborNode(node, direction, end);
}

// ------------------------------------------------------------- the search

// The state of one nearest-point search over a tree: the query point, the
// bound, the subtrees already searched, and the candidate leaves of the
// subtree being searched.
template <class Nodes>
class TreeSearch {
public:
    using Node = typename Nodes::Node;

    TreeSearch(double tol, const ON_3dPoint& p, double bound)
        : m_tol(tol)
        , m_p(p)
        , m_bound(bound)
    {
    }

    // The neighbour walk from start; true when a point nearer than the
    // initial bound was found (its leaf parameters mapped into the tree's
    // parameters are in param).
    bool Walk(const Node* start, const typename Nodes::Finder& finder, double param[2], double& distance)
    {
        distance = m_bound;
        bool found = false;
        std::vector<const Node*> stack{start};
        while (!stack.empty()) {
            const Node* M = stack.back();
            stack.pop_back();
            if (IsSearched(M))
                continue;
            const bool improved = SearchSubtree(M, param, distance);
            m_searched.insert(M);
            if (improved) {
                found = true;
                m_bound = distance;
                if (m_tol > distance)
                    break;
            }
            if (!found)
                continue; // no point yet whose place could lead to a neighbour
            const Node* next = M;
            for (int direction = 0; direction < Nodes::kDirections; ++direction)
                for (int end = 0; end < 2; ++end)
                    if (std::fabs(param[direction] - Nodes::Domain(M, direction)[end]) <= 1e-12) {
                        const Node* neighbour = Neighbour(finder, next, direction, end);
                        if (neighbour)
                            next = neighbour;
                    }
            if (!IsSearched(next))
                stack.push_back(next);
        }
        return found;
    }

private:
    // Whether node or one of its ancestors has been searched.
    bool IsSearched(const Node* node) const
    {
        for (const Node* n = node; n; n = n->m_up)
            if (m_searched.count(n))
                return true;
        return false;
    }

    // Decides what the breadth-first visit does with one node: prune it,
    // tighten the bound, descend or keep it as a candidate leaf.
    template <class Queue>
    void VisitNode(const Node* node, Queue& queue)
    {
        if (m_searched.count(node))
            return;
        const double dmin = m_p.DistanceTo(node->m_bbox.ClosestPoint(m_p));
        if (dmin > m_bound)
            return;
        const double dmax = m_p.DistanceTo(FarPoint(node->m_bbox, m_p));
        if (dmax < m_bound) {
            m_bound = dmax;
            while (!m_candidates.empty() && std::prev(m_candidates.end())->first > m_bound)
                m_candidates.erase(std::prev(m_candidates.end()));
        }
        if (node->IsLeaf()) {
            m_candidates.emplace(dmin, node);
            return;
        }
        for (const Node* child : node->m_down)
            if (child)
                queue.Push(child);
    }

    // The breadth-first visit of the subtree under top with the bounded
    // ring; when a level does not fit, the visit runs again with an
    // unbounded queue (the bound and candidates found so far remain, and a
    // leaf may then stand twice among the candidates).
    void Visit(const Node* top)
    {
        try {
            auto ring = std::make_unique<BoundedNodeQueue<Node>>();
            ring->Push(top);
            while (!ring->Empty()) {
                const Node* node = ring->Front();
                ring->Pop();
                VisitNode(node, *ring);
            }
        } catch (const BoundedNodeQueueFull&) {
            struct Unbounded {
                std::deque<const Node*> nodes;
                void Push(const Node* n) { nodes.push_back(n); }
            } queue;
            queue.Push(top);
            while (!queue.nodes.empty()) {
                const Node* node = queue.nodes.front();
                queue.nodes.pop_front();
                VisitNode(node, queue);
            }
        }
    }

    // Searches the subtree under top; true when it improved the result.
    bool SearchSubtree(const Node* top, double param[2], double& distance)
    {
        m_candidates.clear();
        Visit(top);
        double best = m_bound;
        distance = best;
        bool improved = false;
        for (const auto& [key, leaf] : m_candidates) {
            if (key > best)
                break;
            const std::optional<LeafAnswer> answer = SolveLeaf(m_tol, m_p, leaf, best);
            if (!answer)
                continue;
            if (answer->distance < best) {
                best = answer->distance;
                distance = best;
                for (int direction = 0; direction < Nodes::kDirections; ++direction)
                    param[direction] = Nodes::Domain(leaf, direction).ParameterAt(answer->s[direction]);
                improved = true;
            }
            if (m_tol > best)
                break;
        }
        return improved;
    }

    double m_tol;
    ON_3dPoint m_p;
    double m_bound;
    std::set<const Node*> m_searched;                 // membership only; never iterated
    std::multimap<double, const Node*> m_candidates;  // equal keys keep insertion order
};

const ON_3dPoint& Corner(const std::vector<ON_3dPoint>& vertices, size_t index)
{
    if (index >= vertices.size())
        throw std::out_of_range("vertex index out of range");
    return vertices[index];
}

} // namespace

bool CalcNearestPointOnCurve(double tol, const ON_3dPoint& p, const ON_CurveTreeNode* start, double& t,
                             double& distance, const VyaNeighborCurveNodeFinder* finder, double searchRadius)
{
    if (!start) {
        distance = searchRadius;
        return false;
    }
    std::optional<VyaNeighborCurveNodeFinder> own;
    if (!finder)
        finder = &own.emplace(tol, start);
    TreeSearch<CurveNodes> search(tol, p, searchRadius);
    double param[2] = {t, 0.0};
    if (!search.Walk(start, *finder, param, distance))
        return false;
    t = param[0];
    return true;
}

bool CalcNearestPointOnSurface(double tol, const ON_3dPoint& p, const ON_SurfaceTreeNode* start, ON_2dPoint& uv,
                               double& distance, const VyaNeighborSurfaceNodeFinder* finder, double searchRadius)
{
    if (!start) {
        distance = searchRadius;
        return false;
    }
    std::optional<VyaNeighborSurfaceNodeFinder> own;
    if (!finder)
        finder = &own.emplace(tol, start);
    TreeSearch<SurfaceNodes> search(tol, p, searchRadius);
    double param[2] = {uv.x, uv.y};
    if (!search.Walk(start, *finder, param, distance))
        return false;
    uv = ON_2dPoint(param[0], param[1]);
    return true;
}

double CalcNearestCurveParmeterByBisection(double tol, const ON_3dPoint& p, std::shared_ptr<const ON_Curve> curve)
{
    if (!curve)
        throw std::invalid_argument("no curve to search");
    const ON_Interval domain = curve->Domain();
    double a = domain[0];
    double b = domain[1];
    ON_3dPoint Pa = curve->PointAt(a);
    ON_3dPoint Pb = curve->PointAt(b);
    for (;;) {
        const double m = (a + b) / 2.0;
        // The interval has shrunk below tol, or below what halving can split
        // (which ends the search for any tol, also tol <= 0 or NaN).
        if (tol > Pa.DistanceTo(Pb) || !(a < m && m < b)) {
            if (a == domain[0])
                return a;
            if (b == domain[1])
                return b;
            return m;
        }
        const ON_3dPoint Pm = curve->PointAt(m);
        if (p.DistanceTo(Pa) < p.DistanceTo(Pb)) {
            b = m;
            Pb = Pm;
        } else {
            a = m;
            Pa = Pm;
        }
    }
}

ON_3dPoint CalcNearestPointOnMesh(const ON_3dPoint& p, const VyaMeshPrimitive& mesh, size_t* triangle)
{
    ON_3dPoint result = p;
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles)
        return result;
    double best = 1e12;
    for (size_t i = 0; i < triangles->size(); ++i) {
        const auto& tri = (*triangles)[i];
        const ON_3dPoint c = VyaClosestPointOnTriangle(p, Corner(*vertices, tri[0]), Corner(*vertices, tri[1]),
                                                       Corner(*vertices, tri[2]), nullptr, nullptr);
        const double d = DistanceOrNaN(c, p);
        if (d < best) {
            result = c;
            best = d;
            if (triangle)
                *triangle = i;
            if (d < 1e-12)
                break;
        }
    }
    return result;
}

ON_3dPoint CalcNearestPointOnTriangle(const ON_Line& line, const ON_3dPoint corners[3], double* t)
{
    double parameter = 0.0;
    ON_Plane plane;
    if (plane.CreateFromPoints(corners[0], corners[1], corners[2]))
        IntersectLineWithPlane(line, plane.plane_equation, parameter);
    if (t)
        *t = parameter;
    return VyaClosestPointOnTriangle(line.PointAt(parameter), corners[0], corners[1], corners[2], nullptr, nullptr);
}

ON_3dPoint CalcNearestPointOnMesh(const ON_Line& line, const VyaMeshPrimitive& mesh, size_t* triangle, double* t)
{
    ON_3dPoint result = line.from;
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles)
        return result;
    double best = 1e12;
    for (size_t i = 0; i < triangles->size(); ++i) {
        const auto& tri = (*triangles)[i];
        const ON_3dPoint corners[3] = {Corner(*vertices, tri[0]), Corner(*vertices, tri[1]),
                                       Corner(*vertices, tri[2])};
        double parameter = 0.0;
        const ON_3dPoint c = CalcNearestPointOnTriangle(line, corners, &parameter);
        const double d = DistanceOrNaN(c, line.PointAt(parameter));
        if (d < best) {
            result = c;
            best = d;
            if (triangle)
                *triangle = i;
            if (t)
                *t = parameter;
            if (d < 1e-12)
                break;
        }
    }
    return result;
}

} // namespace Vy
