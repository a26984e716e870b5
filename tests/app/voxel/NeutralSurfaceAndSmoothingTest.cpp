#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "app/voxel/VoxelNeutralSurfaceCommand.h"
#include "app/voxel/VoxelSmoothNormalCommand.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

UCharVolume Bytes(size_t nx, size_t ny, size_t nz) { return MakeFirstIndexFastestVolume<unsigned char>({nx, ny, nz}); }

size_t CountSolid(const UCharVolume& v) { return static_cast<size_t>(std::count(v.data(), v.data() + v.num_elements(), 255)); }

bool Same(const ON_3fVector& a, const ON_3fVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

} // namespace

// A slab one voxel thick along z is frozen in the first pass and kept whole.
TEST(NeutralSurface, AThinSlabSurvives)
{
    UCharVolume v = Bytes(8, 8, 5);
    for (size_t y = 1; y < 7; ++y)
        for (size_t x = 1; x < 7; ++x)
            v[x][y][2] = 255;
    const UCharVolume before = v;
    MakeVoxelNeutralSurface(v, nullptr);
    EXPECT_TRUE(v == before);
}

// A line of three solid voxels along x is taken by the spike sweep; a closed
// ring, each voxel with two solid neighbours, survives. Values other than 0
// and 255 are never changed.
TEST(NeutralSurface, SpikesGoRingsStay)
{
    UCharVolume line = Bytes(7, 5, 5);
    for (size_t x = 2; x < 5; ++x)
        line[x][2][2] = 255;
    line[1][1][1] = 100;
    RemoveVoxelSpikes(line, nullptr);
    EXPECT_EQ(CountSolid(line), 0u);
    EXPECT_EQ(line[1][1][1], 100);

    UCharVolume ring = Bytes(6, 6, 3);
    for (size_t i = 1; i < 5; ++i) {
        ring[i][1][1] = ring[i][4][1] = 255;
        ring[1][i][1] = ring[4][i][1] = 255;
    }
    const UCharVolume before = ring;
    MakeVoxelNeutralSurface(ring, nullptr);
    EXPECT_TRUE(ring == before);
}

// A solid block thins to a surface of voxels inside it, without marks left,
// and the result is the same on one thread and on eight.
TEST(NeutralSurface, ABlockThinsInsideItselfWhateverTheThreads)
{
    const int before = omp_get_max_threads();
    std::vector<UCharVolume> results;
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        UCharVolume v = Bytes(12, 10, 9);
        for (size_t z = 2; z < 7; ++z)
            for (size_t y = 2; y < 8; ++y)
                for (size_t x = 2; x < 10; ++x)
                    v[x][y][z] = 255;
        MakeVoxelNeutralSurface(v, nullptr);
        results.push_back(v);
    }
    omp_set_num_threads(before);
    const UCharVolume& v = results[0];
    EXPECT_TRUE(results[0] == results[1]);
    const size_t solid = CountSolid(v);
    EXPECT_GT(solid, 0u);
    EXPECT_LT(solid, 8u * 6u * 5u / 2u);
    for (size_t z = 0; z < 9; ++z)
        for (size_t y = 0; y < 10; ++y)
            for (size_t x = 0; x < 12; ++x) {
                const unsigned char value = v[x][y][z];
                ASSERT_TRUE(value == 0 || value == 255) << "no marks are left";
                if (value) {
                    ASSERT_TRUE(x >= 2 && x < 10 && y >= 2 && y < 8 && z >= 2 && z < 7) << x << y << z;
                }
            }
}

// A block through the whole height: the outer layers z = 0 and 8 are never
// examined, so no slice opens towards -z; the -x, +x, -y and +y passes each
// shave one layer and the -z pass, removing nothing, ends the run.
TEST(NeutralSurface, ShavingStopsAtTheFirstPassThatRemovesNothing)
{
    UCharVolume v = Bytes(12, 10, 9);
    for (size_t z = 0; z < 9; ++z)
        for (size_t y = 2; y < 8; ++y)
            for (size_t x = 2; x < 10; ++x)
                v[x][y][z] = 255;
    MakeVoxelNeutralSurface(v, nullptr);
    for (size_t z = 0; z < 9; ++z)
        for (size_t y = 0; y < 10; ++y)
            for (size_t x = 0; x < 12; ++x) {
                const bool outer = (z == 0 || z == 8) && x >= 2 && x < 10 && y >= 2 && y < 8;
                const bool kept = x >= 3 && x < 9 && y >= 3 && y < 7;
                ASSERT_EQ(v[x][y][z], outer || kept ? 255 : 0) << x << " " << y << " " << z;
            }
}

// Values other than 0 and 255 are left alone, 253 and 254 too, though the
// run uses them as its marks: a block with such voxels in it, beside it and
// away from it thins as the block with 100 there does, and every one of them
// keeps its value (254 became 0 and 253 became 255).
TEST(NeutralSurface, TheMarkValuesOfTheVolumeAreLeftAlone)
{
    const auto block = [](unsigned char other) {
        UCharVolume v = Bytes(12, 10, 9);
        for (size_t z = 2; z < 7; ++z)
            for (size_t y = 2; y < 8; ++y)
                for (size_t x = 2; x < 10; ++x)
                    v[x][y][z] = 255;
        v[4][4][4] = v[1][5][4] = v[11][9][8] = other;
        return v;
    };
    UCharVolume reference = block(100);
    MakeVoxelNeutralSurface(reference, nullptr);
    for (unsigned char other : {253, 254}) {
        UCharVolume v = block(other);
        MakeVoxelNeutralSurface(v, nullptr);
        for (size_t i = 0; i < v.num_elements(); ++i) {
            const unsigned char expected = reference.data()[i] == 100 ? other : reference.data()[i];
            ASSERT_EQ(int(v.data()[i]), int(expected)) << int(other) << " at element " << i;
        }
    }
}

TEST(NeutralSurface, ThinVolumesAreLeftAlone)
{
    UCharVolume v = Bytes(5, 2, 5);
    std::fill(v.data(), v.data() + v.num_elements(), 255);
    MakeVoxelNeutralSurface(v, nullptr);
    EXPECT_EQ(CountSolid(v), v.num_elements());
}

TEST(SmoothVoxelNormals, WeightsOfWidthSevenVarianceTwenty)
{
    float w[4];
    MakeGaussianWeights(4, 20.0f, w);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_NEAR(w[1], 0.9753f, 1e-4);
    EXPECT_NEAR(w[2], 0.9048f, 1e-4);
    EXPECT_NEAR(w[3], 0.7985f, 1e-4);
}

// Only surface voxels change: a lone one keeps its normal, a plane of equal
// normals stays, cancelling normals give zero, inside and outside voxels keep
// their class.
TEST(SmoothVoxelNormals, MixesOnlyValidNormals)
{
    auto v = MakeFirstIndexFastestVolume<ON_3fVector>({10, 10, 12});
    for (size_t y = 0; y < 10; ++y)
        for (size_t x = 0; x < 10; ++x) {
            v[x][y][2] = ON_3fVector(0, 0, 1);
            v[x][y][1] = UnsetVoxelNormal;
        }
    v[5][5][10] = ON_3fVector(0.6f, 0.8f, 0);        // alone: nothing valid within 3 voxels
    // (2, 2, 6) adds its own normal and its x neighbour's weighted one: zero.
    float w[2];
    MakeGaussianWeights(2, 20.0f, w);
    const float cancelling = -1.0f / w[1];
    ASSERT_EQ(w[1] * cancelling, -1.0f);
    v[2][2][6] = ON_3fVector(1, 0, 0);
    v[3][2][6] = ON_3fVector(cancelling, 0, 0);
    SmoothVoxelNormals(v, 7, 20.0f);
    for (size_t y = 0; y < 10; ++y)
        for (size_t x = 0; x < 10; ++x) {
            ASSERT_TRUE(Same(v[x][y][2], ON_3fVector(0, 0, 1))) << x << " " << y;
            ASSERT_TRUE(Same(v[x][y][1], UnsetVoxelNormal));
            ASSERT_TRUE(Same(v[x][y][0], ON_3fVector(0, 0, 0)));
        }
    EXPECT_NEAR(v[5][5][10].x, 0.6f, 1e-6);
    EXPECT_NEAR(v[5][5][10].y, 0.8f, 1e-6);
    EXPECT_TRUE(Same(v[2][2][6], ON_3fVector(0, 0, 0)));
    EXPECT_TRUE(Same(v[3][2][6], ON_3fVector(-1, 0, 0)));
}
