// The PLY writer: the exact bytes of both encodings, what it refuses, the
// old file kept on every failure, thread-count independence and the round
// trip through the reader.
#include "core/formats/PlyWriter.h"

#include "core/formats/PlyReader.h"
#include "tests/core/base/TempFolder.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include <omp.h>

namespace {

using TI = Vy::VyaMeshPrimitive::TriangleIndex;

std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

template <class T>
std::string Raw(T value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

const std::vector<ON_3dPoint> kPoints{{1.23456, -0.0004, 2}, {0, 1, 0}, {1, 0, 0}};

} // namespace

TEST(PlyWriter, AsciiFileLineByLine)
{
    VyTest::TempFolder folder;
    const std::string path = folder.File("a.ply");
    const std::vector<ON_3dVector> normals{{0, 0, 1}, {0, 0, 1}, {0, 0, -1}};
    const std::vector<ON_Color> colors{ON_Color(255, 0, 7, 99), ON_Color(1, 2, 3), ON_Color(0, 0, 0)};
    const std::vector<unsigned short> label{40000};
    const std::vector<TI> faces{TI(0, 1, 2)};
    ASSERT_TRUE(Vy::WritePly(false, Wide(path).c_str(), kPoints, &normals, &colors, &label, &faces));
    EXPECT_EQ(VyTest::ReadBytes(path), "ply\r\n"
                                       "format ascii 1.0\r\n"
                                       "comment Kelmora Vyrenne generated\r\n"
                                       "element vertex 3\r\n"
                                       "property float x\r\nproperty float y\r\nproperty float z\r\n"
                                       "property float nx\r\nproperty float ny\r\nproperty float nz\r\n"
                                       "property uchar red\r\nproperty uchar green\r\nproperty uchar blue\r\n"
                                       "property ushort label\r\n"
                                       "element face 1\r\n"
                                       "property list uchar int vertex_indices\r\n"
                                       "end_header\r\n"
                                       "1.23456 -4e-04 2 0 0 1 255 0 7 40000\r\n"
                                       "0 1 0 0 0 1 1 2 3 40000\r\n"
                                       "1 0 0 0 0 -1 0 0 0 40000\r\n"
                                       "3 0 1 2\r\n");
}

TEST(PlyWriter, BinaryRecordsArePackedLittleEndian)
{
    VyTest::TempFolder folder;
    const std::string path = folder.File("b.ply");
    const std::vector<ON_3fPoint> points{{0.1f, 2, 3}, {4, 5, 6}};
    const std::vector<unsigned short> labels{1, 65535};
    const std::vector<TI> faces{TI(1, 0, 1)};
    ASSERT_TRUE(Vy::WritePly(true, Wide(path).c_str(), points, nullptr, nullptr, &labels, &faces));
    const std::string header = "ply\r\nformat binary_little_endian 1.0\r\ncomment Kelmora Vyrenne generated\r\n"
                               "element vertex 2\r\nproperty float x\r\nproperty float y\r\nproperty float z\r\n"
                               "property ushort label\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\n"
                               "end_header\r\n";
    const std::string body = Raw(0.1f) + Raw(2.0f) + Raw(3.0f) + Raw<uint16_t>(1) + Raw(4.0f) + Raw(5.0f) +
                             Raw(6.0f) + Raw<uint16_t>(65535) + std::string(1, '\3') + Raw<int32_t>(1) +
                             Raw<int32_t>(0) + Raw<int32_t>(1);
    EXPECT_EQ(VyTest::ReadBytes(path), header + body);

    // No points and no faces: the header alone, declaring 0 vertices.
    ASSERT_TRUE(Vy::WritePly(true, Wide(path).c_str(), std::vector<ON_3fPoint>{}, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE(VyTest::ReadBytes(path).find("element vertex 0\r\n"), std::string::npos);
    EXPECT_EQ(VyTest::ReadBytes(path).find("face"), std::string::npos);
}

// Arrays that do not fit together, a face past the points, a file that
// cannot be made and a write that fails part way: false, the old file kept,
// no temporary file left.
TEST(PlyWriter, RefusalsAndFailuresKeepTheOldFile)
{
    VyTest::TempFolder folder;
    const std::string path = folder.File("old.ply");
    VyTest::WriteBytes(path, "old");
    const std::wstring wide = Wide(path);
    const std::vector<ON_3dVector> twoNormals(2);
    const std::vector<ON_Color> fourColors(4);
    const std::vector<unsigned short> twoLabels(2);
    const std::vector<TI> pastTheEnd{TI(0, 1, 3)};
    EXPECT_FALSE(Vy::WritePly(false, wide.c_str(), kPoints, &twoNormals, nullptr, nullptr, nullptr));
    EXPECT_FALSE(Vy::WritePly(false, wide.c_str(), kPoints, nullptr, &fourColors, nullptr, nullptr));
    EXPECT_FALSE(Vy::WritePly(false, wide.c_str(), kPoints, nullptr, nullptr, &twoLabels, nullptr));
    EXPECT_FALSE(Vy::WritePly(false, wide.c_str(), kPoints, nullptr, nullptr, nullptr, &pastTheEnd));
    EXPECT_FALSE(Vy::WritePly(false, L"/dev/full", kPoints, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    const std::vector<ON_3dPoint> many(20000, ON_3dPoint(1, 2, 3));
    {
        Vy::Test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(Vy::WritePly(true, wide.c_str(), many, nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(Vy::WritePly(false, wide.c_str(), many, nullptr, nullptr, nullptr, nullptr));
    }
    EXPECT_EQ(VyTest::ReadBytes(path), "old");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"old.ply"});
}

// A mesh takes finite positions only, and the file holds single precision:
// a position that is NaN, infinite or beyond 3.4e38 would make a file that
// no reader takes back as a mesh, so it is refused before the file is
// touched. A point set (no faces) may carry NaN, as scans do, and reads
// back with it.
TEST(PlyWriter, AMeshWithAPositionSinglePrecisionCannotHoldIsRefused)
{
    VyTest::TempFolder folder;
    const std::string path = folder.File("old.ply");
    VyTest::WriteBytes(path, "old");
    const std::wstring wide = Wide(path);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<TI> face{TI(0, 1, 2)};
    for (const ON_3dPoint& bad : {ON_3dPoint(nan, 0, 0), ON_3dPoint(0, -inf, 0), ON_3dPoint(0, 0, 1e39)}) {
        const std::vector<ON_3dPoint> points{{0, 0, 0}, {1, 0, 0}, bad};
        const std::vector<ON_3fPoint> singles{{0, 0, 0}, {1, 0, 0}, ON_3fPoint(float(bad.x), float(bad.y), float(bad.z))};
        for (bool binary : {false, true}) {
            EXPECT_FALSE(Vy::WritePly(binary, wide.c_str(), points, nullptr, nullptr, nullptr, &face))
                << bad.x << " " << bad.y << " " << bad.z << " binary " << binary;
            EXPECT_FALSE(Vy::WritePly(binary, wide.c_str(), singles, nullptr, nullptr, nullptr, &face))
                << bad.x << " " << bad.y << " " << bad.z << " binary " << binary;
        }
    }
    EXPECT_EQ(VyTest::ReadBytes(path), "old");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"old.ply"});

    const std::vector<ON_3fPoint> scan{{0, 0, 0}, {float(nan), 1, 2}};
    for (bool binary : {false, true}) {
        ASSERT_TRUE(Vy::WritePly(binary, wide.c_str(), scan, nullptr, nullptr, nullptr, nullptr)) << binary;
        std::vector<ON_3fPoint> points;
        std::vector<ON_3fVector> normals;
        std::vector<ON_Color> colors;
        ASSERT_TRUE(Vy::ReadPly(wide.c_str(), points, normals, colors, nullptr, nullptr)) << binary;
        ASSERT_EQ(points.size(), 2u);
        EXPECT_TRUE(std::isnan(points[1].x));
        EXPECT_EQ(points[1].z, 2.0f);
    }
}

TEST(PlyWriter, OneThreadAndEightWriteTheSameBytes)
{
    VyTest::TempFolder folder;
    std::vector<ON_3dPoint> points;
    std::vector<ON_Color> colors;
    std::vector<TI> faces;
    for (size_t i = 0; i < 3001; ++i) {
        points.emplace_back(i * 0.25, -double(i), i % 7);
        colors.emplace_back(int(i % 256), int(i % 13), 5);
    }
    for (size_t i = 0; i + 2 < points.size(); i += 3)
        faces.emplace_back(i, i + 1, i + 2);
    const int before = omp_get_max_threads();
    for (bool binary : {false, true}) {
        std::string files[2];
        for (int k = 0; k < 2; ++k) {
            omp_set_num_threads(k == 0 ? 1 : 8);
            const std::string path = folder.File("t" + std::to_string(k) + ".ply");
            EXPECT_TRUE(Vy::WritePly(binary, Wide(path).c_str(), points, nullptr, &colors, nullptr, &faces));
            files[k] = VyTest::ReadBytes(path);
        }
        EXPECT_EQ(files[0], files[1]) << binary;
        EXPECT_GT(files[0].size(), 3001u * 15);
    }
    omp_set_num_threads(before);
}

// Written and read back: positions to single precision (ascii: three
// decimals), normals, colours with alpha 255, labels, triangles.
TEST(PlyWriter, ReadBackGivesTheArraysAgain)
{
    VyTest::TempFolder folder;
    const std::vector<ON_3dVector> normals{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const std::vector<ON_Color> colors{ON_Color(9, 8, 7, 6), ON_Color(1, 2, 3), ON_Color(200, 100, 50)};
    const std::vector<unsigned short> labels{3, 4, 5};
    const std::vector<TI> faces{TI(0, 1, 2), TI(2, 1, 0)};
    for (bool binary : {true, false}) {
        const std::string path = folder.File(binary ? "b.ply" : "a.ply");
        ASSERT_TRUE(Vy::WritePly(binary, Wide(path).c_str(), kPoints, &normals, &colors, &labels, &faces));
        std::vector<ON_3dPoint> points;
        std::vector<ON_3dVector> readNormals;
        std::vector<ON_Color> readColors;
        std::vector<unsigned short> readLabels;
        std::vector<TI> readFaces;
        ASSERT_TRUE(Vy::ReadPly(Wide(path).c_str(), points, readNormals, readColors, &readLabels, &readFaces));
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(points[0].x, binary ? double(float(1.23456)) : 1.23456) << binary;
        EXPECT_EQ(points[1], ON_3dPoint(0, 1, 0));
        EXPECT_EQ(readNormals, normals);
        EXPECT_EQ(readColors, (std::vector<ON_Color>{ON_Color(9, 8, 7, 255), ON_Color(1, 2, 3, 255),
                                                     ON_Color(200, 100, 50, 255)}));
        EXPECT_EQ(readLabels, labels);
        EXPECT_EQ(readFaces, faces);
    }
}
