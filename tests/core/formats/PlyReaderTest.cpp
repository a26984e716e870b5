// The PLY reader: every value type in every encoding, the roles of the
// vertex and face properties, the finishing rules, and hostile files that
// must fail cleanly (sizes checked before anything is allocated).
#include "core/formats/PlyReader.h"

#include "tests/core/formats/PlyTestFiles.h"
#include "tests/core/formats/PolygonTestFaces.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

using PlyTest::Binary;
using PlyTest::Bytes;
using PlyTest::Header;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;
using Vy::PlyType;

struct MeshArrays
{
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    std::vector<ON_Color> colors;
    std::vector<unsigned short> labels;
    std::vector<TI> faces;
    size_t skippedFaces = 0;
    size_t coloursOutside = 0;

    bool Read(const std::string& text, bool withLabels = true, bool withFaces = true)
    {
        return Vy::ReadPlyBytes(Bytes(text), points, normals, colors, withLabels ? &labels : nullptr,
                                withFaces ? &faces : nullptr, nullptr, &skippedFaces, &coloursOutside);
    }
};

const char* const kTypeNames[] = {"char", "uchar", "short", "ushort", "int",   "uint",    "float",  "double",
                                  "int8", "uint8", "int16", "uint16", "int32", "uint32", "float32", "float64"};
PlyType TypeOf(const std::string& name)
{
    return Vy::PlyTypeFromName(name.data(), name.size());
}

} // namespace

// Three vertices whose coordinates are of the type under test, then a face
// whose list count is of that type too (when it is an integer type): a type
// read with the wrong width misplaces everything after it.
TEST(PlyReader, EveryTypeInEveryEncoding)
{
    for (const std::string name : kTypeNames) {
        const PlyType type = TypeOf(name);
        const bool integer = type != PlyType::Float && type != PlyType::Double;
        const std::string countType = integer ? name : "uchar";
        const std::vector<std::string> lines = {
            "element vertex 3",     "property " + name + " x", "property " + name + " y", "property " + name + " z",
            "element face 1",       "property list " + countType + " " + name + " vertex_indices"};
        for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
            const bool big = format == "binary_big_endian";
            std::string body;
            const double values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
            for (int i = 0; i < 9; ++i)
                body += format == "ascii" ? std::to_string(static_cast<int>(values[i])) + (i % 3 == 2 ? "\n" : " ")
                                          : Binary(type, values[i], big);
            if (format == "ascii")
                body += "3 2 0 1\n";
            else
                body += Binary(integer ? type : PlyType::UChar, 3, big) + Binary(type, 2, big) +
                        Binary(type, 0, big) + Binary(type, 1, big);
            MeshArrays out;
            ASSERT_TRUE(out.Read(Header(format, lines) + body)) << name << " " << format;
            EXPECT_EQ(out.points, (std::vector<ON_3dPoint>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})) << name << " " << format;
            EXPECT_EQ(out.faces, std::vector<TI>{TI(2, 0, 1)}) << name << " " << format;
        }
    }
}

// Roles by name, colours, labels, the finishing rules, and elements the
// caller did not ask for.
TEST(PlyReader, RolesAndFinishing)
{
    const std::string text =
        Header("ascii", {"element vertex 3", "property float x", "property float y", "property float z",
                         "property float nx", "property uchar diffuse_red", "property float confidence",
                         "property float alpha", "property ushort label", "element face 2",
                         "property list uchar int vertex_indices", "property uchar flags", "element face2 1",
                         "property int a"}) +
        "0 0 0 0 10 0.5 0 7\n"
        " 1 0 0 0 20 0.5 0 7\n"   // a leading blank takes nothing away
        "0 1 0 0 30 0.5 0 7\n"
        "3 0 1 2 9\n"
        "3 2 1 0 1\n"
        "5\n";
    MeshArrays out;
    ASSERT_TRUE(out.Read(text));
    EXPECT_EQ(out.points, (std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_TRUE(out.normals.empty()) << "all-zero normals are dropped";
    ASSERT_EQ(out.colors.size(), 3u);
    EXPECT_EQ(out.colors[1], ON_Color(20, 0, 0, 255)) << "alphas all 0 become 255";
    EXPECT_EQ(out.labels, std::vector<unsigned short>{7}) << "equal labels shrink to one";
    EXPECT_EQ(out.faces, (std::vector<TI>{TI(0, 1, 2), TI(2, 1, 0)}));

    MeshArrays without;
    ASSERT_TRUE(without.Read(text, false, false));
    EXPECT_TRUE(without.labels.empty());
    EXPECT_TRUE(without.faces.empty());
    EXPECT_EQ(without.points.size(), 3u);

    // A stored non-zero alpha stays; a short list as the last property
    // ends with the line, and its face of two corners is passed over.
    const std::string shortList =
        Header("ascii", {"element vertex 2", "property double x", "property double y", "property double z",
                         "property uchar alpha", "element face 1", "property list uchar int vertex_indices"}) +
        "0 0 0 0\n1 1 1 9\n3 0 1\n";
    MeshArrays second;
    ASSERT_TRUE(second.Read(shortList));
    EXPECT_EQ(second.colors, (std::vector<ON_Color>{ON_Color(0, 0, 0, 0), ON_Color(0, 0, 0, 9)}));
    EXPECT_TRUE(second.faces.empty());
    EXPECT_EQ(second.skippedFaces, 1u);

    // A scalar vertex_index names one corner: no triangle.
    const std::string scalar = Header("ascii", {"element vertex 2", "property double x", "property double y",
                                                "property double z", "element face 2", "property int vertex_index"}) +
                               "0 0 0\n1 1 1\n1\n0\n";
    MeshArrays third;
    ASSERT_TRUE(third.Read(scalar));
    EXPECT_TRUE(third.faces.empty());
    EXPECT_EQ(third.skippedFaces, 2u);
}

TEST(PlyReader, BigEndianReadsTheSameAsLittleEndian)
{
    const std::vector<std::string> lines = {"element vertex 1", "property double x", "property float y",
                                            "property int z",   "property short nx", "property ushort label"};
    MeshArrays little, big;
    for (bool isBig : {false, true}) {
        const std::string body = Binary(PlyType::Double, -1.5, isBig) + Binary(PlyType::Float, 2.25, isBig) +
                                 Binary(PlyType::Int, -70000, isBig) + Binary(PlyType::Short, -2, isBig) +
                                 Binary(PlyType::UShort, 40000, isBig);
        ASSERT_TRUE((isBig ? big : little)
                        .Read(Header(isBig ? "binary_big_endian" : "binary_little_endian", lines) + body));
    }
    EXPECT_EQ(little.points, big.points);
    EXPECT_EQ(little.points.at(0), ON_3dPoint(-1.5, 2.25, -70000));
    EXPECT_EQ(big.normals.at(0), ON_3dVector(-2, 0, 0));
    EXPECT_EQ(big.labels, std::vector<unsigned short>{40000});
}

// Files that must fail, each quickly and without allocating from a count it
// has not checked.
TEST(PlyReader, HostileFilesFail)
{
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    const std::string vertexHeader = "ply\nformat binary_little_endian 1.0\nelement vertex 1\n" + xyz;
    const std::string oneVertex = Binary(PlyType::Float, 0) + Binary(PlyType::Float, 0) + Binary(PlyType::Float, 0);
    const std::string faceList = "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const auto face = [](PlyType type, double a, double b, double c) {
        return Binary(PlyType::UChar, 3) + Binary(type, a) + Binary(type, b) + Binary(type, c);
    };
    const std::string floatFaces = "element face 1\nproperty list uchar float vertex_indices\nend_header\n";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<const char*, std::string> cases[] = {
        {"a billion vertices in a few bytes",
         "ply\nformat binary_little_endian 1.0\nelement vertex 1000000000\n" + xyz + "end_header\n" + oneVertex},
        {"a billion ascii vertices", "ply\nformat ascii 1.0\nelement vertex 1000000000\n" + xyz + "end_header\n0 0 0\n"},
        {"a list stepping past the end",
         "ply\nformat binary_little_endian 1.0\nelement junk 1\nproperty list uint int v\nend_header\n" +
             Binary(PlyType::UInt, 4294967295.0) + "abcd"},
        {"a negative list count",
         "ply\nformat binary_little_endian 1.0\nelement junk 1\nproperty list int int v\nend_header\n" +
             Binary(PlyType::Int, -1)},
        {"a cut body", vertexHeader + "end_header\n" + oneVertex.substr(0, 11)},
        {"a face index past the vertices", vertexHeader + faceList + oneVertex + face(PlyType::Int, 0, 0, 1)},
        {"a negative face index", vertexHeader + faceList + oneVertex + face(PlyType::Int, 0, 0, -1)},
        {"a NaN face index", vertexHeader + floatFaces + oneVertex + face(PlyType::Float, 0, 0, nan)},
        {"an infinite face index",
         vertexHeader + floatFaces + oneVertex + face(PlyType::Float, 0, 0, std::numeric_limits<double>::infinity())},
        {"a mesh with a NaN position", vertexHeader + faceList +
                                          Binary(PlyType::Float, 0) + Binary(PlyType::Float, nan) +
                                          Binary(PlyType::Float, 0) + face(PlyType::Int, 0, 0, 0)},
        {"a vertex without z",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n0 0\n"},
        {"a list coordinate", "ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar float x\n"
                              "property float y\nproperty float z\nend_header\n1 0 0 0\n"},
        {"an ascii vertex short of a word", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "end_header\n1 2\n"},
        {"a face index beyond 64 bits", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + faceList +
                                            "0 0 0\n3 0 0 99999999999999999999\n"},
        {"a list count beyond 64 bits", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + faceList +
                                            "0 0 0\n99999999999999999999 0 0 0\n"},
        {"an empty file", ""},
        {"no header end", "ply\nformat ascii 1.0\nelement vertex 1\n"},
    };
    for (const auto& [what, text] : cases) {
        MeshArrays out;
        EXPECT_FALSE(out.Read(text)) << what;
    }
}

// Property-less elements take no room, whatever their count; bytes after the
// last element are ignored.
TEST(PlyReader, PropertylessElementsAndTrailingBytesAreHarmless)
{
    const std::string text = "ply\nformat binary_little_endian 1.0\nelement nothing 9223372036854775807\n"
                             "element vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n" +
                             Binary(PlyType::Float, 1) + Binary(PlyType::Float, 2) + Binary(PlyType::Float, 3) +
                             "trailing";
    MeshArrays out;
    ASSERT_TRUE(out.Read(text));
    EXPECT_EQ(out.points, std::vector<ON_3dPoint>{ON_3dPoint(1, 2, 3)});
}

// NaN positions are legal (scans carry them); the point-set variant reads
// single precision. Files go through the path as well as from memory.
TEST(PlyReader, PointSetVariantFromAFile)
{
    VyTest::TempFolder folder;
    const std::string path = folder.File("scan.ply");
    VyTest::WriteBytes(path, "ply\r\nformat ascii 1.0\r\nelement vertex 2\r\nproperty float x\r\nproperty float y\r\n"
                             "property float z\r\nproperty uchar label\r\nend_header\r\n0.1 nan 2 1\r\n3 4 5 2\r\n");
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    std::vector<ON_Color> colors;
    std::vector<unsigned short> labels{9, 9, 9};
    const std::wstring wide(path.begin(), path.end());
    ASSERT_TRUE(Vy::ReadPly(wide.c_str(), points, normals, colors, &labels, nullptr));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 0.1f);
    EXPECT_TRUE(std::isnan(points[0].y));
    EXPECT_EQ(labels, (std::vector<unsigned short>{1, 2}));
    EXPECT_TRUE(colors.empty());
    EXPECT_FALSE(Vy::ReadPly((wide + L".absent").c_str(), points, normals, colors, &labels, nullptr));
    EXPECT_FALSE(Vy::ReadPly(folder.Path().wstring().c_str(), points, normals, colors, &labels, nullptr));
}

namespace {

// Twice the signed volume the triangles enclose, times three (sum of the
// triple products): positive for a closed mesh whose faces point outwards.
double SixVolume(const std::vector<ON_3dPoint>& points, const std::vector<TI>& faces)
{
    double sum = 0.0;
    for (const TI& t : faces)
        sum += ON_DotProduct(points[t[0]] - ON_3dPoint(0, 0, 0),
                             ON_CrossProduct(points[t[1]] - ON_3dPoint(0, 0, 0), points[t[2]] - ON_3dPoint(0, 0, 0)));
    return sum;
}

double Area(const std::vector<ON_3dPoint>& points, const std::vector<TI>& faces)
{
    double area = 0.0;
    for (const TI& t : faces)
        area += 0.5 * ON_CrossProduct(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]).Length();
    return area;
}

// A file of `points` and `faces` (each face a list of corners) in the
// encoding, with int indices behind a uchar count.
std::string PolygonFile(const std::string& format, const std::vector<ON_3dPoint>& points,
                        const std::vector<std::vector<int>>& faces)
{
    std::string text = Header(format, {"element vertex " + std::to_string(points.size()), "property float x",
                                       "property float y", "property float z",
                                       "element face " + std::to_string(faces.size()),
                                       "property list uchar int vertex_indices"});
    const bool big = format == "binary_big_endian";
    for (const ON_3dPoint& p : points)
        text += format == "ascii" ? std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n"
                                  : Binary(PlyType::Float, p.x, big) + Binary(PlyType::Float, p.y, big) +
                                        Binary(PlyType::Float, p.z, big);
    for (const auto& face : faces) {
        text += format == "ascii" ? std::to_string(face.size()) : Binary(PlyType::UChar, double(face.size()), big);
        for (int corner : face)
            text += format == "ascii" ? " " + std::to_string(corner) : Binary(PlyType::Int, corner, big);
        if (format == "ascii")
            text += "\n";
    }
    return text;
}

const std::vector<ON_3dPoint> kCubeCorners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const std::vector<std::vector<int>> kCubeQuads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                  {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

} // namespace

// Polygons of four and more corners become triangles that cover them, in
// face order, each facing the way its polygon runs: a cube of six quads is
// closed, an L is covered without its notch, a face without a plane keeps a
// fan over its corners, and no face is lost.
TEST(PlyReader, PolygonsAreTriangulatedWhole)
{
    for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
        SCOPED_TRACE(format);
        MeshArrays cube;
        ASSERT_TRUE(cube.Read(PolygonFile(format, kCubeCorners, kCubeQuads)));
        EXPECT_EQ(cube.points.size(), 8u) << "no point is added";
        ASSERT_EQ(cube.faces.size(), 12u);
        EXPECT_NEAR(SixVolume(cube.points, cube.faces), 6.0, 1e-12) << "closed, facing outwards";
        EXPECT_NEAR(Area(cube.points, cube.faces), 6.0, 1e-12);

        // Triangle, L (non-convex), convex pentagon, triangle: in this order.
        const std::vector<ON_3dPoint> points = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0},
                                                {0, 2, 0}, {5, 0, 0}, {7, 0, 0}, {8, 1, 0}, {6, 2, 0},
                                                {4, 1, 0}};
        MeshArrays mixed;
        ASSERT_TRUE(mixed.Read(PolygonFile(format, points, {{0, 1, 2}, {0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {2, 1, 0}})));
        ASSERT_EQ(mixed.faces.size(), 1u + 4u + 3u + 1u);
        EXPECT_EQ(mixed.faces.front(), TI(0, 1, 2));
        EXPECT_EQ(mixed.faces.back(), TI(2, 1, 0));
        const std::vector<TI> l(mixed.faces.begin() + 1, mixed.faces.begin() + 5);
        EXPECT_NEAR(Area(mixed.points, l), 3.0, 1e-6) << "the L without its notch";
        EXPECT_NEAR(SixVolume(mixed.points, l), 0.0, 1e-9);
        for (const TI& t : l) {
            EXPECT_GT(ON_CrossProduct(mixed.points[t[1]] - mixed.points[t[0]], mixed.points[t[2]] - mixed.points[t[0]]).z,
                      0.0);
            for (size_t c = 0; c < 3; ++c)
                EXPECT_LE(t[c], 5u);
        }
        EXPECT_EQ(std::vector<TI>(mixed.faces.begin() + 5, mixed.faces.begin() + 8),
                  (std::vector<TI>{TI(6, 7, 8), TI(6, 8, 9), TI(6, 9, 10)}))
            << "a fan over a convex face";

        // No plane (collinear corners): the fan over the corners. Crossing
        // sides (a bow tie): two triangles over its corners all the same.
        // No new point either way.
        const std::vector<ON_3dPoint> odd = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2, 2, 0}, {0, 2, 0}};
        MeshArrays kept;
        ASSERT_TRUE(kept.Read(PolygonFile(format, odd, {{0, 1, 2, 3}, {0, 4, 1, 5}})));
        EXPECT_EQ(kept.points.size(), odd.size());
        EXPECT_EQ(kept.faces, (std::vector<TI>{TI(0, 1, 2), TI(0, 2, 3), TI(5, 0, 4), TI(5, 4, 1)}));
    }
    // A polygon naming a vertex that does not exist fails as a triangle does.
    MeshArrays bad;
    EXPECT_FALSE(bad.Read(PolygonFile("ascii", kCubeCorners, {{0, 1, 2, 8}})));
}

// Float colours and labels out of range are held at the range's ends (the
// rule for every type: ColourAndLabelValuesAreHeldInTheirRange); each colour
// value held so is counted for the caller to tell.
TEST(PlyReader, FloatColoursAndLabelsAreHeldInRange)
{
    const std::string text = Header("ascii", {"element vertex 3", "property float x", "property float y",
                                              "property float z", "property float red", "property double green",
                                              "property float blue", "property float label"}) +
                             "0 0 0 300 -5.5 255.9 70000\n"
                             "0 0 0 0.5 1e30 -1e30 -1\n"
                             "0 0 0 12.7 0 1 65535.5\n";
    MeshArrays out;
    ASSERT_TRUE(out.Read(text));
    EXPECT_EQ(out.colors, (std::vector<ON_Color>{ON_Color(255, 0, 255, 255), ON_Color(128, 255, 0, 255),
                                                 ON_Color(255, 0, 255, 255)}));
    EXPECT_EQ(out.coloursOutside, 6u);
    EXPECT_EQ(out.labels, (std::vector<unsigned short>{65535, 0, 65535}));
}

// Colours stored as floats run from 0 to 1, as the writers of float colours
// have them: 0.5 0.25 1.0 is about (128, 64, 255), in every encoding and
// for float and double alike, alpha too; byte colours stay as they are.
// Values outside 0..1 (and NaN) are held at the ends and counted; so are
// integer values outside 0..255.
TEST(PlyReader, FloatColoursRunFromZeroToOne)
{
    struct Row
    {
        double red, green, blue, alpha;
    };
    const Row rows[] = {{0.5, 0.25, 1.0, 1.0}, {0.0, 1.0 / 255, 0.998, 0.5}, {1.5, -0.25, NAN, 0.0}};
    const std::vector<ON_Color> expected = {ON_Color(128, 64, 255, 255), ON_Color(0, 1, 254, 128),
                                            ON_Color(255, 0, 0, 0)};
    for (const PlyType type : {PlyType::Float, PlyType::Double})
        for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
            SCOPED_TRACE(format + (type == PlyType::Float ? " float" : " double"));
            const std::string name = type == PlyType::Float ? "float" : "double";
            std::string text = Header(format, {"element vertex 3", "property float x", "property float y",
                                               "property float z", "property " + name + " red",
                                               "property " + name + " green", "property " + name + " blue",
                                               "property " + name + " alpha"});
            const bool big = format == "binary_big_endian";
            for (const Row& row : rows) {
                if (format == "ascii")
                    text += "0 0 0";
                else
                    for (int i = 0; i < 3; ++i)
                        text += Binary(PlyType::Float, 0, big);
                for (const double value : {row.red, row.green, row.blue, row.alpha})
                    text += format == "ascii" ? " " + (std::isnan(value) ? std::string("nan") : std::to_string(value))
                                              : Binary(type, value, big);
                if (format == "ascii")
                    text += "\n";
            }
            MeshArrays out;
            ASSERT_TRUE(out.Read(text));
            EXPECT_EQ(out.colors, expected);
            EXPECT_EQ(out.coloursOutside, 3u) << "1.5, -0.25 and NaN";
        }

    const std::string bytes = Header("ascii", {"element vertex 2", "property float x", "property float y",
                                               "property float z", "property uchar red", "property int green",
                                               "property ushort blue"}) +
                              "0 0 0 128 64 255\n0 0 0 1 -3 300\n";
    MeshArrays out;
    ASSERT_TRUE(out.Read(bytes));
    EXPECT_EQ(out.colors, (std::vector<ON_Color>{ON_Color(128, 64, 255, 255), ON_Color(1, 0, 255, 255)}));
    EXPECT_EQ(out.coloursOutside, 2u);

    // A file VCGLIB wrote (MeshLab's library): "0 0 1 1" is opaque blue.
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    std::vector<ON_Color> colours;
    size_t outside = 1;
    const std::wstring vcg = (std::filesystem::path(ORVATH_TEST_DATA_DIR) / "ply" / "float-color.ply").wstring();
    ASSERT_TRUE(Vy::ReadPly(vcg.c_str(), points, normals, colours, nullptr, nullptr, nullptr, nullptr, &outside));
    EXPECT_EQ(colours, std::vector<ON_Color>(3, ON_Color(0, 0, 255, 255)));
    EXPECT_EQ(outside, 0u);
}

// The header's line ends are learned from the file: LF, CR LF, CR and LF CR
// all put binary data right behind "end_header", also when the data begins
// with a CR or LF byte; a text body may mix its line ends with the
// header's.
TEST(PlyReader, EveryLineEndConventionFindsTheBody)
{
    // x's first stored byte is a line-end byte in either byte order.
    const std::string lines[] = {"element vertex 1", "property float x", "property float y", "property float z"};
    for (const std::string eol : {"\n", "\r\n", "\r", "\n\r"})
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "line end of " << eol.size() << " bytes, big endian " << big);
            std::string x = big ? std::string("\x0a\x00\x00\x0d", 4) : std::string("\x0d\x00\x00\x0a", 4);
            std::string text = Header(big ? "binary_big_endian" : "binary_little_endian",
                                      std::vector<std::string>(std::begin(lines), std::end(lines)), eol) +
                               x + Binary(PlyType::Float, 2, big) + Binary(PlyType::Float, 3, big);
            MeshArrays out;
            ASSERT_TRUE(out.Read(text));
            float expected;
            const char raw[4] = {'\x0d', '\x00', '\x00', '\x0a'};
            std::memcpy(&expected, raw, 4);
            EXPECT_EQ(out.points, (std::vector<ON_3dPoint>{{double(expected), 2, 3}}));
        }

    const struct {
        const char* what;
        std::string text;
    } texts[] = {
        {"LF first, then CR LF", "ply\nformat ascii 1.0\r\nelement vertex 2\r\nproperty float x\r\nproperty float y\r\n"
                                 "property float z\r\nend_header\r\n1 2 3\r\n4 5 6\r\n"},
        {"CR LF first, then LF", "ply\r\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                                 "property float z\nend_header\n1 2 3\n4 5 6\n"},
        {"LF CR", "ply\n\rformat ascii 1.0\n\relement vertex 2\n\rproperty float x\n\rproperty float y\n\r"
                  "property float z\n\rend_header\n\r1 2 3\n\r4 5 6\n\r"},
        {"CR, body in LF", "ply\rformat ascii 1.0\relement vertex 2\rproperty float x\rproperty float y\r"
                           "property float z\rend_header\r1 2 3\n4 5 6\n"},
    };
    for (const auto& c : texts) {
        MeshArrays out;
        ASSERT_TRUE(out.Read(c.text)) << c.what;
        EXPECT_EQ(out.points, (std::vector<ON_3dPoint>{{1, 2, 3}, {4, 5, 6}})) << c.what;
    }
}

namespace {

// The triangles of face `f` of a file whose faces have the corner counts
// `sizes` (each face of n corners gives n - 2 triangles, in face order).
std::vector<TI> TrianglesOfFace(const std::vector<TI>& faces, const std::vector<size_t>& sizes, size_t f)
{
    size_t first = 0;
    for (size_t i = 0; i < f; ++i)
        first += sizes[i] - 2;
    return std::vector<TI>(faces.begin() + static_cast<std::ptrdiff_t>(first),
                           faces.begin() + static_cast<std::ptrdiff_t>(first + sizes[f] - 2));
}

} // namespace

// Simple polygons, concave and slightly warped ones too, become n - 2
// triangles over their own corners that cover them exactly: seen along the
// polygon's normal none is turned over, and their areas add up to the
// polygon's. Seeded random stars of 8, 50 and 100 corners, a concave
// hexagon, and a U whose second corner lies 0.001 off its plane (the first
// three corners span a plane almost at right angles to the U's).
TEST(PlyReader, SimplePolygonsBecomeCornerTrianglesThatCoverThemExactly)
{
    for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"})
        for (const PolygonTest::PolygonCase& c : PolygonTest::PolygonCases(200, 0)) {
            SCOPED_TRACE(format + ", " + c.what);
            std::vector<ON_3dPoint> points;
            std::vector<std::vector<int>> faces;
            std::vector<size_t> sizes;
            for (const auto& polygon : c.polygons) {
                faces.emplace_back();
                for (const ON_3dPoint& p : polygon) {
                    faces.back().push_back(static_cast<int>(points.size()));
                    points.push_back(p);
                }
                sizes.push_back(polygon.size());
            }
            MeshArrays out;
            ASSERT_TRUE(out.Read(PolygonFile(format, points, faces)));
            size_t expected = 0;
            for (size_t n : sizes)
                expected += n - 2;
            ASSERT_EQ(out.faces.size(), expected) << "n - 2 triangles per polygon";
            size_t wrong = 0;
            for (size_t f = 0; f < faces.size(); ++f) {
                std::vector<std::array<size_t, 3>> triangles;
                for (const TI& t : TrianglesOfFace(out.faces, sizes, f))
                    triangles.push_back({t[0], t[1], t[2]});
                if (!PolygonTest::CoversExactly(out.points, std::vector<size_t>(faces[f].begin(), faces[f].end()),
                                                triangles))
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0u) << "of " << faces.size() << " polygons, covered wrongly";
        }
}

// The body starts right behind the "end_header" line as that line ends,
// whatever the first line ended with: every pair of line ends (LF, CR, CR LF,
// LF CR) on the first line and on "end_header", with the lines between
// ending like the first, in every encoding, with a body whose first byte is
// an ordinary one, a CR or an LF. Binary data read one byte late or early
// would misplace every value; here it must give the stored points exactly.
TEST(PlyReader, BodyStartsBehindTheEndHeaderLinesOwnLineEnd)
{
    const std::string ends[] = {"\n", "\r", "\r\n", "\n\r"};
    const std::string names[] = {"LF", "CR", "CR LF", "LF CR"};
    // x of the first point: stored in the given byte order, its first byte
    // is the given one.
    const auto firstX = [](char first, bool big) {
        char raw[4] = {first, '\x00', '\x00', '\x40'};
        if (big)
            std::reverse(raw, raw + 4);
        float x;
        std::memcpy(&x, raw, 4);
        return double(x);
    };
    for (size_t a = 0; a < 4; ++a)
        for (size_t b = 0; b < 4; ++b)
            for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"})
                for (const char first : {'\x01', '\r', '\n'}) {
                    SCOPED_TRACE(testing::Message() << "first line " << names[a] << ", end_header " << names[b]
                                                    << ", " << format << ", body byte " << int(first));
                    const bool ascii = format == "ascii";
                    if (ascii && first != '\x01')
                        continue;
                    const bool big = format == "binary_big_endian";
                    const std::string& eol = ends[a];
                    const std::string header = "ply" + eol + "format " + format + " 1.0" + eol + "element vertex 2" +
                                               eol + "property float x" + eol + "property float y" + eol +
                                               "property float z" + eol + "element face 1" + eol +
                                               "property list uchar int vertex_indices" + eol + "end_header" + ends[b];
                    const double x = ascii ? 1.5 : firstX(first, big);
                    std::string body;
                    if (ascii) {
                        body = "1.5 2 3" + eol + "4 5 6" + eol + "3 0 1 1" + eol;
                    } else {
                        const std::string stored = Binary(PlyType::Float, x, big);
                        ASSERT_EQ(stored[0], first);
                        body = stored + Binary(PlyType::Float, 2, big) + Binary(PlyType::Float, 3, big);
                        for (double v : {4, 5, 6})
                            body += Binary(PlyType::Float, v, big);
                        body += Binary(PlyType::UChar, 3, big) + Binary(PlyType::Int, 0, big) +
                                Binary(PlyType::Int, 1, big) + Binary(PlyType::Int, 1, big);
                    }
                    MeshArrays out;
                    ASSERT_TRUE(out.Read(header + body));
                    EXPECT_EQ(out.points, (std::vector<ON_3dPoint>{{x, 2, 3}, {4, 5, 6}}));
                    EXPECT_EQ(out.faces, std::vector<TI>{TI(0, 1, 1)});
                }
}

// A face of fewer than three corners has no triangle: it is passed over
// and counted, not made a triangle through vertex 0; the faces around it
// keep their order.
TEST(PlyReader, FacesOfFewerThanThreeCornersArePassedOver)
{
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
        MeshArrays out;
        ASSERT_TRUE(out.Read(PolygonFile(format, points, {{}, {1, 3, 2}, {2}, {3, 1}, {0, 1, 2}, {1, 1}}))) << format;
        EXPECT_EQ(out.faces, (std::vector<TI>{TI(1, 3, 2), TI(0, 1, 2)})) << format;
        EXPECT_EQ(out.skippedFaces, 4u) << format;
    }
}

// One rule for colour and label values, whatever their type: held within
// 0-255 (0-65535; labels truncated toward zero, float colours scaled from
// 0..1 first); NaN is 0, infinities the range's ends. An ascii integer beyond the type's range is held the same
// way, not cut to its low-order bits.
TEST(PlyReader, ColourAndLabelValuesAreHeldInTheirRange)
{
    struct Case
    {
        const char* what;
        std::string type;
        std::string ascii;      // the value as written in an ascii file
        double binary;          // the same in a binary file (NaN for none)
        int colour;             // as the red component
        int label;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"uchar 300", "uchar", "300", nan, 255, 300},
        {"int 300", "int", "300", 300, 255, 300},
        {"int -5", "int", "-5", -5, 0, 0},
        {"int 70000", "int", "70000", 70000, 255, 65535},
        {"char -1", "char", "-1", -1, 0, 0},
        {"ushort 65535", "ushort", "65535", 65535, 255, 65535},
        {"float NaN", "float", "nan", nan, 0, 0},
        {"double NaN", "double", "nan", nan, 0, 0},
        {"float infinity", "float", "inf", inf, 255, 65535},
        {"float minus infinity", "float", "-inf", -inf, 0, 0},
        {"float 12.7", "float", "12.7", 12.7, 255, 12},
        {"an integer beyond 64 bits", "int", "99999999999999999999", nan, 255, 65535},
        {"a negative integer beyond 64 bits", "int", "-99999999999999999999", nan, 0, 0},
    };
    for (const Case& c : cases)
        for (const std::string format : {"ascii", "binary_big_endian"}) {
            if (format != "ascii" && std::isnan(c.binary) && !(c.type == "float" || c.type == "double"))
                continue;
            SCOPED_TRACE(std::string(c.what) + ", " + format);
            const std::string header =
                Header(format, {"element vertex 2", "property float x", "property float y", "property float z",
                                "property " + c.type + " red", "property " + c.type + " label"});
            const bool big = format != "ascii";
            const PlyType type = TypeOf(c.type);
            // The second vertex holds 7 and 7, so the labels do not shrink.
            const std::string body =
                big ? Binary(PlyType::Float, 0, big) + Binary(PlyType::Float, 0, big) + Binary(PlyType::Float, 0, big) +
                          Binary(type, c.binary, big) + Binary(type, c.binary, big) + Binary(PlyType::Float, 1, big) +
                          Binary(PlyType::Float, 1, big) + Binary(PlyType::Float, 1, big) + Binary(type, 7, big) +
                          Binary(type, 7, big)
                    : "0 0 0 " + c.ascii + " " + c.ascii + "\n1 1 1 7 7\n";
            MeshArrays out;
            ASSERT_TRUE(out.Read(header + body));
            ASSERT_EQ(out.colors.size(), 2u);
            EXPECT_EQ(out.colors[0].Red(), c.colour);
            EXPECT_EQ(out.labels, (std::vector<unsigned short>{static_cast<unsigned short>(c.label), 7}));
        }
}

// In an ascii body every value is a whole number token: a word, a decimal
// comma or a number with a tail is refused, the reason naming the line (as
// counted in the file, header, comments and blank lines included) and the
// token, never read as 0 or as its leading number.
TEST(PlyReader, AsciiWordsAreRefusedNamingLineAndToken)
{
    const std::string header = "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex 2\nproperty float x\n"
                               "property float y\nproperty float z\nproperty uchar red\n"
                               "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    struct Case
    {
        const char* what;
        std::string body;
        std::string line;   // "line N"
        std::string token;
    };
    const Case cases[] = {
        {"a word for x", "abc 0 0 1\n1 1 1 1\n3 0 1 1\n", "line 12", "abc"},
        {"a decimal comma", "0 0 0 1\n\n1,5 1 1 1\n3 0 1 1\n", "line 14", "1,5"},
        {"a number with a tail", "0 0 0 1\n1 1.0x 1 1\n3 0 1 1\n", "line 13", "1.0x"},
        {"a word for a colour", "0 0 0 red\n1 1 1 1\n3 0 1 1\n", "line 12", "red"},
        {"a word for a list count", "0 0 0 1\n1 1 1 1\nthree 0 1 1\n", "line 14", "three"},
        {"a word for a corner", "0 0 0 1\n1 1 1 1\n3 0 one 1\n", "line 14", "one"},
        {"a hexadecimal corner", "0 0 0 1\n1 1 1 1\n3 0 0x1 1\n", "line 14", "0x1"},
        {"a doubled sign", "0 0 0 1\n1 1 +-1 1\n3 0 1 1\n", "line 13", "+-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string eol : {"\n", "\r\n"}) {
            std::string text = header + c.body;
            for (size_t at = 0; eol != "\n" && (at = text.find('\n', at)) != std::string::npos; at += 2)
                text.replace(at, 1, eol);
            std::vector<ON_3dPoint> points;
            std::vector<ON_3dVector> normals;
            std::vector<ON_Color> colors;
            std::vector<TI> faces;
            std::string why;
            EXPECT_FALSE(Vy::ReadPlyBytes(Bytes(text), points, normals, colors, nullptr, &faces, &why));
            EXPECT_NE(why.find(c.line), std::string::npos) << why;
            EXPECT_NE(why.find("\"" + c.token + "\""), std::string::npos) << why;
        }
    }
    // Numbers in every usual spelling still read; a real number for an
    // integer property is held to its range like a binary float.
    MeshArrays out;
    ASSERT_TRUE(out.Read(header + "+1 .5 -2e-1 255.0\n1. 1E2 -0 300\n3 0 1 1\n"));
    EXPECT_EQ(out.points, (std::vector<ON_3dPoint>{{1, 0.5, -0.2}, {1, 100, 0}}));
    EXPECT_EQ(out.colors[0].Red(), 255);
    EXPECT_EQ(out.colors[1].Red(), 255);
}

// Tabs separate header words and body values as spaces do (some writers put
// them there).
TEST(PlyReader, TabsSeparateWordsAndValues)
{
    const std::string text = "ply\nformat\tascii 1.0\nelement\tvertex\t3\nproperty\tfloat\tx\n"
                             "property float\ty\nproperty float z \t\nelement face 1\n"
                             "property\tlist\tuchar int vertex_indices\nend_header\t\n"
                             "0\t0\t0\n1 \t0\t0\n\t0 1 0\t\n3\t0\t1\t2\n";
    MeshArrays out;
    ASSERT_TRUE(out.Read(text));
    EXPECT_EQ(out.points, (std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(out.faces, (std::vector<TI>{TI(0, 1, 2)}));
}

// A face line whose list gives fewer corners than its count says (a short
// list, or a file cut inside its last face line) is passed over and counted
// with the faces of fewer than three corners: it is not read as the corners
// it gives, and the next line's numbers are never borrowed.
TEST(PlyReader, ShortFaceListsArePassedOverAndCounted)
{
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 3\nproperty list uchar int vertex_indices\n"
                               "end_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    struct Case
    {
        const char* what;
        std::string faces;
        std::vector<TI> kept;
        size_t skipped;
    };
    const Case cases[] = {
        {"says 4, gives 3", "4 0 1 2\n3 0 2 3\n3 1 2 3\n", {TI(0, 2, 3), TI(1, 2, 3)}, 1},
        {"says 3, gives 2, next line whole", "3 0 1\n3 0 2 3\n3 1 2 3\n", {TI(0, 2, 3), TI(1, 2, 3)}, 1},
        {"cut inside the last line", "3 0 1 2\n3 0 2 3\n3 1 2", {TI(0, 1, 2), TI(0, 2, 3)}, 1},
        {"cut after the last count", "3 0 1 2\n3 0 2 3\n4", {TI(0, 1, 2), TI(0, 2, 3)}, 1},
    };
    for (const Case& c : cases) {
        MeshArrays out;
        ASSERT_TRUE(out.Read(header + c.faces)) << c.what;
        EXPECT_EQ(out.faces, c.kept) << c.what;
        EXPECT_EQ(out.skippedFaces, c.skipped) << c.what;
    }
}
