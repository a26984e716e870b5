#include "app/heal/DilateErodeVoxel.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "app/voxel/ExtractBorderVoxelCommand.h"
#include "app/voxel/FillInsideVoxelCommand.h"
#include "app/voxel/NormalVoxelMorphology.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "tests/support/AddressSpaceLimit.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

template <class T>
boost::multi_array<T, 3> Volume(size_t nx, size_t ny, size_t nz)
{
    return MakeFirstIndexFastestVolume<T>({nx, ny, nz});
}

template <class T>
size_t Count(const boost::multi_array<T, 3>& v, T value)
{
    return static_cast<size_t>(std::count(v.data(), v.data() + v.num_elements(), value));
}

// City-block distance of (x, y, z) from (c, c, c).
size_t CityBlock(size_t x, size_t y, size_t z, size_t c)
{
    const auto d = [c](size_t a) { return a > c ? a - c : c - a; };
    return d(x) + d(y) + d(z);
}

template <class T>
void ExpectOctahedron(const boost::multi_array<T, 3>& v, size_t centre, size_t radius, T set)
{
    const auto n = VolumeExtents(v);
    for (size_t z = 0; z < n[2]; ++z)
        for (size_t y = 0; y < n[1]; ++y)
            for (size_t x = 0; x < n[0]; ++x)
                ASSERT_EQ(v[x][y][z], CityBlock(x, y, z, centre) <= radius ? set : T(0)) << x << y << z;
}

} // namespace

// One pass from a single voxel gives the 7-voxel cross, two the 25-voxel
// octahedron, for both integer widths; erosion takes them back.
TEST(IntegerMorphology, GrowsAndShrinksByCityBlockLayers)
{
    for (size_t passes : {1u, 2u}) {
        auto bytes = Volume<unsigned char>(9, 9, 9);
        auto words = Volume<unsigned short>(9, 9, 9);
        bytes[4][4][4] = 255;
        words[4][4][4] = 65535;
        DilateVoxel(bytes, passes, nullptr);
        DilateVoxel(words, passes, nullptr);
        EXPECT_EQ(Count<unsigned char>(bytes, 255), passes == 1 ? 7u : 25u);
        ExpectOctahedron<unsigned char>(bytes, 4, passes, 255);
        ExpectOctahedron<unsigned short>(words, 4, passes, 65535);
        ErodeVoxel(words, passes, nullptr);
        EXPECT_EQ(Count<unsigned short>(words, 65535), 1u);
    }
}

// The 16-bit kernels give what the 8-bit ones give on the same mask;
// dilation leaves values between empty and set untouched (erosion clears
// its box faces whatever they hold).
TEST(IntegerMorphology, SixteenBitEqualsEightBit)
{
    auto bytes = Volume<unsigned char>(11, 10, 9);
    auto words = Volume<unsigned short>(11, 10, 9);
    std::srand(7);
    for (size_t i = 0; i < bytes.num_elements(); ++i) {
        const int r = std::rand() % 10;
        bytes.data()[i] = r < 4 ? 255 : r == 9 ? 100 : 0;
        words.data()[i] = r < 4 ? 65535 : r == 9 ? 100 : 0;
    }
    for (bool erode : {false, true}) {
        auto b = bytes;
        auto w = words;
        erode ? ErodeVoxel(b, 2, nullptr) : DilateVoxel(b, 2, nullptr);
        erode ? ErodeVoxel(w, 2, nullptr) : DilateVoxel(w, 2, nullptr);
        for (size_t i = 0; i < b.num_elements(); ++i) {
            const unsigned expected = b.data()[i] == 255 ? 65535u : b.data()[i];
            ASSERT_EQ(w.data()[i], expected) << i;
        }
        if (!erode) {
            EXPECT_EQ(Count<unsigned short>(w, 100), Count<unsigned short>(words, 100)) << "other values stay";
        }
    }
}

// Extents 0, 1 and 2 have no interior: dilation changes nothing, erosion
// clears the box faces; an extent 0 is simply left.
TEST(IntegerMorphology, ThinVolumesHaveNoInterior)
{
    for (size_t thin : {0u, 1u, 2u}) {
        auto v = Volume<unsigned short>(5, thin, 5);
        std::fill(v.data(), v.data() + v.num_elements(), 65535);
        DilateVoxel(v, 3, nullptr);
        EXPECT_EQ(Count<unsigned short>(v, 65535), v.num_elements());
        ErodeVoxel(v, 3, nullptr);
        EXPECT_EQ(Count<unsigned short>(v, 0), v.num_elements());
    }
}

namespace {

// A ball: inside (unset) below radius 2.5 from the centre of a 12^3 volume,
// surface voxels with their outward unit direction up to 3.6, outside beyond.
boost::multi_array<ON_3fVector, 3> Ball()
{
    auto v = Volume<ON_3fVector>(12, 12, 12);
    for (size_t z = 0; z < 12; ++z)
        for (size_t y = 0; y < 12; ++y)
            for (size_t x = 0; x < 12; ++x) {
                const double dx = x - 5.5, dy = y - 5.5, dz = z - 5.5;
                const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (r < 2.5)
                    v[x][y][z] = UnsetVoxelNormal;
                else if (r < 3.6)
                    v[x][y][z] = ON_3fVector(float(dx / r), float(dy / r), float(dz / r));
            }
    return v;
}

bool Same(const ON_3fVector& a, const ON_3fVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

} // namespace

// Around one inside voxel with six surface neighbours: dilation makes the
// six inside and gives each outside neighbour the unitised sum of its
// surface neighbours' normals; erosion empties the six and gives the inside
// voxel the unitised sum of their normals.
TEST(NormalMorphology, SurfaceMovesOneLayer)
{
    const ON_3fVector axes[6] = {ON_3fVector(-1, 0, 0), ON_3fVector(1, 0, 0), ON_3fVector(0, -1, 0),
                                 ON_3fVector(0, 1, 0),  ON_3fVector(0, 0, -1), ON_3fVector(0, 0, 1)};
    const int offsets[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    auto grown = Volume<ON_3fVector>(9, 9, 9);
    grown[4][4][4] = UnsetVoxelNormal;
    for (int f = 0; f < 6; ++f)
        grown[4 + offsets[f][0]][4 + offsets[f][1]][4 + offsets[f][2]] = axes[f];
    grown[6][6][6] = ON_3fVector(0, 0, 1);   // touches the inside voxel by no face
    auto shrunk = grown;

    DilateVoxel(grown, 1, nullptr);
    for (int f = 0; f < 6; ++f)
        EXPECT_TRUE(Same(grown[4 + offsets[f][0]][4 + offsets[f][1]][4 + offsets[f][2]], UnsetVoxelNormal)) << f;
    EXPECT_TRUE(Same(grown[6][4][4], ON_3fVector(1, 0, 0)));
    const ON_3fVector diagonal = grown[5][5][4];
    EXPECT_NEAR(diagonal.x, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(diagonal.y, std::sqrt(0.5), 1e-6);
    EXPECT_EQ(diagonal.z, 0.0f);
    EXPECT_TRUE(Same(grown[6][6][6], ON_3fVector(0, 0, 1)));
    EXPECT_TRUE(Same(grown[7][7][7], ON_3fVector(0, 0, 0)));

    for (int f = 0; f < 6; ++f)
        shrunk[4 + offsets[f][0]][4 + offsets[f][1]][4 + offsets[f][2]] = ON_3fVector(0, 0, 2);
    ErodeVoxel(shrunk, 1, nullptr);
    EXPECT_TRUE(Same(shrunk[4][4][4], ON_3fVector(0, 0, 1)));
    for (int f = 0; f < 6; ++f)
        EXPECT_TRUE(Same(shrunk[4 + offsets[f][0]][4 + offsets[f][1]][4 + offsets[f][2]], ON_3fVector(0, 0, 0)));
}

// The sums are gathered in a fixed order: one thread and eight give the
// same bits, for both operations and several passes.
TEST(NormalMorphology, ResultDoesNotDependOnThreads)
{
    const int before = omp_get_max_threads();
    for (bool erode : {false, true}) {
        std::vector<boost::multi_array<ON_3fVector, 3>> results;
        for (int threads : {1, 8}) {
            omp_set_num_threads(threads);
            auto v = Ball();
            erode ? ErodeVoxel(v, 2, nullptr) : DilateVoxel(v, 2, nullptr);
            results.push_back(std::move(v));
        }
        ASSERT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].num_elements() * sizeof(ON_3fVector)),
                  0)
            << erode;
    }
    omp_set_num_threads(before);
    auto empty = Volume<ON_3fVector>(0, 4, 4);
    DilateVoxel(empty, 2, nullptr);
    ErodeVoxel(empty, 2, nullptr);
}

// The 6x6x6 fixture: z 0-2 solid with an empty cell at (1, 1, 1), z 3-5
// empty. The command's rule keeps the empty region that reaches the border
// (here also the largest) as outside and fills the cavity; the healing job's
// rule keeps the region of the first empty voxel, here the cavity, and fills
// the real outside. Both binarise.
TEST(FillInside, LargestEmptyRegionIsOutside)
{
    auto fixture = Volume<unsigned char>(6, 6, 6);
    for (size_t z = 0; z < 3; ++z)
        for (size_t y = 0; y < 6; ++y)
            for (size_t x = 0; x < 6; ++x)
                fixture[x][y][z] = (x == 1 && y == 1 && z == 1) ? 0 : (x == 2 ? 7 : 255);
    auto largest = fixture;
    FillVoxelCavities(largest);
    auto first = fixture;
    FillVoxelInside(first);
    for (size_t z = 0; z < 6; ++z)
        for (size_t y = 0; y < 6; ++y)
            for (size_t x = 0; x < 6; ++x) {
                ASSERT_EQ(largest[x][y][z], z < 3 ? 255 : 0) << x << y << z;
                const bool cavity = x == 1 && y == 1 && z == 1;
                ASSERT_EQ(first[x][y][z], cavity ? 0 : 255) << x << y << z;
            }

    auto zero = Volume<unsigned char>(4, 4, 4);
    FillVoxelCavities(zero);
    EXPECT_EQ(Count<unsigned char>(zero, 0), 64u);
    auto full = Volume<unsigned char>(4, 4, 4);
    std::fill(full.data(), full.data() + 64, 255);
    FillVoxelCavities(full);
    EXPECT_EQ(Count<unsigned char>(full, 255), 64u);
}

// A closed capsule that touches the volume's sides splits the outside into
// four corner regions, each smaller than its cavity: the empty regions that
// reach the volume's border are outside and stay empty, the cavity is
// filled. A tube open at the volume's top and bottom has no cavity.
TEST(FillInside, EmptyRegionsReachingTheBorderAreOutside)
{
    // 9 x 9 x 5: a diamond |x - 4| + |y - 4| = 4 (touching the four sides at
    // their middles) as the wall from z = 1 to 3, and the whole diamond as
    // the caps at z = 0 and z = 4.
    const auto diamond = [](size_t x, size_t y) {
        return std::abs(static_cast<int>(x) - 4) + std::abs(static_cast<int>(y) - 4);
    };
    auto capsule = Volume<unsigned char>(9, 9, 5);
    auto tube = Volume<unsigned char>(9, 9, 5);
    for (size_t z = 0; z < 5; ++z)
        for (size_t y = 0; y < 9; ++y)
            for (size_t x = 0; x < 9; ++x) {
                const bool cap = z == 0 || z == 4;
                capsule[x][y][z] = diamond(x, y) == 4 || (cap && diamond(x, y) < 4) ? 255 : 0;
                tube[x][y][z] = diamond(x, y) == 4 ? 255 : 0;
            }
    auto filled = capsule;
    FillVoxelCavities(filled);
    auto open = tube;
    FillVoxelCavities(open);
    for (size_t z = 0; z < 5; ++z)
        for (size_t y = 0; y < 9; ++y)
            for (size_t x = 0; x < 9; ++x) {
                ASSERT_EQ(filled[x][y][z], diamond(x, y) <= 4 ? 255 : 0) << x << y << z;
                ASSERT_EQ(open[x][y][z], tube[x][y][z]) << x << y << z;
            }
}

// A solid cube becomes its hollow shell; the outer faces are cleared; only
// the exact zero vector counts as empty in vector volumes.
// Both fills give up when memory runs out (the labelling of a volume with one
// empty run in each of its 8 million rows needs far more than the volume),
// and leave the volume as it was: the model keeps its solid and its values,
// not the inverted volume the labelling worked on.
TEST(FillInside, AVolumeIsLeftAsItWasWhenMemoryRunsOut)
{
    struct Fill {
        const char* name;
        void (*fill)(UCharVolume&);
    };
    for (const Fill& f : {Fill{"FillVoxelCavities", &FillVoxelCavities}, Fill{"FillVoxelInside", &FillVoxelInside}}) {
        auto small = Volume<unsigned char>(4, 4, 4);
        f.fill(small); // the threads exist before the limit
        auto volume = Volume<unsigned char>(2, 2048, 4096);
        for (size_t z = 0; z < 4096; ++z)
            for (size_t y = 0; y < 2048; ++y)
                volume[1][y][z] = 7;
        const auto before = volume;
        {
            const Vy::Test::AddressSpaceLimit limit(32u << 20);
            if (!limit.Ok())
                GTEST_SKIP() << "no address space limit here";
            EXPECT_THROW(f.fill(volume), std::bad_alloc) << f.name;
        }
        EXPECT_TRUE(volume == before) << f.name;
    }
}

TEST(ExtractBorder, KeepsTheSurfaceLayer)
{
    auto v = Volume<unsigned char>(7, 7, 7);
    for (size_t z = 1; z < 6; ++z)
        for (size_t y = 1; y < 6; ++y)
            for (size_t x = 1; x < 6; ++x)
                v[x][y][z] = 255;
    v[0][3][3] = 255;
    ExtractBorderVoxel(v);
    EXPECT_EQ(Count<unsigned char>(v, 255), 125u - 27u - 1u);
    EXPECT_EQ(v[3][3][3], 0);
    EXPECT_EQ(v[0][3][3], 0) << "outer faces are cleared";
    EXPECT_EQ(v[1][3][3], 0) << "its neighbour on the face was not empty before";
    EXPECT_EQ(v[1][2][3], 255);

    auto normals = Volume<ON_3fVector>(3, 3, 3);
    std::fill(normals.data(), normals.data() + 27, UnsetVoxelNormal);
    auto withHole = normals;
    withHole[1][1][0] = ON_3fVector(0, 0, 0);
    ExtractBorderVoxel(normals);
    ExtractBorderVoxel(withHole);
    EXPECT_TRUE(Same(normals[1][1][1], ON_3fVector(0, 0, 0))) << "no empty neighbour";
    EXPECT_TRUE(Same(withHole[1][1][1], UnsetVoxelNormal));

    for (size_t thin : {0u, 2u}) {
        auto t = Volume<unsigned short>(4, thin, 4);
        std::fill(t.data(), t.data() + t.num_elements(), 65535);
        ExtractBorderVoxel(t);
        EXPECT_EQ(Count<unsigned short>(t, 0), t.num_elements());
    }
}
