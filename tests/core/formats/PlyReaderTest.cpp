// The PLY reader: every value type in every encoding, the roles of the
// vertex and face properties, the finishing rules, and hostile files that
// must fail cleanly (sizes checked before anything is allocated).
#include "core/formats/PlyReader.h"

#include "tests/core/formats/PlyTestFiles.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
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

    bool Read(const std::string& text, bool withLabels = true, bool withFaces = true)
    {
        return Vy::ReadPlyBytes(Bytes(text), points, normals, colors, withLabels ? &labels : nullptr,
                                withFaces ? &faces : nullptr);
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

// Roles by name, colours, labels, quads cut to their first triangle, the
// finishing rules, and elements the caller did not ask for.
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
        "4 0 1 2 0 9\n"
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
    // fills with 0.
    const std::string shortList =
        Header("ascii", {"element vertex 2", "property double x", "property double y", "property double z",
                         "property uchar alpha", "element face 1", "property list uchar int vertex_indices"}) +
        "0 0 0 0\n1 1 1 9\n3 0 1\n";
    MeshArrays second;
    ASSERT_TRUE(second.Read(shortList));
    EXPECT_EQ(second.colors, (std::vector<ON_Color>{ON_Color(0, 0, 0, 0), ON_Color(0, 0, 0, 9)}));
    EXPECT_EQ(second.faces, std::vector<TI>{TI(0, 1, 0)});

    // A scalar vertex_index gives the first corner only.
    const std::string scalar = Header("ascii", {"element vertex 2", "property double x", "property double y",
                                                "property double z", "element face 2", "property int vertex_index"}) +
                               "0 0 0\n1 1 1\n1\n0\n";
    MeshArrays third;
    ASSERT_TRUE(third.Read(scalar));
    EXPECT_EQ(third.faces, (std::vector<TI>{TI(1, 0, 0), TI(0, 0, 0)}));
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
        {"a colour of 300.0",
         "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "property float red\nend_header\n0 0 0 300\n"},
        {"a NaN label", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "property float label\nend_header\n0 0 0 nan\n"},
        {"a vertex without z",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n0 0\n"},
        {"a list coordinate", "ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar float x\n"
                              "property float y\nproperty float z\nend_header\n1 0 0 0\n"},
        {"an ascii vertex short of a word", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "end_header\n1 2\n"},
        {"tab-separated values", "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "end_header\n1\t2\t3\n"},
        {"an integer beyond 64 bits",
         "ply\nformat ascii 1.0\nelement vertex 1\n" + xyz + "property int label\nend_header\n0 0 0 99999999999999999999\n"},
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
