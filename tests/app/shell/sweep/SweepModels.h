// The odd models of the command sweep: each fills the model of the view a
// command runs in (the first model for the mesh view, the second for the
// B-rep view) with what a user may well have open when a command starts; the
// B-rep models fill the other model too. Meshes stand in bodies of their own
// under instances of the root assembly, as imports place them; volumes stand
// in the work body. A few models also set the views up: a pick selection in
// the command's view, the edge-marked sub-view open beside the two views.
#pragma once

#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/Tarnwick_3DViewBase.h"
#include "app/pointset/ImportSegmentPlaneCommand.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/TestMeshes.h"

#include <boost/any.hpp>
#include <boost/multi_array.hpp>

#include <array>
#include <iterator>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace SweepTest {

using MeshPtr = boost::intrusive_ptr<Vy::VyaMesh>;
using ModelPtr = boost::intrusive_ptr<Vy::VymModel>;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

inline MeshPtr MeshOf(std::vector<ON_3dPoint> points, std::vector<TI> triangles)
{
    MeshPtr mesh =
        boost::static_pointer_cast<Vy::VyaMesh>(TestMeshes::MakeMesh(std::move(points), std::move(triangles)));
    mesh->CreateNormalPerTriangle();
    return mesh;
}

inline MeshPtr BoxMesh(const ON_3dPoint& lo, const ON_3dPoint& hi)
{
    MeshPtr mesh(new Vy::VyaMesh);
    mesh->SetDataAsBox(ON_BoundingBox(lo, hi));
    return mesh;
}

// The mesh with one normal per vertex (away from the box's centre), each
// corner naming its vertex's, as the normal smoothing needs them.
inline MeshPtr WithNormalsAtVertices(MeshPtr mesh)
{
    const auto& points = *mesh->GetVertexArray();
    ON_BoundingBox box;
    for (const ON_3dPoint& p : points)
        box.Set(p, TRUE);
    auto normals = std::make_shared<Vy::VyaMeshPrimitive::NormalArray>();
    for (const ON_3dPoint& p : points) {
        ON_3dVector n = p - box.Center();
        n.Unitize();
        normals->push_back(n);
    }
    mesh->SetNormalArray(normals);
    mesh->SetNormalIndexArray(std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(
        std::in_place_index<Vy::VyaMeshPrimitive::kPerCorner>, *mesh->GetVertexIndexArray()));
    return mesh;
}

// A new body under a new instance of the root assembly.
inline boost::intrusive_ptr<Vy::VymBody> NewBody(const ModelPtr& model)
{
    auto body = model->Create<Vy::VymBody>();
    auto instance = model->Create<Vy::VymInstance>();
    instance->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    return body;
}

inline void AddMesh(Vy::VymBody& body, const ModelPtr& model, MeshPtr mesh)
{
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(std::move(mesh));
    body.AddShape(shape);
}

inline void AddMeshInOwnBody(const ModelPtr& model, MeshPtr mesh) { AddMesh(*NewBody(model), model, std::move(mesh)); }

// A closed torus of 2 * rings * sides triangles about the z axis.
inline MeshPtr Torus(size_t rings, size_t sides)
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    points.reserve(rings * sides);
    triangles.reserve(2 * rings * sides);
    for (size_t i = 0; i < rings; ++i)
        for (size_t j = 0; j < sides; ++j) {
            const double u = 2 * M_PI * double(i) / double(rings), v = 2 * M_PI * double(j) / double(sides);
            points.emplace_back((3 + std::cos(v)) * std::cos(u), (3 + std::cos(v)) * std::sin(u), std::sin(v));
        }
    const auto at = [&](size_t i, size_t j) { return (i % rings) * sides + j % sides; };
    for (size_t i = 0; i < rings; ++i)
        for (size_t j = 0; j < sides; ++j) {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return MeshOf(std::move(points), std::move(triangles));
}

// An open curved surface: half a cylinder of radius 1 about the z axis,
// 0 <= z <= 2, of 2 * 8 * 4 triangles facing out, with one normal per vertex
// (pointing away from the axis), each corner naming its vertex's.
inline MeshPtr OpenHalfCylinder()
{
    constexpr size_t kAround = 9, kUp = 5;
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    auto normals = std::make_shared<Vy::VyaMeshPrimitive::NormalArray>();
    for (size_t j = 0; j < kUp; ++j)
        for (size_t i = 0; i < kAround; ++i) {
            const double u = M_PI * double(i) / double(kAround - 1);
            points.emplace_back(std::cos(u), std::sin(u), 2.0 * double(j) / double(kUp - 1));
            normals->emplace_back(std::cos(u), std::sin(u), 0.0);
        }
    const auto at = [&](size_t i, size_t j) { return j * kAround + i; };
    for (size_t j = 0; j + 1 < kUp; ++j)
        for (size_t i = 0; i + 1 < kAround; ++i) {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    MeshPtr mesh = MeshOf(std::move(points), std::move(triangles));
    mesh->SetNormalArray(normals);
    mesh->SetNormalIndexArray(std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(
        std::in_place_index<Vy::VyaMeshPrimitive::kPerCorner>, *mesh->GetVertexIndexArray()));
    return mesh;
}

// A volume of n^3 voxels over the unit box holding a ball: value(inside,
// direction from the centre, distance to the sphere) per voxel.
template <class T, class F> void AddBallVolume(const ModelPtr& model, size_t n, F value)
{
    auto image = model->Create<Vy::VymRasterImage3D>();
    image->SetOrigin(ON_3dPoint(0, 0, 0));
    image->SetVectors(ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
    auto volume = MakeFirstIndexFastestVolume<T>({n, n, n});
    for (size_t x = 0; x < n; ++x)
        for (size_t y = 0; y < n; ++y)
            for (size_t z = 0; z < n; ++z) {
                const ON_3dVector d((x + 0.5) / double(n) - 0.5, (y + 0.5) / double(n) - 0.5,
                                    (z + 0.5) / double(n) - 0.5);
                const double distance = 0.35 - d.Length();
                volume[x][y][z] = value(distance > 0, d, distance);
            }
    image->GetModifiableAnyVolumes() = std::move(volume);
    model->GetWorkBody()->AddShape(image);
}

inline void AddByteVolume(const ModelPtr& model)
{
    AddBallVolume<unsigned char>(model, 16, [](bool in, const ON_3dVector&, double) { return in ? 255 : 0; });
}
inline void AddShortVolume(const ModelPtr& model)
{
    AddBallVolume<unsigned short>(model, 16, [](bool in, const ON_3dVector&, double d) {
        return static_cast<unsigned short>(in ? 2000 + 4000 * d : 0);
    });
}
inline void AddFloatVolume(const ModelPtr& model)
{
    AddBallVolume<float>(model, 16, [](bool, const ON_3dVector&, double d) { return static_cast<float>(d); });
}
inline void AddNormalVolume(const ModelPtr& model)
{
    AddBallVolume<ON_3fVector>(model, 16, [](bool in, ON_3dVector d, double) {
        d.Unitize();
        return in ? ON_3fVector(float(d.x), float(d.y), float(d.z)) : ON_3fVector(0, 0, 0);
    });
}

inline void AddPointSet(const ModelPtr& model)
{
    auto points = model->Create<Vy::VymPointSet>();
    std::vector<ON_3fPoint> p;
    std::vector<ON_3fVector> n;
    std::vector<unsigned short> segments;
    for (int i = 0; i < 400; ++i) {
        const double u = 2 * M_PI * (i % 20) / 20.0, v = M_PI * (i / 20 + 0.5) / 20.0;
        const ON_3fVector d(float(std::cos(u) * std::sin(v)), float(std::sin(u) * std::sin(v)), float(std::cos(v)));
        p.emplace_back(d.x, d.y, d.z);
        n.push_back(d);
        segments.push_back(static_cast<unsigned short>(d.z > 0 ? 1 : 2));
    }
    points->SetPoints(p);
    points->SetNormals(n);
    points->SetSegments(segments);
    NewBody(model)->AddShape(points);
}

inline void AddBrep(const ModelPtr& model)
{
    auto body = NewBody(model);
    Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
    auto curved = NewBody(model);
    Vy::Test::MakeCylinder(*model, *curved, 0.5, 1.0, ON_3dPoint(3, 0, 0));
}

// The closed solid with a T-junction (a vertex of two triangles on the
// edge of a third) and a zero-area triangle along that edge.
inline MeshPtr TJunctionWithFlatTriangle()
{
    return MeshOf({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 0, -1}},
                  {{0, 1, 2}, {0, 4, 1}, {0, 3, 4}, {4, 3, 1}, {3, 0, 5}, {1, 3, 5}, {2, 1, 5}, {0, 2, 5}});
}

// Three triangles on one edge, and two fans that touch at one vertex.
inline MeshPtr NonManifoldFan()
{
    return MeshOf({{0, 0, 0},
                   {1, 0, 0},
                   {0.5, 1, 0},
                   {0.5, -1, 0},
                   {0.5, 0, 1},
                   {3, 0, 0},
                   {4, 1, 0},
                   {4, -1, 0},
                   {2, 1, 1},
                   {2, -1, 1}},
                  {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {5, 6, 7}, {5, 8, 9}});
}

// The large closed mesh: 2 x 500 x 200 = 200k triangles; a tenth of that
// under the sanitizers, which look for memory faults, not for the cost of
// size (the instrumented runs are some twenty times slower).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kLargeRings = 50;
#else
constexpr size_t kLargeRings = 500;
#endif

// Where a model is built: the document, the model of the command's view and
// the other main model, the command's view, and the plane-symbol file of the
// sweep's inputs.
struct Scene
{
    CTarnwickDoc& document;
    ModelPtr shown;
    ModelPtr other;
    Tarnwick_3DViewBase* view;
    std::wstring planeFile;
};

struct OddModel
{
    const char* name;
    std::function<void(const Scene& scene)> build;
    bool large = false;   // only for the commands that read meshes, with defaults and Cancel
    bool subView = false; // the edge-marked sub-view is open
    // The general entries run in the B-rep view on the models that stand for
    // each kind of content (the others differ from them in the mesh view's
    // commands only).
    bool brepView = true;
    // Number fields are answered one at a time on the models where most
    // commands go past their dialogs into their work (a closed mesh, points,
    // volumes, B-rep bodies, plane symbols).
    bool fieldByField = false;
};

// Two boxes, with a pick selection in the view of two triangles of the
// first and the whole second, as a user leaves them after picking.
inline void AddSelectedBoxes(const Scene& scene)
{
    const MeshPtr first = BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    const MeshPtr second = BoxMesh(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1));
    AddMeshInOwnBody(scene.shown, first);
    AddMeshInOwnBody(scene.shown, second);
    const auto& children = scene.shown->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    const std::vector<boost::intrusive_ptr<Vy::VymInstance>> instances(std::prev(children.end(), 2), children.end());
    std::vector<Vy::VyvSelectionInfo> selection;
    for (const auto& instance : instances) {
        const auto shape = instance->GetChildBody()->GetShapes().front();
        std::shared_ptr<Vy::VyvSelectionPortion> portion;
        if (instance == instances.front()) {
            auto triangles = std::make_shared<Vy::VyvMeshSelectionTrianglePortion>();
            triangles->m_elements = {0, 5};
            portion = triangles;
        }
        selection.emplace_back(Vy::VyvSelectionInfo::InstancePath(1, instance), shape, portion);
    }
    auto tool = std::make_shared<Vy::VycPickTool>();
    scene.view->SetCurrentTool(tool);
    tool->SetSelectedElements(selection);
}

// GoogleTest names a model's test after it.
inline void PrintTo(const OddModel& model, std::ostream* out) { *out << model.name; }

inline const std::vector<OddModel>& OddModels()
{
    static const std::vector<OddModel> models{
        {.name = "Empty", .build = [](const Scene&) {}},
        {.name = "OneTriangle",
         .build =
             [](const Scene& s) {
                 AddMeshInOwnBody(s.shown, MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
             }},
        {.name = "FlatTriangleAndTJunction",
         .build = [](const Scene& s) { AddMeshInOwnBody(s.shown, TJunctionWithFlatTriangle()); },
         .brepView = false},
        {.name = "NonManifoldFan", .build = [](const Scene& s) { AddMeshInOwnBody(s.shown, NonManifoldFan()); }},
        {.name = "OpenCurvedSurface",
         .build = [](const Scene& s) { AddMeshInOwnBody(s.shown, OpenHalfCylinder()); },
         .brepView = false},
        {.name = "TwoMeshesShareVertices",
         .build =
             [](const Scene& s) {
                 const MeshPtr box = BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
                 const auto& all = *box->GetVertexIndexArray();
                 const auto half = [&](size_t from) {
                     MeshPtr part(new Vy::VyaMesh);
                     part->SetVertexArray(box->GetModifiableVertexArray());
                     part->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(
                         all.begin() + static_cast<std::ptrdiff_t>(from),
                         all.begin() + static_cast<std::ptrdiff_t>(from + all.size() / 2)));
                     part->CreateNormalPerTriangle();
                     return part;
                 };
                 auto body = NewBody(s.shown);
                 AddMesh(*body, s.shown, half(0));
                 AddMesh(*body, s.shown, half(all.size() / 2));
             },
         .brepView = false},
        {.name = "OneBodyTwoInstances",
         .build =
             [](const Scene& s) {
                 const ModelPtr model = s.shown;
                 auto body = NewBody(model);
                 AddMesh(*body, model, BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
                 auto again = model->Create<Vy::VymInstance>();
                 again->SetChildBody(body);
                 ON_Xform shift;
                 shift.Translation(3, 0, 0);
                 again->SetTransform(shift);
                 model->GetRootInstance()->GetChildAssembly()->AddChildInstance(again, false);
             },
         .brepView = false,
         .fieldByField = true},
        {.name = "FarFromTheOrigin",
         .build =
             [](const Scene& s) {
                 AddMeshInOwnBody(s.shown, WithNormalsAtVertices(BoxMesh(ON_3dPoint(1e8, 1e8, 1e8),
                                                                         ON_3dPoint(1e8 + 1, 1e8 + 2, 1e8 + 3))));
             },
         .brepView = false},
        {.name = "Tiny",
         .build =
             [](const Scene& s) {
                 AddMeshInOwnBody(s.shown, BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1e-9, 1e-9, 1e-9)));
             },
         .brepView = false},
        {.name = "NaNVertex",
         .build =
             [](const Scene& s) {
                 MeshPtr box = BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
                 const double nan = std::numeric_limits<double>::quiet_NaN();
                 (*box->GetModifiableVertexArray())[0] = ON_3dPoint(nan, nan, nan);
                 AddMeshInOwnBody(s.shown, box);
             }},
        {.name = "LargeClosedMesh",
         .build = [](const Scene& s) { AddMeshInOwnBody(s.shown, Torus(kLargeRings, 200)); },
         .large = true,
         .brepView = false},
        {.name = "Brep",
         .build =
             [](const Scene& s) {
                 AddBrep(s.shown);
                 AddBrep(s.other);
             },
         .fieldByField = true},
        {.name = "PointSetOnly", .build = [](const Scene& s) { AddPointSet(s.shown); }, .fieldByField = true},
        {.name = "Volume8Bit", .build = [](const Scene& s) { AddByteVolume(s.shown); }, .fieldByField = true},
        {.name = "Volume16Bit", .build = [](const Scene& s) { AddShortVolume(s.shown); }, .brepView = false},
        {.name = "VolumeFloat",
         .build = [](const Scene& s) { AddFloatVolume(s.shown); },
         .brepView = false,
         .fieldByField = true},
        {.name = "VolumeNormals", .build = [](const Scene& s) { AddNormalVolume(s.shown); }},
        {.name = "Selection", .build = [](const Scene& s) { AddSelectedBoxes(s); }},
        {.name = "PlaneSymbolOverPoints",
         .build =
             [](const Scene& s) {
                 AddPointSet(s.shown);
                 ImportSegmentPlaneCommand::Import(*s.shown, {s.planeFile}, {}, {});
             },
         .fieldByField = true},
        {.name = "EdgeMarkedSubView",
         .build =
             [](const Scene& s) {
                 AddMeshInOwnBody(s.shown, BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
                 AddMeshInOwnBody(s.document.GetEdgeMarkedMeshModel(), TJunctionWithFlatTriangle());
             },
         .subView = true,
         .brepView = false},
        {.name = "EveryKind",
         .build =
             [](const Scene& s) {
                 const ModelPtr model = s.shown;
                 AddMeshInOwnBody(model, BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
                 AddMeshInOwnBody(model, MeshOf({{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, {{0, 1, 2}}));
                 AddBrep(model);
                 AddBrep(s.other);
                 AddPointSet(model);
                 AddByteVolume(model);
                 AddFloatVolume(model);
             }},
    };
    return models;
}

} // namespace SweepTest
