// Every writer of coordinates as text, with a model far from the origin:
// vertices apart in the model stay apart in the file, and what the
// program's own reader gets back lies within the single-precision step of
// what was written.
#include "app/exchange/VrmlWriter.h"
#include "core/exchange/VRMLImporter.h"
#include "core/exchange/VRMLToVyModelConverter.h"
#include "core/formats/PlyReader.h"
#include "core/formats/PlyWriter.h"
#include "core/formats/VyxObjExporter.h"
#include "core/formats/VyxObjImporter.h"
#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "tests/app/exchange/ExportTestModels.h"
#include "tests/core/base/TempFolder.h"
#include "volume/import/VolumeHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>

namespace {

using Points = std::vector<ON_3dPoint>;
using Triangles = Vy::VyaMeshPrimitive::TriangleIndexArray;
using ExportTest::Wide;

// Checks that writing coordinates as text does not merge or shift points far from the origin.
// TextWriters pairs each format's write function with a matching read function, and the test runs
// four close points through each pair at three distances from the origin. MeshOf turns the points
// and triangles into the mesh that the mesh formats need, and VerticesOf flattens what a reader
// returns into one list. Reading back tests writer and reader together, so a failure can come from
// either one.
boost::intrusive_ptr<Vy::VyaMesh> MeshOf(const Points& points, const Triangles& triangles)
{
    boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(std::make_shared<Points>(points));
    mesh->SetVertexIndexArray(std::make_shared<Triangles>(triangles));
    mesh->CreateNormalPerTriangle();
    return mesh;
}

Points VerticesOf(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes)
{
    Points points;
    // A mesh with no vertex array adds nothing, and repeated vertices are kept, since the test
    // removes duplicates itself.
    for (const auto& mesh : meshes)
        if (const auto vertices = mesh->GetPrimitive()->GetVertexArray())
            points.insert(points.end(), vertices->begin(), vertices->end());
    return points;
}

// The gap between neighbouring single-precision numbers at |value|.
double SingleStep(double value)
{
    // INFINITY is a float, so nextafter picks its float overload; a double argument would give the
    // far smaller double-precision gap. The sign is dropped first, so -1.0e6 and 1.0e6 both give
    // 0.0625.
    const float f = static_cast<float>(std::fabs(value));
    return static_cast<double>(std::nextafter(f, INFINITY)) - static_cast<double>(f);
}

// One format under test. An entry's read must return the points in model coordinates, in any order
// and with repeats allowed, and an empty list when the import fails.
struct Writer
{
    const char* name;
    std::function<bool(const std::string& path, const Points&, const Triangles&)> write;
    std::function<Points(const std::string& path)> read;
};

std::vector<Writer> TextWriters()
{
    return {
        {"VRML",
         [](const std::string& path, const Points& points, const Triangles& triangles) {
             const auto model = Vy::VymModel::CreateModel();
             const auto shape = model->Create<Vy::VymMesh>();
             shape->SetPrimitive(MeshOf(points, triangles));
             // The VRML writer takes a whole model, so the shape must hang from the work body to
             // be written; the OBJ exporter below is handed the shape directly.
             model->GetWorkBody()->AddShape(shape);
             return WriteVrml(model, 0.1, 8.0, Wide(path));
         },
         [](const std::string& path) {
             Vy::VRMLImporterNS::VRMLImporter importer;
             struct Observer : Vy::VRMLImporterNS::VRMLImporterProgressObserver
             {
                 bool OnProgress(const std::pair<uint64_t, uint64_t>&) override { return true; }
             } observer;
             if (!importer.Import(path.c_str(), observer))
                 return Points{};
             const auto model = Vy::VymModel::CreateModel();
             const auto top = Vy::VRMLImporterNS::VRMLToVyModelConverter().Convert(&importer, model);
             Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
             // A null result from the converter leaves the collector empty, so it reaches the test
             // as an empty list, just like a failed import.
             if (top)
                 top->Traverse(meshes);
             return VerticesOf(meshes.GetElements());
         }},
        {"OBJ",
         [](const std::string& path, const Points& points, const Triangles& triangles) {
             const auto model = Vy::VymModel::CreateModel();
             const auto shape = model->Create<Vy::VymMesh>();
             shape->SetPrimitive(MeshOf(points, triangles));
             return Vy::VyxObjExporter().Export(Wide(path).c_str(), {shape}, nullptr);
         },
         [](const std::string& path) {
             std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
             if (!Vy::VyxObjImporter().Import(Wide(path).c_str(), Vy::VymModel::CreateModel(), meshes))
                 return Points{};
             return VerticesOf(meshes);
         }},
        {"STL text",
         [](const std::string& path, const Points& points, const Triangles& triangles) {
             // Text STL repeats the corners of each triangle, so the two triangles write six
             // corners for four points. A point used by no triangle would be missing from the
             // file.
             return Vy::VyxStlExporter::ExportSTL_text(
                 Wide(path).c_str(), std::vector<boost::intrusive_ptr<const Vy::VyaMesh>>{MeshOf(points, triangles)}, L"far");
         },
         [](const std::string& path) {
             std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
             Points points;
             if (Vy::VyxStlImporter::ImportSTL(Wide(path).c_str(), meshes))
                 for (const auto& mesh : meshes)
                     points.insert(points.end(), mesh->GetVertexArray()->begin(), mesh->GetVertexArray()->end());
             return points;
         }},
        {"PLY ascii",
         [](const std::string& path, const Points& points, const Triangles& triangles) {
             return Vy::WritePly(false, Wide(path).c_str(), points, nullptr, nullptr, nullptr, &triangles);
         },
         [](const std::string& path) {
             Points points;
             std::vector<ON_3dVector> normals;
             std::vector<ON_Color> colors;
             Triangles faces;
             // The normals and colours are only there to receive the reader's output; the points
             // alone are compared.
             if (!Vy::ReadPly(Wide(path).c_str(), points, normals, colors, nullptr, &faces))
                 return Points{};
             return points;
         }},
        // The volume header's origin and axis vectors, four of the points.
        {"volume header",
         [](const std::string& path, const Points& points, const Triangles&) {
             VyDicom::VolumeHeader header;
             header.shape = {1, 1, 1};
             header.origin = points[0];
             // Subtracting the zero point turns a position into a vector with the same large
             // coordinates, such as (1000000.25, 1000000, 1000000). The read function adds the
             // zero point back to undo this.
             header.vectorX = points[1] - ON_3dPoint(0, 0, 0);
             header.vectorY = points[2] - ON_3dPoint(0, 0, 0);
             header.vectorZ = points[3] - ON_3dPoint(0, 0, 0);
             VyDicom::WriteTsvVolumeHeader(header, Wide(path));
             // True is returned unconditionally, so this entry is judged only by the points read
             // back.
             return true;
         },
         [](const std::string& path) {
             VyDicom::VolumeHeader header;
             VyDicom::ReadTsvVolumeHeader(header, path);
             const ON_3dPoint o(0, 0, 0);
             return Points{header.origin, o + header.vectorX, o + header.vectorY, o + header.vectorZ};
         }},
    };
}

} // namespace

TEST(TextWriterCoordinates, PointsFarFromTheOriginStayApartAndReadBackWithinTheSingleStep)
{
    VyTest::TempFolder folder;
    for (const double base : {1.0e5, 1.0e6, -1.0e6}) {
        // Neighbours four single-precision steps apart along each axis.
        const double d = 4.0 * SingleStep(base);
        const ON_3dPoint o(base, base, base);
        const Points points = {o, o + ON_3dVector(d, 0, 0), o + ON_3dVector(0, d, 0), o + ON_3dVector(d, d, d)};
        // Together the two triangles use all four points, which STL needs in order to keep them
        // all.
        const Triangles triangles = {{0, 1, 2}, {1, 3, 2}};
        for (const Writer& writer : TextWriters()) {
            SCOPED_TRACE(std::string(writer.name) + " at " + std::to_string(base));
            // Each writer replaces the same file. The name does not end in "wrz", so the VRML
            // output stays uncompressed.
            const std::string path = folder.File("far.txt");
            ASSERT_TRUE(writer.write(path, points, triangles));
            const Points back = writer.read(path);
            ASSERT_FALSE(back.empty());
            // Points are compared exactly, so corners repeated in the file count once only if they
            // read back identical. With six significant digits, 1000000.25 would be written as
            // 1e+06 and all four points would collapse into one.
            std::set<std::tuple<double, double, double>> distinct;
            for (const ON_3dPoint& p : back)
                distinct.emplace(p.x, p.y, p.z);
            EXPECT_EQ(distinct.size(), points.size()) << "vertices merged or lost";
            // Readers may reorder or repeat points, so each original is matched to its nearest
            // read point, measured by the largest difference along any axis.
            for (const ON_3dPoint& p : points) {
                double nearest = INFINITY;
                for (const ON_3dPoint& q : back)
                    nearest = std::min(nearest, std::max({std::fabs(p.x - q.x), std::fabs(p.y - q.y), std::fabs(p.z - q.z)}));
                // One step leaves room for a reader that stores floats, yet is a quarter of the
                // spacing d, so a neighbouring point cannot pass as the match.
                EXPECT_LE(nearest, SingleStep(base)) << p.x << " " << p.y << " " << p.z;
            }
        }
    }
}
