// The distance voxel of a drawn surface: region markers and far values of
// the band classification, and the conversion's failures.
#include "HealTestMeshes.h"

#include "app/heal/BandClassifier.h"
#include "app/heal/DistanceVoxel.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "ui/CancelException.h"

#include <set>

using namespace HealTest;

namespace {

constexpr float kD = 10.0f;

// A hollow cube of surface voxels (value `value`) from lo to hi in an n^3 volume.
UCharVolume HollowCube(size_t n, size_t lo, size_t hi, unsigned char value = 255)
{
    UCharVolume v = MakeFirstIndexFastestVolume<unsigned char>({n, n, n});
    for (size_t z = lo; z <= hi; ++z)
        for (size_t y = lo; y <= hi; ++y)
            for (size_t x = lo; x <= hi; ++x)
                if (x == lo || x == hi || y == lo || y == hi || z == lo || z == hi)
                    v[x][y][z] = value;
    return v;
}

} // namespace

TEST(BandClassifier, MarksFarRegionsAndDecidesBandVoxelsBesideThem)
{
    // Surface values other than 255 count as surface all the same.
    UCharVolume markers = HollowCube(24, 4, 19, 7);
    FloatVolume values = MakeFirstIndexFastestVolume<float>({24, 24, 24});
    BandClassifier(markers, values, kD, nullptr).Classify();

    const std::set<unsigned char> allowed{1, 60, 120, 180, 250};
    for (size_t i = 0; i < markers.num_elements(); ++i)
        ASSERT_TRUE(allowed.count(markers.data()[i])) << int(markers.data()[i]);
    struct Case
    {
        size_t x, y, z;
        unsigned char marker;
        float value;
    };
    const Case cases[] = {
        {0, 0, 0, 250, -kD},     // the outer region
        {11, 11, 11, 1, kD},     // enclosed, off the band
        {4, 11, 11, 120, 0.0f},  // the surface: no far neighbour
        {2, 11, 11, 120, 0.0f},  // band, two voxels out: neighbours all band
        {1, 11, 11, 180, 0.0f},  // band beside the outer region only
        {7, 11, 11, 60, 0.0f},   // band beside the enclosed region only
        {0, 11, 11, 250, -kD},
        {8, 11, 11, 1, kD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(markers[c.x][c.y][c.z], c.marker) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(values[c.x][c.y][c.z], c.value) << c.x << " " << c.y << " " << c.z;
    }
}

// A surface beside the volume's border layer (a margin of one voxel): the
// border's empty voxels are outer far, and a corner voxel of the surface
// touches one of them across the corner. The surface voxel straddles the
// mesh, so that neighbour does not tell its side: it stays undecided, while
// a band voxel off the surface beside outer far voxels becomes outer.
TEST(BandClassifier, SurfaceVoxelsAreLeftToTheSignDecision)
{
    UCharVolume markers = HollowCube(24, 1, 22);
    FloatVolume values = MakeFirstIndexFastestVolume<float>({24, 24, 24});
    BandClassifier(markers, values, kD, nullptr).Classify();
    EXPECT_EQ(markers[0][0][0], 250);
    EXPECT_EQ(markers[1][1][1], 120) << "a surface corner";
    EXPECT_EQ(markers[1][11][11], 120) << "a surface face";
    EXPECT_EQ(markers[2][2][2], 120) << "inside, beside the surface only";
}

TEST(BandClassifier, AFaceGapJoinsTheInsideToTheOuterRegion)
{
    UCharVolume markers = HollowCube(24, 4, 19);
    markers[4][11][11] = 0;
    FloatVolume values = MakeFirstIndexFastestVolume<float>({24, 24, 24});
    BandClassifier(markers, values, kD, nullptr).Classify();
    EXPECT_EQ(markers[11][11][11], 250);
    EXPECT_EQ(values[11][11][11], -kD);
    EXPECT_EQ(CountIf<unsigned char>(markers, 1), 0u);
}

TEST(DistanceVoxel, EmptySurfaceIsOuterEverywhere)
{
    auto model = Vy::VymModel::CreateModel();
    ImagePtr image = MakeImage<unsigned char>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 12), {6, 5, 4});
    const ImagePtr shell = image;
    ConvertToDistanceVoxel(MakeBox(ON_3dPoint(1, 1, 1), ON_3dPoint(2, 2, 2)), image, nullptr);
    ASSERT_NE(image, shell);
    EXPECT_EQ(CountIf<float>(VolumeOf<float>(image), -13.0f), 120u); // -|(3, 4, 12)|
    EXPECT_EQ(CountIf<unsigned char>(VolumeOf<unsigned char>(shell), 250), 120u);
}

TEST(DistanceVoxel, FailuresLeaveTheCallersImage)
{
    auto model = Vy::VymModel::CreateModel();
    MeshPtr box = MakeBox(ON_3dPoint(0.3, 0.3, 0.3), ON_3dPoint(0.7, 0.7, 0.7));
    struct Case
    {
        const char* name;
        ImagePtr image;
        bool stop;
        const char* text;
    };
    ImagePtr full = MakeImage<unsigned char>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), {5, 5, 5});
    auto& all = const_cast<UCharVolume&>(VolumeOf<unsigned char>(full));
    std::fill(all.data(), all.data() + all.num_elements(), 255);
    const Case cases[] = {
        {"no empty voxel", full, false, "fail to decide sign"},
        {"stopped", MakeImage<unsigned char>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), {5, 5, 5}), true,
         "cancel"},
    };
    for (const Case& c : cases) {
        ImagePtr image = c.image;
        VyUI::ProgressStatusBase progress;
        if (c.stop)
            progress.RequestStop();
        try {
            ConvertToDistanceVoxel(box, image, &progress);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text) << c.name;
            EXPECT_EQ(dynamic_cast<const VyUI::CancelException*>(&e) != nullptr, c.stop) << c.name;
        }
        EXPECT_EQ(image, c.image) << c.name;
    }
    ImagePtr floats = MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), {2, 2, 2});
    EXPECT_THROW(ConvertToDistanceVoxel(box, floats, nullptr), boost::bad_any_cast);
}
