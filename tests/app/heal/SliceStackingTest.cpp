// How rendered pixels become voxels: writing and merging per element type,
// the decoding of normal pixels, and the drawing workers' owner.
#include "app/heal/SliceStacking.h"
#include "app/heal/ThreadFinalizer.h"
#include "core/voxel/VoxelVolumeAccess.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

size_t CountIf(const UCharVolume& volume, unsigned char value)
{
    return static_cast<size_t>(std::count(volume.data(), volume.data() + volume.num_elements(), value));
}

using Range = boost::multi_array_types::index_range;

// The canvas of z slice k of `volume` (rows x, columns y) with the pixels.
template <class T, class Channel>
std::shared_ptr<Canvas<T>> CanvasOf(boost::multi_array<T, 3>& volume, long k, const std::vector<Channel>& pixels)
{
    auto canvas = std::make_shared<Canvas<T>>(volume[boost::indices[Range()][Range()][k]]);
    EXPECT_EQ(pixels.size(), canvas->GetRows() * canvas->GetColumns() * Canvas<T>::kChannels);
    std::copy(pixels.begin(), pixels.end(), canvas->GetPixels());
    return canvas;
}

// Four floats of a pixel crossed by contour segments with these normals, as
// the renderer accumulates them (additions in float).
std::array<float, 4> AccumulatedPixel(const std::vector<ON_3fVector>& normals)
{
    std::array<float, 4> p{};
    for (const ON_3fVector& n : normals) {
        p[0] += (n.x + 1.0f) / 10.0f;
        p[1] += (n.y + 1.0f) / 10.0f;
        p[2] += (n.z + 1.0f) / 10.0f;
        p[3] += 0.1f;
    }
    return p;
}

} // namespace

TEST(SliceStacking, BytePixelsWriteAndMergeAsLogicalOr)
{
    UCharVolume volume = MakeFirstIndexFastestVolume<unsigned char>({2, 3, 2});
    volume[0][0][1] = 255;
    volume[1][2][1] = 255;
    // Rows are x (2), columns y (3); row 0 first.
    WriteCanvasToVolume(CanvasOf(volume, 1, std::vector<unsigned char>{0, 7, 0, 0, 0, 0}));
    EXPECT_EQ(volume[0][1][1], 255); // any non-zero red sets the voxel
    EXPECT_EQ(volume[0][0][1], 0);   // writing an empty pixel clears
    EXPECT_EQ(volume[1][2][1], 0);
    EXPECT_EQ(volume[0][1][0], 0);   // other slices untouched

    volume[1][0][1] = 255;
    volume[1][1][1] = 7;
    MergeCanvasIntoVolume(CanvasOf(volume, 1, std::vector<unsigned char>{1, 0, 0, 0, 3, 0}));
    EXPECT_EQ(volume[0][0][1], 255); // merged in
    EXPECT_EQ(volume[0][1][1], 255); // kept
    EXPECT_EQ(volume[1][0][1], 255); // an empty pixel changes nothing
    EXPECT_EQ(volume[1][1][1], 7);   // a drawn pixel over a set voxel changes nothing
}

TEST(SliceStacking, EveryPixelOfASliceAcrossAnyAxisReachesItsOwnVoxel)
{
    // Slices larger than the stacking's tiles in both directions and not a
    // multiple of them, across each axis of a first-index-fastest volume
    // (whose x slices have both axes strided): pixel (i, j) carries a pattern
    // unique enough that a pixel written to a neighbour's voxel, a tile edge
    // skipped or written twice shows.
    const std::array<size_t, 3> extents{131, 70, 67};
    const auto pixelAt = [](size_t i, size_t j) {
        return static_cast<unsigned char>((i * 7 + j * 3) % 5 == 0 ? 9 : 0);
    };
    for (int axis = 0; axis < 3; ++axis) {
        UCharVolume volume = MakeFirstIndexFastestVolume<unsigned char>(extents);
        constexpr long kSlice = 5;
        using View = Canvas<unsigned char>::SliceView;
        const View view = axis == 0   ? volume[boost::indices[kSlice][Range()][Range()]]
                          : axis == 1 ? volume[boost::indices[Range()][kSlice][Range()]]
                                      : volume[boost::indices[Range()][Range()][kSlice]];
        auto canvas = std::make_shared<Canvas<unsigned char>>(view);
        const size_t rows = canvas->GetRows();
        const size_t columns = canvas->GetColumns();
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j)
                canvas->GetPixels()[i * columns + j] = pixelAt(i, j);
        // Every voxel of the slice set first: writing clears what the pixel
        // leaves empty.
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j)
                canvas->GetView()[static_cast<long>(i)][static_cast<long>(j)] = 1;
        WriteCanvasToVolume(canvas);
        size_t wrong = 0;
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j)
                wrong += canvas->GetView()[static_cast<long>(i)][static_cast<long>(j)] !=
                         (pixelAt(i, j) != 0 ? 255 : 0);
        EXPECT_EQ(wrong, 0u) << "axis " << axis;
        // Merging the transposed pattern ORs it in.
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j)
                canvas->GetPixels()[i * columns + j] = pixelAt(j, i);
        MergeCanvasIntoVolume(canvas);
        wrong = 0;
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j)
                wrong += canvas->GetView()[static_cast<long>(i)][static_cast<long>(j)] !=
                         (pixelAt(i, j) != 0 || pixelAt(j, i) != 0 ? 255 : 0);
        EXPECT_EQ(wrong, 0u) << "axis " << axis;
        // A sparse pattern (long runs of empty pixels, drawn ones right after
        // them and in the last columns) merged on top ORs in as well.
        const auto sparseAt = [&](size_t i, size_t j) { return (i * 131 + j * 17) % 23 == 0 || j + 1 == columns; };
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j)
                canvas->GetPixels()[i * columns + j] = sparseAt(i, j) ? 1 : 0;
        MergeCanvasIntoVolume(canvas);
        wrong = 0;
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j)
                wrong += canvas->GetView()[static_cast<long>(i)][static_cast<long>(j)] !=
                         (pixelAt(i, j) != 0 || pixelAt(j, i) != 0 || sparseAt(i, j) ? 255 : 0);
        EXPECT_EQ(wrong, 0u) << "axis " << axis;
        // No other slice was touched.
        size_t outside = 0;
        for (size_t x = 0; x < extents[0]; ++x)
            for (size_t y = 0; y < extents[1]; ++y)
                for (size_t z = 0; z < extents[2]; ++z) {
                    const size_t c[3] = {x, y, z};
                    if (c[axis] != static_cast<size_t>(kSlice))
                        outside += volume[static_cast<long>(x)][static_cast<long>(y)][static_cast<long>(z)] != 0;
                }
        EXPECT_EQ(outside, 0u) << "axis " << axis;
    }
}

TEST(SliceStacking, ConsecutiveSlicesStackedTogetherGiveWhatOneAtATimeGives)
{
    // Runs of x slices (adjacent in memory), y slices (not adjacent), a run
    // with a gap and a descending run, written and then merged with other
    // pixels, each compared with the single-canvas functions.
    const std::array<size_t, 3> extents{23, 70, 67};
    const auto pixelAt = [](size_t k, size_t i, size_t j, int pass) {
        return static_cast<unsigned char>((k * 5 + i * 7 + j * 3 + pass) % 4 == 0 ? 1 : 0);
    };
    struct Run
    {
        const char* name;
        int axis;
        std::vector<long> slices;
    };
    const Run runs[] = {
        {"x run", 0, {3, 4, 5, 6, 7, 8, 9}},
        {"single x", 0, {22}},
        {"y run", 1, {10, 11, 12}},
        {"x run with a gap", 0, {3, 4, 6}},
        {"x descending", 0, {9, 8, 7}},
    };
    for (const Run& run : runs) {
        UCharVolume together = MakeFirstIndexFastestVolume<unsigned char>(extents);
        UCharVolume alone = MakeFirstIndexFastestVolume<unsigned char>(extents);
        for (int pass = 0; pass < 2; ++pass) {
            const auto canvasesOf = [&](UCharVolume& volume) {
                std::vector<std::shared_ptr<Canvas<unsigned char>>> canvases;
                for (long k : run.slices) {
                    auto canvas = std::make_shared<Canvas<unsigned char>>(
                        run.axis == 0 ? volume[boost::indices[k][Range()][Range()]]
                                      : volume[boost::indices[Range()][k][Range()]]);
                    for (size_t i = 0; i < canvas->GetRows(); ++i)
                        for (size_t j = 0; j < canvas->GetColumns(); ++j)
                            canvas->GetPixels()[i * canvas->GetColumns() + j] =
                                pixelAt(static_cast<size_t>(k), i, j, pass);
                    canvases.push_back(canvas);
                }
                return canvases;
            };
            StackCanvases(canvasesOf(together), pass == 1);
            for (const auto& canvas : canvasesOf(alone)) {
                if (pass == 1)
                    MergeCanvasIntoVolume(canvas);
                else
                    WriteCanvasToVolume(canvas);
            }
            EXPECT_TRUE(together == alone) << run.name << " pass " << pass;
        }
        EXPECT_GT(CountIf(together, 255), 0u) << run.name;
    }
}

TEST(SliceStacking, SixteenBitVoxelsTakeFullValueForAnyRedByte)
{
    UShortVolume volume = MakeFirstIndexFastestVolume<unsigned short>({1, 2, 1});
    WriteCanvasToVolume(CanvasOf(volume, 0, std::vector<unsigned char>{1, 0}));
    EXPECT_EQ(volume[0][0][0], 65535);
    EXPECT_EQ(volume[0][1][0], 0);
}

TEST(SliceStacking, NormalPixelsDecodeWithToleranceOfAccumulatedAlpha)
{
    const ON_3fVector empty(0, 0, 0);
    const ON_3fVector marker = NormalInsideMarker();
    EXPECT_EQ(DecodeNormalPixel(0, 0, 0, 0), empty);
    EXPECT_EQ(DecodeNormalPixel(1, 1, 1, 1), marker);
    // Ten segments add alpha 0.1 ten times, which in float is not exactly 1.
    const std::vector<ON_3fVector> ten(10, ON_3fVector(0, 0, 1));
    const auto p10 = AccumulatedPixel(ten);
    ASSERT_NE(p10[3], 1.0f);
    EXPECT_EQ(DecodeNormalPixel(p10[0], p10[1], p10[2], p10[3]), marker);
    // One segment decodes to a tenth of its normal; two to a tenth of the sum.
    const auto p1 = AccumulatedPixel({ON_3fVector(0, 1, 0)});
    const ON_3fVector d1 = DecodeNormalPixel(p1[0], p1[1], p1[2], p1[3]);
    EXPECT_NEAR(d1.x, 0.0f, 1e-6f);
    EXPECT_NEAR(d1.y, 0.1f, 1e-6f);
    const auto p2 = AccumulatedPixel({ON_3fVector(1, 0, 0), ON_3fVector(0, 0, -1)});
    const ON_3fVector d2 = DecodeNormalPixel(p2[0], p2[1], p2[2], p2[3]);
    EXPECT_NEAR(d2.x, 0.1f, 1e-6f);
    EXPECT_NEAR(d2.z, -0.1f, 1e-6f);
}

TEST(SliceStacking, NormalMergeReplacesMarkerAndSumsContours)
{
    NormalVolume volume = MakeFirstIndexFastestVolume<ON_3fVector>({1, 3, 1});
    // Voxel 0: fill then contour; voxel 1: contour then contour; voxel 2:
    // contour then fill (keeps the contour).
    const auto fill = std::array<float, 4>{1, 1, 1, 1};
    const auto up = AccumulatedPixel({ON_3fVector(0, 0, 1)});
    const auto right = AccumulatedPixel({ON_3fVector(1, 0, 0)});
    auto pixels = [](std::initializer_list<std::array<float, 4>> list) {
        std::vector<float> out;
        for (const auto& p : list)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    WriteCanvasToVolume(CanvasOf(volume, 0, pixels({fill, up, up})));
    EXPECT_EQ(volume[0][0][0], NormalInsideMarker());
    MergeCanvasIntoVolume(CanvasOf(volume, 0, pixels({right, right, fill})));
    EXPECT_NEAR(volume[0][0][0].x, 0.1f, 1e-6f);
    EXPECT_NEAR(volume[0][1][0].x, 0.1f, 1e-6f);
    EXPECT_NEAR(volume[0][1][0].z, 0.1f, 1e-6f);
    EXPECT_NEAR(volume[0][2][0].z, 0.1f, 1e-6f);
    EXPECT_NEAR(volume[0][2][0].x, 0.0f, 1e-6f);

    NormalizeVoxelNormals(volume.data(), volume.data() + volume.num_elements());
    EXPECT_NEAR(volume[0][0][0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(volume[0][1][0].x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(volume[0][1][0].z, 0.70710678f, 1e-6f);
    EXPECT_NEAR(volume[0][2][0].z, 1.0f, 1e-6f);
}

// Contours whose normals cancel in a pixel (the two sides of a wall thinner
// than a voxel) leave a voxel on the surface without a direction: it is the
// inside marker, never empty and never a normal made of rounding noise; a sum
// that keeps a direction stays a normal.
TEST(SliceStacking, NormalsThatCancelLeaveTheInsideMarker)
{
    const ON_3fVector marker = NormalInsideMarker();
    const auto decode = [](const std::vector<ON_3fVector>& normals) {
        const auto p = AccumulatedPixel(normals);
        return DecodeNormalPixel(p[0], p[1], p[2], p[3]);
    };
    const float s = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        std::vector<ON_3fVector> normals;
        bool cancels;
    };
    const Case cases[] = {
        {"opposite along z", {ON_3fVector(0, 0, 1), ON_3fVector(0, 0, -1)}, true},
        {"opposite slanted", {ON_3fVector(0.6f, 0, 0.8f), ON_3fVector(-0.6f, 0, -0.8f)}, true},
        {"two pairs", {ON_3fVector(s, s, 0), ON_3fVector(-s, -s, 0), ON_3fVector(0, 1, 0), ON_3fVector(0, -1, 0)}, true},
        {"a pair and one more", {ON_3fVector(1, 0, 0), ON_3fVector(-1, 0, 0), ON_3fVector(0, 1, 0)}, false},
        {"a sharp edge of 160 degrees",
         {ON_3fVector(std::cos(0.17453f), std::sin(0.17453f), 0), ON_3fVector(-std::cos(0.17453f), std::sin(0.17453f), 0)},
         false},
    };
    for (const Case& c : cases) {
        const ON_3fVector d = decode(c.normals);
        if (c.cancels) {
            EXPECT_EQ(d, marker) << c.name << ": " << d.x << " " << d.y << " " << d.z;
        } else {
            ASSERT_TRUE(IsValidVoxelNormal(d)) << c.name;
            EXPECT_NEAR(d.x, 0.0f, 1e-6f) << c.name;
            EXPECT_GT(d.y, 0.03f) << c.name;
        }
    }

    // Contours of two axes that cancel in a voxel: the marker, not empty.
    NormalVolume volume = MakeFirstIndexFastestVolume<ON_3fVector>({1, 1, 1});
    WriteCanvasToVolume(CanvasOf(volume, 0, [] {
        const auto p = AccumulatedPixel({ON_3fVector(0, 0, 1)});
        return std::vector<float>(p.begin(), p.end());
    }()));
    MergeCanvasIntoVolume(CanvasOf(volume, 0, [] {
        const auto p = AccumulatedPixel({ON_3fVector(0, 0, -1)});
        return std::vector<float>(p.begin(), p.end());
    }()));
    NormalizeVoxelNormals(volume.data(), volume.data() + volume.num_elements());
    EXPECT_EQ(volume[0][0][0], marker);
}

TEST(SliceStacking, NormalizeKeepsEmptyAndMarker)
{
    std::vector<ON_3fVector> v{ON_3fVector(0, 0, 0), NormalInsideMarker(), ON_3fVector(0, 3, 4)};
    NormalizeVoxelNormals(v.data(), v.data() + v.size());
    EXPECT_EQ(v[0], ON_3fVector(0, 0, 0));
    EXPECT_EQ(v[1], NormalInsideMarker());
    EXPECT_NEAR(v[2].y, 0.6f, 1e-6f);
}

TEST(SliceStacking, ValidVoxelNormals)
{
    struct Case
    {
        ON_3fVector v;
        bool valid;
    };
    const Case cases[] = {
        {ON_3fVector(1, 0, 0), true},
        {ON_3fVector(FLT_MIN, FLT_MIN, 0), true},
        {ON_3fVector(0, 0, -1), true},
        {ON_3fVector(0, 0, 0), false},
        {ON_3fVector(FLT_MIN, FLT_MIN, FLT_MIN), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidVoxelNormal(c.v), c.valid) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(ThreadFinalizer, JoinRethrowsWhatTheThreadThrewAndDestructionJoins)
{
    ThreadFinalizer failing([] { throw std::runtime_error("stacking failed"); });
    try {
        failing.Join();
        FAIL() << "the thread's exception was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "stacking failed");
    }
    EXPECT_NO_THROW(failing.Join()); // reported once

    std::atomic<bool> done{false};
    {
        ThreadFinalizer slow([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            done = true;
        });
    }
    EXPECT_TRUE(done); // the destructor waited
    {
        // Destroyed without Join while its body throws: no terminate.
        ThreadFinalizer quiet([] { throw std::runtime_error("ignored"); });
    }
}
