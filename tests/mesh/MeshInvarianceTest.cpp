// The mesh primitive's measures and operations run on a mesh and on its
// twin: moved far out, scaled, mirrored (wound to keep facing out) or given
// in another order (tests/support/Invariance.h). And each meeting
// non-finite or extreme input, which it refuses or answers soundly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "mesh/VyaMesh.h"
#include "tests/support/Invariance.h"
#include "tests/support/TestMeshes.h"

namespace {

using namespace Vy::Test::Invariance;
using Vy::VyaMeshPrimitive;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const ON_3dPoint kCentre(0.5, -0.25, 0.125);

MeshPtr Sphere() { return TestMeshes::MakeSphere(kCentre, 1.0, 2); }

// The sphere with a cap of triangles taken off: an open mesh.
MeshPtr OpenSphere()
{
    MeshPtr mesh = Sphere();
    auto& triangles = *mesh->GetModifiableVertexIndexArray();
    triangles.erase(triangles.begin(), triangles.begin() + 9);
    return mesh;
}

double Area(const VyaMeshPrimitive& mesh)
{
    double area = 0.0;
    for (size_t t = 0; t < mesh.GetVertexIndexArray()->size(); ++t)
        area += mesh.GetTriangleArea(t);
    return area;
}

// The point a relation's twin keeps where the model keeps kCentre.
ON_3dPoint Centre(const Relation& r) { return r.kind == Kind::Permute ? kCentre : r.Apply(kCentre); }

void Measures(const Relation& r)
{
    const MeshPtr model = Sphere();
    const MeshPtr twin = Twin(*model, r);
    const double size = ModelSize(*model);
    // The volume about the mesh's own centre, and about its first vertex.
    EXPECT_TRUE(SameMeasure(model->CalcVolume(kCentre), twin->CalcVolume(Centre(r)), r, 3, size, 1e-14));
    EXPECT_GT(twin->CalcVolume(twin->GetVertexArray()->front()), 0.0) << "the twin faces out";
    EXPECT_TRUE(SameMeasure(Area(*model), Area(*twin), r, 2, size, 1e-14));
    ON_BoundingBox a, b;
    ASSERT_TRUE(model->CalcBoundingBox(a));
    ASSERT_TRUE(twin->CalcBoundingBox(b));
    ON_BoundingBox back;
    back.Set(r.Unapply(b.m_min), false);
    back.Set(r.Unapply(b.m_max), true);
    EXPECT_TRUE(SamePoint(a.m_min, r.Apply(back.m_min), r, size, 0.0));
    EXPECT_TRUE(SamePoint(a.m_max, r.Apply(back.m_max), r, size, 0.0));
}

void MeasuresRefuse()
{
    for (double bad : NonFiniteValues())
    {
        MeshPtr mesh = Sphere();
        (*mesh->GetModifiableVertexArray())[5].z = bad;
        EXPECT_FALSE(std::isfinite(mesh->CalcVolume(kCentre))) << "a volume with a corner at " << bad;
        EXPECT_FALSE(std::isfinite(Area(*mesh))) << "an area with a corner at " << bad;
    }
}

// Normals, per vertex and per triangle: the twin's are the model's turned by
// the relation (unit vectors).
void Normals(const Relation& r)
{
    const MeshPtr model = Sphere();
    const MeshPtr twin = Twin(*model, r);
    for (bool perVertex : {false, true})
    {
        const MeshPtr a = Twin(*model, Translate(0)), b = Twin(*twin, Translate(0));
        ASSERT_TRUE(perVertex ? a->CreateNormalPerVertex() : a->CreateNormalPerTriangle());
        ASSERT_TRUE(perVertex ? b->CreateNormalPerVertex() : b->CreateNormalPerTriangle());
        // The normal of each triangle's first corner, matched by position.
        auto cornerNormal = [&](const MeshPtr& mesh, size_t t) {
            const auto& indices = *mesh->GetNormalIndexArray();
            const size_t n = indices.index() == VyaMeshPrimitive::kPerCorner
                                 ? std::get<VyaMeshPrimitive::kPerCorner>(indices)[t][0]
                                 : std::get<VyaMeshPrimitive::kPerTriangle>(indices)[t];
            return (*mesh->GetNormalArray())[n];
        };
        std::map<std::tuple<double, double, double>, ON_3dVector> byCorner;
        for (size_t t = 0; t < a->GetVertexIndexArray()->size(); ++t)
        {
            const auto& tri = (*a->GetVertexIndexArray())[t];
            const ON_3dPoint p = (*a->GetVertexArray())[tri[0]];
            const ON_3dPoint q = (*a->GetVertexArray())[tri[1]];
            const ON_3dPoint s = (*a->GetVertexArray())[tri[2]];
            const ON_3dPoint c = (p + q + s) / 3.0;
            byCorner[{std::round(c.x * 1e6), std::round(c.y * 1e6), std::round(c.z * 1e6)}] = cornerNormal(a, t);
        }
        size_t compared = 0;
        for (size_t t = 0; t < b->GetVertexIndexArray()->size(); ++t)
        {
            const auto& tri = (*b->GetVertexIndexArray())[t];
            ON_3dPoint c(0, 0, 0);
            for (int k = 0; k < 3; ++k)
                c = c + ON_3dVector(r.Unapply((*b->GetVertexArray())[tri[k]])) / 3.0;
            const auto it = byCorner.find({std::round(c.x * 1e6), std::round(c.y * 1e6), std::round(c.z * 1e6)});
            if (it == byCorner.end() || perVertex)
                continue; // per vertex: the corner's normal depends on which corner is first
            ++compared;
            const ON_3dVector expected = r.ApplyToVector(it->second) / r.ApplyToVector(it->second).Length();
            // A normal is a cross product of sides, which the twin holds to
            // the ulps of where it lies: it turns by that over a side's length
            // (the sphere's sides are longer than 0.2).
            EXPECT_LT((cornerNormal(b, t) - expected).Length(), LengthTolerance(2.0, 1e-14, r) / 0.2)
                << "triangle " << t;
        }
        if (!perVertex)
        {
            EXPECT_EQ(compared, b->GetVertexIndexArray()->size());
        }
        // Every normal a unit vector.
        for (const ON_3dVector& n : *b->GetNormalArray())
            EXPECT_NEAR(n.Length(), 1.0, 1e-12);
    }
}

void NormalsRefuse()
{
    for (double bad : NonFiniteValues())
    {
        MeshPtr mesh = Sphere();
        (*mesh->GetModifiableVertexArray())[5].z = bad;
        ASSERT_TRUE(mesh->CreateNormalPerVertex());
        // Only the corners near the bad one may lose their normals: those of
        // its triangles and of the vertices around it (a sphere's vertex has
        // at most six triangles).
        size_t sound = 0;
        for (const ON_3dVector& n : *mesh->GetNormalArray())
            sound += std::isfinite(n.x) && std::fabs(n.Length() - 1.0) < 1e-9 ? 1 : 0;
        EXPECT_GE(sound + 6 * 3, mesh->GetNormalArray()->size()) << "normals with a corner at " << bad;
    }
}

// Topology: free edges of an open mesh, welding of exactly equal vertices.
void Topology(const Relation& r)
{
    const MeshPtr model = OpenSphere();
    const MeshPtr twin = Twin(*model, r);
    std::vector<VyaMeshPrimitive::FreeEdge> a, b;
    model->GetFreeEdges(a);
    twin->GetFreeEdges(b);
    EXPECT_EQ(a.size(), b.size()) << "free edges";
    EXPECT_GT(a.size(), 3u);

    // Every triangle with vertices of its own: welding gives the sphere's
    // vertices back.
    auto unwelded = [](const MeshPtr& mesh) {
        std::vector<ON_3dPoint> points;
        std::vector<VyaMeshPrimitive::TriangleIndex> triangles;
        for (const auto& t : *mesh->GetVertexIndexArray())
        {
            for (int k = 0; k < 3; ++k)
                points.push_back((*mesh->GetVertexArray())[t[k]]);
            triangles.emplace_back(points.size() - 3, points.size() - 2, points.size() - 1);
        }
        return TestMeshes::MakeMesh(points, triangles);
    };
    const MeshPtr wa = unwelded(model), wb = unwelded(twin);
    wa->MergeSameData();
    wb->MergeSameData();
    EXPECT_EQ(wa->GetVertexArray()->size(), wb->GetVertexArray()->size()) << "welded vertices";
}

void TopologyRefuses()
{
    for (double bad : NonFiniteValues())
    {
        MeshPtr mesh = Sphere();
        const size_t before = mesh->GetVertexArray()->size();
        (*mesh->GetModifiableVertexArray())[5].z = bad;
        mesh->MergeSameData();
        EXPECT_EQ(mesh->GetVertexArray()->size(), before) << "a vertex at " << bad << " welds to nothing";
    }
}

// The mesh moved by its own Transform: a mirror keeps it facing out.
void Transformed(const Relation& r)
{
    if (r.kind == Kind::Permute)
        return; // a transform has no order
    const MeshPtr model = Sphere();
    const MeshPtr moved = Twin(*model, Translate(0));
    std::set<void*> done;
    ASSERT_TRUE(moved->Transform(r.Xform(), done));
    EXPECT_TRUE(SameTriangles(*model, *moved, r, ModelSize(*model), 1e-15, r.FlipsOrientation()));
    EXPECT_GT(moved->CalcVolume(moved->GetVertexArray()->front()), 0.0) << "faces out after the transform";
}

void TransformedRefuses()
{
    for (double bad : NonFiniteValues())
    {
        const MeshPtr mesh = Sphere();
        mesh->CreateNormalPerTriangle();
        ON_Xform x(1.0);
        x.m_xform[0][1] = bad;
        std::set<void*> done;
        // A transform that is not finite moves nothing, or says it failed.
        const bool moved = mesh->Transform(x, done);
        if (moved)
        {
            for (const ON_3dPoint& p : *mesh->GetVertexArray())
                EXPECT_TRUE(IsFinite(p)) << "a transform holding " << bad << " made a point that is not finite";
        }
        const MeshPtr scaled = Sphere();
        if (scaled->Scale(bad))
        {
            for (const ON_3dPoint& p : *scaled->GetVertexArray())
                EXPECT_TRUE(IsFinite(p)) << "a scale of " << bad << " made a point that is not finite";
        }
    }
}

// Primitive solids made where the twin lies.
void Solids(const Relation& r)
{
    if (r.kind == Kind::Permute)
        return; // a solid's corners have no order of their own
    const ON_3dPoint base(0.5, -0.25, 0.125), tip(0.75, 0.5, 2.125);
    for (int kind = 0; kind < 3; ++kind)
    {
        MeshPtr a(new Vy::VyaMesh), b(new Vy::VyaMesh);
        const double radius = 0.8;
        switch (kind)
        {
        case 0:
        {
            ON_BoundingBox box;
            box.Set(r.Apply(base), false);
            box.Set(r.Apply(tip), true);
            ASSERT_TRUE(a->SetDataAsBox(ON_BoundingBox(base, tip)));
            ASSERT_TRUE(b->SetDataAsBox(box));
            break;
        }
        case 1:
            ASSERT_TRUE(a->SetDataAsCone(base, tip, radius, 24));
            ASSERT_TRUE(b->SetDataAsCone(r.Apply(base), r.Apply(tip), radius * r.LengthFactor(), 24));
            break;
        default:
            ASSERT_TRUE(a->SetDataAsCylinder(base, tip, radius, 24));
            ASSERT_TRUE(b->SetDataAsCylinder(r.Apply(base), r.Apply(tip), radius * r.LengthFactor(), 24));
            break;
        }
        SCOPED_TRACE(kind == 0 ? "box" : kind == 1 ? "cone" : "cylinder");
        EXPECT_EQ(a->GetVertexIndexArray()->size(), b->GetVertexIndexArray()->size());
        const double size = ModelSize(*a);
        EXPECT_TRUE(SameMeasure(a->CalcVolume(base), b->CalcVolume(r.Apply(base)), r, 3, size, 1e-13));
        EXPECT_GT(b->CalcVolume(r.Apply(base)), 0.0) << "the twin's solid faces out";
    }
}

void SolidsRefuse()
{
    for (double bad : NonFiniteValues())
    {
        const ON_3dPoint base(0, 0, 0), tip(0, 0, 1);
        MeshPtr mesh(new Vy::VyaMesh);
        EXPECT_FALSE(mesh->SetDataAsCone(base, tip, bad, 12)) << "a cone of radius " << bad;
        EXPECT_FALSE(mesh->SetDataAsCylinder(base, ON_3dPoint(0, bad, 1), 1.0, 12)) << "a cylinder to " << bad;
        EXPECT_FALSE(mesh->SetDataAsBox(ON_BoundingBox(base, ON_3dPoint(1, 1, bad)))) << "a box to " << bad;
        EXPECT_FALSE(mesh->GetVertexArray() && !mesh->GetVertexArray()->empty())
            << "the refused solids leave the mesh as it was";
    }
}

const std::vector<LibraryRoad>& Roads()
{
    static const std::vector<LibraryRoad> roads = {
        {"Measures", Measures, MeasuresRefuse},       {"Normals", Normals, NormalsRefuse},
        {"Topology", Topology, TopologyRefuses},      {"Transform", Transformed, TransformedRefuses},
        {"PrimitiveSolids", Solids, SolidsRefuse},
    };
    return roads;
}

INVARIANCE_ROAD_TESTS(MeshInvariance, Roads);

} // namespace
