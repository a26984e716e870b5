// Writing STL files: the exact bytes and lines, the normal rules, meshes the
// writers refuse, failed writes, and round trips through the reader.
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "platform/mfc/CString.h"
#include "platform/win32/ReplacingFile.h"
#include "tests/core/formats/StlTestFiles.h"
#include "tests/support/FileSizeLimit.h"

namespace Vy::Test {
namespace {

using TI = VyaMeshPrimitive::TriangleIndex;
using PrimitiveList = std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>;
using MeshList = std::vector<boost::intrusive_ptr<const VyaMesh>>;

// Builds small meshes in memory, exports them into a TempDir, and checks the files left there
// against bytes from BinaryStl, literal text or a second export. MakeMesh moves its four arrays
// into shared pointers and checks none of them, so the same helper yields both usable meshes and
// ones the exporter must refuse or repair. Refusal and failure tests look at the directory as well
// as the return value, because a leftover or altered file counts as a failure too. FileSizeLimit
// objects live in inner blocks, so that the limit ends before the steps that follow. The round
// trips feed the written file to VyxStlImporter, whose vertex order differs between binary and
// text.
boost::intrusive_ptr<VyaMesh> MakeMesh(VyaMeshPrimitive::VertexArray vertices,
                                       VyaMeshPrimitive::TriangleIndexArray triangles,
                                       VyaMeshPrimitive::NormalArray normals, VyaMeshPrimitive::IndexArray normalIndex)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(std::move(vertices)));
    mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(std::move(triangles)));
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(std::move(normals)));
    mesh->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(std::move(normalIndex)));
    return mesh;
}

// Selects the variant alternative by its position: one index into the normal array for each
// triangle. The list length is not compared with the triangle count, and some cases below pass a
// list that is too short on purpose.
VyaMeshPrimitive::IndexArray PerTriangle(std::vector<size_t> list)
{
    return VyaMeshPrimitive::IndexArray(std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::move(list));
}

// The other alternative: three normal indices for each triangle, one per corner, in the corner
// order of the triangle.
VyaMeshPrimitive::IndexArray PerCorner(std::vector<TI> list)
{
    return VyaMeshPrimitive::IndexArray(std::in_place_index<VyaMeshPrimitive::kPerCorner>, std::move(list));
}

// A square of two triangles; the normals are not unit and are shared.
boost::intrusive_ptr<VyaMesh> Square()
{
    // Both triangles run counterclockwise seen from +z, so their turn agrees with the stored
    // normal. That normal has length 2 and is used by both through index 0; a correct file shows
    // it as 0 0 1 twice.
    return MakeMesh({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2}, {0, 2, 3}}, {{0, 0, 2}},
                    PerTriangle({0, 0}));
}

// An expected facet in single precision. The 0x20 is the value the exporter puts in the two bytes
// that end each record, so it has to match for the byte comparisons to hold.
StlFacet Record(Float3 normal, Float3 a, Float3 b, Float3 c)
{
    return StlFacet{normal, {a, b, c}, 0x20};
}

// 17 characters; the rest of the 80-byte header is expected to be zero bytes.
const std::string kHeader = "stl binary output";

TEST(VyxStlExporterBinary, WritesTheHeaderCountAndRecordsByteForByte)
{
    TempDir dir;
    const auto path = dir.WidePath("out.stl");
    // The triangle lists its vertices backwards, so a writer that ignored the index array would
    // show up in the corner order. 123456.7 and 1e-7 have no exact single precision value and
    // check the narrowing; the normal of length 5 checks the scaling to unit length.
    const auto other = MakeMesh({{0.5, -1, 123456.7}, {1e-7, 3, 4}, {7, 8, 9}}, {{2, 1, 0}}, {{0, -5, 0}},
                                PerTriangle({0}));
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(path.c_str(), PrimitiveList{Square(), other}));

    // Facets follow the order of the list, then the order of triangles within a mesh: two from the
    // square, then the one from the other mesh, starting at its vertex 2.
    const std::string expected =
        BinaryStl({Record({0, 0, 1}, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}), Record({0, 0, 1}, {0, 0, 0}, {2, 2, 0}, {0, 2, 0}),
                   Record({0, -1, 0}, {7, 8, 9}, {1e-7f, 3, 4}, {0.5f, -1, 123456.7f})},
                  kHeader);
    const std::string written = dir.Read("out.stl");
    // 80 header bytes and a 4-byte count make 84; a record is twelve 4-byte floats plus 2 bytes,
    // so 50. Three facets give 234 bytes.
    ASSERT_EQ(84u + 3 * 50u, written.size());
    EXPECT_EQ(expected, written);
    // 17 bytes of text plus 63 zeros fill the 80 bytes exactly. The reference is built by
    // BinaryStl, so this checks the padding independently of that helper.
    EXPECT_EQ(std::string(63, '\0'), written.substr(17, 63));
    // The length 2 is passed explicitly because the string would otherwise stop at its zero byte.
    // The low byte comes first: 0x0020 is stored as 20 00.
    EXPECT_EQ(std::string("\x20\x00", 2), written.substr(written.size() - 2));
}

TEST(VyxStlExporterBinary, PerCornerNormalsAreSummedAndUnitised)
{
    TempDir dir;
    const auto path = dir.WidePath("corner.stl");
    // The two triangles share their corners and differ only in normals. The first sums (0, 0, 1)
    // and twice (0, 1, 0) to (0, 2, 1), of length sqrt(5). In the second, (0, 0, 1) and (0, 0, -1)
    // cancel and leave (3, 0, 0), which becomes (1, 0, 0).
    const auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}},
                               {{0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {3, 0, 0}}, PerCorner({{0, 1, 1}, {0, 2, 3}}));
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(path.c_str(), MeshList{mesh}));
    // Rounded to single precision once. Doubling a float is exact here, so 2 * s is also the
    // correctly rounded 2 / sqrt(5), and the comparison can be made byte for byte.
    const float s = static_cast<float>(1 / std::sqrt(5.0));
    EXPECT_EQ(BinaryStl({Record({0, 2 * s, s}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                         Record({1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})},
                        kHeader),
              dir.Read("corner.stl"));

    // Corner normals that cancel give 0 0 0.
    const auto cancelling = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 0, 2}, {0, 0, -1}},
                                     PerCorner({{0, 1, 1}}));
    // (0, 0, 2) plus twice (0, 0, -1) is exactly zero, which leaves no length to divide by; the
    // facet must still be written, without NaN. The stored lengths matter: scaling each normal to
    // unit length before summing would leave (0, 0, -1) instead.
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(path.c_str(), MeshList{cancelling}));
    EXPECT_EQ(BinaryStl({Record({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, kHeader), dir.Read("corner.stl"));
}

TEST(VyxStlExporterBinary, EmptyListGivesHeaderAndZeroCount)
{
    TempDir dir;
    const auto path = dir.WidePath("empty.stl");
    // Nothing to write is a success, not a refusal: the result is a complete 84-byte file whose
    // count is 0.
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(path.c_str(), PrimitiveList{}));
    EXPECT_EQ(BinaryStl({}, kHeader), dir.Read("empty.stl"));
    // A mesh without any array has no triangles and needs none.
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(path.c_str(), MeshList{new VyaMesh}));
    EXPECT_EQ(BinaryStl({}, kHeader), dir.Read("empty.stl"));
}

TEST(VyxStlExporterBinary, MeshOverloadWritesTheSameBytes)
{
    TempDir dir;
    const auto a = dir.WidePath("a.stl");
    const auto b = dir.WidePath("b.stl");
    const boost::intrusive_ptr<const VyaMesh> square = Square();
    // The same mesh object listed twice is written twice, giving four facets; repeated pointers
    // are not merged.
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(a.c_str(), MeshList{square, square}));
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(b.c_str(), PrimitiveList{square, square}));
    EXPECT_EQ(84u + 4 * 50u, dir.Read("a.stl").size());
    EXPECT_EQ(dir.Read("a.stl"), dir.Read("b.stl"));
}

// Written into a file made for the target, the same bytes stay beside the
// name until the caller puts them in place; dropped, they leave nothing.
TEST(VyxStlExporterBinary, AWriteIntoATemporaryFileIsInPlaceOnlyWhenCommitted)
{
    TempDir dir;
    const auto reference = dir.WidePath("reference.stl");
    const boost::intrusive_ptr<const VyaMesh> square = Square();
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(reference.c_str(), PrimitiveList{square}));
    // ReplacingFile is given a native path string, while the Export functions take the wide form,
    // hence the conversion through CString.
    const std::string target = CString(dir.WidePath("out.stl").c_str()).ToNativePath();
    {
        ReplacingFile file(target);
        VyxStlWriteStatus status;
        ASSERT_TRUE(VyxStlExporter::WriteSTL_binary(file, PrimitiveList{square}, status, VyxStlNormals::FromMesh));
        // A successful write alone must not make the name appear; only Commit does that.
        EXPECT_FALSE(std::filesystem::exists(target));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(dir.Read("reference.stl"), dir.Read("out.stl"));
    // The name has to be free again, or the file committed above would be counted after the
    // uncommitted write below.
    std::filesystem::remove(target);
    {
        ReplacingFile file(target);
        VyxStlWriteStatus status;
        // The block ends without Commit, so the destructor of the file has to discard what was
        // written.
        ASSERT_TRUE(VyxStlExporter::WriteSTL_binary(file, PrimitiveList{square}, status, VyxStlNormals::FromMesh));
    }
    // The one entry left is reference.stl. Neither the target name nor a temporary file may
    // remain.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path("")), std::filesystem::directory_iterator()));
    // The path names the directory itself. Constructing the object reports nothing to the caller
    // here; the failure comes out of the write, through the status.
    ReplacingFile folder(CString(dir.WidePath("").c_str()).ToNativePath());
    VyxStlWriteStatus status;
    EXPECT_FALSE(VyxStlExporter::WriteSTL_binary(folder, PrimitiveList{square}, status, VyxStlNormals::FromMesh));
    EXPECT_EQ(status.problem, VyxStlWriteStatus::Problem::CannotCreate);
}

// Facet normals taken from the corners are the bytes the stored per-triangle
// normals give (a collapsed triangle included), and need no normal array; a
// mesh without normals gives the same bytes when its own are asked for.
TEST(VyxStlExporterBinary, NormalsFromTheCornersWriteTheStoredNormalsBytes)
{
    TempDir dir;
    const auto a = dir.WidePath("stored.stl");
    const auto b = dir.WidePath("corners.stl");
    boost::intrusive_ptr<VyaMesh> bare(new VyaMesh);
    bare->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(VyaMeshPrimitive::VertexArray{
        {0.1, 0.2, 0.3}, {2.7, -0.4, 1.1}, {1.3, 3.9, -2.2}, {1e-3, 7.0, 1e5}, {0.2, 0.4, 0.6}}));
    // The last triangle uses vertex 0 twice, so it has no area and its corners give no direction.
    // Both ways of finding a normal must agree on its bytes too.
    bare->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {2, 1, 3}, {0, 4, 3}, {0, 0, 1}}));
    boost::intrusive_ptr<VyaMesh> stored(new VyaMesh);
    // Copies from bare into stored. The normals are created on stored afterwards; made before the
    // copy, they would belong to bare as well and the test would no longer cover a mesh without
    // normals.
    bare->ShallowCopy(stored);
    ASSERT_TRUE(stored->CreateNormalPerTriangle());
    VyxStlWriteStatus status;
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(a.c_str(), PrimitiveList{stored}, status, VyxStlNormals::FromMesh));
    ASSERT_TRUE(
        VyxStlExporter::ExportSTL_binary(b.c_str(), PrimitiveList{bare}, status, VyxStlNormals::FromTriangles));
    EXPECT_EQ(84u + 4 * 50u, dir.Read("corners.stl").size());
    EXPECT_EQ(dir.Read("stored.stl"), dir.Read("corners.stl"));
    // Overwrites stored.stl with an export of the mesh without normals, without naming a source
    // for them. The comparison below therefore checks this new file, and the status shows that
    // falling back to the corners is not reported as a problem.
    EXPECT_TRUE(VyxStlExporter::ExportSTL_binary(a.c_str(), PrimitiveList{bare}, status));
    EXPECT_EQ(status.problem, VyxStlWriteStatus::Problem::None);
    EXPECT_EQ(dir.Read("stored.stl"), dir.Read("corners.stl"));
}

TEST(VyxStlExporterBinary, RefusesCountsBeyond32Bits)
{
    // One mesh listed often enough to pass 2^32 - 1 triangles in total.
    const size_t perMesh = size_t(1) << 20;
    // The triangles all name vertex 0. Their shape does not matter, only how many there are.
    VyaMeshPrimitive::TriangleIndexArray triangles(perMesh, TI{0, 0, 0});
    const boost::intrusive_ptr<const VyaMesh> mesh =
        MakeMesh({{0, 0, 0}}, std::move(triangles), {{0, 0, 1}}, PerTriangle(std::vector<size_t>(perMesh, 0)));
    // The list holds 4097 pointers to one mesh, so memory stays small while the total is
    // 4,296,015,872 triangles. A 32-bit sum would wrap round to 1,048,576 and look acceptable, so
    // the total must be kept in a wider type.
    const MeshList meshes(4097, mesh);   // 4097 * 2^20 > 2^32 - 1
    TempDir dir;
    const auto path = dir.WidePath("huge.stl");
    // A file of this size would take about 215 GB, so the test is only practical while the count
    // is refused before the facets are written.
    EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(path.c_str(), meshes));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("huge.stl")));
}

// ---------------------------------------------------------------- text

TEST(VyxStlExporterText, WritesTheExactLines)
{
    TempDir dir;
    const auto path = dir.WidePath("out.stl");
    const auto mesh = MakeMesh({{0.5, -1, 123456.7}, {1e-7, 3, 4}, {7, 8, 9}}, {{2, 1, 0}}, {{0, -5, 0}},
                               PerTriangle({0}));
    // The wide name has to come out as UTF-8 on both the solid and the endsolid line: the two
    // characters after "part " take three bytes each.
    ASSERT_TRUE(VyxStlExporter::ExportSTL_text(path.c_str(), PrimitiveList{mesh, Square()}, L"part \u90e8\u54c1"));
    // Lines end in CR LF, and "outer loop" is followed by a space before the line end. Both are
    // part of the expected output, so tidying this string would break the test.
    EXPECT_EQ("solid part \xe9\x83\xa8\xe5\x93\x81\r\n"
              "facet normal 0 -1 0\r\n"
              "outer loop \r\n"
              "vertex 7 8 9\r\n"
              "vertex 1e-07 3 4\r\n"
              "vertex 0.5 -1 123456.7\r\n"
              "endloop\r\n"
              "endfacet\r\n"
              "facet normal 0 0 1\r\n"
              "outer loop \r\n"
              "vertex 0 0 0\r\n"
              "vertex 2 0 0\r\n"
              "vertex 2 2 0\r\n"
              "endloop\r\n"
              "endfacet\r\n"
              "facet normal 0 0 1\r\n"
              "outer loop \r\n"
              "vertex 0 0 0\r\n"
              "vertex 2 2 0\r\n"
              "vertex 0 2 0\r\n"
              "endloop\r\n"
              "endfacet\r\n"
              "endsolid part \xe9\x83\xa8\xe5\x93\x81\r\n",
              dir.Read("out.stl"));
}

TEST(VyxStlExporterText, NumbersAreFormattedLikePrintfG)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The expected text is the shortest that reads back as the same float, and the exponent form
    // is used where it is shorter: 100000 takes six characters and 1e+05 five, while 1234567 stays
    // plain. A third needs eight digits, because 0.3333333 reads back as a neighbouring float. The
    // sign of negative zero is kept.
    const std::vector<Case> cases = {
        // Single precision with the digits that read back as the same float:
        // 123456.7 and 1234567 keep their last digits.
        {0.5, "0.5"},         {-1, "-1"},         {123456.7, "123456.7"}, {1e-7, "1e-07"},
        {1234567, "1234567"}, {0.1, "0.1"},       {-0.0, "-0"},           {1.0 / 3.0, "0.33333334"},
        {100000, "1e+05"},    {0.0001, "1e-04"},  {0.00001, "1e-05"},     {3e38, "3e+38"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const auto path = dir.WidePath("n.stl");
        // One vertex used for all three corners is enough to get the number printed; a triangle
        // without area is not refused.
        const auto mesh = MakeMesh({{c.value, 0, 0}}, {{0, 0, 0}}, {{0, 0, 1}}, PerTriangle({0}));
        ASSERT_TRUE(VyxStlExporter::ExportSTL_text(path.c_str(), MeshList{mesh}, L""));
        // The word in front and the zeros behind fix both ends of the number, so "0.1" cannot
        // match inside a longer one such as "0.12".
        const std::string line = std::string("vertex ") + c.text + " 0 0\r\n";
        EXPECT_NE(std::string::npos, dir.Read("n.stl").find(line)) << dir.Read("n.stl");
    }
}

TEST(VyxStlExporterText, EmptyListGivesSolidAndEndsolidOnly)
{
    TempDir dir;
    const auto path = dir.WidePath("empty.stl");
    // With an empty name the space after the keyword is still written, so both lines end in a
    // space before CR LF.
    ASSERT_TRUE(VyxStlExporter::ExportSTL_text(path.c_str(), MeshList{}, L""));
    EXPECT_EQ("solid \r\nendsolid \r\n", dir.Read("empty.stl"));
    ASSERT_TRUE(VyxStlExporter::ExportSTL_text(path.c_str(), PrimitiveList{}, L"name"));
    EXPECT_EQ("solid name\r\nendsolid name\r\n", dir.Read("empty.stl"));
}

// ---------------------------------------------------------------- refusals and failures

TEST(VyxStlExporter, MeshesOutsideThePreconditionAreRefusedBeforeTheFileIsTouched)
{
    struct Case
    {
        const char* name;
        boost::intrusive_ptr<const VyaMeshPrimitive> mesh;
    };
    // MakeMesh can only produce an empty vertex array, so the array is taken away afterwards to
    // get a mesh that has triangles but no vertex array at all.
    auto withoutVertices = MakeMesh({}, {{0, 1, 2}}, {{0, 0, 1}}, PerTriangle({0}));
    withoutVertices->SetVertexArray(nullptr);
    // Each entry breaks one rule about corners. Index 3 is the first one past three vertices, so
    // it also catches a bound that is off by one. 1e39 is finite as a double but beyond the
    // largest float, about 3.4e38, so the check has to consider the narrowed value.
    const std::vector<Case> cases = {
        {"null mesh", nullptr},
        {"no vertex array", withoutVertices},
        {"vertex index past the vertices",
         MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}}, {{0, 0, 1}}, PerTriangle({0}))},
        // Normals are no excuse: the corners are what is refused.
        {"vertex index past the vertices, no normals",
         MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}}, {}, PerTriangle({}))},
        // No STL reader takes these back: single precision makes them
        // infinite, and NaN is no position.
        {"corner beyond single precision",
         MakeMesh({{0, 0, 0}, {1e39, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 0, 1}}, PerTriangle({0}))},
        {"corner at minus infinity",
         MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, -std::numeric_limits<double>::infinity(), 0}}, {{0, 1, 2}}, {{0, 0, 1}},
                  PerTriangle({0}))},
        {"corner not a number",
         MakeMesh({{0, 0, std::numeric_limits<double>::quiet_NaN()}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 0, 1}},
                  PerTriangle({0}))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The earlier contents are what shows whether a refused export touched the file.
        const auto path = dir.Write("keep.stl", "previous contents");
        // The usable square comes first. Checking each mesh only when its turn comes would already
        // have produced output for the square before reaching the bad one.
        EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(path.c_str(), PrimitiveList{Square(), c.mesh}));
        EXPECT_FALSE(VyxStlExporter::ExportSTL_text(path.c_str(), PrimitiveList{Square(), c.mesh}, L"x"));
        EXPECT_EQ("previous contents", dir.Read("keep.stl"));
    }
}

// A mesh whose normals do not give one for each of its triangles (none at
// all, fewer indices than triangles, indices past the normals) is written
// with every facet normal taken from its corners, in both forms: read back,
// the facets face where their corners turn and the corners are those given.
TEST(VyxStlExporter, MeshesWithoutUsableNormalsTakeTheirFacetNormalsFromTheCorners)
{
    struct Case
    {
        const char* name;
        // Changes a mesh that starts out with usable normals, so that the normals are the only
        // thing wrong with it.
        std::function<void(VyaMesh&)> spoil;
    };
    // The mesh has two triangles and one normal, so index 1 is already too large. In the last
    // three cases the first triangle still has valid indices, yet its normal is expected from the
    // corners as well: one unusable entry switches the whole mesh over, not just that triangle.
    const std::vector<Case> cases = {
        {"no normal array", [](VyaMesh& m) { m.SetNormalArray(nullptr); }},
        {"no normal index array", [](VyaMesh& m) { m.SetNormalIndexArray(nullptr); }},
        {"neither",
         [](VyaMesh& m) {
             m.SetNormalArray(nullptr);
             m.SetNormalIndexArray(nullptr);
         }},
        {"fewer normal indices than triangles",
         [](VyaMesh& m) { m.SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(PerTriangle({0}))); }},
        {"per-triangle normal index past the normals",
         [](VyaMesh& m) { m.SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(PerTriangle({0, 1}))); }},
        {"per-corner normal index past the normals",
         [](VyaMesh& m) {
             m.SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(PerCorner({{0, 0, 0}, {0, 0, 1}})));
         }},
    };
    // A floor triangle turned to face down and a slanted one; the one normal
    // the mesh holds is wrong for both, so that it shows if it is used.
    const VyaMeshPrimitive::VertexArray corners{{0, 0, 0}, {1.5, 0, 0}, {0, 1.5, 0}, {0, 0, 1.5}};
    // For {0, 2, 1} the edges (0, 1.5, 0) and (1.5, 0, 0) have the cross product (0, 0, -2.25),
    // which points down. For {1, 2, 3} the edges (-1.5, 1.5, 0) and (-1.5, 0, 1.5) give (2.25,
    // 2.25, 2.25), hence three equal components of 1 / sqrt(3).
    const VyaMeshPrimitive::TriangleIndexArray triangles{{0, 2, 1}, {1, 2, 3}};
    const double third = 1 / std::sqrt(3.0);
    const VyaMeshPrimitive::NormalArray expected{{0, 0, -1}, {third, third, third}};
    for (const auto& c : cases)
    {
        for (const bool binary : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (binary ? ", binary" : ", text"));
            // Built anew for each form, because spoil alters the mesh in place.
            const auto mesh = MakeMesh(corners, triangles, {{1, 0, 0}}, PerTriangle({0, 0}));
            c.spoil(*mesh);
            TempDir dir;
            const auto path = dir.Write("out.stl", "previous contents");
            ASSERT_TRUE(binary ? VyxStlExporter::ExportSTL_binary(path.c_str(), PrimitiveList{mesh})
                               : VyxStlExporter::ExportSTL_text(path.c_str(), PrimitiveList{mesh}, L"x"));
            std::vector<boost::intrusive_ptr<VyaMesh>> read;
            ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), read));
            ASSERT_EQ(1u, read.size());
            const auto& readCorners = *read[0]->GetVertexArray();
            const auto& readTriangles = *read[0]->GetVertexIndexArray();
            const auto& readNormals = *read[0]->GetNormalArray();
            ASSERT_EQ(2u, readTriangles.size());
            ASSERT_EQ(2u, readNormals.size());
            for (size_t t = 0; t < 2; ++t)
            {
                // Corners are compared through the index arrays, since the reader may number the
                // vertices differently. They must match exactly, as 0 and 1.5 are exact in single
                // precision; the normals get a tolerance because 1 / sqrt(3) is rounded on the
                // way.
                for (size_t corner = 0; corner < 3; ++corner)
                    EXPECT_EQ(corners[triangles[t][corner]], readCorners[readTriangles[t][corner]]) << t;
                EXPECT_NEAR(expected[t].x, readNormals[t].x, 1e-6) << t;
                EXPECT_NEAR(expected[t].y, readNormals[t].y, 1e-6) << t;
                EXPECT_NEAR(expected[t].z, readNormals[t].z, 1e-6) << t;
            }
        }
    }
}

TEST(VyxStlExporter, FileThatCannotBeOpenedIsAFailure)
{
    TempDir dir;
    const auto path = dir.WidePath("no-such-folder/out.stl");
    EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(path.c_str(), MeshList{Square()}));
    EXPECT_FALSE(VyxStlExporter::ExportSTL_text(path.c_str(), MeshList{Square()}, L"x"));
    // An empty name gives the directory itself. The export must fail and leave the directory
    // standing.
    const auto folder = dir.WidePath("");
    EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(folder.c_str(), MeshList{Square()}));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("")));
}

TEST(VyxStlExporter, WhatHadTheNameIsReplacedNeverWrittenThrough)
{
    TempDir dir;
    const std::string previous = "the link's target keeps this";
    dir.Write("target.txt", previous);
    std::filesystem::create_symlink(dir.Path("target.txt"), dir.Path("link.stl"));
    // Writes to /dev/full fail for lack of space, so an export that followed this link could not
    // succeed.
    std::filesystem::create_symlink("/dev/full", dir.Path("device-link.stl"));
    ASSERT_EQ(0, ::mkfifo(dir.Path("fifo.stl").c_str(), 0600));   // no reader: writing through it would block
    const MeshList meshes{Square()};
    for (const char* name : {"link.stl", "device-link.stl", "fifo.stl"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(VyxStlExporter::ExportSTL_binary(dir.WidePath(name).c_str(), meshes));
        // symlink_status does not follow links, so a link that survived would be reported as a
        // link and fail here, even if it led to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.Path(name))));
        EXPECT_EQ(84u + 2 * 50u, dir.Read(name).size());
    }
    EXPECT_EQ(previous, dir.Read("target.txt"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    // A device node itself is neither written nor replaced.
    EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(L"/dev/full", meshes));
    // /dev/null accepts whatever is written to it, so an export that wrote to the device would
    // report success with nothing stored. The refusal has to come from what the path is, not from
    // a failing write.
    EXPECT_FALSE(VyxStlExporter::ExportSTL_text(L"/dev/null", meshes, L"x"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // Nothing else is left beside them.
    EXPECT_EQ(4, std::distance(std::filesystem::directory_iterator(dir.Path("")), {}));
}

TEST(VyxStlExporter, TheStatusSaysWhyABinaryWriteFailed)
{
    using P = VyxStlWriteStatus::Problem;
    TempDir dir;
    std::filesystem::create_directory(dir.Path("folder.stl"));
    const PrimitiveList square{Square()};
    // One status object serves all the calls, so each call has to overwrite what the one before it
    // left there.
    VyxStlWriteStatus status;
    EXPECT_TRUE(VyxStlExporter::ExportSTL_binary(dir.WidePath("fine.stl").c_str(), square, status));
    EXPECT_EQ(P::None, status.problem);
    EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(dir.WidePath("no-such-folder/out.stl").c_str(), square, status));
    EXPECT_EQ(P::CannotCreate, status.problem);
    EXPECT_EQ(ENOENT, status.osError);
    EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(dir.WidePath("folder.stl").c_str(), square, status));
    EXPECT_EQ(P::CannotCreate, status.problem);
    EXPECT_EQ(EISDIR, status.osError);
    EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(L"/dev/full", square, status));
    EXPECT_EQ(P::CannotCreate, status.problem);
    // The device exists and is not to be replaced, so the error is EEXIST, unlike the EISDIR given
    // for a folder.
    EXPECT_EQ(EEXIST, status.osError);
    // Refused because of the mesh, not the file system, so only the problem is checked and not
    // osError.
    EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(dir.WidePath("null.stl").c_str(), PrimitiveList{nullptr}, status));
    EXPECT_EQ(P::MeshDoesNotFit, status.problem);
    {
        // 200 squares need 84 + 400 * 50 = 20084 bytes, well past the 4096 allowed, so creating
        // the file works and writing it fails.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(dir.WidePath("big.stl").c_str(), PrimitiveList(200, Square()),
                                                      status));
    }
    EXPECT_EQ(P::WriteFailed, status.problem);
    // Passing the limit raises SIGXFSZ, which by default ends the process; EFBIG can only arrive
    // here while that signal is ignored or handled.
    EXPECT_EQ(EFBIG, status.osError);
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir.Path("")), {}));   // fine.stl, folder.stl
}

TEST(VyxStlExporter, FileNamesThatAreNotUtf8AreWrittenByTheirBytes)
{
    TempDir dir;
    const std::string name = "\xC4rger-\xFF.stl";   // Latin-1 bytes, not UTF-8
    // The exporter takes a wide path, so these bytes must survive the way into CString and back.
    // Reading the file by its original byte name below shows that none was replaced or dropped.
    const CString path = CString::FromNativePath(dir.Path(name).string());
    EXPECT_TRUE(VyxStlExporter::ExportSTL_binary(path.GetString(), MeshList{Square()}));
    EXPECT_EQ(84u + 2 * 50u, dir.Read(name).size());
}

TEST(VyxStlExporter, FailedWriteLeavesNoPartialFile)
{
    TempDir dir;
    const auto binary = dir.WidePath("partial.stl");
    const auto text = dir.WidePath("partial.txt");
    const MeshList meshes(200, Square());   // 20084 bytes binary, more as text
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(binary.c_str(), meshes));
        EXPECT_FALSE(VyxStlExporter::ExportSTL_text(text.c_str(), meshes, L"x"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("partial.stl")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("partial.txt")));
    // Checks for temporary files as well: the directory must be completely empty after both
    // failures.
    EXPECT_EQ(0, std::distance(std::filesystem::directory_iterator(dir.Path("")), {}));
    // An existing file stays as it was when the new one cannot be completed.
    dir.Write("partial.stl", "previous");
    {
        // The limit is set again because the first one ended with its block. This time the name is
        // already taken, and the failed export must leave the old file in place.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(VyxStlExporter::ExportSTL_binary(binary.c_str(), meshes));
    }
    EXPECT_EQ("previous", dir.Read("partial.stl"));
    // Without the limit the same writes succeed.
    EXPECT_TRUE(VyxStlExporter::ExportSTL_binary(binary.c_str(), meshes));
    // 200 squares of two triangles make 400 facets. This also shows that the earlier failures came
    // from the limit and not from the meshes.
    EXPECT_EQ(84u + 400 * 50u, dir.Read("partial.stl").size());
}

// ---------------------------------------------------------------- round trips

TEST(VyxStlRoundTrip, BinaryReadBackAndWrittenAgainIsIdentical)
{
    TempDir dir;
    const auto first = dir.WidePath("first.stl");
    const auto second = dir.WidePath("second.stl");
    // Vertices 0 and 2 differ only in z, so they must stay separate when the reader merges equal
    // corners.
    const auto mesh = MakeMesh({{0.1, -2, 3}, {4, 5.5, -6}, {0.1, -2, 3.25}, {1e-3, 1e3, 0}},
                               {{0, 1, 2}, {2, 1, 3}, {3, 0, 1}}, {{1, 1, 0}, {0, 0, 3}, {0, -1, 0}},
                               PerTriangle({0, 1, 2}));
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(first.c_str(), MeshList{mesh}));

    std::vector<boost::intrusive_ptr<VyaMesh>> read;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(first.c_str(), read));
    ASSERT_EQ(1u, read.size());
    // Rounds to single precision and widens again, which is what a coordinate has been through
    // after a binary file. Comparing with plain 0.1 would fail.
    auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    // The binary reader returns the vertices sorted by x, then y, then z, so the old indices 0, 1,
    // 2, 3 become 1, 3, 2, 0. The triangle {0, 1, 2} is therefore expected as {1, 3, 2}:
    // renumbered, with its corner order kept.
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{f(1e-3), f(1e3), 0}, {f(0.1), -2, 3}, {f(0.1), -2, 3.25}, {4, 5.5, -6}}),
              *read[0]->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{1, 3, 2}, {2, 3, 0}, {0, 1, 3}}), *read[0]->GetVertexIndexArray());
    const double h = f(1 / std::sqrt(2.0));
    EXPECT_EQ((VyaMeshPrimitive::NormalArray{{h, h, 0}, {0, 0, 1}, {0, -1, 0}}), *read[0]->GetNormalArray());

    // The normals read back are already rounded, and writing scales them to unit length again.
    // That second scaling must land on the same floats, or the files would differ.
    ASSERT_TRUE(VyxStlExporter::ExportSTL_binary(second.c_str(), MeshList{read[0]}));
    EXPECT_EQ(dir.Read("first.stl"), dir.Read("second.stl"));
}

TEST(VyxStlRoundTrip, TextReadBackAndWrittenAgainIsIdentical)
{
    TempDir dir;
    const auto first = dir.WidePath("first.stl");
    const auto second = dir.WidePath("second.stl");
    // The three corners of each triangle share one normal, so the sum only changes its length:
    // three times (0, 0, -4) is (0, 0, -12), written as 0 0 -1. Normal 3 is used by no triangle
    // and must not turn up in the file.
    const auto mesh = MakeMesh({{0.5, -2, 3}, {4, 5.5, -6}, {0.25, 1e-5, 123456}, {7, 8, 9}},
                               {{0, 1, 2}, {2, 1, 0}, {3, 0, 1}}, {{0, 0, 1}, {0, 0, -4}, {0, 1, 0}, {1, 0, 0}},
                               PerCorner({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
    ASSERT_TRUE(VyxStlExporter::ExportSTL_text(first.c_str(), MeshList{mesh}, L"round trip"));

    std::vector<boost::intrusive_ptr<VyaMesh>> read;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(first.c_str(), read));
    ASSERT_EQ(1u, read.size());
    // Unlike the binary reader, the text reader keeps the vertices in the order of first use, so
    // the indices come back unchanged. 1e-5 is expected without narrowing, because the file holds
    // the decimal 1e-05.
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{0.5, -2, 3}, {4, 5.5, -6}, {0.25, 1e-5, 123456}, {7, 8, 9}}),
              *read[0]->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {2, 1, 0}, {3, 0, 1}}),
              *read[0]->GetVertexIndexArray());
    EXPECT_EQ((VyaMeshPrimitive::NormalArray{{0, 0, 1}, {0, 0, -1}, {0, 1, 0}}), *read[0]->GetNormalArray());

    ASSERT_TRUE(VyxStlExporter::ExportSTL_text(second.c_str(), MeshList{read[0]}, L"round trip"));
    EXPECT_EQ(dir.Read("first.stl"), dir.Read("second.stl"));
}

// The extremes of single precision, written with the digits that read back
// as themselves ("3.4028235e+38" lies a little above the float it names),
// are read back as those floats.
TEST(VyxStlRoundTrip, TextKeepsTheExtremesOfSinglePrecision)
{
    TempDir dir;
    const auto path = dir.WidePath("extremes.stl");
    const double largest = std::numeric_limits<float>::max();
    // The smallest float above zero, a subnormal number; code that flushes such values to zero on
    // the way would lose it.
    const double tiniest = std::numeric_limits<float>::denorm_min();
    const auto mesh = MakeMesh({{largest, 0, 0}, {0, -largest, tiniest}, {0, 0, 1}}, {{0, 1, 2}}, {{0, 0, 1}},
                               PerTriangle({0}));
    ASSERT_TRUE(VyxStlExporter::ExportSTL_text(path.c_str(), MeshList{mesh}, L"extremes"));
    std::vector<boost::intrusive_ptr<VyaMesh>> read;
    VyxStlReadStatus status;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), read, status)) << DescribeStlReadProblem(status);
    ASSERT_EQ(1u, read.size());
    const auto& vertices = *read[0]->GetVertexArray();
    ASSERT_EQ(3u, vertices.size());
    // The value is narrowed before comparing because the decimal text, read as a double, can lie
    // slightly above the largest float. Rounding to the nearest float brings it back, whereas a
    // reader that rejected doubles above that limit would refuse this file.
    EXPECT_EQ(largest, static_cast<float>(vertices[0].x));
    EXPECT_EQ(-largest, static_cast<float>(vertices[1].y));
    EXPECT_EQ(tiniest, static_cast<float>(vertices[1].z));
}

} // namespace
} // namespace Vy::Test
