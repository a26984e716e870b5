/*
 * Turns the pieces of an FTF file into shapes of a model body. AddPieceToBody sends a polygon set
 * to the mesh builder and the other types to BuildPrismFaces, which takes an outline from
 * BuildBaseLoop, lays it on a plane face and sweeps that face along the axis. BuildPrismFaces
 * calls itself for the holes before it adds its own base face, which is why their shapes come
 * first in the body. Outline, surface and the final orientation tests rest on the same base plane,
 * so a change to one must be carried to the others.
 */
#include "app/exchange/FtfPieceBuilder.h"

#include "core/brep/BrepFaceCollectors.h"
#include "core/brep/FaceExtrusion.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/opennurbs/ON_PlaneSurface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <cmath>
#include <map>
#include <set>

namespace FTF {

namespace {

// An arc prism thinner or shorter than this builds nothing.
constexpr double kThinArcPrism = 0.0001;
// Holes reach this fraction of their height beyond each end of their body.
constexpr double kHoleStretch = 1.01;

// Gives the colour for both the base face's material and its edges; a type other than the four
// prisms comes out black.
ON_Color TypeColor(int type)
{
    switch (type) {
    case kCuboid: return ON_Color(55, 88, 219, 255);
    case kCylinder: return ON_Color(235, 215, 40, 255);
    case kArcPrism: return ON_Color(207, 120, 67, 255);
    case kPolygonPrism: return ON_Color(97, 196, 79, 255);
    default: return ON_Color(0, 0, 0, 255);
    }
}

// Indexed by the hole kind less one, so kind 1 takes the first entry. A kind outside 1 to 3 has no
// entry, and its faces keep the colour of their piece type.
const ON_Color kHoleColors[3] = {ON_Color(0, 0, 0, 0), ON_Color(128, 0, 255, 0), ON_Color(255, 0, 0, 0)};

boost::intrusive_ptr<Vy::VymMaterial> MakeMaterial(Vy::VymModel* model, const ON_Color& diffuse)
{
    auto material = Vy::CreateModelObject<Vy::VymMaterial>(model);
    material->SetDefault(0);
    material->GetModifiablePrimitive(0)->SetDiffuse(diffuse);
    return material;
}

// The scale by `factor` along the unit `axis` about `center`:
// x -> c + (x - c) + (factor - 1) ((x - c) . a) a.
ON_Xform StretchAlong(const ON_3dPoint& center, const ON_3dVector& axis, double factor)
{
    // Starts as the identity and gains (factor - 1) times the axis's outer product: with axis (0,
    // 0, 1) and factor 1.01 only m_xform[2][2] changes, to 1.01, so sizes across the axis stay as
    // they are.
    ON_Xform stretch(1.0);
    const double a[3] = {axis.x, axis.y, axis.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            stretch.m_xform[i][j] += (factor - 1.0) * a[i] * a[j];
    ON_Xform to(1.0), back(1.0);
    to.Translation(ON_3dVector(center));
    back.Translation(-ON_3dVector(center));
    // Applied right to left: the centre goes to the origin, the stretch acts there, and the centre
    // goes back. The centre thus stays fixed; a hole 100 high stretched by 1.01 about its
    // mid-height becomes 101 high, 0.5 more at each end.
    return to * stretch * back;
}

ON_3dVector UnitFrom(const ON_3dPoint& from, const ON_3dPoint& to)
{
    ON_3dVector v = to - from;
    // Coincident points have no direction; the zero vector lets a caller test for this with
    // IsZero.
    if (!v.Unitize())
        return ON_3dVector(0, 0, 0);
    return v;
}

boost::intrusive_ptr<Vy::VymVertex> MakeVertex(Vy::VymModel* model, const ON_3dPoint& point)
{
    auto vertex = Vy::CreateModelObject<Vy::VymVertex>(model);
    vertex->SetPoint(point);
    return vertex;
}

// Neighbouring edges are joined only by sharing a vertex object, so callers must pass the same one
// to both. The curve has to run from `from` to `to`; this is not checked.
boost::intrusive_ptr<Vy::VymEdge> MakeEdge(Vy::VymModel* model, std::shared_ptr<ON_Curve> curve,
                                           const boost::intrusive_ptr<Vy::VymVertex>& from,
                                           const boost::intrusive_ptr<Vy::VymVertex>& to)
{
    auto edge = Vy::CreateModelObject<Vy::VymEdge>(model);
    auto carrier = Vy::CreateModelObject<Vy::VymCurve>(model);
    carrier->SetPrimitive(std::move(curve));
    edge->SetCurve(carrier);
    edge->SetVertex(0, from);
    edge->SetVertex(1, to);
    return edge;
}

boost::intrusive_ptr<Vy::VymLoop> BuildCircleLoop(Vy::VymModel* model, const Piece& piece)
{
    // The radius is the vector's length divided by the square root of two: components 5 and 5 have
    // length 7.07 and give radius 5.
    const ON_Circle circle(ON_Plane(piece.m_origin, piece.GetAxis()), piece.m_radiusVector.Length() / std::sqrt(2.0));
    // A zero radius makes the circle invalid, and the piece then has no outline.
    if (!circle.IsValid())
        return nullptr;
    // Two half arcs give the loop two distinct vertices, so that no edge starts and ends at the
    // same one.
    return BuildCurveLoop(model, {std::make_shared<ON_ArcCurve>(ON_Arc(circle, ON_Interval(0.0, ON_PI))),
                                  std::make_shared<ON_ArcCurve>(ON_Arc(circle, ON_Interval(ON_PI, 2.0 * ON_PI)))});
}

// An annular sector: out along the start radius, round the outer arc, in
// along the end radius and back round the inner arc (none for a pie slice).
boost::intrusive_ptr<Vy::VymLoop> BuildSectorLoop(Vy::VymModel* model, const Piece& piece)
{
    if (piece.m_points.empty())
        return nullptr;
    // Only the first point is used: it is the start of the outer arc, and its distance from the
    // origin is the outer radius.
    const ON_3dPoint& s = piece.m_points.front();
    const double w = piece.m_widthVector.y;
    const double angle = piece.m_dAngle * ON_PI / 180.0;
    const ON_3dVector startRadial = UnitFrom(piece.m_origin, s);
    if (startRadial.IsZero())
        return nullptr;
    // With the origin at zero, s = (10, 0, 0), w = 4 and 90 degrees about z, si is (6, 0, 0), e is
    // (0, 10, 0) and ei is (0, 6, 0).
    const ON_3dPoint si = s - w * startRadial;

    ON_Arc outer;
    if (!MakeRotatedArc(piece.m_origin, s, piece.m_axis, angle, outer))
        return nullptr;
    const ON_3dPoint e = outer.EndPoint();
    ON_3dPoint ei = e - w * UnitFrom(piece.m_origin, e);
    // When the width equals the outer radius, both inner points fall on the centre and an inner
    // arc would have no extent. Setting ei to si then makes the end line finish exactly where the
    // start line begins, which closes the loop with three curves.
    const bool pie = ei.DistanceTo(si) < 0.001;
    if (pie)
        ei = si;

    std::vector<std::shared_ptr<ON_Curve>> curves;
    curves.push_back(std::make_shared<ON_LineCurve>(si, s));
    curves.push_back(std::make_shared<ON_ArcCurve>(outer));
    curves.push_back(std::make_shared<ON_LineCurve>(e, ei));
    if (!pie) {
        ON_Arc inner;
        if (!MakeRotatedArc(piece.m_origin, si, piece.m_axis, angle, inner))
            return nullptr;
        auto innerCurve = std::make_shared<ON_ArcCurve>(inner);
        // The inner arc is made from si to ei like the outer one, but the outline comes back along
        // it, so it must run from ei to si.
        if (!innerCurve->Reverse())
            return nullptr;
        curves.push_back(std::move(innerCurve));
    }
    return BuildCurveLoop(model, curves);
}

} // namespace

bool MakeRotatedArc(const ON_3dPoint& center, const ON_3dPoint& start, const ON_3dVector& axis, double angle,
                    ON_Arc& arc)
{
    // At a full turn the three points coincide in pairs and define no arc.
    if (axis.IsZero() || !std::isfinite(angle) || angle == 0.0 || std::abs(angle) >= 2.0 * ON_PI)
        return false;
    // Half the turn is applied twice, giving the middle and the end point. For 90 degrees about z
    // from (10, 0, 0) these are (7.07, 7.07, 0) and (0, 10, 0). The middle point fixes which way
    // round the arc goes, so a negative angle works as well.
    ON_Xform half(1.0);
    half.Rotation(0.5 * angle, axis, center);
    const ON_3dPoint middle = half * start;
    return arc.Create(start, middle, half * middle);
}

boost::intrusive_ptr<Vy::VymLoop> BuildPolygonLoop(Vy::VymModel* model, const std::vector<ON_3dPoint>& points,
                                                   const ON_3dPoint& origin, const ON_3dVector& xAxis,
                                                   const ON_3dVector& yAxis)
{
    if (points.empty())
        return nullptr;
    std::vector<boost::intrusive_ptr<Vy::VymVertex>> vertices;
    for (const ON_3dPoint& point : points)
        vertices.push_back(MakeVertex(model, point));
    // Dot products with the axes give lengths in the plane, so the axes must be unit and
    // perpendicular for these lines to fit the surface's parameters.
    auto planar = [&](const ON_3dPoint& p) { return ON_2dPoint((p - origin) * xAxis, (p - origin) * yAxis); };
    auto loop = Vy::CreateModelObject<Vy::VymLoop>(model);
    for (size_t i = 0; i < points.size(); ++i) {
        // The modulo closes the polygon: with four points the last edge runs from point 3 to point
        // 0 and reuses the first vertex.
        const size_t next = (i + 1) % points.size();
        auto tedge = Vy::CreateModelObject<Vy::VymTEdge>(model);
        auto uv = Vy::CreateModelObject<Vy::VymUVCurve>(model);
        uv->SetPrimitive(std::make_shared<ON_LineCurve>(planar(points[i]), planar(points[next])));
        tedge->SetUVCurve(uv);
        tedge->SetEdge(MakeEdge(model, std::make_shared<ON_LineCurve>(points[i], points[next]), vertices[i],
                                vertices[next]));
        loop->AddTEdge(tedge);
    }
    return loop;
}

boost::intrusive_ptr<Vy::VymLoop> BuildCurveLoop(Vy::VymModel* model,
                                                 const std::vector<std::shared_ptr<ON_Curve>>& curves)
{
    if (curves.empty())
        return nullptr;
    // One vertex per curve, at its start. The curve's end is taken to meet the next one's start
    // without a check, so callers must pass the curves head to tail and closed.
    std::vector<boost::intrusive_ptr<Vy::VymVertex>> vertices;
    for (const auto& curve : curves)
        vertices.push_back(MakeVertex(model, curve->PointAtStart()));
    auto loop = Vy::CreateModelObject<Vy::VymLoop>(model);
    for (size_t i = 0; i < curves.size(); ++i) {
        auto tedge = Vy::CreateModelObject<Vy::VymTEdge>(model);
        tedge->SetEdge(MakeEdge(model, curves[i], vertices[i], vertices[(i + 1) % curves.size()]));
        loop->AddTEdge(tedge);
    }
    return loop;
}

boost::intrusive_ptr<Vy::VymLoop> BuildBaseLoop(Vy::VymModel* model, const Piece& piece, const ON_3dPoint& origin,
                                                const ON_3dVector& xAxis, const ON_3dVector& yAxis)
{
    switch (piece.m_nType) {
    case kCuboid: {
        ON_Plane plane;
        double width = 0, height = 0;
        // Only width and height are taken from this call; the corners are laid out from the origin
        // and axes the caller passed.
        if (!piece.GetBasePlane(plane, width, height))
            return nullptr;
        // For width 4 and height 2 the corners are (0, 0), (4, 0), (4, 2) and (0, 2) in the plane,
        // counter-clockwise about its normal.
        const std::vector<ON_3dPoint> corners = {origin, origin + width * xAxis, origin + width * xAxis + height * yAxis,
                                                 origin + height * yAxis};
        return BuildPolygonLoop(model, corners, origin, xAxis, yAxis);
    }
    case kPolygonPrism:
        return BuildPolygonLoop(model, piece.m_points, origin, xAxis, yAxis);
    case kCylinder:
        return BuildCircleLoop(model, piece);
    case kArcPrism:
        return BuildSectorLoop(model, piece);
    default:
        return nullptr;
    }
}

bool BuildPrismFaces(boost::intrusive_ptr<Vy::VymBody> body, const std::shared_ptr<Piece>& piece,
                     std::vector<boost::intrusive_ptr<Vy::VymFace>>& faces,
                     std::vector<std::shared_ptr<Piece>>* unbuiltHoles)
{
    if (!body || !piece)
        return false;
    Vy::VymModel* model = body->GetModel();
    ON_Plane plane;
    double width = 0, height = 0;
    const ON_3dVector axis = piece->GetAxis();
    if (axis.IsZero() || !piece->GetBasePlane(plane, width, height))
        return false;
    // Made before anything reaches the body, so a piece without an outline leaves the body
    // unchanged and its holes are not tried.
    auto loop = BuildBaseLoop(model, *piece, plane.origin, plane.xaxis, plane.yaxis);
    if (!loop)
        return false;

    auto face = Vy::CreateModelObject<Vy::VymFace>(model);
    auto surface = Vy::CreateModelObject<Vy::VymSurface>(model);
    face->SetSurface(surface);
    auto base = std::make_shared<ON_PlaneSurface>(plane);
    // The last argument makes the parameter domain follow the extents, so surface parameters are
    // lengths from the plane's origin, as in the polygon's parameter-space lines.
    base->SetExtents(0, ON_Interval(0.0, width), true);
    base->SetExtents(1, ON_Interval(0.0, height), true);
    surface->SetPrimitive(base);
    const ON_Color color = TypeColor(piece->m_nType);
    surface->SetMaterial(MakeMaterial(model, color));
    face->AddLoop(loop);
    std::vector<boost::intrusive_ptr<Vy::VymEdge>> edges;
    CollectLoopEdges(loop, edges);
    for (const auto& edge : edges)
        edge->SetColor(color);

    boost::intrusive_ptr<Vy::VymMaterial> holeMaterials[3];
    for (int kind = 0; kind < 3; ++kind)
        holeMaterials[kind] = MakeMaterial(model, kHoleColors[kind]);
    for (const std::shared_ptr<Piece>& hole : piece->m_holes) {
        std::vector<boost::intrusive_ptr<Vy::VymFace>> holeFaces;
        // A hole that fails is only noted and does not fail its body. The recursion passes the
        // same list on, so holes nested in a hole are reported there too.
        if (!BuildPrismFaces(body, hole, holeFaces, unbuiltHoles) && unbuiltHoles)
            unbuiltHoles->push_back(hole);
        // The faces of one hole share edges and vertices: one set of moved
        // objects moves each once.
        const ON_Xform stretch = StretchAlong(hole->GetCenter(), hole->GetAxis(), kHoleStretch);
        std::set<void*> moved;
        for (const auto& holeFace : holeFaces) {
            if (hole->m_nHoleKind >= 1 && hole->m_nHoleKind <= 3 && holeFace->GetSurface())
                holeFace->GetSurface()->SetMaterial(holeMaterials[hole->m_nHoleKind - 1]);
            holeFace->Transform(stretch, moved);
            SetPieceName(holeFace, hole);
            faces.push_back(holeFace);
        }
    }

    SetPieceName(face, piece);
    faces.push_back(face);
    body->AddShape(face);
    // The sweep keeps the base face as the solid's bottom, which must face
    // away from the sweep. Outlines turn counter-clockwise about the base
    // plane's normal, as a face's outer loop must, except an arc prism's,
    // which turns about the prism's own axis and may turn the other way.
    const ON_3dVector sweep = axis * piece->GetHeight();
    // The test uses m_axis because BuildSectorLoop turned the arcs about that vector.
    if (piece->m_nType == kArcPrism && piece->m_axis * plane.Normal() < 0.0)
        loop->Reverse();
    // With normal (0, 0, 1) and height 10 the sweep is (0, 0, 10) and the product is positive, so
    // the face is turned to look down. A plane whose normal already points against the sweep is
    // left alone.
    if (plane.Normal() * sweep > 0.0)
        face->Reverse();
    std::vector<boost::intrusive_ptr<Vy::VymFace>> swept;
    if (Vy::ExtrudeFace(face, sweep, swept))
        for (const auto& sweptFace : swept) {
            body->AddShape(sweptFace);
            faces.push_back(sweptFace);
        }
    return true;
}

bool BuildPolygonSetMesh(boost::intrusive_ptr<Vy::VymBody> body, const std::shared_ptr<Piece>& piece)
{
    if (!body || !piece)
        return false;
    auto vertices = std::make_shared<Vy::VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>();
    std::map<ON_3dPoint, size_t> welded;   // the reader lets no NaN through
    for (const Triangle& triangle : piece->m_triangles) {
        Vy::VyaMeshPrimitive::TriangleIndex index;
        for (size_t corner = 0; corner < 3; ++corner) {
            // The index offered is the slot the next push_back fills, and it is kept only for a
            // new corner. Triangles A B C and A C D become 0 1 2 and 0 2 3, with four vertices
            // stored instead of six.
            const auto [it, added] = welded.try_emplace(triangle.m_corners[corner], vertices->size());
            if (added)
                vertices->push_back(triangle.m_corners[corner]);
            index[corner] = it->second;
        }
        triangles->push_back(index);
    }
    boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    // Needs both arrays in place, since the normals are computed from them.
    mesh->CreateNormalPerTriangle();
    auto shape = Vy::CreateModelObject<Vy::VymMesh>(body->GetModel());
    shape->SetPrimitive(mesh);
    SetPieceName(shape, piece);
    body->AddShape(shape);
    return true;
}

bool AddPieceToBody(boost::intrusive_ptr<Vy::VymBody> body, const std::shared_ptr<Piece>& piece,
                    std::vector<std::shared_ptr<Piece>>* unbuiltHoles)
{
    if (!piece)
        return false;
    if (piece->m_nType == kPolygonSet) {
        // A polygon set has no axis to build its holes along.
        const bool built = BuildPolygonSetMesh(body, piece);
        // The holes are listed only when the mesh was built; otherwise the false result has the
        // caller name the body itself.
        if (built && unbuiltHoles)
            unbuiltHoles->insert(unbuiltHoles->end(), piece->m_holes.begin(), piece->m_holes.end());
        return built;
    }
    // Compared without taking absolute values, so a zero or negative width or angle is skipped as
    // well. The angle is in degrees here. Returning true keeps the piece from being reported as
    // unbuilt, and its holes are skipped with it.
    if (piece->m_nType == kArcPrism && (piece->m_widthVector.y < kThinArcPrism || piece->m_dAngle < kThinArcPrism))
        return true;
    std::vector<boost::intrusive_ptr<Vy::VymFace>> faces;
    // The face list is dropped here, as the shapes are already in the body; it matters only to the
    // recursive call, which stretches and names a hole's faces.
    return BuildPrismFaces(body, piece, faces, unbuiltHoles);
}

} // namespace FTF
