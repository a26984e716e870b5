// The NURBS entries other code hands coordinates and tolerances to (cached
// polylines, curve and surface trees and the nearest points over them, the
// thinning of polylines, interpolation, offsets, meshes of spheres, sharp
// edges), run on a model and on its twin moved far out, scaled, mirrored or
// given in another order (tests/support/Invariance.h); and each meeting
// non-finite or extreme input, which it refuses or answers with nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/nurbs/ApproximatePolyline.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/nurbs/CurveOffset.h"
#include "core/nurbs/MeshUtil.h"
#include "core/nurbs/NearestPoint.h"
#include "core/nurbs/NurbsConstruction.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_SurfaceTree.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/Invariance.h"
#include "tests/support/TestMeshes.h"

namespace {

using namespace Vy::Test::Invariance;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The curve's twin: its NURBS form moved by the relation, or run the other
// way (a curve's order).
ON_NurbsCurve TwinCurve(const ON_Curve& curve, const Relation& r)
{
    ON_NurbsCurve nurbs;
    curve.GetNurbForm(nurbs);
    if (r.kind == Kind::Permute)
        nurbs.Reverse();
    else
        nurbs.Transform(r.Xform());
    return nurbs;
}

ON_NurbsSurface TwinSurface(const ON_Surface& surface, const Relation& r)
{
    ON_NurbsSurface nurbs;
    surface.GetNurbForm(nurbs);
    if (r.kind == Kind::Permute)
        nurbs.Reverse(0);
    else
        nurbs.Transform(r.Xform());
    return nurbs;
}

std::vector<ON_3dPoint> Around(const ON_3dPoint& centre, double reach)
{
    std::vector<ON_3dPoint> points;
    for (int i = 0; i < 27; ++i)
        points.push_back(centre + ON_3dVector(reach * ((i % 3) - 1) * 0.9, reach * (((i / 3) % 3) - 1) * 1.1,
                                              reach * ((i / 9) - 1) * 0.7));
    return points;
}

// ---------------------------------------------------------------------------
// Roads

// The polyline cached in a NURBS curve at a distance tolerance (scaled with
// the curve): as many points, each the model's point mapped.
void CurvePolylineCache(const Relation& r)
{
    for (const ON_NurbsCurve& curve : {TwinCurve(ON_ArcCurve(Shapes::TiltedCircle()), Translate(0)),
                                       Shapes::WavyCubic(), Shapes::UnclampedRational()})
    {
        const double tolerance = 1e-3;
        const Vy::VyaNurbsCurve base(tolerance, curve, 1.0);
        const Vy::VyaNurbsCurve twin(tolerance * r.LengthFactor(), TwinCurve(curve, r), 1.0);
        const std::vector<ON_3dPoint>& a = base.GetPolyline();
        const std::vector<ON_3dPoint>& b = twin.GetPolyline();
        ASSERT_GT(a.size(), 3u);
        ASSERT_EQ(a.size(), b.size()) << "polyline points";
        const double size = ModelSize(a);
        for (size_t i = 0; i < a.size(); ++i)
        {
            const ON_3dPoint& mine = r.kind == Kind::Permute ? a[a.size() - 1 - i] : a[i];
            EXPECT_TRUE(SamePoint(mine, b[i], r, size, 1e-12)) << "point " << i;
        }
        double la = 0.0, lb = 0.0;
        base.GetLength(&la);
        twin.GetLength(&lb);
        EXPECT_TRUE(SameMeasure(la, lb, r, 1, size, 1e-12));
    }
}

void CurvePolylineCacheRefuses()
{
    // A tolerance that is not a positive number: the curve gets no cache, or
    // one that follows the curve; never a hang.
    const ON_NurbsCurve curve = Shapes::WavyCubic();
    for (double bad : {kNaN, -1.0, 0.0})
    {
        try
        {
            const Vy::VyaNurbsCurve c(bad, curve, 1.0);
            EXPECT_TRUE(c.GetPolyline().empty() || c.GetPolyline().size() >= 2) << bad;
        }
        catch (const std::domain_error&)
        {
        }
    }
    // A control point that is not finite: no curve tree.
    ON_NurbsCurve broken = curve;
    broken.SetCV(3, ON_3dPoint(kNaN, 0, 0));
    EXPECT_THROW(Vy::VyaNurbsCurve(1e-3, broken, 1.0), std::domain_error);
}

// The nearest point of a curve, searched over its tree.
void NearestPointOnCurve(const Relation& r)
{
    const ON_NurbsCurve curve = Shapes::WavyCubic();
    const ON_NurbsCurve twin = TwinCurve(curve, r);
    const double tolerance = 1e-9;
    ASSERT_TRUE(Vy::CreateCurveTree(1e-4, curve, 1.0));
    ASSERT_TRUE(Vy::CreateCurveTree(1e-4 * r.LengthFactor(), twin, 1.0));
    const double size = 8.0;
    for (const ON_3dPoint& q : Around(ON_3dPoint(3, 0.5, 0.5), 2.0))
    {
        double t = 0.0, d = 0.0, s = 0.0, e = 0.0;
        ASSERT_TRUE(Vy::CalcNearestPointOnCurve(tolerance, q, curve.CurveTree()->m_root, t, d, nullptr, 1e3));
        const ON_3dPoint p = r.kind == Kind::Permute ? q : r.Apply(q);
        ASSERT_TRUE(Vy::CalcNearestPointOnCurve(tolerance * r.LengthFactor(), p, twin.CurveTree()->m_root, s, e,
                                                nullptr, 1e3 * r.LengthFactor()));
        // Where the nearest point is not unique, the distance still is.
        EXPECT_TRUE(SameMeasure(d, e, r, 1, size, 1e-8)) << "from " << q.x << ", " << q.y << ", " << q.z;
    }
}

void NearestPointOnCurveRefuses()
{
    const ON_NurbsCurve curve = Shapes::WavyCubic();
    ASSERT_TRUE(Vy::CreateCurveTree(1e-4, curve, 1.0));
    for (double bad : NonFiniteValues())
    {
        double t = -7.0, d = 0.0;
        EXPECT_FALSE(Vy::CalcNearestPointOnCurve(1e-9, ON_3dPoint(1, bad, 0), curve.CurveTree()->m_root, t, d,
                                                 nullptr, 1e3))
            << "a point at " << bad;
        EXPECT_EQ(t, -7.0);
    }
}

// The nearest point of a surface, searched over its tree.
void NearestPointOnSurface(const Relation& r)
{
    for (const ON_NurbsSurface& surface : {Shapes::WavyPatch(), TwinSurface(Shapes::Torus(), Translate(0))})
    {
        const ON_NurbsSurface twin = TwinSurface(surface, r);
        ASSERT_TRUE(Vy::CreateSurfaceTree(1e-2, surface, nullptr));
        ASSERT_TRUE(Vy::CreateSurfaceTree(1e-2 * r.LengthFactor(), twin, nullptr));
        const double size = 6.0;
        for (const ON_3dPoint& q : Around(ON_3dPoint(1, 0.5, 0.5), 2.0))
        {
            ON_2dPoint uv, vw;
            double d = 0.0, e = 0.0;
            ASSERT_TRUE(
                Vy::CalcNearestPointOnSurface(1e-9, q, surface.SurfaceTree()->m_root, uv, d, nullptr, 1e3));
            const ON_3dPoint p = r.kind == Kind::Permute ? q : r.Apply(q);
            ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-9 * r.LengthFactor(), p, twin.SurfaceTree()->m_root, vw, e,
                                                      nullptr, 1e3 * r.LengthFactor()));
            EXPECT_TRUE(SameMeasure(d, e, r, 1, size, 1e-8)) << "from " << q.x << ", " << q.y << ", " << q.z;
        }
    }
}

void NearestPointOnSurfaceRefuses()
{
    const ON_NurbsSurface surface = Shapes::WavyPatch();
    ASSERT_TRUE(Vy::CreateSurfaceTree(1e-2, surface, nullptr));
    for (double bad : NonFiniteValues())
    {
        ON_2dPoint uv(-7, -7);
        double d = 0.0;
        EXPECT_FALSE(Vy::CalcNearestPointOnSurface(1e-9, ON_3dPoint(bad, 0, 0), surface.SurfaceTree()->m_root, uv,
                                                   d, nullptr, 1e3))
            << "a point at " << bad;
        EXPECT_EQ(uv.x, -7.0);
    }
}

// The point of a mesh nearest to a point, triangle by triangle.
void NearestPointOnMesh(const Relation& r)
{
    const MeshPtr model = TestMeshes::MakeSphere(ON_3dPoint(0.5, 0.25, -0.5), 1.0, 2);
    const MeshPtr twin = Twin(*model, r);
    for (const ON_3dPoint& q : Around(ON_3dPoint(0.5, 0.25, -0.5), 1.5))
    {
        const ON_3dPoint a = Vy::CalcNearestPointOnMesh(q, *model, nullptr);
        const ON_3dPoint b = Vy::CalcNearestPointOnMesh(r.Apply(q), *twin, nullptr);
        EXPECT_TRUE(SameMeasure(a.DistanceTo(q), b.DistanceTo(r.Apply(q)), r, 1, 2.0, 1e-12));
    }
}

void NearestPointOnMeshRefuses()
{
    const MeshPtr model = TestMeshes::MakeSphere(ON_3dPoint(0.5, 0.25, -0.5), 1.0, 2);
    for (double bad : NonFiniteValues())
    {
        size_t triangle = 12345;
        Vy::CalcNearestPointOnMesh(ON_3dPoint(0, bad, 0), *model, &triangle);
        EXPECT_EQ(triangle, 12345u) << "a point at " << bad << " is near no triangle";
    }
}

// A dense polyline thinned within a tolerance (scaled with it).
void ThinnedPolyline(const Relation& r)
{
    // A closed wavy loop (the swept area criterion on) and an open spiral.
    std::vector<ON_3dPoint> loop, spiral;
    for (int i = 0; i <= 400; ++i)
    {
        const double a = ON_2PI * i / 400;
        loop.emplace_back(2 * std::cos(a) + 0.05 * std::cos(7 * a), std::sin(a), 0.1 * std::sin(3 * a));
        spiral.emplace_back((1 + 0.2 * a) * std::cos(a), (1 + 0.2 * a) * std::sin(a), 0.05 * a);
    }
    loop.back() = loop.front();
    for (const auto& points : {loop, spiral})
    {
        for (const auto& [lengthRatio, areaRatio] : {std::pair(1.0, 1.0), std::pair(1e-4, 1e-3)})
        {
            std::vector<size_t> a, b;
            Vy::ApproximatePolyline(1e-3, points, a, lengthRatio, areaRatio);
            std::vector<ON_3dPoint> twin = points;
            if (r.kind == Kind::Permute)
                std::reverse(twin.begin(), twin.end());
            else
                twin = Twin(points, r);
            Vy::ApproximatePolyline(1e-3 * r.LengthFactor(), twin, b, lengthRatio, areaRatio);
            EXPECT_EQ(a.size(), b.size()) << "points kept, ratios " << lengthRatio << " and " << areaRatio;
        }
    }
}

void ThinnedPolylineRefuses()
{
    std::vector<ON_3dPoint> points;
    for (int i = 0; i < 50; ++i)
        points.emplace_back(i, std::sin(i * 0.3), 0);
    for (double bad : NonFiniteValues())
    {
        std::vector<size_t> kept;
        Vy::ApproximatePolyline(bad, points, kept, 1e-3, 1.0);
        EXPECT_TRUE(kept.empty() || kept.size() >= 2) << "tolerance " << bad;
        std::vector<ON_3dPoint> broken = points;
        broken[20].y = bad;
        kept.clear();
        Vy::ApproximatePolyline(1e-3, broken, kept, 1e-3, 1.0);
        // The point that is not finite is kept (it cannot lie within any
        // tolerance of a chord), or nothing is given.
        EXPECT_TRUE(kept.empty() || std::find(kept.begin(), kept.end(), size_t(20)) != kept.end())
            << "a point at " << bad;
    }
}

// A curve through points at parameters: the twin's curve through the twin's
// points is the curve moved.
void CurveInterpolation(const Relation& r)
{
    std::vector<std::pair<double, ON_4dPoint>> points, twin;
    for (int i = 0; i < 9; ++i)
    {
        const ON_3dPoint p(i * 0.5, std::sin(i * 0.7), 0.3 * std::cos(i));
        points.emplace_back(i * 0.5, ON_4dPoint(p.x, p.y, p.z, 1.0));
        const ON_3dPoint q = r.kind == Kind::Permute ? p : r.Apply(p);
        twin.emplace_back(i * 0.5, ON_4dPoint(q.x, q.y, q.z, 1.0));
    }
    const auto a = Vy::CreateNurbsCurveFromPassPoint(points);
    const auto b = Vy::CreateNurbsCurveFromPassPoint(twin);
    ASSERT_TRUE(a && b);
    for (double t = 0.0; t <= 4.0; t += 0.125)
        EXPECT_TRUE(SamePoint(a->PointAt(t), b->PointAt(t), r, 5.0, 1e-13)) << "at " << t;
}

void CurveInterpolationRefuses()
{
    for (double bad : NonFiniteValues())
    {
        std::vector<std::pair<double, ON_4dPoint>> points;
        for (int i = 0; i < 6; ++i)
            points.emplace_back(i, ON_4dPoint(i, i == 3 ? bad : 0.0, 0, 1));
        EXPECT_FALSE(Vy::CreateNurbsCurveFromPassPoint(points)) << "a point at " << bad;
        points[3].second.y = 0.0;
        points[2].first = bad;
        EXPECT_FALSE(Vy::CreateNurbsCurveFromPassPoint(points)) << "a parameter " << bad;
    }
}

// The mesh of a sphere at a distance tolerance (scaled with it).
void SphereMesh(const Relation& r)
{
    if (r.kind == Kind::Permute)
        return; // a centre and a radius have no order
    const ON_3dPoint centre(0.5, -0.25, 0.125);
    MeshPtr a(new Vy::VyaMesh), b(new Vy::VyaMesh);
    ASSERT_TRUE(Vy::MeshUtil::SetDataAsSphere(a, centre, 2.0, 1e-2));
    ASSERT_TRUE(Vy::MeshUtil::SetDataAsSphere(b, r.Apply(centre), 2.0 * r.LengthFactor(), 1e-2 * r.LengthFactor()));
    EXPECT_EQ(a->GetVertexIndexArray()->size(), b->GetVertexIndexArray()->size());
    // The volume of the sphere's mesh about its own centre.
    const double va = a->CalcVolume(centre), vb = b->CalcVolume(r.Apply(centre));
    // (a sphere made at the mirrored place faces out as every sphere does)
    EXPECT_TRUE(SameMeasure(va, vb, r, 3, 4.0, 1e-12));
}

void SphereMeshRefuses()
{
    for (double bad : NonFiniteValues())
    {
        MeshPtr mesh(new Vy::VyaMesh);
        EXPECT_FALSE(Vy::MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, bad, 0), 1.0, 1e-2)) << "centre " << bad;
        EXPECT_FALSE(Vy::MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), bad, 1e-2)) << "radius " << bad;
        EXPECT_FALSE(Vy::MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), 1.0, bad) &&
                     mesh->GetVertexIndexArray()->size() > 10'000'000)
            << "tolerance " << bad;
    }
}

// Sharp, free and multiple edges: angles and topology, the same at any place
// and size.
void SharpEdges(const Relation& r)
{
    // A sphere with a cap cut off: free edges round the hole, sharp edges none
    // at 30 degrees, many at 5.
    MeshPtr model = TestMeshes::MakeSphere(ON_3dPoint(0.5, 0.25, -0.5), 1.0, 2);
    auto& triangles = *model->GetModifiableVertexIndexArray();
    triangles.erase(triangles.begin(), triangles.begin() + 7);
    const MeshPtr twin = Twin(*model, r);
    for (double angle : {5.0, 30.0})
    {
        Vy::MeshUtil::EdgeList sharpA, freeA, multiA, sharpB, freeB, multiB;
        Vy::MeshUtil::GetSharpFreeMultiEdges(boost::static_pointer_cast<Vy::VyaMesh>(model), angle, sharpA, freeA,
                                             multiA);
        Vy::MeshUtil::GetSharpFreeMultiEdges(boost::static_pointer_cast<Vy::VyaMesh>(twin), angle, sharpB, freeB,
                                             multiB);
        EXPECT_EQ(sharpA.size(), sharpB.size()) << "sharp at " << angle;
        EXPECT_EQ(freeA.size(), freeB.size());
        EXPECT_EQ(multiA.size(), multiB.size());
    }
}

void SharpEdgesRefuse()
{
    for (double bad : NonFiniteValues())
    {
        MeshPtr model = TestMeshes::MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 1);
        (*model->GetModifiableVertexArray())[3].z = bad;
        Vy::MeshUtil::EdgeList sharp, free, multi;
        Vy::MeshUtil::GetSharpFreeMultiEdges(boost::static_pointer_cast<Vy::VyaMesh>(model), 30.0, sharp, free,
                                             multi);
        EXPECT_TRUE(free.empty() && multi.empty()) << "a corner at " << bad << " changes no topology";
    }
}

// A polyline offset within its plane by a distance (scaled with it).
void CurveOffset(const Relation& r)
{
    if (r.kind == Kind::Permute)
        return; // the offset's side follows the direction of travel
    const std::vector<ON_3dPoint> corners = {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2.5, 1, 0),
                                             ON_3dPoint(1, 2, 0), ON_3dPoint(0, 1.5, 0)};
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    // A mirror turns the plane's normal: the twin's plane keeps the mirrored
    // frame, so the offset goes to the mirrored side.
    const ON_Plane twinPlane(r.Apply(plane.origin), r.ApplyToVector(plane.xaxis), r.ApplyToVector(plane.yaxis));
    for (auto style : {Vy::CurveOffsetSharp, Vy::CurveOffsetRound})
    {
        const auto a = Vy::OffsetCurveOnPlane(std::make_shared<ON_PolylineCurve>(corners), plane, 0.2, 1e-3, style);
        const auto b = Vy::OffsetCurveOnPlane(std::make_shared<ON_PolylineCurve>(Twin(corners, r)), twinPlane,
                                              0.2 * r.LengthFactor(), 1e-3 * r.LengthFactor(), style);
        ASSERT_TRUE(a && b);
        double la = 0.0, lb = 0.0;
        a->GetLength(&la);
        b->GetLength(&lb);
        EXPECT_TRUE(SameMeasure(la, lb, r, 1, 3.0, 1e-12)) << "style " << style;
        EXPECT_TRUE(SamePoint(a->PointAtStart(), b->PointAtStart(), r, 3.0, 1e-12));
        EXPECT_TRUE(SamePoint(a->PointAtEnd(), b->PointAtEnd(), r, 3.0, 1e-12));
    }
}

void CurveOffsetRefuses()
{
    const std::vector<ON_3dPoint> corners = {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2.5, 1, 0)};
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    for (double bad : NonFiniteValues())
    {
        EXPECT_THROW(Vy::OffsetCurveOnPlane(std::make_shared<ON_PolylineCurve>(corners), plane, bad, 1e-3,
                                            Vy::CurveOffsetSharp),
                     std::runtime_error);
        std::vector<ON_3dPoint> broken = corners;
        broken[1].y = bad;
        try
        {
            const auto c = Vy::OffsetCurveOnPlane(std::make_shared<ON_PolylineCurve>(broken), plane, 0.2, 1e-3,
                                                  Vy::CurveOffsetSharp);
            if (c)
            {
                EXPECT_TRUE(IsFinite(c->PointAtStart()) && IsFinite(c->PointAtEnd()))
                    << "an offset through a point at " << bad;
            }
        }
        catch (const std::runtime_error&)
        {
        }
    }
}

// ---------------------------------------------------------------------------
// The table

const std::vector<LibraryRoad>& Roads()
{
    static const std::vector<LibraryRoad> roads = {
        {"CurvePolylineCache", CurvePolylineCache, CurvePolylineCacheRefuses},
        {"NearestPointOnCurve", NearestPointOnCurve, NearestPointOnCurveRefuses},
        {"NearestPointOnSurface", NearestPointOnSurface, NearestPointOnSurfaceRefuses},
        {"NearestPointOnMesh", NearestPointOnMesh, NearestPointOnMeshRefuses},
        {"ThinnedPolyline", ThinnedPolyline, ThinnedPolylineRefuses},
        {"CurveInterpolation", CurveInterpolation, CurveInterpolationRefuses},
        {"SphereMesh", SphereMesh, SphereMeshRefuses},
        {"SharpEdges", SharpEdges, SharpEdgesRefuse},
        {"CurveOffset", CurveOffset, CurveOffsetRefuses},
    };
    return roads;
}

INVARIANCE_ROAD_TESTS(NurbsInvariance, Roads);

} // namespace
