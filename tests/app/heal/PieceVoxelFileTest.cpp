// Text voxel files: the boxes written rebuild exactly the non-zero voxels,
// the header and number format, the partition order, block files and their
// merge, and the divided conversion end to end.
#include "HealTestMeshes.h"

#include "app/heal/PieceVoxelFile.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace HealTest;
namespace fs = std::filesystem;

namespace {

struct PieceVoxelFile : ::testing::Test
{
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    fs::path dir;
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};

    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("piece-voxel-" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    ImagePtr Image(const std::array<size_t, 3>& n, const ON_3dPoint& lo = ON_3dPoint(0, 0, 0),
                   const ON_3dPoint& hi = ON_3dPoint(1, 1, 1))
    {
        return MakeImage<unsigned char>(model, lo, hi, n);
    }
    static UCharVolume& Volume(const ImagePtr& image)
    {
        return boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes());
    }
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The voxels the boxes of a file (without header) cover, as an occupancy
// count per voxel of the image's grid.
std::vector<int> Coverage(const std::vector<std::string>& lines, size_t first, const ImagePtr& image)
{
    const auto n = image->VoxelShape();
    const ON_3dPoint o = image->GetOrigin();
    const double d[3] = {image->GetVectorX().x / n[0], image->GetVectorY().y / n[1], image->GetVectorZ().z / n[2]};
    std::vector<int> covered(n[0] * n[1] * n[2], 0);
    for (size_t i = first; i + 1 < lines.size(); i += 2) {
        double lo[3], hi[3];
        std::istringstream(lines[i]) >> lo[0] >> lo[1] >> lo[2];
        std::istringstream(lines[i + 1]) >> hi[0] >> hi[1] >> hi[2];
        int a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = static_cast<int>(std::lround((lo[k] - o[k]) / d[k]));
            b[k] = static_cast<int>(std::lround((hi[k] - o[k]) / d[k]));
        }
        for (int k = 0; k < 3; ++k) {
            if (a[k] < 0 || b[k] > static_cast<int>(n[k])) {
                ADD_FAILURE() << "a box beyond the grid: " << lines[i] << " / " << lines[i + 1];
                return covered;
            }
        }
        for (int z = a[2]; z < b[2]; ++z)
            for (int y = a[1]; y < b[1]; ++y)
                for (int x = a[0]; x < b[0]; ++x)
                    ++covered[x + n[0] * (y + n[1] * z)];
    }
    return covered;
}

} // namespace

// Whatever the pattern, the boxes cover every non-zero voxel once and no
// other: random volumes, a solid block off the halving lines, two non-zero
// values side by side, and a single voxel.
TEST_F(PieceVoxelFile, BoxesRebuildExactlyTheNonZeroVoxels)
{
    std::mt19937 random(7);
    struct Case
    {
        std::array<size_t, 3> n;
        std::function<unsigned char(size_t, size_t, size_t)> value;
    };
    const std::vector<Case> cases = {
        {{7, 5, 6}, [&](size_t, size_t, size_t) { return static_cast<unsigned char>(random() % 3 == 0 ? 255 : 0); }},
        {{9, 4, 11}, [&](size_t, size_t, size_t) { return static_cast<unsigned char>(random() % 2 ? 1 : 0); }},
        {{10, 10, 10}, [](size_t x, size_t y, size_t z) -> unsigned char {
             return x >= 3 && x <= 7 && y >= 1 && y <= 8 && z >= 2 && z <= 4 ? 255 : 0; }},
        {{4, 4, 4}, [](size_t x, size_t, size_t) -> unsigned char { return x < 3 ? 255 : 1; }},
        {{1, 1, 1}, [](size_t, size_t, size_t) -> unsigned char { return 255; }},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const ImagePtr image = Image(cases[c].n, ON_3dPoint(-0.5, 2, 3), ON_3dPoint(1.5, 3, 4.5));
        UCharVolume& v = Volume(image);
        for (size_t z = 0; z < cases[c].n[2]; ++z)
            for (size_t y = 0; y < cases[c].n[1]; ++y)
                for (size_t x = 0; x < cases[c].n[0]; ++x)
                    v[x][y][z] = cases[c].value(x, y, z);
        const fs::path path = dir / "pieces.txt";
        uint64_t pieces = 0;
        ASSERT_TRUE(WritePieceVoxelFile(path.wstring(), image, true, pieces));
        const std::vector<std::string> lines = Lines(ReadAll(path));
        ASSERT_EQ(lines.size(), 3 + 2 * pieces);
        EXPECT_EQ(lines[2], "1000          3             " + std::to_string(pieces));
        const std::vector<int> covered = Coverage(lines, 3, image);
        for (size_t z = 0; z < cases[c].n[2]; ++z) {
            for (size_t y = 0; y < cases[c].n[1]; ++y) {
                for (size_t x = 0; x < cases[c].n[0]; ++x) {
                    ASSERT_EQ(covered[x + cases[c].n[0] * (y + cases[c].n[1] * z)], v[x][y][z] != 0 ? 1 : 0)
                        << x << " " << y << " " << z;
                }
            }
        }
        if (c == 4) {
            EXPECT_EQ(pieces, 1u);
        }
    }
}

// Far from the origin the corners keep the voxel grid: every corner reads
// back as its grid line (to the rounding of the line's own sum), so the boxes rebuild the
// voxels there as they do at the origin (six digits put the corners of
// voxels of 0.01 at 1e5 on a 0.1 raster: 59 of 210 voxels came back wrong).
TEST_F(PieceVoxelFile, CornersFarFromTheOriginReadBackAsTheGridsNumbers)
{
    struct Case
    {
        double origin;
        double voxel;
    };
    const Case cases[] = {{-0.5, 0.1}, {1e3, 0.001}, {1e5, 0.01}, {1e6, 0.1}, {-1e8, 1.0}, {1e8, 0.3}};
    std::mt19937 random(11);
    const std::array<size_t, 3> n = {7, 5, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.origin) + " " + std::to_string(c.voxel));
        const ON_3dPoint lo(c.origin, -c.origin, c.origin + 0.25);
        const ON_3dPoint hi(lo.x + n[0] * c.voxel, lo.y + n[1] * c.voxel, lo.z + n[2] * c.voxel);
        const ImagePtr image = Image(n, lo, hi);
        UCharVolume& v = Volume(image);
        for (size_t i = 0; i < v.num_elements(); ++i)
            v.data()[i] = random() % 3 == 0 ? 255 : 0;
        const fs::path path = dir / "far.txt";
        uint64_t pieces = 0;
        ASSERT_TRUE(WritePieceVoxelFile(path.wstring(), image, true, pieces));
        const std::vector<std::string> lines = Lines(ReadAll(path));
        ASSERT_EQ(lines.size(), 3 + 2 * pieces);
        const double d[3] = {(hi.x - lo.x) / n[0], (hi.y - lo.y) / n[1], (hi.z - lo.z) / n[2]};
        for (size_t i = 3; i < lines.size(); ++i) {
            double p[3];
            std::istringstream(lines[i]) >> p[0] >> p[1] >> p[2];
            for (int a = 0; a < 3; ++a) {
                const double index = std::round((p[a] - lo[a]) / d[a]);
                const double line = lo[a] + index * d[a];
                // the grid line to the rounding of its own sum
                ASSERT_LE(std::fabs(p[a] - line), 8 * DBL_EPSILON * std::max(std::fabs(lo[a]), std::fabs(line)))
                    << "line " << i << ": " << lines[i];
            }
        }
        const std::vector<int> covered = Coverage(lines, 3, image);
        for (size_t z = 0; z < n[2]; ++z)
            for (size_t y = 0; y < n[1]; ++y)
                for (size_t x = 0; x < n[0]; ++x)
                    ASSERT_EQ(covered[x + n[0] * (y + n[1] * z)], v[x][y][z] != 0 ? 1 : 0) << x << " " << y << " " << z;
    }
}

// The exact bytes: header fields of 14 characters, "%.6e" corners (C
// exponents), CR LF; a box aligned with the halvings is one piece.
TEST_F(PieceVoxelFile, HeaderAndCornersAreWrittenInTheFileFormat)
{
    const ImagePtr image = Image({4, 4, 4}, ON_3dPoint(-0.5, 0, 0), ON_3dPoint(3.5, 4, 40));
    UCharVolume& v = Volume(image);
    for (size_t z = 0; z < 4; ++z)
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 0; x < 2; ++x)
                v[x][y][z] = 255;
    const fs::path path = dir / "pieces.txt";
    uint64_t pieces = 0;
    ASSERT_TRUE(WritePieceVoxelFile(path.wstring(), image, true, pieces));
    EXPECT_EQ(pieces, 1u);
    EXPECT_EQ(ReadAll(path), "$PIECE        1\r\n"
                             "1             0\r\n"
                             "1000          3             1\r\n"
                             "-5.000000e-01 0.000000e+00 0.000000e+00\r\n"
                             "1.500000e+00 4.000000e+00 4.000000e+01\r\n");
    // Without the header only the corner lines are written.
    ASSERT_TRUE(WritePieceVoxelFile(path.wstring(), image, false, pieces));
    EXPECT_EQ(Lines(ReadAll(path)).size(), 2u);
}

// Ties go to x, then y, then z; a 4-wide axis is halved after index 1.
TEST_F(PieceVoxelFile, MixedBoxesAreHalvedAlongTheLongestAxisXFirst)
{
    const ImagePtr image = Image({4, 4, 4});
    Volume(image)[3][3][3] = 255;
    struct Case
    {
        VoxelIndexBox box;
        int axis;
        int32_t mid;
    };
    const Case cases[] = {{{{0, 0, 0}, {3, 3, 3}}, 0, 1},
                          {{{2, 0, 0}, {3, 3, 3}}, 1, 1},
                          {{{2, 2, 0}, {3, 3, 3}}, 2, 1},
                          {{{0, 3, 3}, {3, 3, 3}}, 0, 1}};
    for (const Case& c : cases) {
        PieceNode node;
        node.box = c.box;
        SplitPieceNode(Volume(image), node);
        ASSERT_FALSE(node.leaf);
        EXPECT_EQ(node.left->box.hi[c.axis], c.mid);
        EXPECT_EQ(node.right->box.lo[c.axis], c.mid + 1);
        EXPECT_EQ(node.left->depth, 1);
    }
    PieceNode uniform;
    uniform.box = {{0, 0, 0}, {2, 2, 2}};
    SplitPieceNode(Volume(image), uniform);
    EXPECT_TRUE(uniform.leaf);
    EXPECT_EQ(uniform.value, 0);
}

// No solid voxel, or a file that cannot be made: false and no file at all.
TEST_F(PieceVoxelFile, NothingIsLeftBehindWhenNoFileCanBeWritten)
{
    const ImagePtr empty = Image({3, 3, 3});
    uint64_t pieces = 0;
    EXPECT_FALSE(WritePieceVoxelFile((dir / "empty.txt").wstring(), empty, true, pieces));
    EXPECT_FALSE(fs::exists(dir / "empty.txt"));

    const ImagePtr solid = Image({3, 3, 3});
    Volume(solid)[1][1][1] = 255;
    EXPECT_FALSE(WritePieceVoxelFile((dir / "missing" / "a.txt").wstring(), solid, true, pieces));
    EXPECT_TRUE(fs::is_empty(dir));

    const ImagePtr floats = MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), {2, 2, 2});
    EXPECT_THROW(WritePieceVoxelFile((dir / "f.txt").wstring(), floats, true, pieces), boost::bad_any_cast);
}

// Block files are numbered in writing order (an empty block uses no number),
// merged under one header with the summed count, and deleted with their
// writer; a block that cannot be written is an error, not an empty block.
TEST_F(PieceVoxelFile, BlockFilesAreNumberedMergedAndRemoved)
{
    const std::wstring base = (dir / "out").wstring();
    const ImagePtr empty = Image({2, 2, 2});
    const ImagePtr first = Image({2, 2, 2});
    Volume(first)[0][0][0] = 255;
    const ImagePtr second = Image({2, 2, 2}, ON_3dPoint(1, 0, 0), ON_3dPoint(2, 1, 1));
    Volume(second)[1][1][1] = 255;
    Volume(second)[0][0][0] = 255;
    {
        OnVoxelCreatedFuncImpl blocks(base);
        blocks(empty);
        blocks(first);
        blocks(empty);
        blocks(second);
        ASSERT_EQ(blocks.m_blockFiles.size(), 2u);
        EXPECT_EQ(blocks.m_blockFiles[0], base + L"_80E83030-067C-42dd-9FF7-8338C8E0C480_0.000000.txt");
        EXPECT_EQ(blocks.m_blockFiles[1], base + L"_80E83030-067C-42dd-9FF7-8338C8E0C480_1.000000.txt");
        EXPECT_EQ(blocks.m_pieceCounts, (std::vector<uint64_t>{1, 2}));
        ASSERT_TRUE(MergePieceFiles(blocks.m_pieceCounts, blocks.m_blockFiles, base + L".txt"));
        const std::string merged = ReadAll(base + L".txt");
        EXPECT_EQ(merged, "$PIECE        1\r\n1             0\r\n1000          3             3\r\n" +
                              ReadAll(blocks.m_blockFiles[0]) + ReadAll(blocks.m_blockFiles[1]));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the merged file stays";

    OnVoxelCreatedFuncImpl unwritable((dir / "missing" / "out").wstring());
    EXPECT_THROW(unwritable(first), PieceBlockWriteError);
    unwritable(empty);   // nothing to write is no failure
}

// A block of signed distances is written as its inside: the voxels whose
// distance is positive, exactly.
TEST_F(PieceVoxelFile, DistanceBlocksAreWrittenAsTheirInside)
{
    const ImagePtr block = MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), {6, 5, 4});
    auto& distances = boost::any_cast<FloatVolume&>(block->GetModifiableAnyVolumes());
    std::mt19937 random(3);
    for (size_t i = 0; i < distances.num_elements(); ++i)
        distances.data()[i] = static_cast<float>(static_cast<int>(random() % 5) - 2) * 0.25f;   // -0.5 .. 0.5
    std::vector<bool> inside(distances.num_elements());
    for (size_t i = 0; i < inside.size(); ++i)
        inside[i] = distances.data()[i] > 0.0f;
    OnVoxelCreatedFuncImpl blocks((dir / "d").wstring());
    blocks(block);
    ASSERT_EQ(blocks.m_blockFiles.size(), 1u);
    ASSERT_TRUE(block->IsVolumeType<unsigned char>());
    const std::vector<int> covered = Coverage(Lines(ReadAll(fs::path(blocks.m_blockFiles[0]))), 0, block);
    for (size_t i = 0; i < inside.size(); ++i)
        ASSERT_EQ(covered[i], inside[i] ? 1 : 0) << i;
}

// A merge that cannot read a block tells the user and leaves the previous
// output as it was.
TEST_F(PieceVoxelFile, AFailedMergeKeepsThePreviousOutput)
{
    const fs::path output = dir / "out.txt";
    std::ofstream(output) << "previous";
    EXPECT_FALSE(MergePieceFiles({1}, {(dir / "gone.txt").wstring()}, output.wstring()));
    EXPECT_EQ(ReadAll(output), "previous");
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"ボクセルファイル作成中にエラーが発生しました."});
    // No blocks at all: the header with N = 0.
    ASSERT_TRUE(MergePieceFiles({}, {}, output.wstring()));
    EXPECT_EQ(ReadAll(output), "$PIECE        1\r\n1             0\r\n1000          3             0\r\n");
}

TEST(PieceVoxelBlocks, AnAxisIsDividedIntoBlocksOfAtMostAThousandVoxels)
{
    const std::vector<std::pair<int64_t, std::vector<int64_t>>> cases = {
        {1, {0, 1}},
        {1000, {0, 1000}},
        {1001, {0, 500, 1001}},
        {2001, {0, 1000, 2001}},
        {3001, {0, 1000, 2000, 3001}},
        {2002, {0, 667, 1334, 2002}},
    };
    for (const auto& [n, bounds] : cases)
        EXPECT_EQ(DivideVoxelAxis(n), bounds) << n;
}

// The divided conversion of a box too long for one block: two blocks along
// x, one merged file whose boxes fill the mesh's inside, no block file left.
TEST_F(PieceVoxelFile, ADividedConversionWritesOneFileCoveringTheSolid)
{
    const ON_3dPoint lo(0, 0, 0), hi(10.01, 0.05, 0.04);
    const MeshPtr box = MakeBox(lo, hi);
    const std::wstring base = (dir / "divided").wstring();
    PolygonToVoxelBatchParam batch;
    batch.m_nVoxelType = 3;
    ASSERT_TRUE(PolygonToVoxelUtil().PolygonToSubVoxelMeshAsFile(&batch, model, box, 0.01, base)) << batch.m_message;
    EXPECT_TRUE(batch.m_message.empty());
    const std::vector<std::string> lines = Lines(ReadAll(base + L".txt"));
    ASSERT_GT(lines.size(), 3u);
    double volume = 0.0;
    double minX = 1e9, maxX = -1e9;
    for (size_t i = 3; i + 1 < lines.size(); i += 2) {
        double a[3], b[3];
        std::istringstream(lines[i]) >> a[0] >> a[1] >> a[2];
        std::istringstream(lines[i + 1]) >> b[0] >> b[1] >> b[2];
        volume += (b[0] - a[0]) * (b[1] - a[1]) * (b[2] - a[2]);
        minX = std::min(minX, a[0]);
        maxX = std::max(maxX, b[0]);
    }
    const double exact = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
    EXPECT_NEAR(volume, exact, 0.35 * exact);
    EXPECT_LT(minX, 0.05);
    EXPECT_GT(maxX, 9.96) << "both blocks along x contribute";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// An output name that the folder takes is written even when its block
// files, 50 characters longer, would pass the folder's limit on a name's
// length (255 bytes: 75 Japanese characters are 225 bytes in UTF-8); the
// conversion failed there, with the output's name well within the limit.
TEST_F(PieceVoxelFile, AnOutputNameNearTheNameLimitIsWrittenWithItsBlocks)
{
    const MeshPtr box = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2.05, 0.35, 0.25));
    for (const size_t length : {70, 75, 83}) {
        SCOPED_TRACE(length);
        const std::wstring stem(length, L'あ');
        const std::wstring base = dir.wstring() + L"/" + stem;
        PolygonToVoxelBatchParam batch;
        batch.m_nVoxelType = 3;
        ASSERT_TRUE(PolygonToVoxelUtil().PolygonToSubVoxelMeshAsFile(&batch, model, box, 0.1, base));
        const std::string output = ToMBS(base + L".txt");
        const std::vector<std::string> lines = Lines(ReadAll(fs::path(output)));
        ASSERT_GT(lines.size(), 3u);
        EXPECT_EQ(lines[2], "1000          3             " + std::to_string((lines.size() - 3) / 2));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no block file left";
        fs::remove(fs::path(output));
    }
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

// A plate thinner than the voxel size is one voxel thick: the one layer of
// voxels is cut through its middle and holds the plate, instead of the axis
// being passed over and the file listing no box at all.
TEST_F(PieceVoxelFile, APlateThinnerThanAVoxelIsOneLayerOfVoxels)
{
    const ON_3dPoint lo(0, 0, 0), hi(10, 10, 0.5);
    const MeshPtr plate = MakeBox(lo, hi);
    const std::wstring base = (dir / "plate").wstring();
    PolygonToVoxelBatchParam batch;
    ASSERT_TRUE(PolygonToVoxelUtil().PolygonToSubVoxelMeshAsFile(&batch, model, plate, 1.0, base)) << batch.m_message;
    const std::vector<std::string> lines = Lines(ReadAll(base + L".txt"));
    ASSERT_GT(lines.size(), 3u) << "no box";
    double area = 0.0;
    for (size_t i = 3; i + 1 < lines.size(); i += 2) {
        double a[3], b[3];
        std::istringstream(lines[i]) >> a[0] >> a[1] >> a[2];
        std::istringstream(lines[i + 1]) >> b[0] >> b[1] >> b[2];
        EXPECT_NEAR(a[2], 0.0, 1e-9);
        EXPECT_NEAR(b[2], 0.5, 1e-9);
        area += (b[0] - a[0]) * (b[1] - a[1]);
    }
    EXPECT_NEAR(area, 100.0, 35.0);
}
