// What the sweep's inspection of a document makes of a mesh's normals and
// sides: triangles whose normals do not point to their side, and the meshes
// a run made or changed that have no normals or face in.
#include "tests/app/shell/sweep/ModelInspection.h"
#include "tests/app/shell/sweep/SweepModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

SweepTest::Inspection Inspected(const SweepTest::MeshPtr& mesh)
{
    const SweepTest::ModelPtr model = Vy::VymModel::CreateModel();
    if (mesh)
        SweepTest::AddMeshInOwnBody(model, mesh);
    SweepTest::ModelInspector inspector;
    inspector.Inspect(*model, "m");
    return inspector.Result();
}

// One triangle in the plane z = 0, its corners turning about +z, with the
// given normal for the whole triangle.
SweepTest::MeshPtr FlatTriangleWithNormal(const ON_3dVector& normal)
{
    SweepTest::MeshPtr mesh = SweepTest::MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh->SetNormalArray(std::make_shared<Vy::VyaMeshPrimitive::NormalArray>(1, normal));
    mesh->SetNormalIndexArray(std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(
        std::in_place_index<Vy::VyaMeshPrimitive::kPerTriangle>, std::vector<size_t>{0}));
    return mesh;
}

// The half cylinder laid flat (its angle along x, its height along y, in the
// plane z = 0) with the normals it had standing: each points away from an
// axis that is gone, in the plane of the triangles.
SweepTest::MeshPtr FlattenedHalfCylinderWithItsNormals()
{
    SweepTest::MeshPtr mesh = SweepTest::OpenHalfCylinder();
    for (ON_3dPoint& p : *mesh->GetModifiableVertexArray())
        p = ON_3dPoint(std::atan2(p.y, p.x), p.z, 0);
    return mesh;
}

std::string Words(const std::vector<std::string>& faults)
{
    std::string words;
    for (const std::string& fault : faults)
        words += fault + "\n";
    return words;
}

} // namespace

TEST(SweepInspection, TrianglesWhoseNormalsDoNotPointToTheirSideAreCounted)
{
    const double tilt = std::tan(80.0 * M_PI / 180.0); // 80 degrees off the triangle's side
    const struct
    {
        const char* name;
        SweepTest::MeshPtr mesh;
        size_t counted;
    } cases[] = {
        {"along", FlatTriangleWithNormal({0, 0, 1}), 0},
        {"80 degrees off", FlatTriangleWithNormal({tilt, 0, 1}), 0},
        {"against", FlatTriangleWithNormal({0, 0, -1}), 1},
        {"in the triangle's plane", FlatTriangleWithNormal({1, 0, 0}), 1},
        {"88 degrees off", FlatTriangleWithNormal({1, 0, std::tan(2.0 * M_PI / 180.0)}), 1},
        {"curved surface as it was made", SweepTest::OpenHalfCylinder(), 0},
        {"curved surface laid flat, its normals kept", FlattenedHalfCylinderWithItsNormals(), 64},
    };
    for (const auto& c : cases) {
        const SweepTest::Inspection inspection = Inspected(c.mesh);
        ASSERT_EQ(inspection.facingAgainst.size(), 1u) << c.name;
        EXPECT_EQ(inspection.facingAgainst.begin()->second, c.counted) << c.name;
    }
}

TEST(SweepInspection, AMeshARunMadeOrChangedHasNormalsAndAClosedOneFacesOut)
{
    const auto box = [] { return SweepTest::BoxMesh({0, 0, 0}, {1, 1, 1}); };
    const auto turnedIn = [&] {
        SweepTest::MeshPtr mesh = box();
        mesh->ReverseFaces(true);
        return mesh;
    };
    const auto withoutNormals = [](SweepTest::MeshPtr mesh) {
        mesh->SetNormalArray(nullptr);
        mesh->SetNormalIndexArray(nullptr);
        return mesh;
    };
    const auto moved = [](SweepTest::MeshPtr mesh) {
        for (ON_3dPoint& p : *mesh->GetModifiableVertexArray())
            p.x += 5;
        return mesh;
    };
    const struct
    {
        const char* name;
        std::function<SweepTest::MeshPtr()> before, after;
        std::vector<std::string> faults; // a word of each fault, in order
    } cases[] = {
        {"new closed mesh facing out", [] { return SweepTest::MeshPtr(); }, box, {}},
        {"new closed mesh facing in", [] { return SweepTest::MeshPtr(); }, turnedIn, {"faces in"}},
        {"closed mesh turned in", box, [&] { return moved(turnedIn()); }, {"faces in"}},
        {"closed mesh that faced in before, moved", turnedIn, [&] { return moved(turnedIn()); }, {}},
        {"new open mesh without normals",
         [] { return SweepTest::MeshPtr(); },
         [&] { return withoutNormals(SweepTest::OpenHalfCylinder()); },
         {"no normals"}},
        {"new closed mesh without normals",
         [] { return SweepTest::MeshPtr(); },
         [&] { return withoutNormals(box()); },
         {"no normals"}},
        {"open mesh that lost its normals",
         SweepTest::OpenHalfCylinder,
         [&] { return withoutNormals(moved(SweepTest::OpenHalfCylinder())); },
         {"no normals"}},
        {"open mesh that had none, moved",
         [&] { return withoutNormals(SweepTest::OpenHalfCylinder()); },
         [&] { return withoutNormals(moved(SweepTest::OpenHalfCylinder())); },
         {}},
        {"closed mesh that had none, unchanged",
         [&] { return withoutNormals(box()); },
         [&] { return withoutNormals(box()); },
         {}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> faults = SweepTest::NewMeshFaults(Inspected(c.before()), Inspected(c.after()));
        EXPECT_EQ(faults.size(), c.faults.size()) << c.name << ":\n" << Words(faults);
        for (size_t i = 0; i < std::min(faults.size(), c.faults.size()); ++i)
            EXPECT_NE(faults[i].find(c.faults[i]), std::string::npos) << c.name << ": " << faults[i];
    }
}
