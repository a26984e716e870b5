/*
 * Splits edges and separates or refits vertices while keeping the loops that use them in order.
 * SplitEdge cuts the curve, makes two copies of the edge around a new vertex and then rebuilds
 * each loop that used the old edge. SplitSharedVertexInDifferentLoop first moves edges to
 * replacement vertices, and only then has FitVertexToCurveTerminal place the old and new vertices
 * by the curves that meet there.
 */
#include "core/brep/EdgeSplit.h"

#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymModel.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymVertex.h"
#include "platform/opennurbs/ON_Curve.h"

namespace Vy {

namespace {

using EdgePtr = boost::intrusive_ptr<VymEdge>;
using VertexPtr = boost::intrusive_ptr<VymVertex>;
using TEdgePtr = boost::intrusive_ptr<VymTEdge>;

// Puts `vertex` at `end` of `edge`; an absent vertex leaves the end empty
// (the model refuses null vertices).
void PlaceVertex(VymEdge& edge, size_t end, const VertexPtr& vertex)
{
    if (vertex)
        edge.SetVertex(end, vertex);
    else
        edge.EraseVertex(end);
}

// A copy of `edge` (with its shape attributes) in its own model carrying
// `curve` from `from` to `to`; the copied curve and vertices are dropped.
EdgePtr CopyEdgeAs(const VymEdge& edge, const boost::intrusive_ptr<VymCurve>& curve, const VertexPtr& from,
                   const VertexPtr& to)
{
    EdgePtr copy = RuntimeClassDownCast<VymEdge>(edge.Duplicate(boost::intrusive_ptr<VymModel>()));
    // Null reaches SplitEdge, which gives up before any loop is changed.
    if (!copy)
        return copy;
    copy->SetCurve(curve);
    PlaceVertex(*copy, 0, from);
    PlaceVertex(*copy, 1, to);
    return copy;
}

// Replaces `replaced` in its loop by two new co-edges on first and second.
void ReplaceInLoop(VymModel& model, VymLoop& loop, const VymTEdge* replaced, const EdgePtr& first,
                   const EdgePtr& second)
{
    // The new order is completed before the loop is cleared, because the list being read is the
    // one that changes. The pointers in sequence also keep the retained co-edges alive while they
    // are out of the loop.
    std::vector<TEdgePtr> sequence;
    for (const TEdgePtr& tedge : loop.GetTEdges())
    {
        if (tedge.get() != replaced)
        {
            sequence.push_back(tedge);
            continue;
        }
        TEdgePtr a = model.Create<VymTEdge>();
        a->SetEdge(first);
        TEdgePtr b = model.Create<VymTEdge>();
        b->SetEdge(second);
        // A reversed co-edge runs the old edge from vertex 1 to vertex 0, so it meets the second
        // piece first. For a loop p, q, r with q replaced, the result is p, a, b, r, or p, b, a, r
        // when q is reversed.
        if (replaced->IsReverse3D())
        {
            a->SetReverse3D(true);
            b->SetReverse3D(true);
            sequence.push_back(b);
            sequence.push_back(a);
        }
        else
        {
            sequence.push_back(a);
            sequence.push_back(b);
        }
    }
    loop.ClearTEdges();
    for (const TEdgePtr& tedge : sequence)
        loop.AddTEdge(tedge);
}

} // namespace

bool SplitEdge(boost::intrusive_ptr<VymEdge> edge, double t, boost::intrusive_ptr<VymVertex>& vertex,
               boost::intrusive_ptr<VymEdge>& first, boost::intrusive_ptr<VymEdge>& second)
{
    if (!edge)
        return false;
    const boost::intrusive_ptr<VymModel> model(edge->GetModel());
    const auto curve = edge->GetCurve();
    const std::shared_ptr<const ON_Curve> primitive = curve ? curve->GetPrimitive() : nullptr;
    if (!model || !primitive)
        return false;

    vertex = model->Create<VymVertex>();
    vertex->SetPoint(primitive->PointAt(t));

    ON_Curve* left = nullptr;
    ON_Curve* right = nullptr;
    // Split allocates both pieces when it is given null pointers, and the shared pointers below
    // take them over. On a domain of 0 to 10, t = 4 gives pieces over 0 to 4 and 4 to 10, while t
    // = 0 or t = 10 fails.
    if (!primitive->Split(t, left, right))
        return false;
    auto leftCurve = model->Create<VymCurve>();
    leftCurve->SetPrimitive(std::shared_ptr<ON_Curve>(left));
    auto rightCurve = model->Create<VymCurve>();
    rightCurve->SetPrimitive(std::shared_ptr<ON_Curve>(right));

    const VertexPtr start = edge->GetVertex(0);
    const VertexPtr end = edge->GetVertex(1);
    EdgePtr firstEdge = CopyEdgeAs(*edge, leftCurve, start, vertex);
    EdgePtr secondEdge = firstEdge ? CopyEdgeAs(*edge, rightCurve, vertex, end) : nullptr;
    if (!firstEdge || !secondEdge)
        return false;
    // The outputs are written only once both copies exist, so a caller never receives one half
    // alone.
    first = firstEdge;
    second = secondEdge;

    // The rebuilding below changes the edge's co-edge list: walk a copy, and
    // hold each co-edge while its loop is rebuilt.
    const std::vector<TEdgePtr> users(edge->GetTEdges().begin(), edge->GetTEdges().end());
    // A seam edge has two co-edges in one loop. Each gets its own rebuild, the second working on
    // the loop the first one left, so both places end up split.
    for (const TEdgePtr& tedge : users)
    {
        // A co-edge taken out of its loop by an earlier split has no loop.
        if (VymLoop* loop = tedge->GetLoop())
            ReplaceInLoop(*model, *loop, tedge.get(), first, second);
    }
    return true;
}

void FitVertexToCurveTerminal(boost::intrusive_ptr<VymVertex> vertex)
{
    if (!vertex)
        return;
    ON_3dVector sum(0, 0, 0);
    size_t count = 0;
    for (const VymEdge* edge : vertex->GetEdges())
    {
        const auto curve = edge->GetCurve();
        const std::shared_ptr<const ON_Curve> primitive = curve ? curve->GetPrimitive() : nullptr;
        if (!primitive)
            continue;
        // Vertex 0 is tested first, so an edge closed at this vertex gives its curve's start each
        // time it is listed.
        const ON_3dPoint end =
            edge->GetVertex(0) == vertex ? primitive->PointAtStart() : primitive->PointAtEnd();
        sum += ON_3dVector(end.x, end.y, end.z);
        ++count;
    }
    // Without a usable curve end there is no mean, and the division below would be by zero. With
    // ends at x = 1 and x = 2 the vertex moves to x = 1.5.
    if (count == 0)
        return;
    sum *= 1.0 / static_cast<double>(count);
    vertex->SetPoint(ON_3dPoint(sum.x, sum.y, sum.z));
}

void SplitSharedVertexInDifferentLoop(boost::intrusive_ptr<VymFace> face)
{
    if (!face)
        return;
    std::map<VertexPtr, VertexPtr> replacements;
    // Holds the vertices of the loops already finished. The current loop's vertices wait in used
    // until it ends, so a vertex met twice within one loop, as neighbouring edges do, is not taken
    // for a shared one.
    std::set<VertexPtr> earlier;
    for (const auto& loop : face->GetLoops())
    {
        std::vector<VertexPtr> used;
        for (const TEdgePtr& tedge : loop->GetTEdges())
        {
            const EdgePtr edge = tedge->GetEdge();
            if (!edge)
                continue;
            for (size_t end = 0; end < 2; ++end)
            {
                const VertexPtr v = edge->GetVertex(end);
                if (!v)
                    continue;
                used.push_back(v);
                if (!earlier.count(v))
                    continue;
                // One entry per shared vertex: if loop 1 uses C and loops 2 and 3 use it too, loop
                // 2 creates the replacement and loop 3 reuses it.
                VertexPtr& replacement = replacements[v];
                if (!replacement)
                {
                    VymModel* model = v->GetModel() ? v->GetModel() : face->GetModel();
                    if (!model)
                        continue;
                    replacement = model->Create<VymVertex>();
                    replacement->SetPoint(v->GetPoint());
                    // Added to used and not straight to earlier, so an edge visited again in this
                    // loop keeps the replacement it was just given.
                    used.push_back(replacement);
                }
                edge->SetVertex(end, replacement);
            }
        }
        earlier.insert(used.begin(), used.end());
    }
    // Fitting waits until all loops are done, since each mean depends on which edges still meet at
    // the vertex. A replacement that had no model to be created in is null here, and the fit
    // ignores it.
    for (const auto& [shared, replacement] : replacements)
    {
        FitVertexToCurveTerminal(shared);
        FitVertexToCurveTerminal(replacement);
    }
}

} // namespace Vy
