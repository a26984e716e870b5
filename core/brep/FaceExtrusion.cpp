#include "core/brep/FaceExtrusion.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymVertex.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

namespace {

using FacePtr = boost::intrusive_ptr<VymFace>;
using EdgePtr = boost::intrusive_ptr<VymEdge>;
using TEdgePtr = boost::intrusive_ptr<VymTEdge>;
using VertexPtr = boost::intrusive_ptr<VymVertex>;
using FaceList = std::vector<FacePtr>;

// Side edges of one loop, entered under (b, a) for an edge made from a to b:
// the key under which the neighbouring side face asks for it.
using SideEdgeMap = std::map<std::pair<VertexPtr, VertexPtr>, EdgePtr>;

// Makes the edge of a side from `from` to `to`; null when it cannot.
using SideEdgeMaker = std::function<EdgePtr(const VertexPtr& from, const VertexPtr& to)>;

// A copy of the face moved by `xform` and turned to face the other way, so
// that the copy of each co-edge runs against the co-edge. Null on failure.
FacePtr CreateMovedFace(const FacePtr& face, const ON_Xform& xform, VyuDuplicateMap& map)
{
    FacePtr copy = RuntimeClassDownCast<VymFace>(face->Duplicate(map, boost::intrusive_ptr<VymModel>()));
    if (!copy)
        return nullptr;
    std::set<void*> done;
    if (!copy->Transform(xform, done) || !copy->Reverse())
        return nullptr;
    return copy;
}

// The start and end vertex of a co-edge along its direction of travel.
std::pair<VertexPtr, VertexPtr> EndsOf(const VymTEdge& tedge)
{
    const EdgePtr edge = tedge.GetEdge();
    if (tedge.IsReverse3D())
        return {edge->GetVertex(1), edge->GetVertex(0)};
    return {edge->GetVertex(0), edge->GetVertex(1)};
}

// A duplicate of the geometry of the co-edge's edge, running with the
// co-edge when `alongTravel`, against it otherwise; null without geometry.
std::shared_ptr<ON_Curve> EdgeCurveCopy(const VymTEdge& tedge, bool alongTravel)
{
    const EdgePtr edge = tedge.GetEdge();
    const auto curve = edge ? edge->GetCurve() : nullptr;
    const auto primitive = curve ? curve->GetPrimitive() : nullptr;
    if (!primitive)
        return nullptr;
    std::shared_ptr<ON_Curve> copy(primitive->DuplicateCurve());
    if (copy && tedge.IsReverse3D() == alongTravel)
        copy->Reverse();
    return copy;
}

// A co-edge of `loop` on `edge`.
TEdgePtr AddCoEdge(VymModel& model, VymLoop& loop, const EdgePtr& edge, bool reverse)
{
    TEdgePtr tedge = model.Create<VymTEdge>();
    loop.AddTEdge(tedge);
    tedge->SetEdge(edge);
    tedge->SetReverse3D(reverse);
    return tedge;
}

// The co-edge of a side edge from x to y: the neighbour's edge reversed when
// it made one, else a new edge (coloured like `colourOf`) entered for the
// next side. False when a new edge cannot be made.
bool AddSideCoEdge(VymModel& model, VymLoop& loop, const VertexPtr& x, const VertexPtr& y, SideEdgeMap& sideEdges,
                   const SideEdgeMaker& make, const VymEdge& colourOf)
{
    const auto found = sideEdges.find({x, y});
    if (found != sideEdges.end())
    {
        AddCoEdge(model, loop, found->second, true);
        return true;
    }
    EdgePtr edge = make(x, y);
    if (!edge)
        return false;
    edge->SetColor(colourOf.GetColor());
    sideEdges[{y, x}] = edge;
    AddCoEdge(model, loop, edge, false);
    return true;
}

// A new face in `model` on a new surface carrying `primitive`, with one
// empty loop.
std::pair<FacePtr, boost::intrusive_ptr<VymLoop>> CreateSideFace(VymModel& model, std::shared_ptr<ON_Surface> primitive)
{
    FacePtr face = model.Create<VymFace>();
    auto surface = model.Create<VymSurface>();
    face->SetSurface(surface);
    surface->SetPrimitive(std::move(primitive));
    auto loop = model.Create<VymLoop>();
    face->AddLoop(loop);
    return {face, loop};
}

// Makes the side face of co-edge A (whose copy on the moved face is B); null
// when it cannot.
using SideFaceMaker = std::function<FacePtr(const TEdgePtr& a, const TEdgePtr& b, SideEdgeMap& sideEdges)>;

// The common plan of both sweeps: the moved face, then a side face per
// co-edge that `wanted` accepts, then the material and name pass.
bool Sweep(const FacePtr& face, const ON_Xform& xform, FaceList& faces, const std::function<bool(const VymTEdge&)>& wanted,
           const SideFaceMaker& makeSide)
{
    if (!face)
        return false;
    VyuDuplicateMap map;
    FacePtr moved = CreateMovedFace(face, xform, map);
    if (!moved)
        return false;
    faces.push_back(moved);

    for (const auto& loop : face->GetLoops())
    {
        SideEdgeMap sideEdges;
        for (const TEdgePtr& a : loop->GetTEdges())
        {
            if (a->IsDegenerate() || !wanted(*a))
                continue;
            TEdgePtr b;
            if (!map.FindObject(a.get(), b) || !b || !a->GetEdge() || !b->GetEdge())
                return false;
            FacePtr side = makeSide(a, b, sideEdges);
            if (!side)
                return false;
            faces.push_back(side);
        }
    }

    const auto surface = face->GetSurface();
    const auto material = surface ? surface->GetMaterial() : nullptr;
    for (const FacePtr& made : faces)
    {
        if (const auto madeSurface = made->GetSurface())
            madeSurface->SetMaterial(material);
        made->SetName(face->GetName());
    }
    return true;
}

// ---- Extrusion along a vector.

EdgePtr CreateLineEdge(VymModel& model, const VertexPtr& a, const VertexPtr& b)
{
    EdgePtr edge = model.Create<VymEdge>();
    edge->SetVertex(0, a);
    edge->SetVertex(1, b);
    auto curve = model.Create<VymCurve>();
    curve->SetPrimitive(std::make_shared<ON_LineCurve>(a->GetPoint(), b->GetPoint()));
    edge->SetCurve(curve);
    return edge;
}

FacePtr CreateExtrudedSideFace(const TEdgePtr& a, const TEdgePtr& b, SideEdgeMap& sideEdges)
{
    VymModel* model = a->GetModel();
    // C1 runs against A's travel, C2 along B's: both from the same end of
    // the side, since B runs against A.
    const auto c1 = EdgeCurveCopy(*a, false);
    const auto c2 = EdgeCurveCopy(*b, true);
    if (!model || !c1 || !c2)
        return nullptr;
    auto ruled = std::make_shared<ON_NurbsSurface>();
    if (!ruled->CreateRuledSurface(*c1, *c2))
        return nullptr;
    auto [face, loop] = CreateSideFace(*model, ruled);

    const TEdgePtr t0 = AddCoEdge(*model, *loop, a->GetEdge(), !a->IsReverse3D());
    const auto [s0, e0] = EndsOf(*t0);
    const SideEdgeMaker line = [model](const VertexPtr& x, const VertexPtr& y) {
        return x && y ? CreateLineEdge(*model, x, y) : nullptr;
    };
    // T1 and T3 are placed after T2 is known; build T2 off the loop first.
    const bool t2Reverse = !b->IsReverse3D();
    const EdgePtr topEdge = b->GetEdge();
    const VertexPtr s2 = t2Reverse ? topEdge->GetVertex(1) : topEdge->GetVertex(0);
    const VertexPtr e2 = t2Reverse ? topEdge->GetVertex(0) : topEdge->GetVertex(1);
    if (!AddSideCoEdge(*model, *loop, e0, s2, sideEdges, line, *a->GetEdge()))
        return nullptr;
    AddCoEdge(*model, *loop, topEdge, t2Reverse);
    if (!AddSideCoEdge(*model, *loop, e2, s0, sideEdges, line, *a->GetEdge()))
        return nullptr;
    return face;
}

// ---- Extrusion around an axis.

// The arc from `start` turning by `angle` about the line through `axisPoint`
// along the unit vector n, through its middle.
ON_Arc CreateSideArc(const ON_3dPoint& axisPoint, const ON_3dPoint& start, const ON_3dVector& n, double angle)
{
    ON_Xform half;
    half.Rotation(0.5 * angle, n, axisPoint);
    ON_Xform whole;
    whole.Rotation(angle, n, axisPoint);
    ON_Arc arc;
    arc.Create(start, half * start, whole * start);
    return arc;
}

// The side arc from x round the axis to y, where y is x turned by the sweep
// (`fromFace`: x is a vertex of the face) or x is y turned by it (x is on
// the turned copy); false when the radial directions or the turning
// direction are undefined.
bool SideArc(double halfTurnTolerance, const ON_Arc& sweep, bool fromFace, const ON_3dPoint& x, const ON_3dPoint& y,
             ON_Arc& arc)
{
    const ON_3dPoint c = sweep.plane.origin;
    const ON_3dVector z = sweep.plane.zaxis;
    ON_3dVector p = x - c;
    ON_3dVector q = y - c;
    const double hp = p * z;
    const double hq = q * z;
    p = p - hp * z;
    q = q - hq * z;
    if (!p.Unitize() || !q.Unitize())
        return false;
    const double theta = sweep.AngleRadians();
    const double w = p * q;
    ON_3dVector n;
    if (w < 0.0 && halfTurnTolerance > std::fabs(w + 1.0))
    {
        // Half a turn: p x q vanishes and both ways reach y; the arc turns
        // with the sweep about the arc's normal from the face to its copy,
        // against it from the copy back.
        n = fromFace ? z : -z;
    }
    else
    {
        n = ON_CrossProduct(p, q);
        if (!n.Unitize())
            return false;
        if (theta > ON_PI)
            n = -n;
    }
    arc = CreateSideArc(c + hp * z, x, n, theta);
    return true;
}

EdgePtr CreateArcEdge(VymModel& model, const VertexPtr& a, const VertexPtr& b, const ON_Arc& arc)
{
    EdgePtr edge = model.Create<VymEdge>();
    edge->SetVertex(0, a);
    edge->SetVertex(1, b);
    auto curve = model.Create<VymCurve>();
    curve->SetPrimitive(std::make_shared<ON_ArcCurve>(arc));
    edge->SetCurve(curve);
    return edge;
}

std::shared_ptr<ON_Surface> CreateRevolvedSurface(const ON_Curve& curve, const ON_Arc& arc)
{
    ON_RevSurface revolution;
    const double theta = arc.AngleRadians();
    revolution.m_angle = ON_Interval(0.0, theta);
    revolution.m_t = ON_Interval(0.0, theta);
    // The curve's parameter first and the angle second, as the ruled sides
    // of an extrusion run: the side's loop (back along the edge, then round
    // with the sweep) then turns counter-clockwise about the surface normal,
    // so the sides face the way the face and its turned copy do. With the
    // angle first every side faced into the solid the others face out of.
    revolution.m_bTransposed = true;
    revolution.m_axis = ON_Line(arc.Center(), arc.Center() + arc.Normal());
    revolution.m_curve = curve.DuplicateCurve();
    auto nurbs = std::make_shared<ON_NurbsSurface>();
    if (!revolution.GetNurbForm(*nurbs, 0.0))
        return nullptr;
    return nurbs;
}

ON_Line AxisOf(const ON_Arc& arc)
{
    return ON_Line(arc.plane.origin, arc.plane.origin + arc.plane.zaxis);
}

FacePtr CreateRevolvedSideFace(double halfTurnTolerance, const TEdgePtr& a, bool off0, bool off1, const TEdgePtr& b,
                               const ON_Arc& sweep, SideEdgeMap& sideEdges)
{
    VymModel* model = a->GetModel();
    const auto c1 = EdgeCurveCopy(*a, false);
    if (!model || !c1)
        return nullptr;
    auto revolved = CreateRevolvedSurface(*c1, sweep);
    if (!revolved)
        return nullptr;
    auto [face, loop] = CreateSideFace(*model, revolved);

    const TEdgePtr t0 = AddCoEdge(*model, *loop, a->GetEdge(), !a->IsReverse3D());
    const bool t0Reverse = t0->IsReverse3D();
    const auto [s0, e0] = EndsOf(*t0);
    const bool e0Off = t0Reverse ? off0 : off1;
    const bool s0Off = t0Reverse ? off1 : off0;

    const bool tuReverse = !b->IsReverse3D();
    const EdgePtr endEdge = b->GetEdge();
    const VertexPtr s2 = tuReverse ? endEdge->GetVertex(1) : endEdge->GetVertex(0);
    const VertexPtr e2 = tuReverse ? endEdge->GetVertex(0) : endEdge->GetVertex(1);

    const auto arcEdge = [&](bool fromFace) -> SideEdgeMaker {
        return [&, fromFace](const VertexPtr& x, const VertexPtr& y) -> EdgePtr {
            ON_Arc arc;
            if (!x || !y || !SideArc(halfTurnTolerance, sweep, fromFace, x->GetPoint(), y->GetPoint(), arc))
                return nullptr;
            return CreateArcEdge(*model, x, y, arc);
        };
    };
    // From the face's vertex E0 up to the copy's S2, and from the copy's E2
    // back to the face's S0.
    if (e0Off && !AddSideCoEdge(*model, *loop, e0, s2, sideEdges, arcEdge(true), *a->GetEdge()))
        return nullptr;
    AddCoEdge(*model, *loop, endEdge, tuReverse);
    if (s0Off && !AddSideCoEdge(*model, *loop, e2, s0, sideEdges, arcEdge(false), *a->GetEdge()))
        return nullptr;
    return face;
}

} // namespace

bool ExtrudeFace(boost::intrusive_ptr<VymFace> face, const ON_3dVector& v, std::vector<boost::intrusive_ptr<VymFace>>& faces)
{
    // No length, no solid: the copy would lie on the face and every side
    // have no area.
    if (!v.IsValid() || v.IsZero())
        return false;
    ON_Xform translation;
    translation.Translation(v);
    return Sweep(
        face, translation, faces, [](const VymTEdge&) { return true; },
        [](const TEdgePtr& a, const TEdgePtr& b, SideEdgeMap& sideEdges) {
            return CreateExtrudedSideFace(a, b, sideEdges);
        });
}

bool RotateExtrudeFace(double halfTurnTolerance, double axisTolerance, boost::intrusive_ptr<VymFace> face,
                       const ON_Arc& arc, std::vector<boost::intrusive_ptr<VymFace>>& faces)
{
    const ON_Line axis = AxisOf(arc);
    ON_Xform rotation;
    rotation.Rotation(arc.AngleRadians(), arc.plane.zaxis, arc.plane.origin);

    // Distances of an edge's two ends from the axis (vertex 0, then the other).
    const auto distances = [&axis](const VymEdge& edge, double& d0, double& d1) {
        const VertexPtr v0 = edge.GetVertex(0);
        const VertexPtr v1 = edge.GetOtherSide(v0);
        if (!v0 || !v1)
            return false;
        d0 = axis.DistanceTo(v0->GetPoint());
        d1 = axis.DistanceTo(v1->GetPoint());
        return true;
    };
    // A straight edge lying on the axis sweeps nothing.
    const auto wanted = [&](const VymTEdge& tedge) {
        const EdgePtr edge = tedge.GetEdge();
        if (!edge)
            return true;
        const auto curve = edge->GetCurve();
        const auto primitive = curve ? curve->GetPrimitive() : nullptr;
        double d0 = 0.0, d1 = 0.0;
        return !(primitive && primitive->IsLinear(1e-12) && distances(*edge, d0, d1) && d0 < axisTolerance &&
                 d1 < axisTolerance);
    };
    return Sweep(face, rotation, faces, wanted, [&](const TEdgePtr& a, const TEdgePtr& b, SideEdgeMap& sideEdges) -> FacePtr {
        double d0 = 0.0, d1 = 0.0;
        if (!distances(*a->GetEdge(), d0, d1))
            return nullptr;
        return CreateRevolvedSideFace(halfTurnTolerance, a, !(d0 < axisTolerance), !(d1 < axisTolerance), b, arc,
                                      sideEdges);
    });
}

} // namespace Vy
