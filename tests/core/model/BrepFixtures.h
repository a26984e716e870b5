/*
 * Builds a linked square face in a model, gathers its objects and compares the links between them
 * in both directions. MakeSquare drives the small factories from vertices up to the face and
 * records what it creates in a Square, which shares ownership of the parts. A test can take its
 * object list from AllOf, which reads that record, or from Reachable, which follows the graph
 * itself. Either list can go to BrepLinkProblems, which reads the objects through their getters
 * and returns its findings as text.
 */
#pragma once
// A small B-rep (a unit square face with four edges) and a checker of every
// link of the B-rep graph, shared by the B-rep tests.

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_PlaneSurface.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {

// A unit square in the xy plane: vertices v[i] at the corners (counter-
// clockwise from the origin), edge e[i] from v[i] to v[i+1] with a line
// curve, one loop of co-edges t[i] (t[i] uses e[i], with a 2-D line as UV
// curve) and a plane surface.
struct Square
{
    // These are owning pointers, so a part that a test unlinks stays alive while the Square does,
    // and its remaining links can still be inspected.
    boost::intrusive_ptr<VymFace> face;
    boost::intrusive_ptr<VymSurface> surface;
    boost::intrusive_ptr<VymLoop> loop;
    std::array<boost::intrusive_ptr<VymTEdge>, 4> t;
    std::array<boost::intrusive_ptr<VymEdge>, 4> e;
    std::array<boost::intrusive_ptr<VymVertex>, 4> v;
    // Entries run in parallel with the arrays above: c[i] is read back from e[i], and uv[i] from
    // t[i].
    std::array<boost::intrusive_ptr<VymCurve>, 4> c;
    std::array<boost::intrusive_ptr<VymUVCurve>, 4> uv;
};

// The order matters: consecutive corners, wrapping at the end, become the two ends of an edge, and
// their x and y also serve as the UV coordinates of the co-edges.
inline const std::array<ON_3dPoint, 4> kSquareCorners{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0),
                                                      ON_3dPoint(0, 1, 0)};

inline std::shared_ptr<ON_Curve> Line3d(const ON_3dPoint& a, const ON_3dPoint& b)
{
    return std::make_shared<ON_LineCurve>(a, b);
}

inline std::shared_ptr<ON_Curve> Line2d(double u0, double v0, double u1, double v1)
{
    // The 2-D point constructor makes a curve of dimension 2, as a curve in a surface's parameter
    // space needs; Line3d makes one of dimension 3.
    return std::make_shared<ON_LineCurve>(ON_2dPoint(u0, v0), ON_2dPoint(u1, v1));
}

inline boost::intrusive_ptr<VymVertex> MakeVertex(VymModel& model, const ON_3dPoint& point)
{
    auto vertex = model.Create<VymVertex>();
    vertex->SetPoint(point);
    return vertex;
}

// An edge between two vertices with a line curve.
inline boost::intrusive_ptr<VymEdge> MakeEdge(VymModel& model, const boost::intrusive_ptr<VymVertex>& from,
                                              const boost::intrusive_ptr<VymVertex>& to)
{
    auto edge = model.Create<VymEdge>();
    auto curve = model.Create<VymCurve>();
    // The line copies both points now, so the vertices need their positions beforehand, and moving
    // one later leaves this curve unchanged. Its start belongs to end 0 and its finish to end 1,
    // matching the SetVertex calls below.
    curve->SetPrimitive(Line3d(from->GetPoint(), to->GetPoint()));
    edge->SetCurve(curve);
    edge->SetVertex(0, from);
    edge->SetVertex(1, to);
    return edge;
}

// A co-edge using `edge`, with a UV curve.
inline boost::intrusive_ptr<VymTEdge> MakeTEdge(VymModel& model, const boost::intrusive_ptr<VymEdge>& edge,
                                                std::shared_ptr<ON_Curve> uv)
{
    auto tedge = model.Create<VymTEdge>();
    auto curve = model.Create<VymUVCurve>();
    curve->SetPrimitive(std::move(uv));
    tedge->SetUVCurve(curve);
    tedge->SetEdge(edge);
    return tedge;
}

inline Square MakeSquare(VymModel& model)
{
    Square s;
    // All four vertices must exist before the first edge is made, because the last edge runs back
    // to the first vertex.
    for (size_t i = 0; i < 4; ++i)
        s.v[i] = MakeVertex(model, kSquareCorners[i]);
    s.face = model.Create<VymFace>();
    s.surface = model.Create<VymSurface>();
    s.surface->SetPrimitive(std::make_shared<ON_PlaneSurface>(ON_Plane::World_xy));
    s.face->SetSurface(s.surface);
    s.loop = model.Create<VymLoop>();
    for (size_t i = 0; i < 4; ++i)
    {
        // The modulo closes the ring: i = 3 gives (3 + 1) % 4 = 0, so e[3] runs from v[3] to v[0].
        // Neighbouring edges thus share one vertex object instead of two at the same point.
        s.e[i] = MakeEdge(model, s.v[i], s.v[(i + 1) % 4]);
        s.c[i] = s.e[i]->GetCurve();
        const ON_3dPoint& a = kSquareCorners[i];
        const ON_3dPoint& b = kSquareCorners[(i + 1) % 4];
        // On the world xy plane u and v equal x and y, so the corner coordinates can be used
        // directly. For i = 2 the UV line runs from (1, 1) to (0, 1), in the same direction as the
        // edge's 3-D line.
        s.t[i] = MakeTEdge(model, s.e[i], Line2d(a.x, a.y, b.x, b.y));
        s.uv[i] = s.t[i]->GetUVCurve();
        s.loop->AddTEdge(s.t[i]);
    }
    s.face->AddLoop(s.loop);
    return s;
}

// Every object of the walk from `root` (each once), in first-visit order.
inline std::vector<boost::intrusive_ptr<VymObject>> Reachable(VymObject& root)
{
    struct Collect final : VyaVisitor
    {
        std::vector<boost::intrusive_ptr<VymObject>> objects;
        bool Visit(boost::intrusive_ptr<VymObject> object) override
        {
            // Shared objects can be met more than once, such as a vertex where two edges meet.
            // Comparing pointers finds the repeat, and false reports that it was already recorded.
            // The linear search suits small graphs like this one.
            if (std::find(objects.begin(), objects.end(), object) != objects.end())
                return false;
            objects.push_back(object);
            return true;
        }
        void PostVisit(boost::intrusive_ptr<VymObject>) override {}
    } collect;
    root.Traverse(collect);
    return collect.objects;
}

// Gives 0 when the item is absent and 2 when it is listed twice, so callers can detect duplicates
// as well as missing entries.
template <class T>
size_t CountOf(const std::list<T>& list, const void* item)
{
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), [&](const T& entry) {
        // Taking the address of the dereferenced entry works for raw and smart pointers alike, but
        // needs every entry to be non-null. The comparison is on untyped addresses, so pass the
        // item as a pointer to the list's own element class.
        return static_cast<const void*>(&*entry) == item;
    }));
}

// Every broken link among `objects` (B-rep objects of any class), one line
// each; empty when every owning link is matched by its back link, every list
// entry by the listed object's link, and every body link has the value its
// owners give it.
inline std::string BrepLinkProblems(const std::vector<boost::intrusive_ptr<VymObject>>& objects)
{
    std::ostringstream out;
    auto problem = [&](const VymObject* object, const char* what) {
        out << object->GetRuntimeClass()->m_lpszClassName << "@" << object << ": " << what << "\n";
    };
    for (const auto& object : objects)
    {
        // The cast is unchecked, so every object passed in must really be a VymModelObject. One
        // that matches none of the classes below adds no line.
        auto* modelObject = static_cast<VymModelObject*>(object.get());
        if (auto* face = RuntimeClassDownCast<VymFace>(modelObject))
        {
            // The face is the top of the body chain. Loops are compared with their face, co-edges
            // with their loop and so on, so a stale link shows up where the chain breaks: if a
            // loop's body is wrong and its co-edges agree with it, only the loop's line reports
            // the mismatch between them.
            if (face->GetBodyBelongTo() != face->GetParentBody())
                problem(face, "body link is not the parent body");
            for (const auto& loop : face->GetLoops())
            {
                if (loop->GetFace() != face)
                    problem(face, "lists a loop that names another face");
                // This runs per entry, so a loop listed twice produces two identical lines.
                if (CountOf(face->GetLoops(), loop.get()) != 1)
                    problem(face, "lists a loop twice");
            }
            if (auto surface = face->GetSurface(); surface && surface->GetFace() != face)
                problem(face, "holds a surface that names another face");
        }
        else if (auto* loop = RuntimeClassDownCast<VymLoop>(modelObject))
        {
            VymFace* owner = loop->GetFace();
            if (owner && CountOf(owner->GetLoops(), loop) != 1)
                problem(loop, "is not listed once by its face");
            // A loop without a face is accepted, but its body link must then be null. Co-edges
            // without a loop follow the same rule.
            if (loop->GetBodyBelongTo() != (owner ? owner->GetBodyBelongTo() : nullptr))
                problem(loop, "body link differs from the face's");
            for (const auto& tedge : loop->GetTEdges())
            {
                // Duplicates are not counted here; the co-edge's own branch finds them, provided
                // the co-edge is among the objects.
                if (tedge->GetLoop() != loop)
                    problem(loop, "lists a co-edge that names another loop");
            }
        }
        else if (auto* tedge = RuntimeClassDownCast<VymTEdge>(modelObject))
        {
            VymLoop* owner = tedge->GetLoop();
            if (owner && CountOf(owner->GetTEdges(), tedge) != 1)
                problem(tedge, "is not listed once by its loop");
            if (tedge->GetBodyBelongTo() != (owner ? owner->GetBodyBelongTo() : nullptr))
                problem(tedge, "body link differs from the loop's");
            if (auto curve = tedge->GetUVCurve(); curve && curve->GetTEdge() != tedge)
                problem(tedge, "holds a UV curve that names another co-edge");
            if (auto edge = tedge->GetEdge(); edge && CountOf(edge->GetTEdges(), tedge) != 1)
                problem(tedge, "is not listed once by its edge");
        }
        else if (auto* edge = RuntimeClassDownCast<VymEdge>(modelObject))
        {
            VymBody* expected = nullptr;
            for (const VymTEdge* user : edge->GetTEdges())
            {
                if (user->GetEdge().get() != edge)
                    problem(edge, "lists a co-edge that uses another edge");
                // Co-edges are tried until one gives a non-null body: with links null, B, C the
                // expected body is B. Only if none has a body does the parent body count.
                if (!expected)
                    expected = user->GetBodyBelongTo();
            }
            if (edge->GetBodyBelongTo() != (expected ? expected : edge->GetParentBody()))
                problem(edge, "body link is not its first co-edge's or its parent body");
            if (auto curve = edge->GetCurve(); curve && curve->GetEdge() != edge)
                problem(edge, "holds a curve that names another edge");
            for (size_t end = 0; end < 2; ++end)
            {
                auto vertex = edge->GetVertex(end);
                if (!vertex)
                    continue;
                // A closed edge holds the same vertex at both ends, so the sum is 2 and the vertex
                // must list the edge twice. Each edge of the square has distinct ends, giving 1.
                const size_t ends = (edge->GetVertex(0) == vertex) + (edge->GetVertex(1) == vertex);
                if (CountOf(vertex->GetEdges(), edge) != ends)
                    problem(edge, "is not listed by a vertex once per end");
            }
        }
        else if (auto* vertex = RuntimeClassDownCast<VymVertex>(modelObject))
        {
            for (const VymEdge* user : vertex->GetEdges())
            {
                // Matching either end is enough here; how often the edge is listed is checked from
                // the edge's side.
                if (user->GetVertex(0).get() != vertex && user->GetVertex(1).get() != vertex)
                    problem(vertex, "lists an edge that does not hold it");
            }
            const auto& edges = vertex->GetEdges();
            // Unlike an edge, a vertex looks only at its first user: if that edge has no body,
            // null is expected even when a later edge has one.
            VymBody* expected = edges.empty() ? vertex->GetParentBody() : edges.front()->GetBodyBelongTo();
            if (vertex->GetBodyBelongTo() != expected)
                problem(vertex, "body link is not its first edge's or its parent body");
            if (!edges.empty() && vertex->GetParentBody())
                problem(vertex, "is both held by edges and a body's shape");
        }
        else if (auto* surface = RuntimeClassDownCast<VymSurface>(modelObject))
        {
            VymFace* owner = surface->GetFace();
            if (owner && owner->GetSurface().get() != surface)
                problem(surface, "names a face that does not hold it");
            // A surface belongs either to a face or directly to a body, never to both, which keeps
            // the expected body below unambiguous.
            if (owner && surface->GetParentBody())
                problem(surface, "is both a face's surface and a body's shape");
            if (surface->GetBodyBelongTo() != (owner ? owner->GetBodyBelongTo() : surface->GetParentBody()))
                problem(surface, "body link differs from its face's or parent body");
        }
        else if (auto* curve = RuntimeClassDownCast<VymCurve>(modelObject))
        {
            VymEdge* owner = curve->GetEdge();
            if (owner && owner->GetCurve().get() != curve)
                problem(curve, "names an edge that does not hold it");
            // Curves have no parent body to fall back on here, unlike surfaces, so one without an
            // edge must have a null body link.
            if (curve->GetBodyBelongTo() != (owner ? owner->GetBodyBelongTo() : nullptr))
                problem(curve, "body link differs from its edge's");
        }
        else if (auto* uv = RuntimeClassDownCast<VymUVCurve>(modelObject))
        {
            VymTEdge* owner = uv->GetTEdge();
            if (owner && owner->GetUVCurve().get() != uv)
                problem(uv, "names a co-edge that does not hold it");
            if (uv->GetBodyBelongTo() != (owner ? owner->GetBodyBelongTo() : nullptr))
                problem(uv, "body link differs from its co-edge's");
        }
    }
    return out.str();
}

// Every object of the square, whether or not it is still linked.
inline std::vector<boost::intrusive_ptr<VymObject>> AllOf(const Square& s)
{
    // The result has 3 + 4 * 5 = 23 entries in a fixed order, which is also the order in which
    // BrepLinkProblems reports on them.
    std::vector<boost::intrusive_ptr<VymObject>> all{s.face, s.surface, s.loop};
    for (size_t i = 0; i < 4; ++i)
        all.insert(all.end(), {s.t[i], s.e[i], s.v[i], s.c[i], s.uv[i]});
    return all;
}

} // namespace Vy::Test
