#include "app/voxel/DistanceVoxelSliceWriter.h"

#include "tests/app/voxel/VoxelTestImages.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using VoxelTest::ImagePtr;

namespace {

std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A 3 x 2 x 4 distance volume over [0, 3] x [0, 2] x [0, 4] (unit voxels)
// with the value z - 1 - (x == 2 && y == 1 ? 10 : 0), and a box mesh around
// [0.5, 2.5] x [0.5, 1.5] x [0, 4].
class SliceWriter : public ::testing::Test
{
protected:
    SliceWriter()
    {
        image = HealTest::MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(3, 2, 4), {3, 2, 4});
        auto& v = boost::any_cast<FloatVolume&>(image->GetModifiableAnyVolumes());
        for (size_t z = 0; z < 4; ++z)
            for (size_t y = 0; y < 2; ++y)
                for (size_t x = 0; x < 3; ++x)
                    v[x][y][z] = static_cast<float>(z) - 1.0f - (x == 2 && y == 1 ? 10.0f : 0.0f);
        v[0][0][2] = std::numeric_limits<float>::quiet_NaN();
        box = HealTest::MakeBox(ON_3dPoint(0.5, 0.5, -1), ON_3dPoint(2.5, 1.5, 5));
    }
    DistanceVoxelSliceWriter Writer() { return DistanceVoxelSliceWriter(folder.Path().string(), {box}, image, 0.0f); }

    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    ImagePtr image;
    HealTest::MeshPtr box;
    VyTest::TempFolder folder;
};

} // namespace

// Cells of value 0 or more, rows then columns, every number followed by
// ", ", no line end; NaN is never written.
TEST_F(SliceWriter, InnerPosListsTheCellsAtOrAboveTheThreshold)
{
    Writer().WriteSliceFiles(DistanceVoxelSliceWriter::Z, {1, 2, 0});
    EXPECT_EQ(Read(folder.File("innerpos_z1.txt")), "0, 0, 0, 1, 1, 0, 1, 1, 2, 0, ");
    EXPECT_EQ(Read(folder.File("innerpos_z2.txt")), "0, 1, 1, 0, 1, 1, 2, 0, ");
    EXPECT_EQ(Read(folder.File("innerpos_z0.txt")), "");
    Writer().WriteSliceFiles(DistanceVoxelSliceWriter::Y, {0});
    EXPECT_EQ(Read(folder.File("innerpos_y0.txt")), "0, 1, 0, 3, 1, 1, 1, 2, 1, 3, 2, 1, 2, 2, 2, 3, ");
}

// Segments of four numbers in voxel coordinates; a closed polyline ends with
// its closing segment and no separator, an open one with ", "; CR LF.
TEST_F(SliceWriter, PolylineSegmentsAreExact)
{
    const std::vector<std::vector<ON_3dPoint>> square = {
        {ON_3dPoint(1, 1, 7), ON_3dPoint(3, 1, 7), ON_3dPoint(3, 1.5, 7), ON_3dPoint(1, 1.5, 7)}};
    std::string closed, open, single;
    const DistanceVoxelSliceWriter writer = Writer();
    writer.WritePolylineSegments(DistanceVoxelSliceWriter::Z, closed, square, true);
    writer.WritePolylineSegments(DistanceVoxelSliceWriter::Z, open, square, false);
    writer.WritePolylineSegments(DistanceVoxelSliceWriter::Z, single, {{ON_3dPoint(1, 1, 1)}}, true);
    EXPECT_EQ(closed, "1, 1, 3, 1, 3, 1, 3, 1.5, 3, 1.5, 1, 1.5, 1, 1.5, 1, 1\r\n");
    EXPECT_EQ(open, "1, 1, 3, 1, 3, 1, 3, 1.5, 3, 1.5, 1, 1.5, \r\n");
    EXPECT_EQ(single, "\r\n");
    std::string onY;
    writer.WritePolylineSegments(DistanceVoxelSliceWriter::Y, onY, {{ON_3dPoint(1, 9, 1.0 / 3), ON_3dPoint(2, 9, 2)}},
                                 false);
    EXPECT_EQ(onY, "1, 0.333333, 2, 2, \r\n") << "(X, Z) on the Y axis";
}

// Each slice writes its polyline file, then its innerpos file; the box's
// cut at the middle of a z slice is one closed outline on the box's sides.
TEST_F(SliceWriter, EachSliceWritesItsOutline)
{
    Writer().WriteSliceFiles(DistanceVoxelSliceWriter::Z, {3});
    const std::string text = Read(folder.File("polyline_z3.txt"));
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find("\r\n"), text.size() - 2) << "one polyline";
    std::istringstream numbers(text);
    std::vector<double> values;
    for (std::string piece; std::getline(numbers, piece, ',');)
        values.push_back(std::stod(piece));
    ASSERT_GE(values.size(), 16u) << text;
    ASSERT_EQ(values.size() % 4, 0u) << text;
    for (size_t i = 0; i < values.size(); i += 2) {
        const double u = values[i], w = values[i + 1];
        const bool onSide = (u == 0.5 || u == 2.5) && w >= 0.5 && w <= 1.5;
        const bool onEnd = (w == 0.5 || w == 1.5) && u >= 0.5 && u <= 2.5;
        EXPECT_TRUE(onSide || onEnd) << u << " " << w << " in " << text;
    }
    EXPECT_EQ(values[values.size() - 2], values[0]) << "closed";
    EXPECT_EQ(values[values.size() - 1], values[1]) << "closed";
}

// Slice numbers outside the axis, and an empty folder, are refused before
// any file is written.
TEST_F(SliceWriter, BadSlicesAndFoldersAreRefusedBeforeAnyFile)
{
    for (int bad : {-1, 4}) {
        EXPECT_THROW(Writer().WriteSliceFiles(DistanceVoxelSliceWriter::Z, {0, bad}), std::out_of_range) << bad;
        EXPECT_TRUE(folder.Entries().empty()) << bad;
    }
    EXPECT_THROW(Writer().WriteSliceFiles(DistanceVoxelSliceWriter::X, {3}), std::out_of_range);
    EXPECT_THROW(DistanceVoxelSliceWriter("", {box}, image, 0.0f), std::invalid_argument);

    const ImagePtr bytes = HealTest::MakeImage<unsigned char>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), {2, 2, 2});
    DistanceVoxelSliceWriter wrongType(folder.Path().string(), {box}, bytes, 0.0f);
    EXPECT_THROW(wrongType.WriteSliceFiles(DistanceVoxelSliceWriter::Z, {0}), boost::bad_any_cast);
    EXPECT_TRUE(folder.Entries().empty());

    DistanceVoxelSliceWriter missing((folder.Path() / "missing").string(), {box}, image, 0.0f);
    EXPECT_THROW(missing.WriteSliceFiles(DistanceVoxelSliceWriter::Z, {1}), std::runtime_error);
}
