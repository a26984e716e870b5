#include "core/exchange/VyxRhinoExporter.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/exchange/QuenlarLibrary.h"
#include "core/exchange/RhinoMemoryArchive.h"
#include "core/exchange/VyxRhinoIO.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMemTexture.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/model/VymSurface.h"
#include "mesh/VyaMesh.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ONX_Model.h"
#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/opennurbs/ON_Mesh.h"
#include "tests/core/exchange/MovedBody.h"
#include "tests/core/formats/StlTestFiles.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/HangWatchdog.h"

namespace Vy::Test {
namespace {

using Primitive = VyaMeshPrimitive;

boost::intrusive_ptr<VyaMesh> TwoTriangles()
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<Primitive::VertexArray>(
        Primitive::VertexArray{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0)}));
    mesh->SetVertexIndexArray(
        std::make_shared<Primitive::TriangleIndexArray>(Primitive::TriangleIndexArray{{0, 1, 2}, {0, 2, 3}}));
    return mesh;
}

boost::intrusive_ptr<VymMesh> AddMesh(VymModel& model, VymBody& body, boost::intrusive_ptr<VyaMesh> primitive)
{
    auto mesh = model.Create<VymMesh>();
    mesh->SetPrimitive(primitive);
    body.AddShape(mesh);
    return mesh;
}

boost::intrusive_ptr<VymBody> AddBody(VymModel& model, const std::wstring& name, bool visible = true)
{
    auto instance = model.Create<VymInstance>();
    auto body = model.Create<VymBody>();
    instance->SetChildBody(body);
    instance->SetName(name);
    instance->SetVisible(visible);
    model.GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    return body;
}

boost::intrusive_ptr<VymMaterial> RedMaterial(VymModel& model)
{
    auto material = model.Create<VymMaterial>();
    material->GetModifiablePrimitive(0)->m_diffuse = ON_Color(255, 0, 0);
    return material;
}

std::vector<char> FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool ReadBack(const void* data, size_t size, ONX_Model& onx)
{
    RhinoMemoryArchive archive(data, size);
    return onx.Read(archive);
}

template <class T> std::vector<const T*> ObjectsOf(const ONX_Model& onx)
{
    std::vector<const T*> objects;
    for (const ONX_Model_Object& object : onx.m_object_table)
        if (const T* t = T::Cast(object.m_object.get()))
            objects.push_back(t);
    return objects;
}

// A model of three visible bodies and an invisible one: a box (no
// material) with a red mesh of per-corner colours, the same red material on
// a second mesh, a body of a polyline only (no layer) and a hidden body.
boost::intrusive_ptr<VymModel> SampleModel()
{
    const auto model = VymModel::CreateModel();
    const auto work = boost::intrusive_ptr<VymBody>(model->GetWorkBody());
    MakeBox(*model, *work, ON_3dVector(1, 2, 3));
    auto colored = TwoTriangles();
    colored->SetColorArray(std::make_shared<Primitive::ColorArray>(Primitive::ColorArray{
        ON_Color(255, 0, 0), ON_Color(0, 255, 0), ON_Color(0, 0, 255), ON_Color(9, 9, 9)}));
    colored->SetColorIndexArray(std::make_shared<Primitive::IndexArray>(
        std::vector<Primitive::TriangleIndex>{Primitive::TriangleIndex(0, 1, 2), Primitive::TriangleIndex(0, 2, 3)}));
    AddMesh(*model, *work, colored)->SetMaterial(RedMaterial(*model));
    const auto lines = AddBody(*model, L"Lines");
    auto polyline = model->Create<VymPolyline>();
    polyline->SetPoints({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)});
    lines->AddShape(polyline);
    AddMesh(*model, *AddBody(*model, L"Hidden", false), TwoTriangles());
    const auto second = AddBody(*model, L"Second");
    auto normals = TwoTriangles();
    normals->CreateNormalPerTriangle();
    AddMesh(*model, *second, normals)->SetMaterial(RedMaterial(*model));
    return model;
}

TEST(VyxRhinoExporter, OnlyVersionsTwoToFourAreWritten)
{
    TempDir dir;
    for (int version : {0, 1, 5, 50}) {
        SCOPED_TRACE(version);
        VyxRhinoExporter exporter;
        EXPECT_FALSE(exporter.Export(SampleModel(), dir.WidePath("a.3dm"), version));
        EXPECT_FALSE(std::filesystem::exists(dir.Path("a.3dm")));
    }
    // A folder that does not exist: nothing is left behind.
    VyxRhinoExporter exporter;
    EXPECT_FALSE(exporter.Export(SampleModel(), dir.WidePath("no/such/folder/a.3dm"), 4));
}

// A link or a FIFO at the name (also at the name of a temporary file the
// writer might have used) is replaced, never written through.
TEST(VyxRhinoExporter, ReplacesALinkOrFifoAtTheNameInsteadOfWritingThroughIt)
{
    TempDir dir;
    dir.Write("precious.txt", "keep me");
    std::filesystem::create_symlink(dir.Path("precious.txt"), dir.Path("link.3dm"));
    std::filesystem::create_symlink(dir.Path("precious.txt"), dir.Path("fifo.3dm.part"));
    ASSERT_EQ(::mkfifo(dir.Path("fifo.3dm").c_str(), 0600), 0);
    for (const char* name : {"link.3dm", "fifo.3dm"}) {
        SCOPED_TRACE(name);
        VyxRhinoExporter exporter;
        ASSERT_TRUE(exporter.Export(SampleModel(), dir.WidePath(name), 4));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.Path(name))));
        EXPECT_EQ(dir.Read(name).substr(0, 23), "3D Geometry File Format");
    }
    EXPECT_EQ(dir.Read("precious.txt"), "keep me");
}

// Every visible body becomes a layer; faces become one brep whose edges and
// vertices are shared, meshes one object each with three vertices per
// triangle; equal materials are written once. Our reader and Quenlar's
// rhino3dm read it back alike.
TEST(VyxRhinoExporter, BodiesBecomeLayersOfBrepsAndMeshesThatReadBack)
{
    TempDir dir;
    for (int version : {2, 3, 4}) {
        SCOPED_TRACE(version);
        VyxRhinoExporter exporter;
        const std::wstring path = dir.WidePath("model-v" + std::to_string(version) + ".3dm");
        ASSERT_TRUE(exporter.Export(SampleModel(), path, version));
        const std::vector<char> bytes = FileBytes(std::filesystem::path(path));
        ASSERT_GT(bytes.size(), 32u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 32),
                  "3D Geometry File Format        " + std::to_string(version));
        ONX_Model onx;
        ASSERT_TRUE(ReadBack(bytes.data(), bytes.size(), onx));
        EXPECT_EQ(onx.m_3dm_file_version, version);
        ASSERT_EQ(onx.m_layer_table.size(), 2u);
        EXPECT_EQ(onx.m_layer_table[0].LayerName(), ON_wString(L"Work body_0"));
        EXPECT_EQ(onx.m_layer_table[1].LayerName(), ON_wString(L"Second_2")); // "Lines" took number 1
        ASSERT_EQ(onx.m_material_table.size(), 1u);
        EXPECT_EQ(onx.m_material_table[0].Diffuse(), ON_Color(255, 0, 0));
        // Written in Rhino's reading, where the shine grows with the gloss.
        EXPECT_DOUBLE_EQ(onx.m_material_table[0].Shine(),
                         ON_Material::MaxShine() - VymMaterial::GetDefaultMaterial(0).Shine());

        const auto breps = ObjectsOf<ON_Brep>(onx);
        ASSERT_EQ(breps.size(), 1u);
        const ON_Brep& brep = *breps[0];
        EXPECT_EQ(brep.m_F.size(), 6u);
        EXPECT_EQ(brep.m_E.size(), 12u);
        EXPECT_EQ(brep.m_V.size(), 8u);
        EXPECT_EQ(brep.m_T.size(), 24u);
        for (const ON_BrepTrim& trim : brep.m_T)
            EXPECT_EQ(trim.m_type, ON_BrepTrim::mated);
        const auto meshes = ObjectsOf<ON_Mesh>(onx);
        ASSERT_EQ(meshes.size(), 2u);
        for (const ON_Mesh* mesh : meshes) {
            EXPECT_EQ(mesh->VertexCount(), 6);
            EXPECT_EQ(mesh->FaceCount(), 2);
        }
        EXPECT_TRUE(meshes[0]->HasVertexColors());
        EXPECT_EQ(meshes[0]->m_C[4].Green(), 0); // the second triangle's second corner: vertex 2, blue
        EXPECT_EQ(meshes[0]->m_C[4].Blue(), 255);
        // Attributes: the box on layer 0 without material, the meshes with
        // the red one.
        ASSERT_EQ(onx.m_object_table.size(), 3u);
        EXPECT_EQ(onx.m_object_table[0].m_attributes.m_layer_index, 0);
        EXPECT_EQ(onx.m_object_table[0].m_attributes.m_material_index, -1);
        EXPECT_EQ(onx.m_object_table[1].m_attributes.m_material_index, 0);
        EXPECT_EQ(onx.m_object_table[2].m_attributes.m_layer_index, 1);
        EXPECT_EQ(onx.m_object_table[2].m_attributes.m_material_index, 0);

        // rhino3dm reads the file and writes it again as version 4, which
        // holds the same objects.
        QuenlarLibrary quenlar;
        ASSERT_TRUE(quenlar.IsLoaded());
        ASSERT_TRUE(quenlar.Load(path.c_str()));
        ONX_Model again;
        ASSERT_TRUE(ReadBack(quenlar.Image(), quenlar.Size(), again));
        EXPECT_EQ(again.m_layer_table.size(), 2u);
        ASSERT_EQ(ObjectsOf<ON_Brep>(again).size(), 1u);
        EXPECT_EQ(ObjectsOf<ON_Brep>(again)[0]->m_F.size(), 6u);
        EXPECT_EQ(ObjectsOf<ON_Mesh>(again).size(), 2u);
    }
}

// The box comes back as a body of six faces through the 3dm import.
TEST(VyxRhinoExporter, ExportedBrepsImportAsTheSameSolid)
{
    TempDir dir;
    VyxRhinoExporter exporter;
    ASSERT_TRUE(exporter.Export(SampleModel(), dir.WidePath("box.3dm"), 4));
    const auto target = VymModel::CreateModel();
    VyxRhinoIO io;
    io.Import(dir.WidePath("box.3dm").c_str(), target, nullptr);
    VyaElementCollectVisitor<VymFace> faces;
    target->GetRootInstance()->Traverse(faces);
    ASSERT_EQ(faces.GetElements().size(), 6u);
    ON_BoundingBox box;
    for (const auto& face : faces.GetElements())
        box.Union(face->GetSurface()->GetPrimitive()->BoundingBox());
    EXPECT_NEAR(box.m_min.DistanceTo(ON_3dPoint(0, 0, 0)), 0.0, 1e-9);
    EXPECT_NEAR(box.m_max.DistanceTo(ON_3dPoint(1, 2, 3)), 0.0, 1e-9);
}

// A 1 x 2 x 3 box and two triangles with per-corner normals (0, 0, 1) in
// `body`, exported to version 4 and read back into `onx`.
void ExportBoxAndTriangles(const boost::intrusive_ptr<VymModel>& model, VymBody& body, ONX_Model& onx)
{
    MakeBox(*model, body, ON_3dVector(1, 2, 3));
    // Per-corner normals: the mesh record keeps vertex normals.
    auto mesh = TwoTriangles();
    mesh->SetNormalArray(std::make_shared<Primitive::NormalArray>(Primitive::NormalArray{{0, 0, 1}}));
    mesh->SetNormalIndexArray(std::make_shared<Primitive::IndexArray>(
        std::vector<Primitive::TriangleIndex>{Primitive::TriangleIndex(0, 0, 0), Primitive::TriangleIndex(0, 0, 0)}));
    AddMesh(*model, body, mesh);

    TempDir dir;
    VyxRhinoExporter exporter;
    const std::wstring path = dir.WidePath("placed.3dm");
    ASSERT_TRUE(exporter.Export(model, path, 4));
    const std::vector<char> bytes = FileBytes(std::filesystem::path(path));
    ASSERT_TRUE(ReadBack(bytes.data(), bytes.size(), onx));
}

// A body is written where the model shows it: the transforms of the
// instances above it (outer times inner) move its brep and its meshes,
// normals included. Before, every body was written at its own coordinates.
TEST(VyxRhinoExporter, AppliesTheInstanceTransformsAboveEachBody)
{
    const auto model = VymModel::CreateModel();
    ONX_Model onx;
    ASSERT_NO_FATAL_FAILURE(ExportBoxAndTriangles(model, *AddMovedBody(*model), onx));
    const auto breps = ObjectsOf<ON_Brep>(onx);
    ASSERT_EQ(breps.size(), 1u);
    ON_BoundingBox box;
    for (const ON_BrepVertex& vertex : breps[0]->m_V)
        box.Union(ON_BoundingBox(vertex.point, vertex.point));
    EXPECT_NEAR(box.m_min.DistanceTo(ON_3dPoint(10, -3, 0)), 0.0, 1e-12);
    EXPECT_NEAR(box.m_max.DistanceTo(ON_3dPoint(11, 0, 2)), 0.0, 1e-12);
    ON_BoundingBox surfaces;
    for (const ON_BrepFace& face : breps[0]->m_F)
        surfaces.Union(breps[0]->m_S[face.m_si]->BoundingBox());
    EXPECT_NEAR(surfaces.m_min.DistanceTo(ON_3dPoint(10, -3, 0)), 0.0, 1e-12);
    EXPECT_NEAR(surfaces.m_max.DistanceTo(ON_3dPoint(11, 0, 2)), 0.0, 1e-12);
    const auto meshes = ObjectsOf<ON_Mesh>(onx);
    ASSERT_EQ(meshes.size(), 1u);
    // Corners of (0,0,0) (1,0,0) (1,1,0), then (0,0,0) (1,1,0) (0,1,0).
    const ON_3fPoint corners[] = {{10, 0, 0}, {11, 0, 0}, {11, 0, 1}, {10, 0, 0}, {11, 0, 1}, {10, 0, 1}};
    ASSERT_EQ(meshes[0]->m_V.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(meshes[0]->m_V[i], corners[i]) << i;
    ASSERT_EQ(meshes[0]->m_N.size(), 6u);
    for (const ON_3fVector& normal : meshes[0]->m_N)
        EXPECT_EQ(normal, ON_3fVector(0, -1, 0));
}

// A body under a mirroring instance keeps facing out: the brep's faces are
// turned (their surfaces' normals would point in after the mirror) and the
// mesh's triangles wind with their placed normals.
TEST(VyxRhinoExporter, AMirroringInstanceKeepsBodiesFacingOut)
{
    const auto model = VymModel::CreateModel();
    ONX_Model onx;
    ASSERT_NO_FATAL_FAILURE(ExportBoxAndTriangles(model, *Vy::Test::AddMirroredBody(*model), onx));
    const auto breps = ObjectsOf<ON_Brep>(onx);
    ASSERT_EQ(breps.size(), 1u);
    const ON_Brep& brep = *breps[0];
    ON_BoundingBox box;
    for (const ON_BrepVertex& vertex : brep.m_V)
        box.Union(ON_BoundingBox(vertex.point, vertex.point));
    EXPECT_NEAR(box.m_min.DistanceTo(ON_3dPoint(-1, 5, 0)), 0.0, 1e-12);
    EXPECT_NEAR(box.m_max.DistanceTo(ON_3dPoint(0, 7, 3)), 0.0, 1e-12);
    const ON_3dPoint centre = box.Center();
    ASSERT_EQ(brep.m_F.size(), 6u);
    for (const ON_BrepFace& face : brep.m_F)
    {
        const ON_Surface& surface = *brep.m_S[face.m_si];
        double u0, u1, v0, v1;
        surface.GetDomain(0, &u0, &u1);
        surface.GetDomain(1, &v0, &v1);
        ON_3dPoint point;
        ON_3dVector normal;
        ASSERT_TRUE(surface.EvNormal(0.5 * (u0 + u1), 0.5 * (v0 + v1), point, normal));
        if (face.m_bRev)
            normal = -normal;
        EXPECT_GT(normal * (point - centre), 0.0) << "face " << face.m_face_index;
    }
    const auto meshes = ObjectsOf<ON_Mesh>(onx);
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_EQ(meshes[0]->m_F.size(), 2u);
    ASSERT_EQ(meshes[0]->m_N.size(), 6u);
    for (const ON_MeshFace& face : meshes[0]->m_F)
    {
        const ON_3fPoint& a = meshes[0]->m_V[face.vi[0]];
        const ON_3fPoint& b = meshes[0]->m_V[face.vi[1]];
        const ON_3fPoint& c = meshes[0]->m_V[face.vi[2]];
        const ON_3dVector winding = ON_CrossProduct(ON_3dPoint(b.x, b.y, b.z) - ON_3dPoint(a.x, a.y, a.z),
                                                    ON_3dPoint(c.x, c.y, c.z) - ON_3dPoint(a.x, a.y, a.z));
        const ON_3fVector& n = meshes[0]->m_N[face.vi[0]];
        EXPECT_GT(winding * ON_3dVector(n.x, n.y, n.z), 0.0);
    }
}

// An exporter used for a second file writes that file whole: its material
// table holds the materials its objects name and its layers are numbered
// from 0 again. The second file used to refer to material 0 of an empty
// table (the index found in the first export's map) and to name its layer
// "Work body_3".
TEST(VyxRhinoExporter, AnExporterUsedAgainWritesAWholeFile)
{
    TempDir dir;
    VyxRhinoExporter exporter;
    for (const char* name : {"first.3dm", "second.3dm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(exporter.Export(SampleModel(), dir.WidePath(name), 4));
        const std::vector<char> bytes = FileBytes(dir.Path(name));
        ONX_Model onx;
        ASSERT_TRUE(ReadBack(bytes.data(), bytes.size(), onx));
        ASSERT_EQ(onx.m_material_table.size(), 1u);
        EXPECT_EQ(onx.m_material_table[0].Diffuse(), ON_Color(255, 0, 0));
        ASSERT_EQ(onx.m_object_table.size(), 3u);
        EXPECT_EQ(onx.m_object_table[1].m_attributes.m_material_index, 0);
        ASSERT_EQ(onx.m_layer_table.size(), 2u);
        EXPECT_EQ(onx.m_layer_table[0].LayerName(), ON_wString(L"Work body_0"));
        EXPECT_EQ(onx.m_layer_table[1].LayerName(), ON_wString(L"Second_2"));
    }
}

// Point sets have no place in the file: they are left out and counted, one
// for each point set with points in a body written (the writer's caller
// tells the user); the rest is written as without them, and our reader and
// rhino3dm find only the meshes. A body of point sets alone gets no layer but
// takes its number. Each export counts afresh.
TEST(VyxRhinoExporter, PointSetsAreLeftOutAndCounted)
{
    const auto model = VymModel::CreateModel();
    const auto addPoints = [&](VymBody& body, std::vector<ON_3fPoint> points) {
        auto shape = model->Create<VymPointSet>();
        shape->SetColors(std::vector<ON_Color>(points.size(), ON_Color(9, 8, 7)));
        shape->SetNormals(std::vector<ON_3fVector>(points.size(), ON_3fVector(0, 0, 1)));
        shape->SetPoints(std::move(points));
        body.AddShape(shape);
    };
    addPoints(*model->GetWorkBody(), {{1, 2, 3}, {4, 5, 6}});
    AddMesh(*model, *model->GetWorkBody(), TwoTriangles());
    addPoints(*model->GetWorkBody(), {});
    const auto points = AddBody(*model, L"Points");
    addPoints(*points, {{7, 8, 9}});
    addPoints(*points, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    addPoints(*AddBody(*model, L"Hidden", false), {{0, 0, 1}});
    AddMesh(*model, *AddBody(*model, L"Second"), TwoTriangles());

    TempDir dir;
    VyxRhinoExporter exporter;
    for (const char* name : {"first.3dm", "second.3dm"}) {
        SCOPED_TRACE(name);
        const std::wstring path = dir.WidePath(name);
        ASSERT_TRUE(exporter.Export(model, path, 4));
        EXPECT_EQ(exporter.GetUnwrittenPointSets(), 3u);
        const std::vector<char> bytes = FileBytes(dir.Path(name));
        ONX_Model onx;
        ASSERT_TRUE(ReadBack(bytes.data(), bytes.size(), onx));
        ASSERT_EQ(onx.m_layer_table.size(), 2u);
        EXPECT_EQ(onx.m_layer_table[0].LayerName(), ON_wString(L"Work body_0"));
        EXPECT_EQ(onx.m_layer_table[1].LayerName(), ON_wString(L"Second_2"));
        EXPECT_EQ(onx.m_object_table.size(), 2u);
        EXPECT_EQ(ObjectsOf<ON_Mesh>(onx).size(), 2u);

        QuenlarLibrary quenlar;
        ASSERT_TRUE(quenlar.Load(path.c_str()));
        ONX_Model again;
        ASSERT_TRUE(ReadBack(quenlar.Image(), quenlar.Size(), again));
        EXPECT_EQ(again.m_object_table.size(), 2u);
        EXPECT_EQ(ObjectsOf<ON_Mesh>(again).size(), 2u);
    }
    // Nothing left out: nothing counted.
    const auto meshOnly = VymModel::CreateModel();
    AddMesh(*meshOnly, *meshOnly->GetWorkBody(), TwoTriangles());
    ASSERT_TRUE(exporter.Export(meshOnly, dir.WidePath("mesh.3dm"), 4));
    EXPECT_EQ(exporter.GetUnwrittenPointSets(), 0u);
}

// Shapes without material group by colour, in order of first appearance.
TEST(VyxRhinoExporter, ShapesWithoutMaterialGroupByColour)
{
    const auto model = VymModel::CreateModel();
    const auto work = boost::intrusive_ptr<VymBody>(model->GetWorkBody());
    for (const ON_Color color : {ON_Color(255, 0, 0), ON_Color(0, 0, 255), ON_Color(255, 0, 0)})
        AddMesh(*model, *work, TwoTriangles())->SetColor(color);
    TempDir dir;
    VyxRhinoExporter exporter;
    ASSERT_TRUE(exporter.Export(model, dir.WidePath("colours.3dm"), 3));
    const std::vector<char> bytes = FileBytes(dir.Path("colours.3dm"));
    ONX_Model onx;
    ASSERT_TRUE(ReadBack(bytes.data(), bytes.size(), onx));
    ASSERT_EQ(onx.m_object_table.size(), 3u);
    EXPECT_EQ(onx.m_object_table[0].m_attributes.m_color, ON_Color(255, 0, 0));
    EXPECT_EQ(onx.m_object_table[1].m_attributes.m_color, ON_Color(255, 0, 0));
    EXPECT_EQ(onx.m_object_table[2].m_attributes.m_color, ON_Color(0, 0, 255));
    EXPECT_EQ(onx.m_object_table[0].m_attributes.m_material_index, -1);
    EXPECT_TRUE(onx.m_material_table.empty());
}

// A 2 x 1 picture: with alpha (levels 10 and 200) or without.
void SavePicture(const std::filesystem::path& path, bool withAlpha)
{
    CImage image;
    ASSERT_TRUE(image.Create(2, 1, withAlpha ? 32 : 24, withAlpha ? CImage::createAlphaChannel : 0));
    for (int x = 0; x < 2; ++x) {
        auto* p = static_cast<unsigned char*>(image.GetPixelAddress(x, 0));
        p[0] = 30;
        p[1] = 60;
        p[2] = 90;
        if (withAlpha)
            p[3] = x == 0 ? 10 : 200;
    }
    ASSERT_TRUE(SUCCEEDED(image.Save(path.wstring().c_str(), ImageFormatPNG)));
}

// A texture that is a FIFO without a writer: beside the 3dm it is referred
// to as it is, without the alpha map that reading it would give; elsewhere it
// is not copied beside the 3dm. Neither waits for ever.
TEST(VyxRhinoExporter, ATextureThatIsAFifoIsNeitherReadNorCopied)
{
    TempDir pictures;
    TempDir dir;
    ASSERT_EQ(::mkfifo(pictures.Path("far.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.Path("near.png").c_str(), 0600), 0);
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    const struct {
        std::filesystem::path picture;
        bool referred;
    } cases[] = {{pictures.Path("far.png"), false}, {dir.Path("near.png"), true}};
    for (const auto& [picture, referred] : cases) {
        SCOPED_TRACE(picture.string());
        const auto model = VymModel::CreateModel();
        auto mesh = AddMesh(*model, *boost::intrusive_ptr<VymBody>(model->GetWorkBody()), TwoTriangles());
        mesh->SetMaterial(RedMaterial(*model));
        auto texture = model->Create<VymFileTexture>();
        texture->SetTextureFilePath(picture.wstring());
        mesh->SetTexture(texture);
        const auto running = watchdog.Start("3dm export with the texture " + picture.string());
        VyxRhinoExporter exporter;
        ASSERT_TRUE(exporter.Export(model, dir.WidePath("fifo.3dm"), 4));
        ONX_Model onx;
        const std::vector<char> bytes = FileBytes(dir.Path("fifo.3dm"));
        ASSERT_TRUE(ReadBack(bytes.data(), bytes.size(), onx));
        ASSERT_EQ(onx.m_material_table.size(), 1u);
        const auto& textures = onx.m_material_table[0].m_textures;
        ASSERT_EQ(textures.size(), referred ? 1u : 0u);
        if (referred) {
            EXPECT_EQ(textures[0].m_filename, ON_wString(L"near.png"));
            EXPECT_EQ(textures[0].m_type, ON_Texture::bitmap_texture);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.Path("far.png")));
    }
}

// Texture files are referred to by bare name next to the 3dm: copied there
// (under a free "_<n>" name when taken), or left where they are when they
// are there already; a picture with alpha gets a grey "_alpha" map listed
// first as a switched-off transparency texture. Version 3 records keep the
// bitmap only; the 3dm import finds the copied files again.
TEST(VyxRhinoExporter, TexturesAreWrittenBesideTheFileWithAlphaMaps)
{
    TempDir pictures;
    TempDir dir;
    std::filesystem::create_directory(pictures.Path("in"));
    SavePicture(pictures.Path("in/wood.png"), true);
    SavePicture(pictures.Path("in/plain.png"), false);
    SavePicture(dir.Path("local.png"), true);
    dir.Write("wood.png", "taken");

    const auto model = VymModel::CreateModel();
    const auto work = boost::intrusive_ptr<VymBody>(model->GetWorkBody());
    const auto textured = [&](const std::wstring& path, unsigned char red) {
        auto mesh = AddMesh(*model, *work, TwoTriangles());
        auto material = model->Create<VymMaterial>();
        material->GetModifiablePrimitive(0)->m_diffuse = ON_Color(red, 0, 0);
        mesh->SetMaterial(material);
        auto texture = model->Create<VymFileTexture>();
        texture->SetTextureFilePath(path);
        mesh->SetTexture(texture);
    };
    textured(pictures.Path("in/wood.png").wstring(), 1);
    textured(pictures.Path("in/plain.png").wstring(), 2);
    textured(dir.Path("local.png").wstring(), 3);
    auto memory = AddMesh(*model, *work, TwoTriangles());
    memory->SetMaterial(RedMaterial(*model));
    auto picture = model->Create<VymMemTexture>();
    memory->SetTexture(picture);

    for (const int version : {4, 3}) {
        SCOPED_TRACE(version);
        VyxRhinoExporter exporter;
        const std::string name = "textured-v" + std::to_string(version) + ".3dm";
        ASSERT_TRUE(exporter.Export(model, dir.WidePath(name), version));
        const std::vector<char> bytes = FileBytes(dir.Path(name));
        ONX_Model onx;
        ASSERT_TRUE(ReadBack(bytes.data(), bytes.size(), onx));
        ASSERT_EQ(onx.m_material_table.size(), 4u);
        const auto& wood = onx.m_material_table[0].m_textures;
        const auto& plain = onx.m_material_table[1].m_textures;
        const auto& local = onx.m_material_table[2].m_textures;
        EXPECT_TRUE(onx.m_material_table[3].m_textures.empty());
        // A second exporter finds the first one's copies in place and takes
        // the next free names.
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].m_filename, ON_wString(version == 4 ? L"plain.png" : L"plain_0.png"));
        if (version == 4) {
            ASSERT_EQ(wood.size(), 2u);
            EXPECT_EQ(wood[0].m_filename, ON_wString(L"wood_0_alpha.png"));
            EXPECT_EQ(wood[0].m_type, ON_Texture::transparency_texture);
            EXPECT_EQ(wood[0].m_mode, ON_Texture::decal_texture);
            EXPECT_FALSE(wood[0].m_bOn);
            EXPECT_EQ(wood[1].m_filename, ON_wString(L"wood_0.png"));
            EXPECT_TRUE(wood[1].m_bOn);
            EXPECT_EQ(wood[1].m_transparency_texture_id, wood[0].m_texture_id);
            ASSERT_EQ(local.size(), 2u);
            EXPECT_EQ(local[1].m_filename, ON_wString(L"local.png"));
        } else {
            ASSERT_EQ(wood.size(), 1u);
            EXPECT_EQ(wood[0].m_filename, ON_wString(L"wood_1.png"));
            ASSERT_EQ(local.size(), 1u);
        }
    }
    // The copies: the picture itself, the grey alpha map, no copy of the
    // picture that was in place, and the taken name untouched.
    EXPECT_EQ(FileBytes(dir.Path("wood_0.png")), FileBytes(pictures.Path("in/wood.png")));
    EXPECT_EQ(dir.Read("wood.png"), "taken");
    EXPECT_TRUE(std::filesystem::exists(dir.Path("plain.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("plain_alpha.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("local_0.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("local_alpha.png")));
    CImage alpha;
    ASSERT_TRUE(SUCCEEDED(alpha.Load(dir.Path("wood_0_alpha.png").wstring().c_str())));
    ASSERT_EQ(alpha.GetWidth(), 2);
    EXPECT_EQ(alpha.GetPixel(0, 0), RGB(10, 10, 10));
    EXPECT_EQ(alpha.GetPixel(1, 0), RGB(200, 200, 200));

    // Imported again, the wood mesh finds its copied picture.
    const auto target = VymModel::CreateModel();
    VyxRhinoIO io;
    io.Import(dir.WidePath("textured-v4.3dm").c_str(), target, nullptr);
    VyaElementCollectVisitor<VymMesh> meshes;
    target->GetRootInstance()->Traverse(meshes);
    ASSERT_EQ(meshes.GetElements().size(), 4u);
    const auto texture = boost::dynamic_pointer_cast<VymFileTexture>(meshes.GetElements()[0]->GetTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(std::filesystem::path(texture->GetTextureFilePath()), dir.Path("wood_0.png"));
}

// The alpha map is a file the export adds beside the texture: it takes a
// name no file holds (as the texture copies do) and the extension of the PNG
// data it holds, so a user's "local_alpha.png" beside the export, or a
// picture of another format, is never written over.
TEST(VyxRhinoExporter, AlphaMapsTakeAFreePngName)
{
    TempDir dir;
    SavePicture(dir.Path("local.png"), true);
    dir.Write("local_alpha.png", "mine");
    SavePicture(dir.Path("other.bmp"), true);
    dir.Write("other_alpha.bmp", "mine too");

    const auto model = VymModel::CreateModel();
    const auto work = boost::intrusive_ptr<VymBody>(model->GetWorkBody());
    for (const char* name : {"local.png", "other.bmp"}) {
        auto mesh = AddMesh(*model, *work, TwoTriangles());
        mesh->SetMaterial(model->Create<VymMaterial>());
        mesh->GetMaterial()->GetModifiablePrimitive(0)->m_diffuse = ON_Color(name[0], 0, 0);
        auto texture = model->Create<VymFileTexture>();
        texture->SetTextureFilePath(dir.Path(name).wstring());
        mesh->SetTexture(texture);
    }
    VyxRhinoExporter exporter;
    ASSERT_TRUE(exporter.Export(model, dir.WidePath("textured.3dm"), 4));
    EXPECT_EQ(dir.Read("local_alpha.png"), "mine");
    EXPECT_EQ(dir.Read("other_alpha.bmp"), "mine too");

    const std::vector<char> bytes = FileBytes(dir.Path("textured.3dm"));
    ONX_Model onx;
    ASSERT_TRUE(ReadBack(bytes.data(), bytes.size(), onx));
    ASSERT_EQ(onx.m_material_table.size(), 2u);
    struct Expected
    {
        const char* alpha;
        const wchar_t* alphaName;
        const wchar_t* pictureName;
    };
    const Expected expected[] = {{"local_alpha_0.png", L"local_alpha_0.png", L"local.png"},
                                 {"other_alpha.png", L"other_alpha.png", L"other.bmp"}};
    for (int i = 0; i < 2; ++i) {
        const auto& textures = onx.m_material_table[i].m_textures;
        ASSERT_EQ(textures.size(), 2u) << i;
        EXPECT_EQ(textures[0].m_filename, ON_wString(expected[i].alphaName));
        EXPECT_EQ(textures[1].m_filename, ON_wString(expected[i].pictureName));
        CImage alpha;
        ASSERT_TRUE(SUCCEEDED(alpha.Load(dir.Path(expected[i].alpha).wstring().c_str()))) << expected[i].alpha;
        EXPECT_EQ(alpha.GetPixel(1, 0), RGB(200, 200, 200));
    }
}

} // namespace
} // namespace Vy::Test
