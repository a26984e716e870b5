/*
 * Rebuilds a trim loop's co-edges, each with a UV curve, from the 3-D edges the loop runs along.
 * The edges become one closed ring of points tagged with the vertex or edge they come from, the
 * polyline creator works on that ring with the surface, and the ring is cut again at its vertex
 * records, one co-edge per span. A directional loop keeps its co-edges' directions; a
 * non-directional one gets them from shared vertices and from the sign of the UV area. The loop is
 * changed only once a complete new set of co-edges exists, so a failed attempt leaves its old ones
 * in place.
 */
#include "core/tessellation/VyaUVLoopCreator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/geometry/PolygonArea.h"
#include "core/tessellation/CurvePolyline.h"
#include "core/model/VymEdge.h"
#include "core/model/VymLoop.h"
#include "core/model/VymModel.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "core/tessellation/VyaUVPolylineLoopCreator.h"
#include "platform/opennurbs/ON_NurbsSurface.h"

namespace Vy {

namespace {

using Record = VyaUVPolylineLoopCreator::Point;

// Tells ring points at an edge's end from points inside an edge, which carry the edge as source;
// the ring is cut at the former.
bool IsVertexRecord(const Record& record)
{
    return record.m_pSource && record.m_pSource->IsKindOf(RUNTIME_CLASS(VymVertex));
}

// The edges of the loop's co-edges that have one (degenerate co-edges left
// out), with their co-edges' directions.
void CollectEdges(const VymLoop& loop, std::vector<boost::intrusive_ptr<VymEdge>>& edges, std::vector<bool>& reversed)
{
    for (const auto& tedge : loop.GetTEdges())
    {
        // Edges and flags are pushed together, so index i means the same co-edge in both vectors.
        if (!tedge || tedge->IsDegenerate() || !tedge->GetEdge())
            continue;
        edges.push_back(tedge->GetEdge());
        reversed.push_back(tedge->IsReverse3D());
    }
}

} // namespace

// The polyline creator is given the member because the parameter has already been moved from.
// Members initialise in declaration order, so m_pSurface must be declared before
// m_pPolylineCreator.
VyaUVLoopCreator::VyaUVLoopCreator(double tolerance, std::shared_ptr<ON_NurbsSurface> surface,
                                   double secondTolerance)
    : m_dTolerance(tolerance), m_dSecondTolerance(secondTolerance), m_pSurface(std::move(surface)),
      m_pPolylineCreator(std::make_unique<VyaUVPolylineLoopCreator>(tolerance, m_pSurface))
{
}

VyaUVLoopCreator::~VyaUVLoopCreator() = default;

// Edges must be given in loop order, with one direction flag each. False when an edge lacks a
// curve or vertex, the edges do not join into a ring, or the UV step fails; `out` is written only
// on success.
bool VyaUVLoopCreator::CreateTEdgeLoop(const EdgeList& edges, const std::vector<bool>& reversed,
                                       TEdgeList* out) const
{
    if (!out || edges.empty() || edges.size() != reversed.size())
        return false;
    std::vector<Record> records;
    std::vector<std::vector<double>> parameters(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
    {
        const auto& edge = edges[i];
        const auto curve = edge ? edge->GetCurve() : nullptr;
        auto start = edge ? edge->GetVertex(0) : nullptr;
        auto end = edge ? edge->GetVertex(1) : nullptr;
        if (!curve || !start || !end)
            return false;
        std::vector<ON_3dPoint> points;
        if (!GetPolylineAndUpdatePrimitive(m_dTolerance, m_dSecondTolerance, curve, &points, &parameters[i]))
            return false;
        // Points and parameters are reversed together so that point k keeps parameter k.
        if (reversed[i])
        {
            std::reverse(points.begin(), points.end());
            std::reverse(parameters[i].begin(), parameters[i].end());
            std::swap(start, end);
        }
        // Only the first edge adds its start vertex; later ones must start at the vertex record
        // that ended the previous edge, so a joint appears once.
        if (records.empty())
        {
            Record record;
            record.m_point = start->GetPoint();
            record.m_pSource = start.get();
            records.push_back(record);
        }
        else if (records.back().m_pSource != start.get())
            return false; // the edges do not join
        // Interior points only: the ends are recorded with the vertices' own positions, so
        // neighbouring edges meet exactly.
        for (size_t k = 1; k + 1 < points.size(); ++k)
        {
            Record record;
            record.m_point = points[k];
            record.m_pSource = edge.get();
            records.push_back(record);
        }
        Record record;
        record.m_point = end->GetPoint();
        record.m_pSource = end.get();
        records.push_back(record);
    }
    // The start is still repeated at the end here, so four records mean three distinct points.
    if (records.size() < 4 || records.back().m_pSource != records.front().m_pSource)
        return false;
    // The polyline creator gets the ring without its repeated start. Appending the first record
    // again afterwards gives the last span an end with the same UV as the loop's start. One closed
    // edge of 5 points goes from 5 records to 4 and back to 5, with vertex records 0 and 4, hence
    // one co-edge.
    records.pop_back();
    if (!m_pPolylineCreator->Execute(records))
        return false;
    records.push_back(records.front());

    std::vector<size_t> vertexRecords;
    for (size_t i = 0; i < records.size(); ++i)
        if (IsVertexRecord(records[i]))
            vertexRecords.push_back(i);
    if (vertexRecords.size() < 2)
        return false;
    VymModel* model = edges.front()->GetModel();
    if (!model)
        return false;

    TEdgeList tedges(vertexRecords.size() - 1);
    size_t j = 0;
    for (size_t k = 0; k + 1 < vertexRecords.size(); ++k)
    {
        const size_t a = vertexRecords[k];
        const size_t b = vertexRecords[k + 1];
        // Two adjacent records of the same vertex form a span without an edge. Adjacency alone is
        // not enough, since an edge with a two-point polyline also gives adjacent records, but of
        // different vertices.
        const bool degenerate = b == a + 1 && records[a].m_pSource == records[b].m_pSource;
        if (!degenerate && j >= edges.size())
            return false;
        std::vector<ON_2dPoint> uv;
        for (size_t i = a; i <= b; ++i)
            uv.push_back(records[i].m_uv);
        const std::vector<double> edgeParameters = degenerate ? std::vector<double>{0.0, 0.0} : parameters[j];
        auto tedge = model->Create<VymTEdge>();
        auto uvCurve = model->Create<VymUVCurve>();
        tedges[k] = tedge;
        auto primitive = std::make_shared<VyaNurbsUVCurve>(m_dTolerance, uv, edgeParameters);
        tedge->SetUVCurve(uvCurve);
        uvCurve->SetPrimitive(primitive);
        if (degenerate)
        {
            tedge->SetDegenerate(true);
            continue;
        }
        if (reversed[j])
            tedge->SetReverse3D(true);
        tedge->SetEdge(edges[j]);
        // Advances only past spans that have an edge, so j stays in step with `edges` while k also
        // counts degenerate spans.
        ++j;
    }
    *out = std::move(tedges);
    return true;
}

void VyaUVLoopCreator::ResetTEdge(boost::intrusive_ptr<VymLoop> loop, const TEdgeList& tedges) const
{
    loop->ClearTEdges();
    for (const auto& tedge : tedges)
        loop->AddTEdge(tedge);
}

// Signed UV area of the ring; throws std::runtime_error when a co-edge has no VyaNurbsUVCurve.
double VyaUVLoopCreator::CalcUVLoopArea(const TEdgeList& tedges) const
{
    std::vector<ON_2dPoint> points;
    for (const auto& tedge : tedges)
    {
        const auto uvCurve = tedge ? tedge->GetUVCurve() : nullptr;
        const auto* curve = uvCurve ? dynamic_cast<const VyaNurbsUVCurve*>(uvCurve->GetPrimitive().get()) : nullptr;
        if (!curve)
            throw std::runtime_error("primitive not found");
        const auto& polyline = curve->GetPolyline();
        // The last point of each polyline is skipped because the next co-edge starts there.
        for (size_t i = 0; i + 1 < polyline.size(); ++i)
            points.emplace_back(polyline[i].x, polyline[i].y);
    }
    return CalcPolygonArea(ON_3dVector(0, 0, 1), points);
}

bool VyaUVLoopCreator::ExecuteForDirectionalLoop(boost::intrusive_ptr<VymLoop> loop) const
{
    if (!loop)
        return false;
    EdgeList edges;
    std::vector<bool> reversed;
    CollectEdges(*loop, edges, reversed);
    TEdgeList tedges;
    if (!CreateTEdgeLoop(edges, reversed, &tedges))
        return false;
    ResetTEdge(loop, tedges);
    return true;
}

// Ignores the stored directions and looks for ones that close the ring with an area sign fitting
// `outer`: not negative for an outer loop, not positive for an inner one.
bool VyaUVLoopCreator::ExecuteForNonDirectionalLoop(boost::intrusive_ptr<VymLoop> loop, bool outer) const
{
    if (!loop)
        return false;
    EdgeList edges;
    std::vector<bool> ignored;
    CollectEdges(*loop, edges, ignored);
    const size_t n = edges.size();
    std::vector<bool> reversed(n, false);
    if (n >= 2)
    {
        // Directions from the vertices consecutive edges share.
        VymVertex* current = nullptr;
        for (size_t e = 0; e < 2 && !current; ++e)
        {
            VymVertex* v = edges[0]->GetVertex(e).get();
            if (v && (v == edges[1]->GetVertex(0).get() || v == edges[1]->GetVertex(1).get()))
            {
                // If the shared vertex is edge 0's start, the edge must run backwards to arrive
                // there. For edges A-B, C-B, C-A the shared vertex is B, giving flags false, true,
                // false and a walk A, B, C, A.
                reversed[0] = e == 0;
                current = v;
            }
        }
        if (!current)
            return false;
        for (size_t i = 1; i < n; ++i)
        {
            bool matched = false;
            for (size_t e = 0; e < 2 && !matched; ++e)
            {
                if (edges[i]->GetVertex(e).get() != current)
                    continue;
                reversed[i] = e == 1;
                current = edges[i]->GetVertex(1 - e).get();
                matched = true;
            }
            if (!matched)
                return false;
        }
        const VymVertex* first = edges[0]->GetVertex(reversed[0] ? 1 : 0).get();
        const VymVertex* last = edges[n - 1]->GetVertex(reversed[n - 1] ? 0 : 1).get();
        if (first != last)
            return false;
    }

    // The first pass uses the order found above, the second walks the same ring the other way
    // round.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Collected anew in each pass because reversing the edge list moves the indices.
        std::vector<size_t> closed;
        for (size_t i = 0; i < n; ++i)
            if (edges[i]->GetVertex(0) && edges[i]->GetVertex(0) == edges[i]->GetVertex(1))
                closed.push_back(i);
        if (closed.size() >= 20)
            return false; // 2^20 combinations: not a loop anyone draws
        const size_t combinations = size_t(1) << closed.size();
        for (size_t c = 0; c < combinations; ++c)
        {
            std::vector<bool> flags = reversed;
            // A closed edge has the same vertex at both ends, so vertices cannot tell its
            // direction and both are tried. Bit m of c clear means reversed: with two closed
            // edges, c = 1 runs the first forwards and the second backwards.
            for (size_t m = 0; m < closed.size(); ++m)
                flags[closed[m]] = ((c >> m) & 1) == 0;
            TEdgeList tedges;
            if (!CreateTEdgeLoop(edges, flags, &tedges))
                continue;
            const double area = CalcUVLoopArea(tedges);
            // A zero or NaN area has no usable sign and is accepted for either kind of loop.
            if (std::isnan(area) || (outer && area >= 0.0) || (!outer && area <= 0.0))
            {
                ResetTEdge(loop, tedges);
                return true;
            }
        }
        // With a single edge a second pass would only repeat the combinations already tried.
        if (n <= 1)
            return false;
        // Walking the ring backwards needs both the opposite edge order and every direction
        // flipped; either alone would break the joints.
        std::reverse(edges.begin(), edges.end());
        std::reverse(reversed.begin(), reversed.end());
        reversed.flip();
    }
    return false;
}

} // namespace Vy
