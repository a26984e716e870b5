// The point-set text readers: which lines give points, which are passed
// over and which are counted as holding none, line ends, and the refusal of
// what cannot be opened.
#include "core/formats/PointSetText.h"

#include "core/formats/InputFile.h"

#include "platform/opennurbs/ON_Point.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace {

struct Points
{
    bool read = false;
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    Vy::PointTextSkips skipped;
};

class PointSetText : public ::testing::Test
{
protected:
    std::wstring Write(const std::string& text)
    {
        const std::string path = folder.File("f" + std::to_string(++files));
        VyTest::WriteBytes(path, text);
        return std::wstring(path.begin(), path.end());
    }
    Points Npts(const std::string& text)
    {
        Points p;
        p.read = Vy::ReadNptsFile(Write(text), p.points, p.normals, &p.skipped);
        return p;
    }
    Points Pts(const std::string& text)
    {
        Points p;
        p.read = Vy::ReadPtsFile(Write(text), p.points, &p.skipped);
        return p;
    }
    VyTest::TempFolder folder;
    int files = 0;
};

bool Same(const ON_3fPoint& p, float x, float y, float z) { return p.x == x && p.y == y && p.z == z; }
bool Same(const ON_3fVector& v, float x, float y, float z) { return v.x == x && v.y == y && v.z == z; }

} // namespace

// Six numbers per line between blanks or tabs (more are ignored, runs of
// blanks count once, CR LF, a lone CR and LF CR read as line ends); blank
// lines and a count line carry no point and are passed over; any other line
// that does not hold six numbers gives no point and is counted with the
// number of the first such line. No line ends the reading.
TEST_F(PointSetText, NptsLinesGivePointsAndNormals)
{
    const struct {
        std::string text;
        size_t count;
        size_t skipped, firstSkipped;
    } cases[] = {
        {"1 2 3 0 0 1\n", 1, 0, 0},
        {"1  2 3 0 0 1 9\n", 1, 0, 0},
        {"  1 2 3 0 0 1  \r\n1 2 3 0 0 1\r\n", 2, 0, 0},
        {"1 2 3 0 0 1\r1 2 3 0 0 1\r1 2 3 0 0 1\r", 3, 0, 0},
        {"1 2 3 0 0 1\r1 2 3 0 0 1\n1 2 3 0 0 1", 3, 0, 0},
        {"1 2 3 0 0 1\n\r1 2 3 0 0 1\n\r1 2 3 0 0 1\n\r", 3, 0, 0},
        {"1 2 3 0 0 1\n\n1 2 3 0 0 1\n", 2, 0, 0},
        {"1 2 3 0 0 1\n1\t2 3\t0 0\t\t1\n", 2, 0, 0},
        {"2\n1 2 3 0 0 1\n1 2 3 0 0 1\n", 2, 0, 0},
        {"1 2 3 0 0 1\n4 5 6\n1 2 3 0 0 1\nx 2 3 0 0 1\n", 2, 2, 2},
        {"1 2 3 0 0 1\n1 2 3 0 0 7abc\n", 1, 1, 2},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Points p = Npts(c.text);
        EXPECT_TRUE(p.read) << c.text;
        ASSERT_EQ(p.points.size(), c.count) << c.text;
        ASSERT_EQ(p.normals.size(), c.count) << c.text;
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_TRUE(Same(p.points[i], 1, 2, 3)) << c.text;
            EXPECT_TRUE(Same(p.normals[i], 0, 0, 1)) << c.text;
        }
        EXPECT_EQ(p.skipped.lines, c.skipped) << c.text;
        EXPECT_EQ(p.skipped.firstLine, c.firstSkipped) << c.text;
    }
    // "+", exponents and NaN are read as atof would.
    const Points odd = Npts("+1 +2.5 1e2 nan -0.5e-1 7\n");
    ASSERT_EQ(odd.points.size(), 1u);
    EXPECT_TRUE(Same(odd.points[0], 1, 2.5f, 100));
    EXPECT_TRUE(std::isnan(odd.normals[0].x));
    EXPECT_EQ(odd.normals[0].y, -0.05f);
    EXPECT_EQ(odd.normals[0].z, 7);
}

// Three or more columns between blanks, tabs and commas, as scanners write
// them (x y z, x y z intensity, x y z intensity r g b), the first three
// being the point; blank lines and count lines (a leading one, or one per
// scan) are passed over; a line that holds no point is counted, and reading
// goes on after it.
TEST_F(PointSetText, PtsLinesOfThreeOrMoreColumnsGivePoints)
{
    std::string longLine;
    while (longLine.size() <= Vy::kMaxTextLineLength)
        longLine += "1 ";
    const struct {
        std::string text;
        std::vector<ON_3fPoint> points;
        size_t skipped, firstSkipped;
    } cases[] = {
        {"1.5,2.5, 3.5\n", {{1.5f, 2.5f, 3.5f}}, 0, 0},
        {"3\n1 2 3\n", {{1, 2, 3}}, 0, 0},
        {"1 2 3\r\n4,,5 ,6\r\n", {{1, 2, 3}, {4, 5, 6}}, 0, 0},
        {"1 2 3\r4 5 6\r7 8 9\r", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0, 0},
        {"1 2 3\n\r4 5 6\n\r", {{1, 2, 3}, {4, 5, 6}}, 0, 0},
        {"1 2 3\n1\t2\t3\n4 5 6\n", {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}, 0, 0},
        {"1 2 3\n1 2 3 4\n4 5 6\n", {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}, 0, 0},
        {"1 2 3\n\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}, 0, 0},
        {"2\n1 2 3 10 255 0 0\n4 5 6 11 0 255 0\n1\n7 8 9 12 0 0 255\n", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0, 0},
        {"\xEF\xBB\xBF" "1 2 3\n", {{1, 2, 3}}, 0, 0},
        {"1 2 3\nx y z\n4 5\n7 8 9\n", {{1, 2, 3}, {7, 8, 9}}, 2, 2},
        {"1 2 3\n" + longLine + "\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}, 1, 2},
    };
    for (const auto& c : cases) {
        const Points p = Pts(c.text);
        EXPECT_TRUE(p.read) << c.text.substr(0, 80);
        ASSERT_EQ(p.points.size(), c.points.size()) << c.text.substr(0, 80);
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_TRUE(Same(p.points[i], c.points[i].x, c.points[i].y, c.points[i].z)) << c.text.substr(0, 80);
        EXPECT_TRUE(p.normals.empty());
        EXPECT_EQ(p.skipped.lines, c.skipped) << c.text.substr(0, 80);
        EXPECT_EQ(p.skipped.firstLine, c.firstSkipped) << c.text.substr(0, 80);
    }
}

// A missing file and a folder cannot be opened: the readers say so in the
// text the import shows; the arrays are left alone.
TEST_F(PointSetText, WhatCannotBeOpenedIsRefusedByName)
{
    std::vector<ON_3fPoint> points{{9, 9, 9}};
    std::vector<ON_3fVector> normals;
    for (const std::wstring& path : {(folder.Path() / "missing.npts").wstring(), folder.Path().wstring()}) {
        try {
            Vy::ReadNptsFile(path, points, normals);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "cannot open NPTS file.");
        }
        EXPECT_THROW(Vy::ReadPtsFile(path, points), std::runtime_error);
    }
    EXPECT_EQ(points.size(), 1u);
}
