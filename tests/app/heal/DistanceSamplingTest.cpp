// Distance volumes sampled at voxel centres: the signed samplers, the band
// sampler of the distance voxel and the distance-offset volume, against the
// analytic distance to a box.
#include "HealTestMeshes.h"

#include "app/heal/BlockSparseFloatVolume.h"
#include "app/heal/DistanceOffsetVolume.h"
#include "app/heal/VoxelDistanceContext.h"
#include "app/heal/VoxelGrid.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "ui/ProgressStatusBase.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace HealTest;

namespace {

const ON_3dPoint kLo(0.0, 0.0, 0.0);
const ON_3dPoint kHi(1.0, 1.2, 0.8);
// The mesh box lies off the voxel planes and centres.
const ON_3dPoint kBoxLo(0.23, 0.31, 0.17);
const ON_3dPoint kBoxHi(0.71, 0.93, 0.58);

struct DistanceSampling : ::testing::Test
{
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    MeshPtr box = MakeBox(kBoxLo, kBoxHi);
};

template <class T>
void ExpectBoxDistances(const ImagePtr& image, double tolerance, bool isSigned)
{
    const auto& volume = VolumeOf<T>(image);
    const VoxelGrid grid = VoxelGrid::Of(*image, VolumeExtents(volume));
    for (size_t z = 0; z < grid.nz; ++z)
        for (size_t y = 0; y < grid.ny; ++y)
            for (size_t x = 0; x < grid.nx; ++x) {
                const double expected = BoxSignedDistance(grid.Center(x, y, z), kBoxLo, kBoxHi);
                ASSERT_NEAR(volume[x][y][z], isSigned ? expected : std::fabs(expected), tolerance)
                    << x << " " << y << " " << z;
            }
}

} // namespace

TEST_F(DistanceSampling, SignedDistanceMatchesTheBoxAtEveryCentre)
{
    ImagePtr image = MakeImage<float>(model, kLo, kHi, {17, 13, 11});
    VoxelDistanceContext context(box, image, nullptr, DistanceMode::Signed);
    context.SampleSignedDistance();
    ExpectBoxDistances<float>(image, 1e-6, true);

    ImagePtr precise = MakeImage<double>(model, kLo, kHi, {9, 7, 5});
    VoxelDistanceContext preciseContext(box, precise, nullptr, DistanceMode::Signed);
    preciseContext.SampleSignedDistanceDouble();
    ExpectBoxDistances<double>(precise, 1e-12, true);
}

TEST_F(DistanceSampling, CentresLieHalfAPitchInsideTheCell)
{
    // One voxel over [0, 2]^3: its centre (1, 1, 1) is 0.2 outside the face
    // x = 0.8 of a box [0, 0.8] x [0, 2] x [0, 2].
    ImagePtr image = MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2), {1, 1, 1});
    VoxelDistanceContext context(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(0.8, 2, 2)), image, nullptr,
                                 DistanceMode::Signed);
    context.SampleSignedDistance(); // a single slice runs on the calling thread
    EXPECT_NEAR(VolumeOf<float>(image)[0][0][0], -0.2f, 1e-6f);
}

TEST_F(DistanceSampling, BandDistancesKeepFarMarkersExactly)
{
    ImagePtr image = MakeImage<float>(model, kLo, kHi, {12, 10, 8});
    UCharVolume markers = MakeFirstIndexFastestVolume<unsigned char>({12, 10, 8});
    auto& values = const_cast<FloatVolume&>(VolumeOf<float>(image));
    for (size_t i = 0; i < markers.num_elements(); ++i) {
        markers.data()[i] = static_cast<unsigned char>(i % 3 == 0 ? 1 : i % 3 == 1 ? 250 : 120);
        values.data()[i] = 1234.5f;
    }
    // The record as the dilation before it leaves it: its own total reached.
    VyUI::ProgressStatusBase progress;
    progress.SetTotalSteps(3 * 8);
    progress.SetCurStep(3 * 8);
    VoxelDistanceContext context(box, image, &progress, DistanceMode::Unsigned);
    context.StackBandDistances(markers);
    const VoxelGrid grid = VoxelGrid::Of(*image, {12, 10, 8});
    for (size_t z = 0; z < 8; ++z)
        for (size_t y = 0; y < 10; ++y)
            for (size_t x = 0; x < 12; ++x) {
                const float v = values[x][y][z];
                if (markers[x][y][z] == 120) {
                    ASSERT_NEAR(v, std::fabs(BoxSignedDistance(grid.Center(x, y, z), kBoxLo, kBoxHi)), 1e-6);
                } else {
                    ASSERT_EQ(v, 1234.5f);
                }
            }
    // The sampler's slices count from 0 against its own total, so the bar
    // moves while it runs instead of standing beyond its end.
    EXPECT_EQ(progress.GetTotalSteps(), 8u);
    EXPECT_EQ(progress.GetCurStep(), 8u);
    EXPECT_EQ(progress.GetStatusText(), L"z方向に積層中...");
}

TEST_F(DistanceSampling, StopRequestedBeforeStartWritesNothing)
{
    ImagePtr image = MakeImage<float>(model, kLo, kHi, {6, 6, 6});
    UCharVolume markers = MakeFirstIndexFastestVolume<unsigned char>({6, 6, 6});
    VyUI::ProgressStatusBase progress;
    progress.SetCurStep(3);
    progress.RequestStop();
    VoxelDistanceContext context(box, image, &progress, DistanceMode::Unsigned);
    EXPECT_NO_THROW(context.StackBandDistances(markers));
    EXPECT_EQ(CountIf(VolumeOf<float>(image), 0.0f), 216u);
    EXPECT_EQ(progress.GetCurStep(), 3u);
    EXPECT_NO_THROW(context.SampleSignedDistance());
    EXPECT_EQ(CountIf(VolumeOf<float>(image), 0.0f), 216u);
}

TEST_F(DistanceSampling, StopHalfWayLeavesWholeSlices)
{
    constexpr size_t n = 48;
    ImagePtr image = MakeImage<float>(model, kLo, kHi, {n, n, n});
    auto& values = const_cast<FloatVolume&>(VolumeOf<float>(image));
    std::fill(values.data(), values.data() + values.num_elements(), -7.0f);
    VyUI::ProgressStatusBase progress;
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        while (!done && progress.GetCurStep() < n / 4)
            std::this_thread::yield();
        progress.RequestStop();
    });
    VoxelDistanceContext context(MakeSphere(ON_3dPoint(0.5, 0.6, 0.4), 0.3, 4), image, &progress, DistanceMode::Unsigned);
    context.SampleSignedDistance();
    done = true;
    stopper.join();
    size_t written = 0;
    for (size_t z = 0; z < n; ++z) {
        size_t untouched = 0;
        for (size_t y = 0; y < n; ++y)
            for (size_t x = 0; x < n; ++x)
                untouched += values[x][y][z] == -7.0f;
        ASSERT_TRUE(untouched == 0 || untouched == n * n) << "slice " << z << " half written";
        written += untouched == 0;
    }
    EXPECT_EQ(written, progress.GetCurStep());
}

TEST_F(DistanceSampling, EmptyAndOpenMeshesAreRefusedWhereTheModeNeedsIt)
{
    ImagePtr image = MakeImage<float>(model, kLo, kHi, {2, 2, 2});
    MeshPtr empty = MakeMesh({}, {});
    for (DistanceMode mode : {DistanceMode::Signed, DistanceMode::Unsigned}) {
        try {
            VoxelDistanceContext context(empty, image, nullptr, mode);
            FAIL() << "an empty mesh was accepted in mode " << static_cast<int>(mode);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ポリゴンが空です");
        }
    }
    MeshPtr open = WithoutTriangles(box, {0, 1});
    EXPECT_THROW(VoxelDistanceContext(open, image, nullptr, DistanceMode::Signed), std::runtime_error);
    EXPECT_NO_THROW(VoxelDistanceContext(open, image, nullptr, DistanceMode::Unsigned));
}

TEST_F(DistanceSampling, DistanceOffsetIsExactInsideTheMaskAndTheDiagonalElsewhere)
{
    ImagePtr shell = MakeImage<unsigned char>(model, kLo, kHi, {14, 12, 9});
    auto& mask = const_cast<UCharVolume&>(VolumeOf<unsigned char>(shell));
    for (size_t i = 0; i < mask.num_elements(); i += 3)
        mask.data()[i] = 255;
    const unsigned shellChanges = shell->GetVolumeChangedCount();
    ImagePtr out = CreateDistanceOffsetVolume(box, shell, nullptr);
    ASSERT_NE(out, shell);
    EXPECT_EQ(out->GetModel(), model.get());
    EXPECT_EQ(shell->GetVolumeChangedCount(), shellChanges); // only read
    const float diagonal = std::sqrt(1.0f + 1.44f + 0.64f);
    const auto& values = VolumeOf<float>(out);
    const VoxelGrid grid = VoxelGrid::Of(*out, VolumeExtents(values));
    for (size_t z = 0; z < grid.nz; ++z)
        for (size_t y = 0; y < grid.ny; ++y)
            for (size_t x = 0; x < grid.nx; ++x) {
                if (mask[x][y][z]) {
                    ASSERT_NEAR(values[x][y][z], std::fabs(BoxSignedDistance(grid.Center(x, y, z), kBoxLo, kBoxHi)),
                                1e-6);
                } else {
                    ASSERT_FLOAT_EQ(values[x][y][z], diagonal);
                }
            }

    // The sampler writes the image's float volume: an image of another
    // element type is refused before anything is sampled.
    {
        VoxelDistanceContext bytes(box, shell, nullptr, DistanceMode::Unsigned);
        FloatVolume output = MakeFirstIndexFastestVolume<float>(VolumeExtents(mask));
        VoxelDistanceContext::OffsetJob job;
        job.mask = &mask;
        job.output = &output;
        job.farValue = 1.0f;
        EXPECT_THROW(bytes.SampleDistanceOffset(job), boost::bad_any_cast);
        EXPECT_EQ(CountIf(output, 0.0f), output.num_elements());
    }

    // An all-zero mask gives the diagonal everywhere; a mesh with a hole is
    // measured all the same (unsigned distances need no closed surface).
    std::fill(mask.data(), mask.data() + mask.num_elements(), 0);
    ImagePtr far = CreateDistanceOffsetVolume(WithoutTriangles(box, {4, 5}), shell, nullptr);
    EXPECT_EQ(CountIf(VolumeOf<float>(far), diagonal), mask.num_elements());
}

TEST_F(DistanceSampling, AVolumePreparedWhileTheShellIsDrawnEndsWithTheSameVoxels)
{
    ImagePtr shell = MakeImage<unsigned char>(model, kLo, kHi, {23, 19, 17});
    auto& mask = const_cast<UCharVolume&>(VolumeOf<unsigned char>(shell));
    for (size_t i = 0; i < mask.num_elements(); ++i)
        mask.data()[i] = i % 5 < 2 ? 255 : 0;
    const ImagePtr plain = CreateDistanceOffsetVolume(box, shell, nullptr);
    OffsetVolumeInAdvance prepared(*shell);
    const ImagePtr early = CreateDistanceOffsetVolume(box, shell, nullptr, &prepared);
    ASSERT_NE(early, plain);
    EXPECT_EQ(early->GetModel(), model.get());
    EXPECT_TRUE(early->GetOrigin() == shell->GetOrigin() && early->GetVectorX() == shell->GetVectorX() &&
                early->GetVectorY() == shell->GetVectorY() && early->GetVectorZ() == shell->GetVectorZ());
    EXPECT_TRUE(VolumeOf<float>(early) == VolumeOf<float>(plain));
    EXPECT_GT(CountIf(VolumeOf<float>(early), std::sqrt(1.0f + 1.44f + 0.64f)), 0u);
    // Taken once.
    EXPECT_THROW(CreateDistanceOffsetVolume(box, shell, nullptr, &prepared), std::logic_error);
    // Made and never taken (the shell's drawing failed): nothing is left
    // running.
    { OffsetVolumeInAdvance unused(*shell); }
}

// The healing job's band holds, bit for bit, the tree's answer at every voxel
// centre within its reach of the mesh (a box, a sphere with holes, a large
// oblique triangle and a zero-area one, measured as its sides); farther voxels
// hold the far value or their own distance, and only the blocks near the mesh
// take memory. On one thread and on several.
TEST_F(DistanceSampling, TheBandHoldsTheTreesAnswerWithinItsReach)
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (const MeshPtr& part : {box, WithoutTriangles(MakeSphere(ON_3dPoint(0.55, 0.5, 0.45), 0.2, 3), {2, 9})}) {
        const size_t shift = points.size();
        points.insert(points.end(), part->GetVertexArray()->begin(), part->GetVertexArray()->end());
        for (const auto& t : *part->GetVertexIndexArray())
            triangles.emplace_back(t[0] + shift, t[1] + shift, t[2] + shift);
    }
    points.insert(points.end(), {{0.05, 0.1, 0.05}, {0.95, 0.3, 0.2}, {0.4, 1.1, 0.75}});
    triangles.emplace_back(points.size() - 3, points.size() - 2, points.size() - 1);
    points.insert(points.end(), {{0.1, 1.0, 0.6}, {0.9, 1.1, 0.7}, {0.5, 1.05, 0.65}});
    triangles.emplace_back(points.size() - 3, points.size() - 2, points.size() - 1);
    const MeshPtr mesh = MakeMesh(points, triangles);

    const std::array<size_t, 3> extents{61, 53, 47};
    ImagePtr grid = MakeImage<unsigned char>(model, kLo, kHi, {1, 1, 1});
    const VoxelGrid voxels = VoxelGrid::Of(*grid, extents);
    const double level = 0.6 * (voxels.vx + voxels.vy + voxels.vz).Length();
    const double reach = DistanceBandReach(voxels, level);
    EXPECT_NEAR(reach, level + 1.01 * voxels.vy.Length(), 1e-15);
    const float far = CalcVolumeDiagonalLength(*grid);
    const TriangleDistanceTree tree(mesh, DistanceMode::Unsigned);

    const int threads = omp_get_max_threads();
    for (const int team : {1, std::max(threads, 4)}) {
        SCOPED_TRACE(team);
        omp_set_num_threads(team);
        const std::unique_ptr<BlockSparseFloatVolume> band =
            CreateBandDistanceOffsetVolume(mesh, grid, extents, level, nullptr);
        omp_set_num_threads(threads);
        ASSERT_EQ(band->Extents(), extents);
        EXPECT_EQ(band->FarValue(), far);
        size_t within = 0;
        for (size_t z = 0; z < extents[2]; ++z)
            for (size_t y = 0; y < extents[1]; ++y)
                for (size_t x = 0; x < extents[0]; ++x) {
                    const float exact = static_cast<float>(tree.Distance(voxels.Center(x, y, z)));
                    const float value = band->Get(x, y, z);
                    if (exact < reach) {
                        ASSERT_EQ(value, exact) << x << " " << y << " " << z;
                        ++within;
                    } else {
                        ASSERT_TRUE(value == far || value == exact) << x << " " << y << " " << z;
                    }
                }
        EXPECT_GT(within, 1000u);
        const size_t blocks = band->BlockCounts()[0] * band->BlockCounts()[1] * band->BlockCounts()[2];
        EXPECT_GT(band->AllocatedBlockCount(), 0u);
        EXPECT_LT(band->AllocatedBlockCount(), blocks);
    }

    // The grid must be axis-aligned.
    ImagePtr turned = MakeImage<unsigned char>(model, kLo, kHi, {1, 1, 1});
    turned->SetVectors(ON_3dVector(1, 0.1, 0), ON_3dVector(0, 1.2, 0), ON_3dVector(0, 0, 0.8));
    EXPECT_THROW(CreateBandDistanceOffsetVolume(mesh, turned, extents, level, nullptr), std::invalid_argument);
}

// The distance-offset sampler searches block by block among the triangles
// that can be nearest there; every value must be the tree's own answer at
// that centre, bit for bit, also where small and large triangles mix and
// the mask leaves blocks partly or wholly empty.
TEST_F(DistanceSampling, DistanceOffsetGivesTheTreesAnswerAtEveryMaskVoxel)
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (const MeshPtr& part : {MakeSphere(ON_3dPoint(0.45, 0.55, 0.4), 0.3, 4), MakeBox(kBoxLo, kBoxHi),
                                MakeBox(ON_3dPoint(-0.4, -0.3, -0.2), ON_3dPoint(1.3, 1.5, 0.05))}) {
        const size_t shift = points.size();
        points.insert(points.end(), part->GetVertexArray()->begin(), part->GetVertexArray()->end());
        for (const auto& t : *part->GetVertexIndexArray())
            triangles.emplace_back(t[0] + shift, t[1] + shift, t[2] + shift);
    }
    // A zero-area triangle is measured as its sides.
    points.insert(points.end(), {{0.1, 0.1, 0.7}, {0.9, 1.1, 0.7}, {0.5, 0.6, 0.7}});
    triangles.emplace_back(points.size() - 3, points.size() - 2, points.size() - 1);
    const MeshPtr mesh = MakeMesh(points, triangles);

    constexpr size_t nx = 37, ny = 29, nz = 21;
    ImagePtr shell = MakeImage<unsigned char>(model, kLo, kHi, {nx, ny, nz});
    auto& mask = const_cast<UCharVolume&>(VolumeOf<unsigned char>(shell));
    for (size_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < ny; ++y)
            for (size_t x = 0; x < nx; ++x)
                mask[x][y][z] = (x * 7 + y * 3 + z * 5) % 11 < 4 && !(z >= 8 && z < 16 && y < 8) ? 255 : 0;
    ImagePtr out = CreateDistanceOffsetVolume(mesh, shell, nullptr);

    const TriangleDistanceTree tree(mesh, DistanceMode::Unsigned);
    const auto& values = VolumeOf<float>(out);
    const VoxelGrid grid = VoxelGrid::Of(*out, VolumeExtents(values));
    size_t measured = 0;
    for (size_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < ny; ++y)
            for (size_t x = 0; x < nx; ++x) {
                if (!mask[x][y][z])
                    continue;
                ASSERT_EQ(values[x][y][z], static_cast<float>(tree.Distance(grid.Center(x, y, z))))
                    << x << " " << y << " " << z;
                ++measured;
            }
    EXPECT_GT(measured, nx * ny * nz / 4);
}

// Far from the origin every sampler measures at the voxel centres: a centre
// carries the rounding of its place once, not once for every voxel before it
// in its row. A box a unit wide, moved by 1e6 and 1e8 with a grid of 1000
// voxels along x, against its distance taken in the grid's own frame, where
// the box's corners less the origin are exact.
TEST_F(DistanceSampling, FarFromTheOriginEveryVoxelIsMeasuredAtItsCentre)
{
    constexpr size_t nx = 1000;
    const std::array<size_t, 3> extents{nx, 3, 2};
    for (const double offset : {1e6, 1e8}) {
        SCOPED_TRACE(offset);
        const ON_3dVector shift(offset, -0.5 * offset, 0.25 * offset);
        const ON_3dPoint lo = ON_3dPoint(0, 0, 0) + shift;
        const ON_3dPoint hi = ON_3dPoint(1, 1, 1) + shift;
        const MeshPtr mesh = MakeBox(ON_3dPoint(0.2, 0.3, 0.1) + shift, ON_3dPoint(0.8, 0.7, 0.6) + shift);
        // The box's corners in the grid's frame (differences of near doubles: exact).
        const ON_3dPoint localLo = ON_3dPoint(0, 0, 0) + (ON_3dPoint(0.2, 0.3, 0.1) + shift - lo);
        const ON_3dPoint localHi = ON_3dPoint(0, 0, 0) + (ON_3dPoint(0.8, 0.7, 0.6) + shift - lo);
        // The place's own rounding: a few steps between doubles at the offset.
        const double placed = 4.0 * offset * std::numeric_limits<double>::epsilon();
        const auto expected = [&](size_t x, size_t y, size_t z) {
            const ON_3dPoint centre((x + 0.5) / nx, (y + 0.5) / extents[1], (z + 0.5) / extents[2]);
            return BoxSignedDistance(centre, localLo, localHi);
        };

        ImagePtr precise = MakeImage<double>(model, lo, hi, extents);
        VoxelDistanceContext(mesh, precise, nullptr, DistanceMode::Signed).SampleSignedDistanceDouble();
        ImagePtr single = MakeImage<float>(model, lo, hi, extents);
        VoxelDistanceContext(mesh, single, nullptr, DistanceMode::Signed).SampleSignedDistance();
        ImagePtr band = MakeImage<float>(model, lo, hi, extents);
        UCharVolume markers = MakeFirstIndexFastestVolume<unsigned char>(extents);
        VoxelDistanceContext(mesh, band, nullptr, DistanceMode::Unsigned).StackBandDistances(markers);
        ImagePtr shell = MakeImage<unsigned char>(model, lo, hi, extents);
        auto& mask = const_cast<UCharVolume&>(VolumeOf<unsigned char>(shell));
        std::fill(mask.data(), mask.data() + mask.num_elements(), 255);
        const ImagePtr offsets = CreateDistanceOffsetVolume(mesh, shell, nullptr);

        for (size_t z = 0; z < extents[2]; ++z)
            for (size_t y = 0; y < extents[1]; ++y)
                for (size_t x = 0; x < nx; ++x) {
                    const double e = expected(x, y, z);
                    // Float values: their own rounding besides.
                    const double rounded = placed + std::fabs(e) * std::numeric_limits<float>::epsilon();
                    ASSERT_NEAR(VolumeOf<double>(precise)[x][y][z], e, placed) << x << " " << y << " " << z;
                    ASSERT_NEAR(VolumeOf<float>(single)[x][y][z], e, rounded) << x << " " << y << " " << z;
                    ASSERT_NEAR(VolumeOf<float>(band)[x][y][z], std::fabs(e), rounded) << x << " " << y << " " << z;
                    ASSERT_NEAR(VolumeOf<float>(offsets)[x][y][z], std::fabs(e), rounded)
                        << x << " " << y << " " << z;
                }
    }
}
