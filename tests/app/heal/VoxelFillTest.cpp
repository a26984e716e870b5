// Volume allocation, inversion, run labelling and inside filling of 8-bit
// volumes.
#include "core/voxel/VoxelRunLabeling.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"

#include <boost/any.hpp>

#include <array>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using Vy::VymModel;
using Vy::VymRasterImage3D;

// A volume drawn from rows of characters: '#' set (255), '.' empty, digits
// their value; slices[z][y][x].
UCharVolume VolumeFrom(const std::vector<std::vector<std::string>>& slices)
{
    // The first slice and its first row set the extents, so the drawing needs at least one row,
    // and every row must be as long as the first.
    const std::size_t nz = slices.size();
    const std::size_t ny = slices[0].size();
    const std::size_t nx = slices[0][0].size();
    UCharVolume volume = MakeFirstIndexFastestVolume<unsigned char>({nx, ny, nz});
    // The drawing nests z, y, x from the outside in while the volume is indexed [x][y][z]; a
    // drawing therefore reads like a stack of pictures.
    for (std::size_t z = 0; z < nz; ++z)
        for (std::size_t y = 0; y < ny; ++y)
            for (std::size_t x = 0; x < nx; ++x) {
                const char c = slices[z][y][x];
                // A digit gives a set voxel that is not 255: '3' becomes 3. This lets the tests
                // tell "non-zero" from "equal to 255".
                volume[x][y][z] = c == '#' ? 255 : c == '.' ? 0 : static_cast<unsigned char>(c - '0');
            }
    return volume;
}

// The filled volume by a plain breadth-first search: the empty voxels
// face-connected to the first empty voxel in storage order stay 0.
UCharVolume FillByFlood(const UCharVolume& in)
{
    const auto n = VolumeExtents(in);
    // The result starts at 255 throughout and doubles as the visited mark: a voxel turns 0 when
    // the search reaches it, and whatever is never reached stays filled.
    UCharVolume out = MakeFirstIndexFastestVolume<unsigned char>(n);
    for (std::size_t z = 0; z < n[2]; ++z)
        for (std::size_t y = 0; y < n[1]; ++y)
            for (std::size_t x = 0; x < n[0]; ++x)
                out[x][y][z] = 255;
    std::deque<std::array<long, 3>> queue;
    // All three loops test the queue, so the whole scan ends at the first empty voxel, x running
    // fastest. With no empty voxel the queue stays empty and the result is all 255.
    for (std::size_t z = 0; z < n[2] && queue.empty(); ++z)
        for (std::size_t y = 0; y < n[1] && queue.empty(); ++y)
            for (std::size_t x = 0; x < n[0] && queue.empty(); ++x)
                if (in[x][y][z] == 0) {
                    queue.push_back({long(x), long(y), long(z)});
                    out[x][y][z] = 0;
                }
    const int steps[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    while (!queue.empty()) {
        const auto p = queue.front();
        queue.pop_front();
        for (const auto& s : steps) {
            // Coordinates are signed here so that a step below 0 gives -1 and is caught by the
            // range check instead of wrapping round.
            const long x = p[0] + s[0], y = p[1] + s[1], z = p[2] + s[2];
            if (x < 0 || y < 0 || z < 0 || x >= long(n[0]) || y >= long(n[1]) || z >= long(n[2]))
                continue;
            // Voxels are marked when queued, not when taken out, so each one enters the queue at
            // most once.
            if (in[x][y][z] == 0 && out[x][y][z] == 255) {
                out[x][y][z] = 0;
                queue.push_back({x, y, z});
            }
        }
    }
    return out;
}

std::size_t CountValue(const UCharVolume& v, unsigned char value)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < v.num_elements(); ++i)
        count += v.data()[i] == value;
    return count;
}

// A hollow cube of surface voxels from `lo` to `hi` (inclusive) in an n^3 volume.
UCharVolume HollowBox(std::size_t n, std::size_t lo, std::size_t hi)
{
    // Only the shell is written below; the cavity and the margin rely on the new volume starting
    // at zero.
    UCharVolume v = MakeFirstIndexFastestVolume<unsigned char>({n, n, n});
    for (std::size_t z = lo; z <= hi; ++z)
        for (std::size_t y = lo; y <= hi; ++y)
            for (std::size_t x = lo; x <= hi; ++x)
                if (x == lo || x == hi || y == lo || y == hi || z == lo || z == hi)
                    v[x][y][z] = 255;
    return v;
}

} // namespace

TEST(VoxelVolumeAllocation, VoxelVolumeIsZeroFilledWithMarginsFirstIndexFastest)
{
    auto model = VymModel::CreateModel();
    auto image = model->Create<VymRasterImage3D>();
    // The count is compared with its value before the call, so changes announced while the image
    // was created do not matter.
    const unsigned before = image->GetVolumeChangedCount();
    AllocateVoxelVolume(*image, {50, 40, 30}, {6, 6, 6});
    // Two announced changes: the empty volume, then its resize.
    EXPECT_EQ(image->GetVolumeChangedCount(), before + 2);
    const auto& volume = boost::any_cast<const UCharVolume&>(image->GetAnyVolumes());
    // The margin is added at both ends of each axis: 50 + 2 * 6 = 62, 40 + 12 = 52, 30 + 12 = 42.
    // The strides below follow from it, one slice being 62 * 52 voxels.
    EXPECT_EQ(VolumeExtents(volume), (std::array<std::size_t, 3>{62, 52, 42}));
    EXPECT_EQ(volume.strides()[0], 1);
    EXPECT_EQ(volume.strides()[1], 62);
    EXPECT_EQ(volume.strides()[2], 62 * 52);
    EXPECT_EQ(CountValue(volume, 0), volume.num_elements());
}

TEST(VoxelVolumeAllocation, AllocationThatCannotFitIsAClearErrorAndNegativeCountsAreRefused)
{
    auto model = VymModel::CreateModel();
    auto image = model->Create<VymRasterImage3D>();
    // With its margins the first axis would come to -1 + 12 = 11 voxels, so the count itself has
    // to be refused, not just the padded extent.
    EXPECT_THROW(AllocateVoxelVolume(*image, {-1, 10, 10}, {6, 6, 6}), std::invalid_argument);
    // 2^21 per axis: 2^63 bytes, which no machine holds.
    try {
        AllocateVoxelVolume(*image, {1 << 21, 1 << 21, 1 << 21}, {0, 0, 0});
        FAIL() << "a volume of 2^63 bytes was allocated";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot allocate voxel volume");
    }
}

TEST(VoxelVolumeAllocation, FloatImageLikeKeepsGeometryAndModel)
{
    auto model = VymModel::CreateModel();
    auto image = model->Create<VymRasterImage3D>();
    image->SetOrigin(ON_3dPoint(1, 2, 3));
    // The edge lengths 2, 3 and 6 give a whole diagonal, sqrt(4 + 9 + 36) = 7, which is checked at
    // the end.
    image->SetVectors(ON_3dVector(2, 0, 0), ON_3dVector(0, 3, 0), ON_3dVector(0, 0, 6));
    AllocateVoxelVolume(*image, {4, 5, 6}, {1, 1, 1});
    const auto& bytes = boost::any_cast<const UCharVolume&>(image->GetAnyVolumes());
    auto floats = CreateFloatVoxelLike(*image, bytes);
    EXPECT_EQ(floats->GetModel(), model.get());
    EXPECT_TRUE(model->IsRegistered(floats.get()));
    EXPECT_EQ(floats->GetOrigin(), image->GetOrigin());
    EXPECT_EQ(floats->GetVectorZ(), image->GetVectorZ());
    const auto& values = boost::any_cast<const FloatVolume&>(floats->GetAnyVolumes());
    // The extents are those of the byte volume with its margins already in, 4 + 2, 5 + 2 and 6 +
    // 2; no second margin is added.
    EXPECT_EQ(VolumeExtents(values), (std::array<std::size_t, 3>{6, 7, 8}));
    EXPECT_EQ(values.strides()[0], 1);
    EXPECT_FLOAT_EQ(CalcVolumeDiagonalLength(*image), 7.0f);
}

TEST(VoxelVolumeInvert, ZeroBecomes255AndEverythingElseZero)
{
    // Six of the twelve voxels are empty and six are set, with the values 1, 3 and 9 among them: a
    // bitwise complement would turn 3 into 252, but the inversion must give 0.
    UCharVolume v = VolumeFrom({{"#.3", ".9."}, {"...", "1##"}});
    InvertBinaryVolume(v);
    EXPECT_EQ(v[0][0][0], 0);
    EXPECT_EQ(v[1][0][0], 255);
    EXPECT_EQ(v[2][0][0], 0);
    EXPECT_EQ(v[1][1][0], 0);
    EXPECT_EQ(v[0][1][1], 0);
    EXPECT_EQ(CountValue(v, 255), 6u);
}

TEST(VoxelRunLabeling, RunsSplitAtValueChangesAndFaceNeighboursJoin)
{
    // Row 0 of slice 0: "12." gives two runs of different values.
    // Slice 1 is linked to slice 0 only through the face below voxel (0, 0).
    const UCharVolume v = VolumeFrom({{"12.", "...", "..#"}, {"#..", "...", "..."}});
    VoxelRunLabeling labeling(v);
    // Empty voxels make no runs. In storage order the runs are '1' and '2' of the first row, the
    // corner voxel, and the voxel in slice 1.
    ASSERT_EQ(labeling.GetRuns().size(), 4u);
    EXPECT_EQ(labeling.GetRuns()[0].length, 1);
    EXPECT_EQ(labeling.GetRuns()[1].x, 1);
    // Runs 0 and 1 are x neighbours of one row: they do not join by
    // themselves (only rows are compared), so 0 + slice-1 run, 1, and the
    // lone corner voxel are three components.
    EXPECT_EQ(labeling.Label(), 3);
    // Labels are listed per run, starting from 1. Runs 0 and 3 share label 1 although their values
    // are 1 and 255: a differing value splits a row but does not keep rows apart.
    EXPECT_EQ(labeling.GetLabels(), (std::vector<int32_t>{1, 2, 3, 1}));
    // Called without a label, it leaves out the two runs labelled 1; runs 1 and 2 remain.
    EXPECT_EQ(labeling.CollectRunsOutsideLabel().size(), 2u);
}

TEST(VoxelRunLabeling, TouchesOnlyAcrossFaces)
{
    using Run = VoxelRunLabeling::Run;
    struct Case
    {
        // A run is written x, y, z, length and covers x to x + length - 1, so {0, 0, 0, 3} covers
        // 0 to 2 and misses a run that starts at 3.
        Run a, b;
        bool touches;
    };
    const Case cases[] = {
        {{0, 0, 0, 3}, {2, 1, 0, 2}, true},   // next row, overlapping in x at 2
        {{0, 0, 0, 3}, {3, 1, 0, 2}, false},  // next row, starts after the end
        {{0, 0, 0, 3}, {1, 0, 1, 1}, true},   // next slice, same row
        {{0, 0, 0, 3}, {1, 1, 1, 1}, false},  // next slice and row: an edge only
        {{0, 0, 0, 3}, {1, 2, 0, 1}, false},  // two rows away
        {{5, 4, 4, 1}, {0, 4, 3, 10}, true},  // inside a long run below
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoxelRunLabeling::Touches(c.a, c.b), c.touches) << c.b.x << "," << c.b.y << "," << c.b.z;
        // Touching must not depend on which run comes first, so each pair is also tried the other
        // way round.
        EXPECT_EQ(VoxelRunLabeling::Touches(c.b, c.a), c.touches);
    }
}

TEST(FillVoxelInside, FillsWhatTheOutsideCannotReach)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<std::string>> in;
        std::vector<std::vector<std::string>> out;
    };
    // Outside means face-connected to the first empty voxel in storage order, not to the border.
    // In the last case the two empty voxels at the lower right lie on the border and are still
    // filled.
    const std::vector<Case> cases = {
        {"hollow square in a margin (2-D slice)",
         {{".....", ".###.", ".#.#.", ".###.", "....."}},
         {{".....", ".###.", ".###.", ".###.", "....."}}},
        {"diagonal gap does not connect",
         {{".....", ".##..", ".#.#.", "..##.", "....."}},
         {{".....", ".##..", ".###.", "..##.", "....."}}},
        {"face gap connects",
         {{".....", ".#.#.", ".#.#.", ".###.", "....."}},
         {{".....", ".#.#.", ".#.#.", ".###.", "....."}}},
        {"everything set stays set", {{"##", "#3"}}, {{"##", "##"}}},
        {"nothing set stays empty", {{"..", ".."}}, {{"..", ".."}}},
        {"a cavity first in scan order counts as outside",
         {{".#.", "###", "#.."}},
         {{".##", "###", "###"}}},
    };
    for (const Case& c : cases) {
        UCharVolume v = VolumeFrom(c.in);
        FillVoxelInside(v);
        const UCharVolume expected = VolumeFrom(c.out);
        EXPECT_TRUE(v == expected) << c.name;
    }
}

TEST(FillVoxelInside, HollowCubeAndCavityInWallBecomeSolid)
{
    // The cube spans 2 to 9, 8 voxels a side, so voxel (0, 0, 0) is empty and the outside is found
    // first.
    UCharVolume v = HollowBox(12, 2, 9);
    // A one-voxel pocket inside a thick wall piece: fill the wall at z = 2
    // to 4 and leave (5, 5, 3) empty inside it.
    for (std::size_t y = 3; y <= 8; ++y)
        for (std::size_t x = 3; x <= 8; ++x)
            for (std::size_t z = 3; z <= 4; ++z)
                v[x][y][z] = 255;
    // Emptied after the loops, which would otherwise set it again. It leaves two separate
    // cavities, this pocket and the space at z = 5 to 8, and both must be filled.
    v[5][5][3] = 0;
    FillVoxelInside(v);
    EXPECT_EQ(CountValue(v, 255), 8u * 8u * 8u);
    EXPECT_EQ(CountValue(v, 0), 12u * 12u * 12u - 8u * 8u * 8u);
}

TEST(FillVoxelInside, AgreesWithFloodFillOnRandomVolumes)
{
    // A fixed seed gives the same sequence of numbers on each run, so a failing trial can be
    // repeated.
    std::mt19937 random(7);
    for (int trial = 0; trial < 40; ++trial) {
        // Extents run from 3 to 16, 3 to 13 and 1 to 9, so single-slice volumes can occur too. The
        // density below cycles through five values from 0.15 to 0.55.
        const std::size_t nx = 3 + random() % 14, ny = 3 + random() % 11, nz = 1 + random() % 9;
        const double density = 0.15 + 0.1 * (trial % 5);
        UCharVolume v = MakeFirstIndexFastestVolume<unsigned char>({nx, ny, nz});
        std::bernoulli_distribution set(density);
        for (std::size_t i = 0; i < v.num_elements(); ++i)
            v.data()[i] = set(random) ? static_cast<unsigned char>(1 + random() % 255) : 0;
        // The expected volume is computed first because the fill changes v in place.
        const UCharVolume expected = FillByFlood(v);
        FillVoxelInside(v);
        ASSERT_TRUE(v == expected) << "trial " << trial;
    }
}
