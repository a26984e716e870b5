#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <cstdlib>
#include <random>

#include "app/heal/DilateErodeVoxel.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "ui/ProgressStatusBase.h"

namespace {

UCharVolume Volume(size_t nx, size_t ny, size_t nz, unsigned char value = 0)
{
    UCharVolume volume = MakeFirstIndexFastestVolume<unsigned char>({nx, ny, nz});
    std::fill(volume.data(), volume.data() + volume.num_elements(), value);
    return volume;
}

size_t Count(const UCharVolume& volume, unsigned char value)
{
    return static_cast<size_t>(std::count(volume.data(), volume.data() + volume.num_elements(), value));
}

bool IsOuterLayer(const UCharVolume& volume, size_t i, size_t j, size_t k, size_t depth)
{
    const auto inside = [depth](size_t x, size_t n) { return x >= depth && x + depth < n; };
    return !(inside(i, volume.shape()[0]) && inside(j, volume.shape()[1]) && inside(k, volume.shape()[2]));
}

TEST(DilateErodeVoxelTest, DilationGrowsByCityBlockDistance)
{
    for (size_t passes : {1u, 2u, 3u})
    {
        SCOPED_TRACE(passes);
        UCharVolume volume = Volume(11, 11, 11);
        volume[5][5][5] = 255;
        DilateVoxel(volume, passes, nullptr);
        for (size_t i = 0; i < 11; ++i)
            for (size_t j = 0; j < 11; ++j)
                for (size_t k = 0; k < 11; ++k)
                {
                    const size_t distance = static_cast<size_t>(std::abs(int(i) - 5) + std::abs(int(j) - 5) +
                                                                std::abs(int(k) - 5));
                    EXPECT_EQ(distance <= passes ? 255 : 0, volume[i][j][k]);
                }
    }
    UCharVolume one = Volume(7, 7, 7);
    one[3][3][3] = 255;
    DilateVoxel(one, 1, nullptr);
    EXPECT_EQ(7u, Count(one, 255));
    DilateVoxel(one, 1, nullptr);
    EXPECT_EQ(25u, Count(one, 255));
}

// The outer layer is part of the volume: a set voxel next to it or in it
// grows into it, and a volume one or two voxels thick grows within its
// layers; only nothing lies beyond the border. A stored 254 stays.
TEST(DilateErodeVoxelTest, DilationGrowsIntoTheOutermostLayer)
{
    UCharVolume volume = Volume(6, 6, 6);
    volume[1][3][3] = 255; // next to the border layer i = 0
    volume[0][2][2] = 255; // in the border layer
    DilateVoxel(volume, 1, nullptr);
    EXPECT_EQ(255, volume[0][3][3]);
    EXPECT_EQ(255, volume[1][2][2]); // set by the border voxel
    EXPECT_EQ(255, volume[0][2][3]);
    EXPECT_EQ(255, volume[0][1][2]);
    EXPECT_EQ(0, volume[0][1][3]);
    EXPECT_EQ(7u + 6u, Count(volume, 255)); // two crosses; one arm of the border one would lie beyond it

    for (auto extents : {std::array<size_t, 3>{1, 5, 5}, std::array<size_t, 3>{5, 2, 5},
                         std::array<size_t, 3>{2, 2, 2}})
    {
        SCOPED_TRACE(extents[0] * 100 + extents[1] * 10 + extents[2]);
        UCharVolume thin = Volume(extents[0], extents[1], extents[2]);
        thin[0][1][1] = 255;
        thin[0][0][0] = 254;
        DilateVoxel(thin, 2, nullptr);
        for (size_t i = 0; i < extents[0]; ++i)
            for (size_t j = 0; j < extents[1]; ++j)
                for (size_t k = 0; k < extents[2]; ++k)
                {
                    const size_t distance = i + (j > 1 ? j - 1 : 1 - j) + (k > 1 ? k - 1 : 1 - k);
                    const int expected = i + j + k == 0 ? 254 : distance <= 2 ? 255 : 0;
                    EXPECT_EQ(expected, thin[i][j][k]) << i << j << k;
                }
    }
}

TEST(DilateErodeVoxelTest, ErosionTreatsTheOutsideAsEmpty)
{
    UCharVolume full = Volume(8, 9, 10, 255);
    ErodeVoxel(full, 1, nullptr);
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = 0; j < 9; ++j)
            for (size_t k = 0; k < 10; ++k)
                EXPECT_EQ(IsOuterLayer(full, i, j, k, 1) ? 0 : 255, full[i][j][k]);
    ErodeVoxel(full, 1, nullptr);
    EXPECT_EQ(size_t(6 - 2) * (7 - 2) * (8 - 2), Count(full, 255));

    UCharVolume twice = Volume(8, 9, 10, 255);
    ErodeVoxel(twice, 2, nullptr);
    EXPECT_EQ(size_t(8 - 4) * (9 - 4) * (10 - 4), Count(twice, 255));
    EXPECT_EQ(0, twice[1][4][4]);
    EXPECT_EQ(255, twice[2][4][4]);

    // A thin volume is emptied by the first pass and the call stops.
    UCharVolume thin = Volume(5, 2, 5, 255);
    VyUI::ProgressStatusBase progress;
    ErodeVoxel(thin, 3, &progress);
    EXPECT_EQ(0u, Count(thin, 255));
    EXPECT_EQ(L"収縮[1/3]実行中...", progress.GetStatusText());
}

TEST(DilateErodeVoxelTest, ErosionShrinksAnInteriorBlockFromEverySide)
{
    UCharVolume volume = Volume(12, 12, 12);
    for (size_t i = 3; i < 9; ++i)
        for (size_t j = 3; j < 9; ++j)
            for (size_t k = 3; k < 9; ++k)
                volume[i][j][k] = 255;
    ErodeVoxel(volume, 1, nullptr);
    EXPECT_EQ(4u * 4u * 4u, Count(volume, 255));
    EXPECT_EQ(255, volume[4][4][4]);
    EXPECT_EQ(0, volume[3][4][4]);
}

// Values other than 0 and the top are data: a stored 254 (or 65534) is no
// mark of a pass and stays, beside set voxels too; only the erosion's
// cleared faces change them.
TEST(DilateErodeVoxelTest, StoredValuesOneBelowTheTopAndOtherValuesStay)
{
    UCharVolume dilated = Volume(7, 7, 7);
    dilated[3][3][3] = 254;
    dilated[3][3][4] = 255;
    dilated[1][1][1] = 17; // beside no set voxel, and not empty: left alone
    dilated[5][5][5] = 100;
    dilated[5][5][4] = 255;
    DilateVoxel(dilated, 2, nullptr);
    EXPECT_EQ(254, dilated[3][3][3]);
    EXPECT_EQ(255, dilated[3][2][4]) << "the set voxel still grows";
    EXPECT_EQ(17, dilated[1][1][1]);
    EXPECT_EQ(100, dilated[5][5][5]);

    UCharVolume eroded = Volume(7, 7, 7, 255);
    eroded[3][3][3] = 254;
    eroded[2][2][2] = 100;
    eroded[0][3][3] = 100; // on a face of the box
    ErodeVoxel(eroded, 1, nullptr);
    EXPECT_EQ(254, eroded[3][3][3]);
    EXPECT_EQ(100, eroded[2][2][2]);
    EXPECT_EQ(0, eroded[0][3][3]);
    // A neighbour of the stored value is not eroded by it: it is not empty.
    EXPECT_EQ(255, eroded[3][3][4]);

    UShortVolume tall = MakeFirstIndexFastestVolume<unsigned short>({7, 7, 7});
    tall[3][3][3] = 65534;
    tall[3][3][4] = 65535;
    DilateVoxel(tall, 1, nullptr);
    EXPECT_EQ(65534, tall[3][3][3]);
    EXPECT_EQ(65535, tall[3][3][5]);
    ErodeVoxel(tall, 1, nullptr);
    EXPECT_EQ(65534, tall[3][3][3]);
}

// A stored value one below the top that a cleared face took stays cleared
// in the passes after: after k passes the outer k layers are 0, whatever
// they held, for either element type.
TEST(DilateErodeVoxelTest, AStoredValueOnAClearedFaceStaysCleared)
{
    UCharVolume bytes = Volume(7, 7, 7, 255);
    UShortVolume words = MakeFirstIndexFastestVolume<unsigned short>({7, 7, 7});
    std::fill(words.data(), words.data() + words.num_elements(), 65535);
    for (const auto& at : {std::array<size_t, 3>{0, 3, 3}, {3, 6, 2}, {1, 3, 3}, {3, 3, 3}}) {
        bytes[at[0]][at[1]][at[2]] = 254;
        words[at[0]][at[1]][at[2]] = 65534;
    }
    ErodeVoxel(bytes, 2, nullptr);
    ErodeVoxel(words, 2, nullptr);
    for (size_t i = 0; i < 7; ++i)
        for (size_t j = 0; j < 7; ++j)
            for (size_t k = 0; k < 7; ++k)
                if (IsOuterLayer(bytes, i, j, k, 2)) {
                    EXPECT_EQ(0, bytes[i][j][k]) << i << " " << j << " " << k;
                    EXPECT_EQ(0, words[i][j][k]) << i << " " << j << " " << k;
                }
    EXPECT_EQ(254, bytes[3][3][3]);
    EXPECT_EQ(65534, words[3][3][3]);
}

// Dilation marks every slice, so its last pass ends at the total; the
// erosion skips the faces of its box and stays below it.
TEST(DilateErodeVoxelTest, ProgressCountsTheMarkedSlicesOfEachPass)
{
    VyUI::ProgressStatusBase progress;
    UCharVolume volume = Volume(6, 6, 10);
    volume[3][3][5] = 255;
    DilateVoxel(volume, 3, &progress);
    EXPECT_EQ(30u, progress.GetTotalSteps());
    EXPECT_EQ(2u * 10u + 10u, progress.GetCurStep());
    EXPECT_EQ(L"膨張[3/3]実行中...", progress.GetStatusText());
    ErodeVoxel(volume, 2, &progress);
    EXPECT_EQ(20u, progress.GetTotalSteps());
    EXPECT_EQ(1u * 10u + 6u, progress.GetCurStep());

    VyUI::ProgressStatusBase idle;
    const uint64_t textId = idle.GetStatusTextID();
    UCharVolume untouched = Volume(4, 4, 4);
    untouched[2][2][2] = 255;
    DilateVoxel(untouched, 0, &idle);
    ErodeVoxel(untouched, 0, &idle);
    EXPECT_EQ(0u, idle.GetTotalSteps());
    EXPECT_EQ(textId, idle.GetStatusTextID());
    EXPECT_EQ(1u, Count(untouched, 255));
}

TEST(DilateErodeVoxelTest, ResultDoesNotDependOnTheThreadCount)
{
    std::mt19937 random(8);
    UCharVolume input = Volume(40, 41, 42);
    for (size_t n = 0; n < input.num_elements(); ++n)
        input.data()[n] = (random() % 9 == 0) ? 255 : 0;
    const int threads = omp_get_max_threads();
    UCharVolume serialDilated = input, parallelDilated = input, serialEroded = input, parallelEroded = input;
    omp_set_num_threads(1);
    DilateVoxel(serialDilated, 2, nullptr);
    ErodeVoxel(serialEroded, 1, nullptr);
    omp_set_num_threads(std::max(4, threads));
    DilateVoxel(parallelDilated, 2, nullptr);
    ErodeVoxel(parallelEroded, 1, nullptr);
    omp_set_num_threads(threads);
    EXPECT_TRUE(serialDilated == parallelDilated);
    EXPECT_TRUE(serialEroded == parallelEroded);
}

} // namespace
