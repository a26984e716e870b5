/*
 * Rebuilds the UV trim curves of one face loop by projecting its edges onto the surface, and puts
 * the co-edges back with directions that suit an outer or inner loop. Execute drives the work: it
 * finds the UV ends of each co-edge for both directions, lets ValidateLoop chain them into up to
 * two candidate loops, samples the curves in between and judges each loop by the sign of its area.
 * Work is done on BothTEdge records, so the loop's co-edges change only once a candidate has been
 * chosen. The surface tree must exist before any projection, and each edge's curve needs its
 * polyline before its ends are sought. UV tolerances, domain limits and pole flags come from the
 * constructor and are shared by every step.
 */
#include "core/tessellation/VyaUVLoopReCreator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/geometry/PolygonArea.h"
#include "core/tessellation/CurvePolyline.h"
#include "core/nurbs/NearestPoint.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymLoop.h"
#include "core/model/VymModel.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "core/nurbs/BezierEvaluation.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/nurbs/SurfaceTreeRoot.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

namespace Vy {

namespace {

// Serves both as the search limit and as the starting distance of a projection, so a distance
// still at this value means that no point was found.
constexpr double kFar = kUnboundedSearch;

const ON_SurfaceTreeNode* RootOf(const ON_NurbsSurface& surface) { return SurfaceTreeRoot(surface); }

// Null when the edge has no curve or its primitive is of another type. The pointer owns nothing
// and holds good only while the edge's curve keeps that primitive, so fetch it again after a call
// that may replace the primitive.
const VyaNurbsCurve* CachedCurveOf(const VymEdge& edge)
{
    const auto curve = edge.GetCurve();
    return curve ? dynamic_cast<const VyaNurbsCurve*>(curve->GetPrimitive().get()) : nullptr;
}

} // namespace

// The tolerance is a 3-D distance, from which the UV tolerances are derived below. A null surface
// is accepted here; Execute then returns SurfaceTreeFailed for a loop that needs work.
VyaUVLoopReCreator::VyaUVLoopReCreator(bool force, bool keepTerminals, double tolerance,
                                       std::shared_ptr<const ON_NurbsSurface> surface, double secondTolerance)
    : m_bForce(force), m_bKeepTerminals(keepTerminals), m_dTolerance(tolerance), m_dSecondTolerance(secondTolerance),
      m_pSurface(std::move(surface))
{
    const ON_SurfaceTreeNode* root = m_pSurface ? RootOf(*m_pSurface) : nullptr;
    if (m_pSurface)
    {
        // openNURBS numbers the sides 0 south, 1 east, 2 north, 3 west, while these flags run u
        // min, u max, v min, v max. IsDegenerate relies on this order for its codes.
        m_nSingular[0] = m_pSurface->IsSingular(3) ? 1 : 0;
        m_nSingular[1] = m_pSurface->IsSingular(1) ? 1 : 0;
        m_nSingular[2] = m_pSurface->IsSingular(0) ? 1 : 0;
        m_nSingular[3] = m_pSurface->IsSingular(2) ? 1 : 0;
    }
    m_pFinder = std::make_unique<VyaNeighborSurfaceNodeFinder>(5.0 * tolerance, root);
    if (root)
    {
        // Execute does not read the limits again, so they describe the tree as it stood at
        // construction.
        m_dUMin = root->m_domain[0].Min();
        m_dUMax = root->m_domain[0].Max();
        m_dVMin = root->m_domain[1].Min();
        m_dVMax = root->m_domain[1].Max();
        double w = 0.0, h = 0.0;
        // Turns the 3-D tolerance into one per parameter direction by the surface's approximate
        // size. With u from 0 to 1, a width of 200 and a tolerance of 0.01, the u tolerance is 1 *
        // 0.01 / 200 = 0.00005. The floor of 1e-6 takes over for very wide surfaces: a width of
        // 20000 would give 5e-7. The tests on w and h prevent a division by zero.
        if (m_pSurface->GetSurfaceSize(&w, &h))
        {
            if (w > 0.0)
                m_dUTolerance = std::max(1e-6, (m_dUMax - m_dUMin) * tolerance / w);
            if (h > 0.0)
                m_dVTolerance = std::max(1e-6, (m_dVMax - m_dVMin) * tolerance / h);
        }
    }
    m_pFinder->SerchOverBorder(false);
}

VyaUVLoopReCreator::~VyaUVLoopReCreator() = default;

// Tells which collapsed side a UV point lies on: 1 for u min, 2 for u max, 3 for v min, 4 for v
// max, 0 for none. Callers rely on codes 1 and 2 meaning that u is fixed and v is free, and on 3
// and 4 meaning the reverse. In a corner between two collapsed sides the u side wins.
int VyaUVLoopReCreator::IsDegenerate(const ON_2dPoint& p) const
{
    if (m_nSingular[0] && std::fabs(p.x - m_dUMin) < m_dUTolerance)
        return 1;
    if (m_nSingular[1] && std::fabs(p.x - m_dUMax) < m_dUTolerance)
        return 2;
    if (m_nSingular[2] && std::fabs(p.y - m_dVMin) < m_dVTolerance)
        return 3;
    if (m_nSingular[3] && std::fabs(p.y - m_dVMax) < m_dVTolerance)
        return 4;
    return 0;
}

// A loop is left alone only if each co-edge has a UV primitive and no cached one is coarser than
// asked for. A curve made to 0.05 is redone when the tolerance is 0.01; a primitive that is not a
// VyaNurbsCurve has no such value to compare and does not trigger a rebuild.
bool VyaUVLoopReCreator::IsNeedReCreate(boost::intrusive_ptr<const VymLoop> loop) const
{
    if (m_bForce)
        return true;
    for (const auto& tedge : loop->GetTEdges())
    {
        const auto uvCurve = tedge ? tedge->GetUVCurve() : nullptr;
        if (!uvCurve || !uvCurve->GetPrimitive())
            return true;
        if (const auto* cached = dynamic_cast<const VyaNurbsCurve*>(uvCurve->GetPrimitive().get());
            cached && cached->GetDistTole() > m_dTolerance)
            return true;
    }
    return false;
}

// All or nothing: a single co-edge without a cached UV curve sends the whole loop through
// projection, since kept and projected ends are never mixed in one loop.
bool VyaUVLoopReCreator::CanUseExistUVTerminal(boost::intrusive_ptr<const VymLoop> loop) const
{
    if (!m_bKeepTerminals)
        return false;
    for (const auto& tedge : loop->GetTEdges())
    {
        const auto uvCurve = tedge ? tedge->GetUVCurve() : nullptr;
        if (!uvCurve || !dynamic_cast<const VyaNurbsCurve*>(uvCurve->GetPrimitive().get()))
            return false;
    }
    return true;
}

VyaUVLoopReCreator::Error VyaUVLoopReCreator::Execute(bool outer, boost::intrusive_ptr<VymLoop> loop) const
{
    // A null loop and a loop that is already good enough both count as Success.
    if (!loop || !IsNeedReCreate(loop))
        return Success;
    if (!m_pSurface || !CreateSurfaceTree(m_dTolerance, *m_pSurface, nullptr))
        return SurfaceTreeFailed;
    // The loop's own list is emptied and refilled at the end, so the work runs on a copy. Its
    // pointers also keep the co-edges alive while they are out of the loop.
    const std::vector<boost::intrusive_ptr<VymTEdge>> copy(loop->GetTEdges().begin(), loop->GetTEdges().end());
    std::array<Candidates, 2> lists;

    if (CanUseExistUVTerminal(loop))
    {
        // Existing ends are trusted here, so directions stay as they are, ValidateLoop is skipped
        // and only lists[0] is filled. Degenerate co-edges stay in too, because their UV curves
        // supply their ends.
        for (const auto& tedge : copy)
        {
            const auto& polyline =
                dynamic_cast<const VyaNurbsCurve&>(*tedge->GetUVCurve()->GetPrimitive()).GetPolyline();
            if (polyline.empty())
                return TerminalUVFailed;
            BothTEdge record;
            record.m_pTEdge = tedge;
            record.m_sides[0].m_bValid = true;
            record.m_sides[0].m_bReversed = tedge->IsReverse3D();
            record.m_sides[0].m_uvStart = ON_2dPoint(polyline.front().x, polyline.front().y);
            record.m_sides[0].m_uvEnd = ON_2dPoint(polyline.back().x, polyline.back().y);
            record.m_bStartSingular = IsDegenerate(record.m_sides[0].m_uvStart) != 0;
            record.m_bEndSingular = IsDegenerate(record.m_sides[0].m_uvEnd) != 0;
            // The singular flags follow the edge, from vertex 0 to vertex 1, while the UV ends
            // follow the co-edge, so a reversed co-edge needs them exchanged.
            if (tedge->IsReverse3D())
                std::swap(record.m_bStartSingular, record.m_bEndSingular);
            lists[0].push_back(record);
        }
    }
    else
    {
        Candidates records;
        for (const auto& tedge : copy)
        {
            // Old pole co-edges are dropped: ValidateLoop makes new ones where the projected ends
            // call for them.
            if (tedge->IsDegenerate())
                continue;
            const auto edge = tedge->GetEdge();
            // Called with null outputs just to prepare the curve: CalcTerminalUVForNonDegenTEdge
            // reads the edge's VyaNurbsCurve and fails without it.
            if (!edge || !GetPolylineAndUpdatePrimitive(m_dTolerance, m_dSecondTolerance, edge->GetCurve(), nullptr,
                                                        nullptr))
                return UVCurveFailed;
            BothTEdge record;
            record.m_pTEdge = tedge;
            if (!CalcTerminalUVForNonDegenTEdge(outer, record))
                return TerminalUVFailed;
            records.push_back(record);
        }
        if (!ValidateLoop(outer, records, &lists))
            return LoopInvalid;
    }

    bool acceptable[2] = {false, false};
    for (int k = 0; k < 2; ++k)
    {
        if (lists[k].empty())
            continue;
        for (BothTEdge& record : lists[k])
        {
            TEdgeSide& side = record.Selected();
            // If the first list already has a curve for this co-edge over the same ends in the
            // opposite direction, a reversed copy saves projecting the edge again. It has to be a
            // copy, because the first list may still be the one chosen.
            if (k == 1 && !lists[0].empty())
            {
                const auto match = std::find_if(lists[0].begin(), lists[0].end(), [&](const BothTEdge& other) {
                    return other.m_pTEdge == record.m_pTEdge;
                });
                if (match != lists[0].end())
                {
                    const TEdgeSide& other = match->Selected();
                    if (other.m_pCurve && std::fabs(other.m_uvStart.x - side.m_uvEnd.x) < m_dUTolerance &&
                        std::fabs(other.m_uvStart.y - side.m_uvEnd.y) < m_dVTolerance &&
                        std::fabs(other.m_uvEnd.x - side.m_uvStart.x) < m_dUTolerance &&
                        std::fabs(other.m_uvEnd.y - side.m_uvStart.y) < m_dVTolerance)
                    {
                        auto reversed = std::make_shared<VyaNurbsUVCurve>(*other.m_pCurve);
                        reversed->Reverse();
                        side.m_pCurve = reversed;
                    }
                }
            }
            if (!side.m_pCurve)
                CreateUVCurve(record);
        }
        const double area = CalcLoopArea(lists[k]);
        // A counter-clockwise loop has positive area, which an outer loop needs; an inner loop
        // needs negative area. Zero area fits neither.
        acceptable[k] = (outer && area > 0.0) || (!outer && area < 0.0);
    }
    if (!acceptable[0] && !acceptable[1])
        return LoopInvalid;
    // When both directions fit, the direction already stored on the first non-degenerate co-edge
    // decides. If lists[0] disagrees with it, lists[1] is taken.
    if (acceptable[0] && acceptable[1])
    {
        const auto first = std::find_if(copy.begin(), copy.end(),
                                        [](const boost::intrusive_ptr<VymTEdge>& t) { return !t->IsDegenerate(); });
        if (first == copy.end())
            return DirectionUndecided;
        const auto match = std::find_if(lists[0].begin(), lists[0].end(),
                                        [&](const BothTEdge& record) { return record.m_pTEdge == *first; });
        if (match != lists[0].end() && match->Selected().m_bReversed != (*first)->IsReverse3D())
            acceptable[0] = false;
    }
    // Up to here an error return leaves the loop's co-edge list, directions and UV curves
    // untouched. From here on nothing returns early.
    const Candidates& chosen = acceptable[0] ? lists[0] : lists[1];
    for (const BothTEdge& record : chosen)
        UpdateUVCurve(record);
    for (const auto& tedge : copy)
        loop->EraseTEdge(tedge);
    // The co-edges go back in the order of the chosen chain, including any pole co-edges made by
    // ValidateLoop.
    for (const BothTEdge& record : chosen)
        loop->AddTEdge(record.m_pTEdge);
    return Success;
}

// Fills both sides of the record in four dependent steps: probe just inside each end, pair the
// probes, project the vertices from them, then place the ends. Entry i of the start list belongs
// with entry i of the end list throughout, so nothing may reorder one list alone after
// BalanceEndCandidates.
bool VyaUVLoopReCreator::CalcTerminalUVForNonDegenTEdge(bool outer, BothTEdge& record) const
{
    const auto edge = record.m_pTEdge ? record.m_pTEdge->GetEdge() : nullptr;
    const VyaNurbsCurve* curve = edge ? CachedCurveOf(*edge) : nullptr;
    const ON_SurfaceTreeNode* root = RootOf(*m_pSurface);
    if (!curve || !root)
        return false;

    // Hints from the current trim curve's ends.
    ON_2dPoint hints[2];
    const bool haveHints = TrimCurveEndHints(record, hints);
    EndUVs candidates;
    if (!CollectEndCandidates(curve, root, haveHints, hints, candidates) || !BalanceEndCandidates(candidates))
        return false;

    // The edge's vertices projected from each candidate's leaf.
    const boost::intrusive_ptr<VymVertex> vertices[2] = {edge->GetVertex(0), edge->GetVertex(1)};
    if (!vertices[0] || !vertices[1])
        return false;
    EndUVs results;
    if (!ProjectEdgeVertices(vertices, candidates, root, record, results))
        return false;
    return PlaceTEdgeSides(outer, record, candidates, results, vertices);
}

// The ends of the record's current trim curve, clamped to the domain and in
// the direction of the edge; false when there is none to go by.
bool VyaUVLoopReCreator::TrimCurveEndHints(const BothTEdge& record, ON_2dPoint (&hints)[2]) const
{
    const bool tedgeReversed = record.m_pTEdge->IsReverse3D();
    bool haveHints = false;
    // With m_bKeepTerminals set no hints are taken, and the searches start at the root.
    if (!m_bKeepTerminals)
        if (const auto uvCurve = record.m_pTEdge->GetUVCurve(); uvCurve && uvCurve->GetPrimitive())
        {
            const ON_Curve& trim = *uvCurve->GetPrimitive();
            const ON_Interval domain = trim.Domain();
            for (int k = 0; k < 2; ++k)
            {
                const ON_3dPoint p = trim.PointAt(domain[k]);
                hints[k] = ON_2dPoint(std::clamp(p.x, m_dUMin, m_dUMax), std::clamp(p.y, m_dVMin, m_dVMax));
            }
            if (tedgeReversed)
                std::swap(hints[0], hints[1]);
            haveHints = true;
        }
    return haveHints;
}

// For each end of the curve, the UV of a point just inside that end (found
// from the hint's leaf when there is a hint), and its twin across a closed
// side when it lies on the seam.
bool VyaUVLoopReCreator::CollectEndCandidates(const VyaNurbsCurve* curve, const ON_SurfaceTreeNode* root,
                                              bool haveHints, const ON_2dPoint (&hints)[2], EndUVs& candidates) const
{
    for (int k = 0; k < 2; ++k)
    {
        const ON_SurfaceTreeNode* start = haveHints ? FindLeafNodeInUV(hints[k], root) : root;
        if (!start)
            start = root;
        // Probes a little way in rather than at the end itself, because at a pole or seam the end
        // has no single UV. The step is ten tolerances, at most a tenth of the curve: with
        // tolerance 0.01, a length of 10 gives s = 0.01, while a length of 0.5 would give 0.2 and
        // is held to 0.1.
        double s = 0.1, length = 0.0;
        if (curve->GetLength(&length, 1e-8) && length > 0.0)
            s = std::min(0.1, 10.0 * m_dTolerance / length);
        if (k == 1)
            s = 1.0 - s;
        const ON_3dPoint P = curve->GetPointByPolyline(s, nullptr);
        ON_2dPoint uv;
        double distance = kFar;
        if (!CalcNearestPointOnSurface(m_dTolerance, P, start, uv, distance, m_pFinder.get(), kFar))
            return false;
        candidates[k].push_back(uv);
        const double tol[2] = {m_dUTolerance, m_dVTolerance};
        const double lo[2] = {m_dUMin, m_dVMin};
        const double hi[2] = {m_dUMax, m_dVMax};
        for (int d = 0; d < 2; ++d)
        {
            if (!m_pFinder->IsClosed(d))
                continue;
            // A point near a seam has two equally good UVs, so the one on the opposite border is
            // added. On a surface closed in u over 0 to 1 with a u tolerance of 0.00005, (0.0001,
            // 0.4) is within 0.00025 of the border and gains the twin (1, 0.4).
            if (std::fabs(uv[d] - lo[d]) <= 5.0 * tol[d])
            {
                ON_2dPoint other = uv;
                other[d] = hi[d];
                candidates[k].push_back(other);
            }
            if (std::fabs(uv[d] - hi[d]) <= 5.0 * tol[d])
            {
                ON_2dPoint other = uv;
                other[d] = lo[d];
                candidates[k].push_back(other);
            }
        }
    }
    return true;
}

// Balance the two lists, and order two candidates along the seam; false
// when the ends cannot be paired.
bool VyaUVLoopReCreator::BalanceEndCandidates(EndUVs& candidates) const
{
    // Happens when just one end's probe is near a seam. The longer list gives up whichever of its
    // first two entries is farther from the other end: of (0, 0.3) and (1, 0.3) against (0.9,
    // 0.5), the first goes. Only one entry is removed, so lists still unequal after that fail.
    if (candidates[0].size() != candidates[1].size())
    {
        std::vector<ON_2dPoint>& longer = candidates[0].size() > candidates[1].size() ? candidates[0] : candidates[1];
        const ON_2dPoint& reference = (&longer == &candidates[0] ? candidates[1] : candidates[0]).front();
        if (longer.size() >= 2 && longer[1].DistanceTo(reference) <= longer[0].DistanceTo(reference))
            longer.erase(longer.begin());
        else
            longer.pop_back();
    }
    if (candidates[0].size() != candidates[1].size() || candidates[0].empty())
        return false;
    if (candidates[0].size() == 2)
    {
        // After sorting, index 0 is the low border and index 1 the high border in both lists.
        // PlaceTEdgeSides depends on that.
        const bool byU = std::fabs(candidates[0][0].x - m_dUMin) < m_dUTolerance ||
                         std::fabs(candidates[0][0].x - m_dUMax) < m_dUTolerance;
        for (auto& list : candidates)
            if (byU ? list[1].x < list[0].x : list[1].y < list[0].y)
                std::swap(list[0], list[1]);
    }
    return true;
}

// The UV of each end vertex from each of its end's candidates, a singular
// end marked on the record and kept on its candidate's side.
bool VyaUVLoopReCreator::ProjectEdgeVertices(const boost::intrusive_ptr<VymVertex> (&vertices)[2],
                                             const EndUVs& candidates, const ON_SurfaceTreeNode* root,
                                             BothTEdge& record, EndUVs& results) const
{
    for (int k = 0; k < 2; ++k)
        for (const ON_2dPoint& candidate : candidates[k])
        {
            const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(candidate, root);
            ON_2dPoint uv;
            double distance = kFar;
            if (!CalcNearestPointOnSurface(m_dTolerance, vertices[k]->GetPoint(), leaf ? leaf : root, uv, distance,
                                           m_pFinder.get(), kFar))
                return false;
            const int code = IsDegenerate(uv);
            if (code != 0)
            {
                (k == 0 ? record.m_bStartSingular : record.m_bEndSingular) = true;
                // The whole side maps to one 3-D point, so the projection cannot tell the
                // coordinate along it. The probe just inside the edge can, and its value shows
                // from where the edge reaches the pole.
                if (code <= 2)
                    uv.y = candidate.y;
                else
                    uv.x = candidate.x;
            }
            results[k].push_back(uv);
        }
    return true;
}

// The record's two sides from the projected ends: with one candidate per end
// the side that runs the way the domain's border wants stays valid; with
// two, each side takes its pair in the direction the loop runs.
bool VyaUVLoopReCreator::PlaceTEdgeSides(bool outer, BothTEdge& record, const EndUVs& candidates,
                                         const EndUVs& results, const boost::intrusive_ptr<VymVertex> (&vertices)[2]) const
{
    const std::vector<ON_2dPoint>& S = results[0];
    const std::vector<ON_2dPoint>& E = results[1];
    // s and e come in edge order, vertex 0 first; a reversed side exchanges both the UV ends and
    // the vertices, so start and end always follow the side's own direction.
    const auto place = [&](TEdgeSide& side, bool reversed, const ON_2dPoint& s, const ON_2dPoint& e) {
        side.m_bValid = true;
        side.m_bReversed = reversed;
        side.m_uvStart = reversed ? e : s;
        side.m_uvEnd = reversed ? s : e;
        side.m_pStartVertex = reversed ? vertices[1] : vertices[0];
        side.m_pEndVertex = reversed ? vertices[0] : vertices[1];
    };

    if (S.size() == 1)
    {
        place(record.m_sides[0], false, S[0], E[0]);
        place(record.m_sides[1], true, S[0], E[0]);
        const ON_2dPoint& A = candidates[0][0];
        const ON_2dPoint& B = candidates[1][0];
        // Drops the side that runs against the border. For an outer loop with the edge on u min,
        // S.v = 0.2 and E.v = 0.8, the forward side changes by +0.6 and is dropped, while the
        // reversed one changes by -0.6 and stays.
        const auto keep = [&](auto decreasingIsWanted, int coordinate) {
            for (TEdgeSide& side : record.m_sides)
            {
                const double change = side.m_uvEnd[coordinate] - side.m_uvStart[coordinate];
                side.m_bValid = decreasingIsWanted ? change < 0.0 : change > 0.0;
            }
        };
        // The probes A and B are tested rather than the vertices, since an edge may end on the
        // border at both ends and still run through the interior. Edges that match none of these
        // cases keep both sides, and ValidateLoop picks one by connection.
        if (std::fabs(A.x - m_dUMin) < m_dUTolerance && std::fabs(B.x - m_dUMin) < m_dUTolerance &&
            std::fabs(S[0].y - E[0].y) > m_dVTolerance)
            keep(outer, 1); // west: v decreases when outer
        else if (std::fabs(A.x - m_dUMax) < m_dUTolerance && std::fabs(B.x - m_dUMax) < m_dUTolerance &&
                 std::fabs(S[0].y - E[0].y) > m_dVTolerance)
            keep(!outer, 1); // east: v increases when outer
        else if (std::fabs(A.y - m_dVMin) < m_dVTolerance && std::fabs(B.y - m_dVMin) < m_dVTolerance &&
                 std::fabs(S[0].x - E[0].x) > m_dUTolerance)
            keep(!outer, 0); // south: u increases when outer
        else if (std::fabs(A.y - m_dVMax) < m_dVTolerance && std::fabs(B.y - m_dVMax) < m_dVTolerance &&
                 std::fabs(S[0].x - E[0].x) > m_dUTolerance)
            keep(outer, 0); // north: u decreases when outer
        return true;
    }
    if (S.size() == 2)
    {
        bool reversed[2];
        const ON_2dPoint& first = candidates[0][0];
        if (std::fabs(first.x - m_dUMin) < m_dUTolerance || std::fabs(first.x - m_dUMax) < m_dUTolerance)
        {
            // On a u seam the edge serves both borders, in opposite directions. For an outer loop
            // with v rising from S to E, side 0 on u min is reversed so that v falls, and side 1
            // on u max runs forward.
            reversed[0] = outer ? S[0].y < E[0].y : E[0].y < S[0].y;
            reversed[1] = outer ? S[1].y > E[1].y : E[1].y > S[1].y;
        }
        else
        {
            reversed[0] = E[0].x < S[0].x;
            reversed[1] = E[1].x > S[1].x;
        }
        for (int i = 0; i < 2; ++i)
            place(record.m_sides[i], reversed[i], S[static_cast<size_t>(i)], E[static_cast<size_t>(i)]);
        return true;
    }
    return false;
}

// Chains the records into closed loops. The last record's direction is fixed first, once each way,
// and every other side follows from its predecessor, which gives at most one loop per direction in
// out. Orientation is not judged here; Execute does that by area.
bool VyaUVLoopReCreator::ValidateLoop(bool, const Candidates& records, std::array<Candidates, 2>* out) const
{
    if (records.empty() || !out)
        return false;
    if (records.size() == 1)
    {
        // A lone edge must close on itself, so its start and end vertex have to be the same. Each
        // valid direction becomes a list of its own, with both UV ends moved to their midpoint so
        // that the loop closes. The result is true even if neither qualifies; Execute then finds
        // both lists empty and returns LoopInvalid.
        for (int i = 0; i < 2; ++i)
        {
            const TEdgeSide& side = records.front().m_sides[i];
            if (!side.m_bValid || side.m_pStartVertex != side.m_pEndVertex)
                continue;
            BothTEdge copy = records.front();
            copy.m_sides[1 - i].m_bValid = false;
            const ON_2dPoint mid((side.m_uvStart.x + side.m_uvEnd.x) / 2, (side.m_uvStart.y + side.m_uvEnd.y) / 2);
            copy.m_sides[i].m_uvStart = copy.m_sides[i].m_uvEnd = mid;
            (*out)[static_cast<size_t>(i)].push_back(copy);
        }
        return true;
    }
    VymModel* model = records.front().m_pTEdge ? records.front().m_pTEdge->GetModel() : nullptr;
    for (int s = 0; s < 2; ++s)
    {
        if (!records.back().m_sides[s].m_bValid)
            continue;
        Candidates work = records;
        work.back().m_sides[1 - s].m_bValid = false;
        bool abandoned = false;
        for (auto n = work.begin(); n != work.end() && !abandoned; ++n)
        {
            // The first record's predecessor is the last one, whose side is already fixed. When
            // the walk reaches that record again it can only confirm the same side, which closes
            // the loop.
            BothTEdge& p = n == work.begin() ? work.back() : *std::prev(n);
            TEdgeSide& ps = p.Selected();
            // The singular flags follow the edge, so a reversed side ends where the edge starts.
            const bool endSingular = ps.m_bReversed ? p.m_bStartSingular : p.m_bEndSingular;
            if (!p.m_pTEdge->IsDegenerate() && endSingular)
            {
                const ON_2dPoint P = ps.m_uvEnd;
                const int code = IsDegenerate(P);
                if (code < 1 || code > 4 || !model)
                {
                    abandoned = true;
                    break;
                }
                // c is the coordinate that stays fixed along the pole, and the next record must
                // start on the same border. With P = (0.25, 0) on a collapsed v min, a next start
                // of (0.75, 0) matches in v, and the pole co-edge runs from u 0.25 to u 0.75.
                const int c = code <= 2 ? 0 : 1;
                const double tol = c == 0 ? m_dUTolerance : m_dVTolerance;
                int j = -1;
                for (int i = 0; i < 2 && j < 0; ++i)
                    if (n->m_sides[i].m_bValid && std::fabs(n->m_sides[i].m_uvStart[c] - P[c]) < tol)
                        j = i;
                if (j < 0)
                {
                    abandoned = true;
                    break;
                }
                BothTEdge pole;
                pole.m_pTEdge = model->Create<VymTEdge>();
                pole.m_pTEdge->SetDegenerate(true);
                pole.m_sides[0].m_bValid = true;
                pole.m_sides[0].m_uvStart = P;
                pole.m_sides[0].m_uvEnd = n->m_sides[j].m_uvStart;
                pole.m_sides[0].m_pStartVertex = ps.m_pEndVertex;
                pole.m_sides[0].m_pEndVertex = n->m_sides[j].m_pStartVertex;
                pole.m_bStartSingular = pole.m_bEndSingular = true;
                // Relies on n staying valid across the insertion. After stepping back, the loop's
                // increment returns to the same record, which now has the pole record before it;
                // that one is degenerate, so this branch is not entered twice.
                work.insert(n, pole);
                // n is now preceded by the pole record: handle n again.
                --n;
                continue;
            }
            // If the two records share a vertex, the next side has to start at the vertex where
            // the previous one ends. Without a shared vertex the UV distances below decide alone.
            const bool connected = ps.m_pStartVertex == n->m_sides[0].m_pStartVertex ||
                                   ps.m_pEndVertex == n->m_sides[0].m_pStartVertex ||
                                   ps.m_pStartVertex == n->m_sides[1].m_pStartVertex ||
                                   ps.m_pEndVertex == n->m_sides[1].m_pStartVertex;
            int j = -1;
            for (int i = 0; i < 2 && j < 0; ++i)
            {
                const TEdgeSide& side = n->m_sides[i];
                if (!side.m_bValid || (connected && side.m_pStartVertex != ps.m_pEndVertex))
                    continue;
                // The end-to-start gap must be the smallest. After (0,0) to (1,0), the side (1,0)
                // to (1,1) gives d1 = 0, d2 = 1, d3 = 1 and is taken; the same edge run backwards
                // gives d1 = 1 and d3 = 0 and is refused.
                const double d1 = ps.m_uvEnd.DistanceTo(side.m_uvStart);
                const double d2 = ps.m_uvStart.DistanceTo(side.m_uvStart);
                const double d3 = ps.m_uvEnd.DistanceTo(side.m_uvEnd);
                if (d1 < d2 && d1 < d3)
                    j = i;
            }
            if (j < 0)
            {
                abandoned = true;
                break;
            }
            n->m_sides[1 - j].m_bValid = false;
            // Both neighbours take the midpoint, so small projection differences leave no gap in
            // the chain that CalcLoopArea sums.
            const ON_2dPoint mid((ps.m_uvEnd.x + n->m_sides[j].m_uvStart.x) / 2,
                                 (ps.m_uvEnd.y + n->m_sides[j].m_uvStart.y) / 2);
            ps.m_uvEnd = mid;
            n->m_sides[j].m_uvStart = mid;
        }
        if (!abandoned)
            (*out)[static_cast<size_t>(s)] = std::move(work);
    }
    return !(*out)[0].empty() || !(*out)[1].empty();
}

// Builds the selected side's curve from its two fixed ends and the projections of the edge's inner
// polyline points, each paired with its edge parameter. A record without an edge, such as a pole,
// gets a straight line between its ends.
bool VyaUVLoopReCreator::CreateUVCurve(BothTEdge& record) const
{
    TEdgeSide& side = record.Selected();
    struct Triple
    {
        ON_2dPoint uv;
        double t;
    };
    std::vector<Triple> triples{{side.m_uvStart, side.m_bReversed ? 1.0 : 0.0}};
    const auto edge = record.m_pTEdge ? record.m_pTEdge->GetEdge() : nullptr;
    const VyaNurbsCurve* edgeCurve = edge ? CachedCurveOf(*edge) : nullptr;
    const ON_SurfaceTreeNode* root = RootOf(*m_pSurface);
    if (edge && root)
    {
        std::vector<ON_3dPoint> points;
        std::vector<double> params;
        if (GetPolylineAndUpdatePrimitive(m_dTolerance, m_dSecondTolerance, edge->GetCurve(), &points, &params))
        {
            // Fetched again because the call above may have given the edge's curve a new
            // primitive.
            edgeCurve = CachedCurveOf(*edge);
            if (side.m_bReversed)
            {
                std::reverse(points.begin(), points.end());
                std::reverse(params.begin(), params.end());
            }
            const VyaNurbsCurve* hint = nullptr;
            if (!m_bKeepTerminals)
                if (const auto uvCurve = record.m_pTEdge->GetUVCurve())
                    hint = dynamic_cast<const VyaNurbsCurve*>(uvCurve->GetPrimitive().get());
            // Each search starts from the leaf of the previous point, which keeps the projection
            // on the same part of the surface as the edge moves along.
            const ON_SurfaceTreeNode* node = FindLeafNodeInUV(side.m_uvStart, root);
            if (!node)
                node = root;
            // The first and last points are left out because the terminal UVs already stand for
            // them.
            for (size_t i = 1; i + 1 < points.size() && i < params.size(); ++i)
            {
                double t = params[i];
                ON_2dPoint hintPoint;
                if (hint)
                {
                    // The trim curve runs with the co-edge and t with the edge, so a reversed side
                    // reads it at 1 - t.
                    const ON_3dPoint h = hint->GetPointByPolyline(side.m_bReversed ? 1.0 - t : t, nullptr);
                    hintPoint = ON_2dPoint(h.x, h.y);
                    if (const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(hintPoint, node))
                        node = leaf;
                }
                ON_2dPoint uv;
                double distance = kFar;
                if (!CalcNearestPointOnSurface(m_dTolerance, points[i], node, uv, distance, m_pFinder.get(), kFar))
                {
                    // A failed projection drops the point, unless the old trim curve can supply
                    // its UV. The distance is then left at kFar so that the correction of t below
                    // is tried.
                    if (!hint)
                        continue;
                    uv = hintPoint;
                    distance = kFar;
                }
                const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(uv, node);
                if (leaf)
                    node = leaf;
                // The edge lies well off the surface here, more than 0.05 for a tolerance of 0.01,
                // so t may no longer match uv. The surface point at uv is evaluated on the leaf's
                // patch, which takes parameters from 0 to 1, and t moves to the nearest place on
                // the edge; if that search fails, t stays.
                if (distance > 5.0 * m_dTolerance && edgeCurve && leaf && leaf->m_bez)
                {
                    const ON_2dPoint local(leaf->m_domain[0].NormalizedParameterAt(uv.x),
                                           leaf->m_domain[1].NormalizedParameterAt(uv.y));
                    ON_3dPoint onSurface;
                    CalcPointNormal(leaf->m_bez, local, &onSurface, nullptr, nullptr, nullptr);
                    double better = t;
                    if (edgeCurve->CalcLocalClosestPointByPolyline(onSurface, t, &better))
                        t = better;
                }
                triples.push_back({uv, t});
            }
        }
    }
    triples.push_back({side.m_uvEnd, side.m_bReversed ? 0.0 : 1.0});

    // Keep the parameters strictly monotonic along the side.
    double gap = 0.5;
    // The gap is one tolerance of edge length, as a parameter: 0.01 on a length of 10 is 0.001.
    // For a missing or very short edge it stays 0.5, which still lets a pole's two ends at 0 and 1
    // through.
    double length = 0.0;
    if (edgeCurve && edgeCurve->GetLength(&length, 1e-8) && length > 2.0 * m_dTolerance)
        gap = m_dTolerance / length;
    // Starts beyond any parameter so that the first point is always accepted.
    double last = side.m_bReversed ? 1e12 : -1e12;
    std::vector<ON_2dPoint> uv;
    std::vector<double> t;
    for (const Triple& triple : triples)
    {
        const bool advances = side.m_bReversed ? triple.t < last - gap : triple.t > last + gap;
        if (!advances)
            continue;
        uv.push_back(triple.uv);
        t.push_back(triple.t);
        last = triple.t;
    }
    side.m_pCurve = std::make_shared<VyaNurbsUVCurve>(m_dTolerance, uv, t);
    return true;
}

// Writes the selected direction and curve to the co-edge. It gets a new VymUVCurve with its own
// copy of the primitive, so neither the old UV curve nor the record's curve is altered or shared.
// Without a model only the direction is set.
void VyaUVLoopReCreator::UpdateUVCurve(const BothTEdge& record) const
{
    const TEdgeSide& side = record.Selected();
    record.m_pTEdge->SetReverse3D(side.m_bReversed);
    VymModel* model = record.m_pTEdge->GetModel();
    if (!model)
        return;
    auto uvCurve = model->Create<VymUVCurve>();
    if (side.m_pCurve)
        uvCurve->SetPrimitive(std::make_shared<VyaNurbsUVCurve>(*side.m_pCurve));
    record.m_pTEdge->SetUVCurve(uvCurve);
}

// Sums over the chords of each polyline in chain order; a record without a curve counts as one
// straight chord. Execute uses only the sign, so the scale of the result does not matter there.
double VyaUVLoopReCreator::CalcLoopArea(const Candidates& records) const
{
    TwiceSignedAreaSum twice;
    for (const BothTEdge& record : records)
    {
        const TEdgeSide& side = record.Selected();
        if (!side.m_pCurve)
        {
            twice.Add(side.m_uvStart, side.m_uvEnd);
            continue;
        }
        const auto& polyline = side.m_pCurve->GetPolyline();
        for (size_t i = 0; i + 1 < polyline.size(); ++i)
            twice.Add(ON_2dPoint(polyline[i].x, polyline[i].y), ON_2dPoint(polyline[i + 1].x, polyline[i + 1].y));
    }
    return twice.Value();
}

} // namespace Vy
