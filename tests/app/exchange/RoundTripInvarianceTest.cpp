// Every mesh writer's file, read back by the program's own reader, gives the
// model it was written from: within the file's own precision (the shortest
// text of each double, or single precision where the format holds floats),
// for the model and for its twins moved far from the origin, scaled,
// mirrored and given in another order, and under file names with a blank,
// with non-ASCII text and with the name of the writer's own side file.
#include "app/exchange/VrmlWriter.h"
#include "core/exchange/VRMLImporter.h"
#include "core/exchange/VRMLToVyModelConverter.h"
#include "core/exchange/VyxRhinoExporter.h"
#include "core/exchange/VyxRhinoIO.h"
#include "core/formats/PlyReader.h"
#include "core/formats/PlyWriter.h"
#include "core/formats/VyxObjExporter.h"
#include "core/formats/VyxObjImporter.h"
#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Material.h"
#include "tests/core/base/TempFolder.h"
#include "tests/support/Invariance.h"
#include "tests/support/RoundTripModels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace Inv = Vy::Test::Invariance;
using Vy::Test::RoundTrip::Joined;
using Vy::Test::RoundTrip::Octahedron;
using Points = Vy::VyaMeshPrimitive::VertexArray;
using Triangles = Vy::VyaMeshPrimitive::TriangleIndexArray;
using MeshPtr = boost::intrusive_ptr<Vy::VyaMeshPrimitive>;
using Shapes = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;

std::vector<MeshPtr> PrimitivesOf(const Shapes& shapes)
{
    std::vector<MeshPtr> meshes;
    for (const auto& shape : shapes)
        meshes.push_back(shape->GetModifiablePrimitive());
    return meshes;
}

// A model whose work body holds the mesh, with a named material.
boost::intrusive_ptr<Vy::VymModel> ModelOf(const MeshPtr& mesh, boost::intrusive_ptr<Vy::VymMesh>* made = nullptr)
{
    const auto model = Vy::VymModel::CreateModel();
    const auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::dynamic_pointer_cast<Vy::VyaMesh>(mesh));
    shape->SetMaterial(model->Create<Vy::VymMaterial>());
    shape->GetMaterial()->GetModifiablePrimitive(0)->m_diffuse = ON_Color(200, 40, 10);
    model->GetWorkBody()->AddShape(shape);
    if (made)
        *made = shape;
    return model;
}

// What a reader gives back: the meshes as one, and the diffuse colours of
// the materials it found.
struct ReadBack
{
    bool ok = false;
    MeshPtr mesh;
    std::vector<ON_Color> diffuse;
};

// The colours of the materials of meshes with triangles (the OBJ reader
// starts a mesh at a "g" line and again at the "usemtl" after it), without
// the alpha byte, which each reader sets in its own way.
ReadBack FromShapes(bool ok, const Shapes& shapes)
{
    ReadBack back{ok, Joined(PrimitivesOf(shapes)).get(), {}};
    for (const auto& shape : shapes)
    {
        const auto triangles = shape->GetPrimitive()->GetVertexIndexArray();
        if (shape->GetMaterial() && triangles && !triangles->empty())
        {
            const ON_Color diffuse = shape->GetMaterial()->GetPrimitive(0)->m_diffuse;
            back.diffuse.emplace_back(diffuse.Red(), diffuse.Green(), diffuse.Blue());
        }
    }
    return back;
}

// Single-precision files: each coordinate is rounded to the nearest float,
// half a float step where it lies; at most sqrt(3) of that per point.
double FloatBound(double reach) { return std::sqrt(3.0) * 0.5 * FLT_EPSILON * reach; }

struct Road
{
    const char* name;
    const char* extension;
    bool singlePrecision;   // the format holds floats: the stated bound above
    bool keepsMaterial;     // the file keeps the diffuse colour
    std::vector<const char*> sideFiles; // names the writer gives files beside its own
    std::function<bool(const std::wstring& path, const MeshPtr& mesh)> write;
    std::function<ReadBack(const std::wstring& path)> read;
};

ReadBack ReadStl(const std::wstring& path)
{
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    ReadBack back;
    back.ok = Vy::VyxStlImporter::ImportSTL(path.c_str(), meshes);
    back.mesh = Joined(meshes).get();
    return back;
}

ReadBack ReadPlyFile(const std::wstring& path)
{
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    std::vector<ON_Color> colors;
    Triangles faces;
    ReadBack back;
    back.ok = Vy::ReadPly(path.c_str(), points, normals, colors, nullptr, &faces);
    back.mesh = new Vy::VyaMesh;
    back.mesh->SetVertexArray(std::make_shared<Points>(points));
    back.mesh->SetVertexIndexArray(std::make_shared<Triangles>(faces));
    return back;
}

ReadBack Read3dm(const std::wstring& path)
{
    const auto model = Vy::VymModel::CreateModel();
    Vy::VyxRhinoIO io;
    io.Import(path.c_str(), model, nullptr);
    Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
    model->GetRootInstance()->Traverse(meshes);
    return FromShapes(!meshes.GetElements().empty(), meshes.GetElements());
}

// A failing case names its road, not the bytes of its table row.
void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

std::vector<Road> Roads()
{
    // STL files hold a normal per triangle: the writers take meshes that have them.
    auto withNormals = [](const MeshPtr& mesh) {
        const MeshPtr copy = mesh->Duplicate();
        copy->CreateNormalPerTriangle();
        return std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>{copy};
    };
    auto writeStlBinary = [withNormals](const std::wstring& path, const MeshPtr& mesh) {
        return Vy::VyxStlExporter::ExportSTL_binary(path.c_str(), withNormals(mesh));
    };
    auto writeStlText = [withNormals](const std::wstring& path, const MeshPtr& mesh) {
        return Vy::VyxStlExporter::ExportSTL_text(path.c_str(), withNormals(mesh), L"solid");
    };
    auto writeObj = [](const std::wstring& path, const MeshPtr& mesh) {
        boost::intrusive_ptr<Vy::VymMesh> shape;
        const auto model = ModelOf(mesh, &shape);
        return Vy::VyxObjExporter().Export(path.c_str(), {shape}, nullptr);
    };
    auto readObj = [](const std::wstring& path) {
        Shapes meshes;
        const bool ok = Vy::VyxObjImporter().Import(path.c_str(), Vy::VymModel::CreateModel(), meshes);
        return FromShapes(ok, meshes);
    };
    auto writePly = [](bool binary) {
        return [binary](const std::wstring& path, const MeshPtr& mesh) {
            return Vy::WritePly(binary, path.c_str(), *mesh->GetVertexArray(), nullptr, nullptr, nullptr,
                                mesh->GetVertexIndexArray().get());
        };
    };
    auto writeVrml = [](const std::wstring& path, const MeshPtr& mesh) {
        return WriteVrml(ModelOf(mesh), 0.1, 8.0, path);
    };
    auto readVrml = [](const std::wstring& path) {
        Vy::VRMLImporterNS::VRMLImporter importer;
        struct Observer : Vy::VRMLImporterNS::VRMLImporterProgressObserver
        {
            bool OnProgress(const std::pair<uint64_t, uint64_t>&) override { return true; }
        } observer;
        if (!importer.Import(CString(path.c_str()).ToNativePath().c_str(), observer))
            return ReadBack{};
        const auto model = Vy::VymModel::CreateModel();
        const auto top = Vy::VRMLImporterNS::VRMLToVyModelConverter().Convert(&importer, model);
        Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
        if (top)
            top->Traverse(meshes);
        return FromShapes(top != nullptr, meshes.GetElements());
    };
    auto write3dm = [](int version) {
        return [version](const std::wstring& path, const MeshPtr& mesh) {
            return Vy::VyxRhinoExporter().Export(ModelOf(mesh), path, version);
        };
    };
    return {
        {"STL binary", "stl", true, false, {}, writeStlBinary, ReadStl},
        {"STL text", "stl", true, false, {}, writeStlText, ReadStl},
        {"OBJ", "obj", false, true, {"mtl"}, writeObj, readObj},
        {"PLY ascii", "ply", true, false, {}, writePly(false), ReadPlyFile},
        {"PLY binary", "ply", true, false, {}, writePly(true), ReadPlyFile},
        {"VRML", "wrl", false, true, {}, writeVrml, readVrml},
        {"3dm version 2", "3dm", true, true, {}, write3dm(2), Read3dm},
        {"3dm version 4", "3dm", true, true, {}, write3dm(4), Read3dm},
    };
}

// Names are UTF-8 here and wide for the writers, converted as the program
// converts them.
std::wstring PathIn(const VyTest::TempFolder& folder, const std::string& name)
{
    return CString::FromUtf8(folder.File(name)).GetString();
}

// The read mesh is the written one as a set of triangles, each in its turn,
// within the file's precision where the written mesh lies.
::testing::AssertionResult SameAsWritten(const Road& road, const Vy::VyaMeshPrimitive& written,
                                         const Vy::VyaMeshPrimitive& read)
{
    double reach = 0.0;
    for (const ON_3dPoint& p : *written.GetVertexArray())
        reach = std::max({reach, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    // Compared in place: the ulps of where the mesh lies are stated here, as
    // the relations state them for a twin.
    const double size = Inv::ModelSize(written);
    const double bound = (road.singlePrecision ? FloatBound(reach) : 0.0) + Inv::kPositionUlps * DBL_EPSILON * reach;
    return Inv::SameTriangles(written, read, Inv::Translate(0.0), size, bound / size, false);
}

} // namespace

class RoundTripInvariance : public ::testing::TestWithParam<Road>
{
};

// The model and each twin, written and read back: the same triangles (the
// twin's, mapped back, are the model's), in the same turn, so a closed model
// still faces out; the material where the format keeps one.
TEST_P(RoundTripInvariance, TwinReadsBackAsTheTwinWithinTheFilePrecision)
{
    const Road& road = GetParam();
    VyTest::TempFolder folder;
    const MeshPtr model = Octahedron().get();
    std::vector<Inv::Relation> relations = {Inv::Translate(0.0)};
    for (const Inv::Relation& r : Inv::AllRelations())
        relations.push_back(r);
    for (const Inv::Relation& r : relations)
    {
        SCOPED_TRACE(Inv::Road(road.name, r));
        const MeshPtr twin = Inv::Twin(*model, r);
        const std::wstring path = PathIn(folder, std::string("twin.") + road.extension);
        ASSERT_TRUE(road.write(path, twin));
        const ReadBack back = road.read(path);
        ASSERT_TRUE(back.ok);
        EXPECT_TRUE(SameAsWritten(road, *twin, *back.mesh));
        // Mapped back to the model's place: the model's triangles.
        const double size = Inv::ModelSize(*model);
        const double relative = road.singlePrecision ? FloatBound(Inv::Reach(size, r)) / size : 0.0;
        EXPECT_TRUE(Inv::SameTriangles(*model, *back.mesh, r, size, relative, r.FlipsOrientation()));
        if (road.keepsMaterial)
        {
            ASSERT_EQ(back.diffuse.size(), 1u) << "the material was lost";
            EXPECT_EQ(back.diffuse[0], ON_Color(200, 40, 10));
        }
    }
}

// A file named with a blank, with non-ASCII text, or with the name of a
// file the writer puts beside it: the file and its side files read back as
// written, and nothing is written over.
TEST_P(RoundTripInvariance, AnyFileNameReadsBackAsWritten)
{
    const Road& road = GetParam();
    const std::string extension = road.extension;
    std::vector<std::string> names = {"my model." + extension, "模型 élan." + extension};
    for (const char* side : road.sideFiles)
        names.push_back(std::string("model.") + side);
    const MeshPtr model = Octahedron().get();
    for (const std::string& name : names)
    {
        SCOPED_TRACE(std::string(road.name) + ", file " + name);
        VyTest::TempFolder folder;
        const std::wstring path = PathIn(folder, name);
        ASSERT_TRUE(road.write(path, model));
        const ReadBack back = road.read(path);
        ASSERT_TRUE(back.ok);
        EXPECT_TRUE(SameAsWritten(road, *model, *back.mesh));
        if (road.keepsMaterial)
        {
            ASSERT_EQ(back.diffuse.size(), 1u) << "the material was lost";
            EXPECT_EQ(back.diffuse[0], ON_Color(200, 40, 10));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, RoundTripInvariance, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
