#pragma once
// Closed B-rep bodies for the tessellation tests: a box of six plane faces,
// a cylinder (a revolved side face with a seam edge and two circular caps)
// and a sphere (one revolved face with a seam edge and two poles). Every
// face's surface normal points out of the solid and its loop runs counter-
// clockwise in the surface's parameters.

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "tests/core/model/BrepFixtures.h"

namespace Vy::Test {

// One co-edge of a loop being built: its edge (null for a pole), whether it
// runs against the edge's curve, and its trim curve.
struct TrimSpec
{
    boost::intrusive_ptr<VymEdge> edge;
    bool reversed = false;
    std::shared_ptr<ON_Curve> uv;
};

inline boost::intrusive_ptr<VymFace> AddFace(VymModel& model, VymBody& body, std::shared_ptr<ON_Surface> surface,
                                             const std::vector<TrimSpec>& trims)
{
    auto face = model.Create<VymFace>();
    auto carrier = model.Create<VymSurface>();
    carrier->SetPrimitive(std::move(surface));
    face->SetSurface(carrier);
    auto loop = model.Create<VymLoop>();
    for (const TrimSpec& trim : trims)
    {
        auto tedge = model.Create<VymTEdge>();
        auto curve = model.Create<VymUVCurve>();
        curve->SetPrimitive(trim.uv);
        tedge->SetUVCurve(curve);
        if (trim.edge)
            tedge->SetEdge(trim.edge);
        else
            tedge->SetDegenerate(true);
        tedge->SetReverse3D(trim.reversed);
        loop->AddTEdge(tedge);
    }
    face->AddLoop(loop);
    body.AddShape(face);
    return face;
}

inline boost::intrusive_ptr<VymEdge> CurveEdge(VymModel& model, std::shared_ptr<ON_Curve> curve,
                                               const boost::intrusive_ptr<VymVertex>& from,
                                               const boost::intrusive_ptr<VymVertex>& to)
{
    auto edge = model.Create<VymEdge>();
    auto carrier = model.Create<VymCurve>();
    carrier->SetPrimitive(std::move(curve));
    edge->SetCurve(carrier);
    edge->SetVertex(0, from);
    edge->SetVertex(1, to);
    return edge;
}

// The axis-aligned box [0, size.x] x [0, size.y] x [0, size.z].
inline void MakeBox(VymModel& model, VymBody& body, const ON_3dVector& size)
{
    std::array<boost::intrusive_ptr<VymVertex>, 8> vertices;
    const auto corner = [&](int bits) {
        return ON_3dPoint((bits & 1) ? size.x : 0.0, (bits & 2) ? size.y : 0.0, (bits & 4) ? size.z : 0.0);
    };
    for (int bits = 0; bits < 8; ++bits)
        vertices[static_cast<size_t>(bits)] = MakeVertex(model, corner(bits));
    std::map<std::pair<int, int>, boost::intrusive_ptr<VymEdge>> edges;
    const auto bitsOf = [&](const ON_3dPoint& p) {
        return (p.x > 0.5 * size.x ? 1 : 0) | (p.y > 0.5 * size.y ? 2 : 0) | (p.z > 0.5 * size.z ? 4 : 0);
    };
    // origin, u axis, v axis (unit directions; u x v points outwards).
    struct Side
    {
        ON_3dPoint origin;
        ON_3dVector u, v;
    };
    const ON_3dVector X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    const Side sides[6] = {
        {ON_3dPoint(0, 0, 0), Y, X}, {ON_3dPoint(0, 0, size.z), X, Y}, {ON_3dPoint(0, 0, 0), X, Z},
        {ON_3dPoint(0, size.y, 0), Z, X}, {ON_3dPoint(0, 0, 0), Z, Y}, {ON_3dPoint(size.x, 0, 0), Y, Z},
    };
    const auto extent = [&](const ON_3dVector& axis) { return axis * size; };
    for (const Side& side : sides)
    {
        const double lu = extent(side.u), lv = extent(side.v);
        auto plane = std::make_shared<ON_PlaneSurface>(ON_Plane(side.origin, side.u, side.v));
        plane->SetExtents(0, ON_Interval(0, lu), true);
        plane->SetExtents(1, ON_Interval(0, lv), true);
        const ON_2dPoint uv[4] = {ON_2dPoint(0, 0), ON_2dPoint(lu, 0), ON_2dPoint(lu, lv), ON_2dPoint(0, lv)};
        std::vector<TrimSpec> trims;
        for (int k = 0; k < 4; ++k)
        {
            const ON_2dPoint& a = uv[k];
            const ON_2dPoint& b = uv[(k + 1) % 4];
            const int from = bitsOf(side.origin + a.x * side.u + a.y * side.v);
            const int to = bitsOf(side.origin + b.x * side.u + b.y * side.v);
            const std::pair<int, int> key(std::min(from, to), std::max(from, to));
            auto& edge = edges[key];
            if (!edge)
                edge = MakeEdge(model, vertices[static_cast<size_t>(key.first)],
                                vertices[static_cast<size_t>(key.second)]);
            trims.push_back({edge, from != key.first, std::make_shared<ON_LineCurve>(a, b)});
        }
        AddFace(model, body, plane, trims);
    }
}

// The cylinder of radius r about the vertical axis through `at`, from its
// height to h above.
inline void MakeCylinder(VymModel& model, VymBody& body, double r, double h,
                         const ON_3dPoint& at = ON_3dPoint(0, 0, 0))
{
    const ON_3dVector o(at);
    auto bottom = MakeVertex(model, ON_3dPoint(r, 0, 0) + o);
    auto top = MakeVertex(model, ON_3dPoint(r, 0, h) + o);
    auto bottomCircle = CurveEdge(model, std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(0, 0, 0) + o, r)), bottom,
                                  bottom);
    auto topCircle = CurveEdge(model, std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(0, 0, h) + o, r)), top, top);
    auto seam = CurveEdge(model, std::make_shared<ON_LineCurve>(ON_3dPoint(r, 0, 0) + o, ON_3dPoint(r, 0, h) + o), bottom,
                          top);

    auto side = std::make_shared<ON_RevSurface>();
    side->m_curve = new ON_LineCurve(ON_3dPoint(r, 0, 0) + o, ON_3dPoint(r, 0, h) + o);
    side->m_axis = ON_Line(ON_3dPoint(0, 0, 0) + o, ON_3dPoint(0, 0, 1) + o);
    side->m_angle.Set(0.0, ON_2PI);
    side->m_t = side->m_angle;
    const ON_Interval v = side->Domain(1);
    const auto line = [](double u0, double v0, double u1, double v1) {
        return std::make_shared<ON_LineCurve>(ON_2dPoint(u0, v0), ON_2dPoint(u1, v1));
    };
    AddFace(model, body, side,
            {{bottomCircle, false, line(0, v[0], ON_2PI, v[0])},
             {seam, false, line(ON_2PI, v[0], ON_2PI, v[1])},
             {topCircle, true, line(ON_2PI, v[1], 0, v[1])},
             {seam, true, line(0, v[1], 0, v[0])}});

    // Bottom cap: (u, v) = (y, x), so the circle runs clockwise in (u, v)
    // and the cap's loop uses it backwards, starting at (0, r).
    auto bottomPlane = std::make_shared<ON_PlaneSurface>(ON_Plane(ON_3dPoint(0, 0, 0) + o, ON_3dVector(0, 1, 0),
                                                                  ON_3dVector(1, 0, 0)));
    bottomPlane->SetExtents(0, ON_Interval(-r, r), true);
    bottomPlane->SetExtents(1, ON_Interval(-r, r), true);
    const ON_Plane bottomTrim(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
    AddFace(model, body, bottomPlane, {{bottomCircle, true, std::make_shared<ON_ArcCurve>(ON_Circle(bottomTrim, r))}});

    auto topPlane = std::make_shared<ON_PlaneSurface>(ON_Plane(ON_3dPoint(0, 0, h) + o, ON_3dVector(1, 0, 0),
                                                               ON_3dVector(0, 1, 0)));
    topPlane->SetExtents(0, ON_Interval(-r, r), true);
    topPlane->SetExtents(1, ON_Interval(-r, r), true);
    AddFace(model, body, topPlane,
            {{topCircle, false, std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(0, 0, 0), r))}});
}

// The sphere of radius r about the origin: one face whose loop runs along
// the south pole, up the seam, along the north pole and down the seam.
inline void MakeSphere(VymModel& model, VymBody& body, double r)
{
    auto south = MakeVertex(model, ON_3dPoint(0, 0, -r));
    auto north = MakeVertex(model, ON_3dPoint(0, 0, r));
    const ON_Plane meridian(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, -1), ON_3dVector(1, 0, 0));
    const ON_Arc profile(ON_Circle(meridian, r), ON_PI);
    auto seam = CurveEdge(model, std::make_shared<ON_ArcCurve>(profile), south, north);
    auto sphere = std::make_shared<ON_RevSurface>();
    sphere->m_curve = new ON_ArcCurve(profile);
    sphere->m_angle.Set(0.0, ON_2PI);
    sphere->m_t = sphere->m_angle;
    const ON_Interval v = sphere->Domain(1);
    const auto line = [](double u0, double v0, double u1, double v1) {
        return std::make_shared<ON_LineCurve>(ON_2dPoint(u0, v0), ON_2dPoint(u1, v1));
    };
    AddFace(model, body, sphere,
            {{nullptr, false, line(0, v[0], ON_2PI, v[0])},
             {seam, false, line(ON_2PI, v[0], ON_2PI, v[1])},
             {nullptr, false, line(ON_2PI, v[1], 0, v[1])},
             {seam, true, line(0, v[1], 0, v[0])}});
}

// The torus about the z axis: tube radius r around the circle of radius R.
// One face whose loop runs along the outer equator, up the meridian seam,
// back along the equator and down the seam; both edges are closed and each
// is used twice by the face.
inline void MakeTorus(VymModel& model, VymBody& body, double R, double r)
{
    auto corner = MakeVertex(model, ON_3dPoint(R + r, 0, 0));
    const ON_Circle tube(ON_Plane(ON_3dPoint(R, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)), r);
    auto equator = CurveEdge(model, std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(0, 0, 0), R + r)), corner,
                             corner);
    auto seam = CurveEdge(model, std::make_shared<ON_ArcCurve>(tube), corner, corner);
    auto torus = std::make_shared<ON_RevSurface>();
    torus->m_curve = new ON_ArcCurve(tube);
    torus->m_angle.Set(0.0, ON_2PI);
    torus->m_t = torus->m_angle;
    const ON_Interval v = torus->Domain(1);
    const auto line = [](double u0, double v0, double u1, double v1) {
        return std::make_shared<ON_LineCurve>(ON_2dPoint(u0, v0), ON_2dPoint(u1, v1));
    };
    AddFace(model, body, torus,
            {{equator, false, line(0, v[0], ON_2PI, v[0])},
             {seam, false, line(ON_2PI, v[0], ON_2PI, v[1])},
             {equator, true, line(ON_2PI, v[1], 0, v[1])},
             {seam, true, line(0, v[1], 0, v[0])}});
}

// A 4 x 4 x 1 plate with a round through hole of radius r (below 2) at
// (2, 2): the top and bottom faces have an inner loop, the hole's wall faces
// the axis.
inline void MakePlateWithHole(VymModel& model, VymBody& body, double r = 1.0)
{
    MakeBox(model, body, ON_3dVector(4.0, 4.0, 1.0));
    auto shape = body.GetShapes().begin();
    const boost::intrusive_ptr<VymFace> bottomFace(static_cast<VymFace*>(shape->get()));
    const boost::intrusive_ptr<VymFace> topFace(static_cast<VymFace*>(std::next(shape)->get()));

    auto top = MakeVertex(model, ON_3dPoint(2 + r, 2, 1));
    auto bottom = MakeVertex(model, ON_3dPoint(2 + r, 2, 0));
    auto topCircle = CurveEdge(model, std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(2, 2, 1), r)), top, top);
    auto bottomCircle =
        CurveEdge(model, std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(2, 2, 0), r)), bottom, bottom);
    auto seam = CurveEdge(model, std::make_shared<ON_LineCurve>(ON_3dPoint(2 + r, 2, 1), ON_3dPoint(2 + r, 2, 0)), top, bottom);

    const auto innerLoop = [&](const boost::intrusive_ptr<VymFace>& face, const boost::intrusive_ptr<VymEdge>& edge,
                               bool reversed, const ON_Plane& trimPlane) {
        auto loop = model.Create<VymLoop>();
        auto tedge = model.Create<VymTEdge>();
        auto curve = model.Create<VymUVCurve>();
        curve->SetPrimitive(std::make_shared<ON_ArcCurve>(ON_Circle(trimPlane, r)));
        tedge->SetUVCurve(curve);
        tedge->SetEdge(edge);
        tedge->SetReverse3D(reversed);
        loop->AddTEdge(tedge);
        face->AddLoop(loop);
    };
    // Top: (u, v) = (x, y); the hole runs clockwise, against its edge.
    innerLoop(topFace, topCircle, true, ON_Plane(ON_3dPoint(2, 2, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, -1, 0)));
    // Bottom: (u, v) = (y, x); clockwise in (u, v) is the edge's own way.
    innerLoop(bottomFace, bottomCircle, false,
              ON_Plane(ON_3dPoint(2, 2, 0), ON_3dVector(0, 1, 0), ON_3dVector(1, 0, 0)));

    // The wall: the profile runs down, so the surface faces the axis.
    auto wall = std::make_shared<ON_RevSurface>();
    wall->m_curve = new ON_LineCurve(ON_3dPoint(2 + r, 2, 1), ON_3dPoint(2 + r, 2, 0));
    wall->m_axis = ON_Line(ON_3dPoint(2, 2, 0), ON_3dPoint(2, 2, 1));
    wall->m_angle.Set(0.0, ON_2PI);
    wall->m_t = wall->m_angle;
    const ON_Interval v = wall->Domain(1);
    const auto line = [](double u0, double v0, double u1, double v1) {
        return std::make_shared<ON_LineCurve>(ON_2dPoint(u0, v0), ON_2dPoint(u1, v1));
    };
    AddFace(model, body, wall,
            {{topCircle, false, line(0, v[0], ON_2PI, v[0])},
             {seam, false, line(ON_2PI, v[0], ON_2PI, v[1])},
             {bottomCircle, true, line(ON_2PI, v[1], 0, v[1])},
             {seam, true, line(0, v[1], 0, v[0])}});
}

// A loop on the unit sphere about the origin through its north pole: down
// the meridian at longitude 0.5 (co-edge against its edge) to latitude 45
// degrees, along that latitude to longitude 1.5, up the meridian to the pole.
struct PoleLoop
{
    boost::intrusive_ptr<VymLoop> loop;
    boost::intrusive_ptr<VymEdge> down, along, up;
};

inline PoleLoop MakePoleLoop(VymModel& model)
{
    const double s = std::sqrt(0.5);
    const auto direction = [](double lon) { return ON_3dVector(std::cos(lon), std::sin(lon), 0); };
    auto pole = MakeVertex(model, ON_3dPoint(0, 0, 1));
    auto a = MakeVertex(model, ON_3dPoint(s * std::cos(0.5), s * std::sin(0.5), s));
    auto b = MakeVertex(model, ON_3dPoint(s * std::cos(1.5), s * std::sin(1.5), s));
    const auto meridian = [&](double lon) {
        return std::make_shared<ON_ArcCurve>(
            ON_Arc(ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0), direction(lon), ON_3dVector(0, 0, 1)), 1.0),
                   ON_Interval(ON_PI / 4, ON_PI / 2)));
    };
    PoleLoop result;
    result.down = CurveEdge(model, meridian(0.5), a, pole);
    result.along = CurveEdge(model,
                             std::make_shared<ON_ArcCurve>(ON_Arc(
                                 ON_Circle(ON_Plane(ON_3dPoint(0, 0, s), direction(0.5), direction(0.5 + ON_PI / 2)), s),
                                 1.0)),
                             a, b);
    result.up = CurveEdge(model, meridian(1.5), b, pole);
    result.loop = model.Create<VymLoop>();
    for (const auto& [edge, reversed] :
         {std::pair{result.down, true}, std::pair{result.along, false}, std::pair{result.up, false}})
    {
        auto tedge = model.Create<VymTEdge>();
        tedge->SetEdge(edge);
        tedge->SetReverse3D(reversed);
        result.loop->AddTEdge(tedge);
    }
    return result;
}

} // namespace Vy::Test
