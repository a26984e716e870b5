/*
 * Builds small models, exports them with VRMLExporter into a temporary folder and checks the
 * files. Exact text is compared where layout matters; elsewhere the file goes through VRMLImporter
 * and VRMLToVyModelConverter, and the resulting meshes, polylines and textures are compared with
 * the source. Other tests cover failures: the export must return false and leave the folder as it
 * was. The helpers share one pattern: Triangle makes a bare primitive, AddBody or WorkBody gives a
 * body, and AddMesh joins the two. The expected names Coord_n and Normal_n depend on the order in
 * which shapes are added.
 */
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/exchange/VRMLExporter.h"
#include "core/exchange/VRMLImporter.h"
#include "core/exchange/VRMLToVyModelConverter.h"
#include "core/base/GZip.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMemTexture.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "mesh/VyaMesh.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_Material.h"
#include "tests/core/exchange/MovedBody.h"
#include "tests/core/exchange/VRMLTestSupport.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/HangWatchdog.h"

namespace Vy {
namespace {

using Test::TempDir;
using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

// A right triangle in the xy plane, counter-clockwise seen from +z, so its normal is (0, 0, 1). It
// has no normals, colours or texture coordinates; tests add what they need. The offset moves it
// along x, so that a mesh can be recognised in the text by its numbers.
boost::intrusive_ptr<VyaMesh> Triangle(double offset = 0.0)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(VyaMeshPrimitive::VertexArray{
        ON_3dPoint(offset, 0, 0), ON_3dPoint(offset + 1, 0, 0), ON_3dPoint(offset, 1, 0)}));
    mesh->SetVertexIndexArray(
        std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}}));
    return mesh;
}

// The shape refers to the primitive it is given: a test may keep its own pointer and change the
// mesh after this call, and the next export sees the change. The shape is returned so that a
// texture or material can be set on it.
boost::intrusive_ptr<VymMesh> AddMesh(const boost::intrusive_ptr<VymModel>& model, const boost::intrusive_ptr<VymBody>& body,
                                      boost::intrusive_ptr<VyaMesh> primitive)
{
    boost::intrusive_ptr<VymMesh> mesh = model->Create<VymMesh>();
    mesh->SetPrimitive(primitive);
    body->AddShape(mesh);
    return mesh;
}

// A second body under the root assembly, in a new instance.
boost::intrusive_ptr<VymBody> AddBody(const boost::intrusive_ptr<VymModel>& model, bool visible = true)
{
    boost::intrusive_ptr<VymInstance> instance = model->Create<VymInstance>();
    boost::intrusive_ptr<VymBody> body = model->Create<VymBody>();
    instance->SetChildBody(body);
    // Visibility is set on the instance, not on the body or its shapes.
    instance->SetVisible(visible);
    // Appended at the end of the root assembly's children; a test below finds the instance again
    // as the last one.
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    return body;
}

// The model's own work body as the counted pointer that AddMesh takes.
boost::intrusive_ptr<VymBody> WorkBody(const boost::intrusive_ptr<VymModel>& model)
{
    return boost::intrusive_ptr<VymBody>(model->GetWorkBody());
}

// Compares a whole file byte for byte, CRLF line ends and tabs included. The coordinates are named
// with DEF before the shape refers to them with USE, the order VRML demands.
TEST(VRMLExporter, WritesAMeshAsCoordinateNodeAndShape)
{
    const auto model = VymModel::CreateModel();
    AddMesh(model, WorkBody(model), Triangle());
    TempDir dir;
    VRMLExporter exporter;
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(), nullptr));
    // The mesh has neither normals nor a material, so no Normal node or normalIndex is written,
    // and the colours are the ones used when nothing is set.
    EXPECT_EQ(dir.Read("a.wrl"), "#VRML V2.0 utf8\r\n"
                                 "\r\n"
                                 "Group {\r\n"
                                 "\tchildren [\r\n"
                                 "\t\tDEF Coord_0 Coordinate {\r\n"
                                 "\t\t\tpoint [\r\n"
                                 "\t\t\t\t0 0 0,\r\n"
                                 "\t\t\t\t1 0 0,\r\n"
                                 "\t\t\t\t0 1 0\r\n"
                                 "\t\t\t]\r\n"
                                 "\t\t}\r\n"
                                 "\t\tShape {\r\n"
                                 "\t\t\tappearance Appearance {\r\n"
                                 "\t\t\t\tmaterial Material {\r\n"
                                 "\t\t\t\t\tdiffuseColor 0.462745 0.368627 0.0862745\r\n"
                                 "\t\t\t\t\tspecularColor 0.509804 0.509804 0.509804\r\n"
                                 "\t\t\t\t\temissiveColor 0 0 0\r\n"
                                 "\t\t\t\t\tshininess 0.37\r\n"
                                 "\t\t\t\t\ttransparency 0\r\n"
                                 "\t\t\t\t}\r\n"
                                 "\t\t\t}\r\n"
                                 "\t\t\tgeometry IndexedFaceSet {\r\n"
                                 "\t\t\t\tsolid FALSE\r\n"
                                 "\t\t\t\tcoord USE Coord_0\r\n"
                                 "\t\t\t\tcoordIndex [\r\n"
                                 "\t\t\t\t\t0,1,2,-1\r\n"
                                 "\t\t\t\t]\r\n"
                                 "\t\t\t\tcreaseAngle 0\r\n"
                                 "\t\t\t\tnormalPerVertex FALSE\r\n"
                                 "\t\t\t}\r\n"
                                 "\t\t}\r\n"
                                 "\t]\r\n"
                                 "}\r\n");
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Coordinate nodes are numbered as they are written: Coord_0 is the work body's mesh, Coord_1 and
// Coord_2 the two meshes of the second body, Coord_3 the polyline and Coord_4 the point set. That
// no Coord_5 exists shows that the empty mesh and the hidden body used no number.
TEST(VRMLExporter, WritesShapesOfEveryKindAndSkipsInvisibleInstances)
{
    const auto model = VymModel::CreateModel();
    // per-triangle normals on the work body's mesh
    auto perTriangle = Triangle();
    // One normal for the one triangle, so the index list is a single 0 and normalPerVertex is
    // FALSE.
    perTriangle->CreateNormalPerTriangle();
    perTriangle->SetCreaseAngle(0.5);
    AddMesh(model, WorkBody(model), perTriangle);
    // per-corner normals in a second body, and the same vertex array shared
    const auto second = AddBody(model);
    auto perCorner = Triangle();
    // A single normal that all three corners index: "0,0,0,-1" with normalPerVertex TRUE.
    perCorner->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));
    perCorner->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::vector<TriangleIndex>{TriangleIndex(0, 0, 0)}));
    AddMesh(model, second, perCorner);
    auto sharing = Triangle();
    // The getter gives a pointer to a const array and the setter wants a non-const one, hence the
    // cast. Both meshes now hold the very same array, not equal copies.
    sharing->SetVertexArray(std::const_pointer_cast<VyaMeshPrimitive::VertexArray>(perCorner->GetVertexArray()));
    AddMesh(model, second, sharing);
    boost::intrusive_ptr<VymPolyline> polyline = model->Create<VymPolyline>();
    polyline->SetPoints({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(3, 0, 0)});
    polyline->SetColor(ON_Color(255, 0, 0));
    second->AddShape(polyline);
    boost::intrusive_ptr<VymPointSet> points = model->Create<VymPointSet>();
    points->SetPoints({ON_3fPoint(1, 2, 3)});
    second->AddShape(points);
    // an empty mesh writes nothing
    auto empty = Triangle();
    // The vertices stay and only the triangles are gone, so the exporter has to look at the index
    // array to see that there is nothing to draw.
    empty->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>());
    AddMesh(model, second, empty);
    // The offset 100 appears in no other shape, so "100 0 0" in the text could come only from this
    // hidden body.
    AddMesh(model, AddBody(model, false), Triangle(100));

    TempDir dir;
    VRMLExporter exporter;
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(), L""));
    const std::string text = dir.Read("a.wrl");
    EXPECT_TRUE(Contains(text, "\t\t\t\tnormalPerVertex FALSE\r\n\t\t\t\tnormalIndex [\r\n\t\t\t\t\t0\r\n\t\t\t\t]\r\n"));
    EXPECT_TRUE(Contains(text, "\t\t\t\tcreaseAngle 0.5\r\n"));
    EXPECT_TRUE(Contains(text, "\t\t\t\tnormalPerVertex TRUE\r\n\t\t\t\tnormalIndex [\r\n\t\t\t\t\t0,0,0,-1\r\n"));
    EXPECT_TRUE(Contains(text, "DEF Coord_2 Coordinate"));      // the shared array is written again
    EXPECT_TRUE(Contains(text, "\t\t\t\t\t0 1 2 3 -1\r\n"));     // one polyline through all points
    // A line has no surface to light, so its colour is written as emissive: red 255 becomes 1. No
    // separate Color node is expected.
    EXPECT_TRUE(Contains(text, "\t\t\t\t\temissiveColor 1 0 0\r\n"));
    EXPECT_TRUE(Contains(text, "\t\t\tgeometry PointSet {\r\n\t\t\t\tcoord USE Coord_4\r\n\t\t\t}\r\n"));
    EXPECT_FALSE(Contains(text, "Color {"));
    EXPECT_FALSE(Contains(text, "Coord_5"));
    EXPECT_FALSE(Contains(text, "100 0 0")); // the invisible instance
}

// A body is written where the model shows it: the transforms of the
// instances above it (outer times inner) are applied to its points and
// normals, and a body reached through two instances is written at each
// place. Before, every body was written at its own coordinates, so a shape
// moved by its instance's transform came out where it had been.
TEST(VRMLExporter, AppliesTheInstanceTransformsAboveEachBody)
{
    // The body is reached first through the two nested instances and then through the plain one,
    // so its mesh, polyline and point set give Coord_0 to Coord_2 and then Coord_3 to Coord_5, and
    // its normal gives Normal_0 and Normal_1.
    const auto model = VymModel::CreateModel();
    const auto body = Vy::Test::AddMovedBody(*model);
    auto mesh = Triangle();
    mesh->CreateNormalPerTriangle();
    AddMesh(model, body, mesh);
    boost::intrusive_ptr<VymPolyline> polyline = model->Create<VymPolyline>();
    // Under the transforms (x, y, z) goes to (x + 10, -z, y): (0, 2, 0) is written as 10 0 2 and
    // (0, 0, 3) as 10 -3 0.
    polyline->SetPoints({ON_3dPoint(0, 2, 0), ON_3dPoint(0, 0, 3)});
    body->AddShape(polyline);
    boost::intrusive_ptr<VymPointSet> points = model->Create<VymPointSet>();
    points->SetPoints({ON_3fPoint(0, 4, 0)});
    body->AddShape(points);
    // The same body once more under a plain instance.
    const auto plain = model->Create<VymInstance>();
    // The body now has two parents. The exporter must place it by the path it came along, not by
    // one transform kept for the body.
    plain->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(plain, false);

    TempDir dir;
    VRMLExporter exporter;
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(), nullptr));
    const std::string text = dir.Read("a.wrl");
    // The text of a named node from its DEF to the bracket that closes its list. Matching the name
    // together with the rows ties the numbers to that node, which a search for the numbers alone
    // would not do.
    const auto node = [](const char* name, const char* list, const std::string& tabs, const std::string& rows) {
        return tabs + "DEF " + name + " {\r\n" + tabs + "\t" + list + " [\r\n" + rows + tabs + "\t]\r\n";
    };
    // Shapes in the nested assembly stand four tabs deep and those under the plain instance two,
    // so the indentation also shows which path a node belongs to.
    const std::string t2 = "\t\t", t4 = t2 + t2, t6 = t4 + t2;
    // Under the two transforms.
    EXPECT_TRUE(Contains(text, node("Coord_0 Coordinate", "point", t4, t6 + "10 0 0,\r\n" + t6 + "11 0 0,\r\n" + t6 + "10 0 1\r\n")))
        << text;
    // The normal (0, 0, 1) is turned to (0, -1, 0), but the shift by 10 must not reach it, since a
    // normal is a direction.
    EXPECT_TRUE(Contains(text, node("Normal_0 Normal", "vector", t4, t6 + "0 -1 0\r\n")));
    EXPECT_TRUE(Contains(text, node("Coord_1 Coordinate", "point", t4, t6 + "10 0 2,\r\n" + t6 + "10 -3 0\r\n")));
    EXPECT_TRUE(Contains(text, node("Coord_2 Coordinate", "point", t4, t6 + "10 0 4\r\n")));
    // At its own coordinates under the plain instance.
    EXPECT_TRUE(Contains(text, node("Coord_3 Coordinate", "point", t2, t4 + "0 0 0,\r\n" + t4 + "1 0 0,\r\n" + t4 + "0 1 0\r\n")));
    EXPECT_TRUE(Contains(text, node("Normal_1 Normal", "vector", t2, t4 + "0 0 1\r\n")));
    EXPECT_TRUE(Contains(text, node("Coord_5 Coordinate", "point", t2, t4 + "0 4 0\r\n")));
}

// A body under a mirroring instance is written with its triangles turned
// back: the mirror alone would leave every triangle winding against its
// (placed) normal, a closed body facing inward.
TEST(VRMLExporter, AMirroringInstanceKeepsTrianglesFacingTheirNormals)
{
    const auto model = VymModel::CreateModel();
    const auto body = Vy::Test::AddMirroredBody(*model);
    auto mesh = Triangle();
    mesh->CreateNormalPerTriangle();
    AddMesh(model, body, mesh);
    TempDir dir;
    VRMLExporter exporter;
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("m.wrl").c_str(), nullptr));
    const std::string text = dir.Read("m.wrl");
    // (0,0,0) (1,0,0) (0,1,0) mirrored to (0,5,0) (-1,5,0) (0,6,0): wound
    // 0,2,1 it faces +z, as its normal does.
    EXPECT_TRUE(Contains(text, "-1 5 0")) << text;
    EXPECT_TRUE(Contains(text, "0 0 1\r\n")) << text;
    // The string's first coordIndex list is the triangle's, as the model has no other mesh.
    const size_t list = text.find("coordIndex [\r\n");
    ASSERT_NE(list, std::string::npos) << text;
    // "coordIndex [" and its line end are 14 characters; the tabs after them are skipped, so the
    // check does not depend on the indentation. The expected row is 10 characters long with its
    // CRLF.
    const size_t first = text.find_first_not_of('\t', list + 14);
    EXPECT_EQ(text.substr(first, 10), "0,2,1,-1\r\n") << text;
}

// Only the last extension decides, in upper or lower case: "d.wrz.bak" and a name without an
// extension are written as plain text.
TEST(VRMLExporter, CompressesWrzFilesOnly)
{
    const auto model = VymModel::CreateModel();
    AddMesh(model, WorkBody(model), Triangle());
    TempDir dir;
    VRMLExporter exporter;
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("plain.wrl").c_str(), nullptr));
    // The model has no textures and so no paths in its text, which makes this file the reference
    // for every other name.
    const std::string plain = dir.Read("plain.wrl");
    for (const char* name : {"a.wrz", "b.WRZ", "c.Wrz", "d.wrz.bak", "e"})
    {
        ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath(name).c_str(), nullptr));
        const bool compressed = IsGzipCompressedFile(dir.Path(name).string());
        // Made a string so that == compares the letters and not two pointers.
        const std::string n(name);
        EXPECT_EQ(compressed, n == "a.wrz" || n == "b.WRZ" || n == "c.Wrz") << name;
        if (compressed)
        {
            std::deque<BYTE> inflated;
            // Inflating must give back the plain file exactly: compression changes only the
            // wrapping.
            ASSERT_TRUE(GZipDecompress(dir.Path(name).string(), inflated));
            EXPECT_EQ(std::string(inflated.begin(), inflated.end()), plain) << name;
        }
        else
            EXPECT_EQ(dir.Read(name), plain) << name;
    }
}

// On Linux a write to /dev/full fails as on a full disk, and no folder can be made below /proc.
// The test asks for false in both cases, not for the step that failed.
TEST(VRMLExporter, ReportsAFailedWriteOrOpen)
{
    const auto model = VymModel::CreateModel();
    AddMesh(model, WorkBody(model), Triangle());
    VRMLExporter exporter;
    EXPECT_FALSE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), L"/dev/full", nullptr));
    EXPECT_FALSE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), L"/proc/no/such/folder/a.wrl", nullptr));
}

// VRML has no text for a number that is not finite: a mesh with one such
// coordinate, normal, texture coordinate or crease angle (or one that its
// placement carries beyond the doubles) fails the export and leaves what
// stood at the name. Before, "nan" or "inf" was written and the export
// reported success, and the reader then refused the whole file, every
// other shape with it.
TEST(VRMLExporter, ANumberThatIsNotFiniteFailsTheExportAndKeepsTheOldFile)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case damages one thing in a model that has just been exported successfully, so the
    // failure can be traced to that one change.
    const struct
    {
        const char* what;
        std::function<void(VyaMesh&, VymInstance&)> spoil;
    } cases[] = {
        {"a coordinate", [&](VyaMesh& mesh, VymInstance&) { mesh.SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(VyaMeshPrimitive::VertexArray{ON_3dPoint(0, 0, 0), ON_3dPoint(1, nan, 0), ON_3dPoint(0, 1, 0)})); }},
        {"an infinite coordinate", [&](VyaMesh& mesh, VymInstance&) { mesh.SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(VyaMeshPrimitive::VertexArray{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, -inf)})); }},
        {"a normal", [&](VyaMesh& mesh, VymInstance&) { mesh.SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(nan, 0, 1))); }},
        {"a texture coordinate", [&](VyaMesh& mesh, VymInstance&) {
             // No texture image is set on this mesh: the bad coordinate alone must fail the
             // export.
             mesh.SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(3, ON_2dPoint(0.5, nan)));
             mesh.SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}}));
         }},
        {"the crease angle", [&](VyaMesh& mesh, VymInstance&) { mesh.SetCreaseAngle(nan); }},
        {"a placement beyond the doubles", [&](VyaMesh&, VymInstance& instance) {
             ON_Xform scale = ON_Xform::IdentityTransformation;
             // Each entry of the matrix is finite, and so is the mesh. Only the placed point
             // overflows: y = 1 goes to 1e308 * 1 + 1e308 = 2e308, above the largest double of
             // about 1.8e308. A check of the input numbers alone would miss it.
             scale.m_xform[1][1] = 1e308;
             scale.m_xform[1][3] = 1e308;
             instance.SetTransform(scale);
         }},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto model = VymModel::CreateModel();
        // A body with an instance of its own, so that the last case can change its placement.
        const auto body = AddBody(model);
        auto mesh = Triangle();
        mesh->CreateNormalPerTriangle();
        AddMesh(model, body, mesh);
        AddMesh(model, WorkBody(model), Triangle(5));   // a sound shape beside it
        VRMLExporter exporter;
        ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(), nullptr));
        // The good export doubles as the old file that the failed one must leave untouched.
        const std::string sound = dir.Read("a.wrl");
        // Takes the root assembly's last child as the instance to spoil, so this step depends on
        // the order in which children were added. The mesh is changed through the test's own
        // pointer.
        c.spoil(*mesh, *model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back());
        EXPECT_FALSE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(), nullptr));
        EXPECT_EQ(dir.Read("a.wrl"), sound);
        // The same failure on the compressed route, with a name that was free: not even a partial
        // file may remain.
        EXPECT_FALSE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("b.wrz").c_str(), nullptr));
        EXPECT_FALSE(std::filesystem::exists(dir.Path("b.wrz")));
    }
}

// As every writer of the program, the exporter writes into an existing
// folder only: a path whose folder is missing fails and makes no folder,
// also when a texture folder below it is asked for.
TEST(VRMLExporter, AMissingFolderFailsTheExportAndIsNotMade)
{
    const auto model = VymModel::CreateModel();
    AddMesh(model, WorkBody(model), Triangle());
    TempDir dir;
    VRMLExporter exporter;
    EXPECT_FALSE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("missing/a.wrl").c_str(),
                                 nullptr));
    // The texture folder lies below the missing one; making it with its parents would create
    // "missing" as well, which the last check would notice.
    EXPECT_FALSE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("missing/b.wrz").c_str(),
                                 dir.WidePath("missing/tex").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
}

// What stands at the output name is replaced, never written through: a
// link's target keeps its bytes and a FIFO without a reader does not stop
// the export.
TEST(VRMLExporter, ReplacesALinkOrFifoAtTheNameInsteadOfWritingThroughIt)
{
    const auto model = VymModel::CreateModel();
    AddMesh(model, WorkBody(model), Triangle());
    TempDir dir;
    dir.Write("precious.txt", "keep me");
    std::filesystem::create_symlink(dir.Path("precious.txt"), dir.Path("link.wrl"));
    // Opening a FIFO for writing waits until somebody reads it, so an exporter that opened the
    // name directly would never return.
    ASSERT_EQ(::mkfifo(dir.Path("fifo.wrl").c_str(), 0600), 0);
    VRMLExporter exporter;
    for (const char* name : {"link.wrl", "fifo.wrl"})
    {
        ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath(name).c_str(), nullptr))
            << name;
        // symlink_status looks at the name itself. Following the link would find the regular file
        // behind it and pass even if the link were still there.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.Path(name)))) << name;
        // rfind with position 0 can match only at the start, so this asks whether the file begins
        // with the VRML header.
        EXPECT_EQ(dir.Read(name).rfind("#VRML V2.0 utf8", 0), 0u) << name;
    }
    EXPECT_EQ(dir.Read("precious.txt"), "keep me");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
        ++entries;
    // The three are precious.txt, link.wrl and fifo.wrl.
    EXPECT_EQ(entries, 3u) << "no temporary file is left";
}

// Without a texture folder the file refers to the image where it lies; with one, the image is
// saved there under a number and the file refers to the copy.
TEST(VRMLExporter, ReferencesOrSavesTextures)
{
    TempDir dir;
    CImage image;
    ASSERT_TRUE(image.Create(2, 2, 24));
    std::filesystem::create_directories(dir.Path("img"));
    // The blank and the double quotes in the name are there for the escaping: in a VRML string a
    // quote must be written as \", or it would end the string.
    ASSERT_EQ(image.Save(dir.WidePath("img/wood \"oak\".png").c_str(), ImageFormatPNG), S_OK);

    const auto model = VymModel::CreateModel();
    boost::intrusive_ptr<VymFileTexture> texture = model->Create<VymFileTexture>();
    texture->SetTextureFilePath(dir.WidePath("img/wood \"oak\".png"));
    // Three meshes share one texture, so the image must be saved once and named three times.
    for (int i = 0; i < 3; ++i)
        AddMesh(model, WorkBody(model), Triangle(i))->SetTexture(texture);

    VRMLExporter exporter;
    std::filesystem::create_directories(dir.Path("out"));
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("out/a.wrl").c_str(), nullptr));
    const std::string referenced = dir.Read("out/a.wrl");
    // The path is taken from the output's folder: from out/ one step up, then into img/.
    EXPECT_TRUE(Contains(referenced, "\"../img/wood \\\"oak\\\".png\"\r\n"));

    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("out/b.wrl").c_str(),
                                dir.WidePath("out/tex").c_str()));
    const std::string saved = dir.Read("out/b.wrl");
    size_t count = 0;
    for (size_t at = saved.find("\"tex/00000001.png\""); at != std::string::npos;
         at = saved.find("\"tex/00000001.png\"", at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("out/tex/00000001.png")));
    // A second number would mean that the shared image was saved again for another mesh.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out/tex/00000002.png")));

    // The reader gets the escaped name back.
    VRMLImporterNS::VRMLImporter importer;
    Vy::Test::CountingObserver observer;
    // Reads the first file, the one that refers to the original image and holds the escaped
    // quotes.
    ASSERT_TRUE(importer.Import(dir.Path("out/a.wrl").string().c_str(), observer));
    VRMLImporterNS::VRMLToVyModelConverter converter;
    const auto target = VymModel::CreateModel();
    const auto top = converter.Convert(&importer, target);
    std::vector<std::wstring> paths;
    VyaElementCollectVisitor<VymMesh> meshes;
    top->Traverse(meshes);
    for (const auto& mesh : meshes.GetElements())
        paths.push_back(static_cast<const VymFileTexture*>(mesh->GetTexture().get())->GetTextureFilePath());
    // The reader resolves "../img/..." from the file's folder, so each mesh gets the full path
    // back, without the backslashes.
    EXPECT_EQ(paths, std::vector<std::wstring>(3, dir.WidePath("img/wood \"oak\".png")));
}

// An image that cannot be saved into the texture folder (the folder cannot
// be made, the disk is full) fails the export and leaves what stood at the
// output's name: before, the shape was written without its texture and the
// export reported success, so the textures were lost unseen.
TEST(VRMLExporter, ATextureImageThatCannotBeSavedFailsTheExport)
{
    TempDir dir;
    CImage image;
    ASSERT_TRUE(image.Create(2, 2, 24));
    ASSERT_EQ(image.Save(dir.WidePath("wood.png").c_str(), ImageFormatPNG), S_OK);
    // An ordinary file holds the name, so a folder can be made neither at "file" nor below it as
    // "file/tex".
    dir.Write("file", "a file where the folder would be");
    const auto model = VymModel::CreateModel();
    boost::intrusive_ptr<VymFileTexture> texture = model->Create<VymFileTexture>();
    texture->SetTextureFilePath(dir.WidePath("wood.png"));
    AddMesh(model, WorkBody(model), Triangle())->SetTexture(texture);
    VRMLExporter exporter;
    for (const char* folder : {"file", "file/tex"})
    {
        SCOPED_TRACE(folder);
        // Written anew in each round, so that the check after the export judges this round alone.
        dir.Write("a.wrl", "old");
        EXPECT_FALSE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(),
                                     dir.WidePath(folder).c_str()));
        EXPECT_EQ(dir.Read("a.wrl"), "old");
    }
    // The same model and exporter succeed with a folder that can be made, which shows that the
    // failures above came from the folder and that a failed export does not spoil the next one.
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(),
                                dir.WidePath("tex").c_str()));
    EXPECT_TRUE(Contains(dir.Read("a.wrl"), "\"tex/00000001.png\""));
}

// Textures saved into a folder are read first: one that is a FIFO without a
// writer is left out (no picture, no url) instead of holding the export.
TEST(VRMLExporter, ATextureThatIsAFifoIsLeftOutWithoutWaiting)
{
    TempDir dir;
    // Opening a FIFO for reading waits for a writer, and this one has none, so the exporter has to
    // look at the kind of file before it opens it.
    ASSERT_EQ(::mkfifo(dir.Path("fifo.png").c_str(), 0600), 0);
    const auto model = VymModel::CreateModel();
    boost::intrusive_ptr<VymFileTexture> texture = model->Create<VymFileTexture>();
    texture->SetTextureFilePath(dir.WidePath("fifo.png"));
    AddMesh(model, WorkBody(model), Triangle())->SetTexture(texture);
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    // Kept in a named variable so that it lives through the export; an unnamed result would be
    // destroyed at the end of this line.
    const auto running = watchdog.Start("VRML export with a FIFO texture");
    VRMLExporter exporter;
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(),
                                dir.WidePath("tex").c_str()));
    // The export succeeds and the shape is written, but with no texture node and no saved image.
    EXPECT_FALSE(Contains(dir.Read("a.wrl"), "ImageTexture"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("tex/00000001.png")));
}

TEST(VRMLExporter, RelativePathsBetweenFolders)
{
    // Using declarations in a struct are public, so the probe makes both methods callable here
    // even if the exporter keeps them protected.
    struct Probe : VRMLExporter
    {
        using VRMLExporter::GetRelPath;
        using VRMLExporter::QuartPath;
    } probe;
    // In these calls the last argument is false for a folder and true for a file. A folder's
    // result keeps its slash, and is empty for the output's own folder, so a file name can be put
    // straight after it.
    EXPECT_EQ(probe.GetRelPath(L"/out/model.wrl", L"/out/tex/", false), "tex/");
    EXPECT_EQ(probe.GetRelPath(L"/out/model.wrl", L"/tex/", false), "../tex/");
    EXPECT_EQ(probe.GetRelPath(L"/out/model.wrl", L"/out/", false), "");
    EXPECT_EQ(probe.GetRelPath(L"/out/model.wrl", L"/img/a.png", true), "../img/a.png");
    // A relative path is named from the current folder, like the output's.
    EXPECT_EQ(probe.GetRelPath(L"out/model.wrl", L"rel/a.png", true), "../rel/a.png");
    // The quotes are added in place, and only where needed: text already in quotes and empty text
    // stay as they are.
    std::string text = "a";
    probe.QuartPath(text);
    EXPECT_EQ(text, "\"a\"");
    text = "\"a\"";
    probe.QuartPath(text);
    EXPECT_EQ(text, "\"a\"");
    text.clear();
    probe.QuartPath(text);
    EXPECT_EQ(text, "");
}

// The texture url read back beside the file names the very image the model
// names, whatever "." or ".." the paths carry and whether they are given
// from the current folder: before, the paths were compared name by name as
// written, so "sub/../out/a.wrl" sent its url up two folders too many, and a
// texture or output named from the current folder was written as if named
// from the output's folder.
TEST(VRMLExporter, TextureUrlsNameTheImageWhateverDotsOrCurrentFolderThePathsHold)
{
    // Each case exports a model with one texture, reads the file back and asks whether the url
    // leads to the same file on disk. The spelling of the url is left open.
    TempDir dir;
    CImage image;
    ASSERT_TRUE(image.Create(2, 2, 24));
    std::filesystem::create_directories(dir.Path("img"));
    std::filesystem::create_directories(dir.Path("out"));
    std::filesystem::create_directories(dir.Path("sub"));
    ASSERT_EQ(image.Save(dir.WidePath("img/a.png").c_str(), ImageFormatPNG), S_OK);

    // The texture url of the one mesh that reads back from `output`.
    const auto urlRead = [&](const std::filesystem::path& output) {
        VRMLImporterNS::VRMLImporter importer;
        Vy::Test::CountingObserver observer;
        EXPECT_TRUE(importer.Import(output.string().c_str(), observer));
        VRMLImporterNS::VRMLToVyModelConverter converter;
        const auto top = converter.Convert(&importer, VymModel::CreateModel());
        VyaElementCollectVisitor<VymMesh> meshes;
        top->Traverse(meshes);
        EXPECT_EQ(meshes.GetElements().size(), 1u);
        // Without a mesh or a file texture the result is an empty path. That names no file, so the
        // caller's check fails instead of a null pointer being used.
        const auto* texture = meshes.GetElements().empty()
                                  ? nullptr
                                  : dynamic_cast<const VymFileTexture*>(meshes.GetElements()[0]->GetTexture().get());
        return texture ? std::filesystem::path(texture->GetTextureFilePath()) : std::filesystem::path();
    };
    // In the first case the output really lies in out/, so the url must climb one folder to reach
    // img/a.png; counting "sub" and ".." as folders would climb too far.
    const struct
    {
        const char* output;      // from the temporary folder
        const char* texture;     // the image, or the texture folder
        bool textureFolder;
        bool fromCurrentFolder;  // both paths relative to the temporary folder as current folder
    } cases[] = {
        {"sub/../out/a.wrl", "img/a.png", false, false},
        {"out/./a.wrl", "out/../img/a.png", false, false},
        {"sub/../out/b.wrl", "out/./tex", true, false},
        {"out/c.wrl", "img/a.png", false, true},
        {"out/d.wrl", "tex", true, true},
    };
    // The current folder belongs to the whole process, so it is remembered here and changed only
    // around each export.
    const std::filesystem::path previous = std::filesystem::current_path();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.output) + " " + c.texture);
        std::filesystem::current_path(c.fromCurrentFolder ? dir.Path("") : previous);
        // The path as the exporter gets it: left relative when the case runs from the temporary
        // folder, else made absolute. The dots stay in, since they are what is tested.
        const auto given = [&](const char* name) {
            return c.fromCurrentFolder ? std::filesystem::path(name).wstring() : dir.WidePath(name);
        };
        const auto model = VymModel::CreateModel();
        boost::intrusive_ptr<VymFileTexture> texture = model->Create<VymFileTexture>();
        // In the texture folder cases the model's image is the same absolute path each time, and
        // the case's own path is the folder to save into.
        texture->SetTextureFilePath(c.textureFolder ? dir.WidePath("img/a.png") : given(c.texture));
        AddMesh(model, WorkBody(model), Triangle())->SetTexture(texture);
        VRMLExporter exporter;
        const bool written = exporter.Export(boost::intrusive_ptr<const VymModel>(model), given(c.output).c_str(),
                                             c.textureFolder ? given(c.texture).c_str() : nullptr);
        // Put back before the assertion: a failed ASSERT leaves the test at once and would leave
        // the later tests in the temporary folder. It also means the file is read from another
        // folder than it was written from, so a url that depended on the current folder would
        // fail.
        std::filesystem::current_path(previous);
        ASSERT_TRUE(written);
        const std::filesystem::path url = urlRead(dir.Path(c.output));
        const std::filesystem::path image = c.textureFolder ? dir.Path(c.texture) / "00000001.png" : dir.Path(c.texture);
        ASSERT_TRUE(std::filesystem::exists(image));
        // equivalent asks the file system whether both paths are one file, so leftover dots do not
        // matter. Existence is checked first because equivalent reports missing files as an error.
        EXPECT_TRUE(std::filesystem::exists(url) && std::filesystem::equivalent(url, image)) << url;
    }
}

// What the writer writes, the reader and the conversion read back.
TEST(VRMLExporter, RoundTripsThroughTheReader)
{
    // The mesh has a normal per triangle and a colour per corner, so both kinds of index list go
    // through the file.
    const auto model = VymModel::CreateModel();
    auto mesh = Triangle();
    mesh->CreateNormalPerTriangle();
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(
        VyaMeshPrimitive::ColorArray{ON_Color(255, 0, 0, 255), ON_Color(0, 255, 0, 255), ON_Color(0, 0, 255, 255)}));
    mesh->SetColorIndexArray(
        std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<TriangleIndex>{TriangleIndex(0, 1, 2)}));
    const auto shape = AddMesh(model, WorkBody(model), mesh);
    boost::intrusive_ptr<VymMaterial> material = model->Create<VymMaterial>();
    material->GetModifiablePrimitive(0)->m_diffuse = ON_Color(255, 0, 0);
    // Given as a share of the largest shine, since VRML stores shininess on a scale from 0 to 1.
    material->GetModifiablePrimitive(0)->SetShine(0.25 * ON_Material::MaxShine());
    shape->SetMaterial(material);
    boost::intrusive_ptr<VymPolyline> polyline = model->Create<VymPolyline>();
    polyline->SetPoints({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0.5, 0.25)});
    polyline->SetColor(ON_Color(0, 0, 255));
    WorkBody(model)->AddShape(polyline);

    TempDir dir;
    VRMLExporter exporter;
    // The .wrz name takes the compressed route, so the reader has to inflate the file too.
    ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrz").c_str(), nullptr));
    VRMLImporterNS::VRMLImporter importer;
    Vy::Test::CountingObserver observer;
    ASSERT_TRUE(importer.Import(dir.Path("a.wrz").string().c_str(), observer));
    const auto target = VymModel::CreateModel();
    VRMLImporterNS::VRMLToVyModelConverter converter;
    const auto top = converter.Convert(&importer, target);

    VyaElementCollectVisitor<VymMesh> meshes;
    top->Traverse(meshes);
    ASSERT_EQ(meshes.GetElements().size(), 1u);
    const auto read = meshes.GetElements()[0]->GetPrimitive();
    // The reader's fans start at the second corner: compare corners as
    // (point, colour) in the order of the written triangle.
    ASSERT_EQ(read->GetVertexIndexArray()->size(), 1u);
    const auto& t = read->GetVertexIndexArray()->at(0);
    // std::get throws if the indices read back are not of the per-corner kind, so this line checks
    // the kind as well.
    const auto& c = std::get<VyaMeshPrimitive::kPerCorner>(*read->GetColorIndexArray()).at(0);
    for (size_t j = 0; j < 3; ++j)
    {
        // Written corner j stands at place (j + 2) % 3 of the triangle read: corner 0 at place 2,
        // corner 1 at 0 and corner 2 at 1. Going through the indices compares points and colours,
        // whatever order the reader stored its arrays in.
        EXPECT_EQ(read->GetVertexArray()->at(t[(j + 2) % 3]), mesh->GetVertexArray()->at(j));
        EXPECT_EQ(read->GetColorArray()->at(c[(j + 2) % 3]), mesh->GetColorArray()->at(j));
    }
    EXPECT_EQ(*read->GetNormalArray(), *mesh->GetNormalArray());
    const auto front = meshes.GetElements()[0]->GetMaterial()->GetPrimitive(0);
    EXPECT_EQ(front->m_diffuse.Red(), 255);
    // Shine is scaled on the way out and back, so it is compared with a tolerance.
    EXPECT_NEAR(front->Shine(), 0.25 * ON_Material::MaxShine(), 1e-9);
    VyaElementCollectVisitor<VymPolyline> polylines;
    top->Traverse(polylines);
    ASSERT_EQ(polylines.GetElements().size(), 1u);
    // The coordinates 0.5 and 0.25 are exact both in binary and as short decimals, so exact
    // equality is fair here.
    EXPECT_EQ(polylines.GetElements()[0]->GetPoints(), polyline->GetPoints());
    EXPECT_EQ(polylines.GetElements()[0]->GetColor().Blue(), 255);
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// B-rep faces are written from the body's tessellation: one coordinate
// node for the body, one shape per face indexing it; read back, the faces
// cover the box's surface. Only a proxy mesh no coarser than the writer's
// tolerances is taken.
TEST(VRMLExporter, WritesBrepFacesFromTheBodyTessellation)
{
    const auto model = VymModel::CreateModel();
    const auto body = AddBody(model);
    Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
    const boost::intrusive_ptr<VymMesh> tessellation = body->Tessellate(0.01, 0.5, 8.0, nullptr);
    ASSERT_TRUE(tessellation);
    // The key repeats the distance and angle tolerances the mesh was made with; the exporter
    // compares its own tolerances with the key, so the two must agree.
    body->AddProxyMesh(ProxyMeshMapKey(0.01, 8.0), tessellation);

    TempDir dir;
    VRMLExporter exporter;
    // The order matters. At 0.005 the proxy mesh of 0.01 is too coarse and no face is written; at
    // 0.02 it is fine enough. The second round overwrites a.wrl, and that file is read back below.
    for (const double tolerance : {0.005, 0.02})
    {
        SCOPED_TRACE(tolerance);
        exporter.SetDistTol(tolerance);
        // The same 8.0 as in the key, so that the distance tolerance alone decides.
        exporter.SetCircleDivTol(8.0);
        ASSERT_TRUE(exporter.Export(boost::intrusive_ptr<const VymModel>(model), dir.WidePath("a.wrl").c_str(), nullptr));
        const std::string text = dir.Read("a.wrl");
        const bool taken = tolerance >= 0.01;
        // Six shapes, one for each side of the box, sharing one coordinate node and one normal
        // node.
        EXPECT_EQ(Occurrences(text, "geometry IndexedFaceSet"), taken ? 6u : 0u);
        EXPECT_EQ(Occurrences(text, " Coordinate {"), taken ? 1u : 0u);
        EXPECT_EQ(Occurrences(text, " Normal {"), taken ? 1u : 0u);
    }

    VRMLImporterNS::VRMLImporter importer;
    Vy::Test::CountingObserver observer;
    ASSERT_TRUE(importer.Import(dir.Path("a.wrl").string().c_str(), observer));
    const auto target = VymModel::CreateModel();
    VRMLImporterNS::VRMLToVyModelConverter converter;
    const auto top = converter.Convert(&importer, target);
    VyaElementCollectVisitor<VymMesh> meshes;
    top->Traverse(meshes);
    // Each face's shape comes back as a mesh of its own.
    ASSERT_EQ(meshes.GetElements().size(), 6u);
    double area = 0.0;
    ON_BoundingBox box;
    for (const auto& mesh : meshes.GetElements())
    {
        const auto primitive = mesh->GetPrimitive();
        ASSERT_TRUE(primitive->GetVertexIndexArray());
        for (size_t t = 0; t < primitive->GetVertexIndexArray()->size(); ++t)
            area += primitive->GetTriangleArea(t);
        // Each point widens the box. Its corners are checked because the area alone would not show
        // faces that lie in the wrong place.
        for (const auto& point : *primitive->GetVertexArray())
            box.Set(point, true);
    }
    // For sides 1, 2 and 3 this is 2 * (2 + 6 + 3) = 22. A missing face, or a triangle written
    // twice, would change the sum.
    EXPECT_NEAR(area, 2 * (1 * 2 + 2 * 3 + 3 * 1), 1e-6);
    EXPECT_NEAR(box.m_min.DistanceTo(ON_3dPoint(0, 0, 0)), 0.0, 1e-6);
    EXPECT_NEAR(box.m_max.DistanceTo(ON_3dPoint(1, 2, 3)), 0.0, 1e-6);
}

} // namespace
} // namespace Vy
