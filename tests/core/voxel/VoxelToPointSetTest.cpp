// Volumes to point sets: points at voxel centres, the hue ramp, vector
// normals, the two-volume form, and volumes without a model or a value range.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelToPointSet.h"
#include "tests/core/voxel/VoxelTestSupport.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

// The ramp runs from blue at the lowest value through green halfway to red at the highest. White
// stands for a volume with a single value, and a colour with four zero components marks a point
// that has no place on the ramp.
const ON_Color kBlue(0, 0, 255, 255);
const ON_Color kGreen(0, 255, 0, 255);
const ON_Color kRed(255, 0, 0, 255);
const ON_Color kWhite(255, 255, 255, 255);
const ON_Color kNone(0, 0, 0, 0);

TEST(VoxelToPointSetTest, PointsSitAtVoxelCentresColouredFromBlueToRed)
{
    auto model = VymModel::CreateModel();
    auto volume = MakeRaster(model, MakeArray<unsigned char>({2, 1, 1}, [](size_t x, size_t, size_t) { return x * 255.0; }));
    volume->SetVectors(ON_3dVector(2, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
    // Counted after the volume is made, so the increase of one below is the point set alone.
    const size_t registered = model->GetRegisteredObjectCount();
    const auto points = ConvertToPointSet(volume);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetModel(), model.get());
    EXPECT_EQ(model->GetRegisteredObjectCount(), registered + 1);
    EXPECT_EQ(points->GetParentBody(), nullptr) << "placed in no body";
    // Two voxels share an x axis of length 2, so each is 1 wide and the centres are at 0.5 and
    // 1.5.
    EXPECT_EQ(points->GetPoints(), (std::vector<ON_3fPoint>{{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}}));
    EXPECT_EQ(points->GetColors(), (std::vector<ON_Color>{kBlue, kRed}));
    // Scalars have no direction and this raster has no segments, so both lists stay empty instead
    // of being filled with placeholders.
    EXPECT_TRUE(points->GetNormals().empty());
    EXPECT_TRUE(points->GetSegments().empty());
}

template <class T>
class VoxelToPointSetTypedTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};
// Only the scalar types run here, because vector volumes are coloured by direction and not by
// their range of values.
TYPED_TEST_SUITE(VoxelToPointSetTypedTest, ScalarVolumeTypes);

TYPED_TEST(VoxelToPointSetTypedTest, RampAndPlacementForEveryScalarType)
{
    using T = TypeParam;
    // Values 0, 50 and 100 repeat along x: blue, green, red.
    auto volume = MakeRaster(this->model, MakeArray<T>({3, 2, 2}, [](size_t x, size_t, size_t) { return 50.0 * x; }));
    volume->SetOrigin(ON_3dPoint(-1, 4, 2));
    // The steps per voxel are (1, 1, 0), (0, 1, 1) and (-0.5, 0, 0.5), so the axes are not at
    // right angles and each centre mixes all three. The first centre is (-0.75, 5, 2.75).
    volume->SetVectors(ON_3dVector(3, 3, 0), ON_3dVector(0, 2, 2), ON_3dVector(-1, 0, 1));
    const auto points = ConvertToPointSet(volume);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->GetPoints().size(), 12u);
    const ON_Color ramp[3] = {kBlue, kGreen, kRed};
    // Counts along with the loops, x fastest, because the points are stored in that order: voxel
    // (x, y, z) is point x + 3 * (y + 2 * z).
    size_t i = 0;
    for (size_t z = 0; z < 2; ++z)
        for (size_t y = 0; y < 2; ++y)
            for (size_t x = 0; x < 3; ++x, ++i)
            {
                const ON_3fPoint& p = points->GetPoints()[i];
                ExpectNear(volume->GetVoxelCenter(x, y, z), ON_3dPoint(p.x, p.y, p.z), 1e-6);
                EXPECT_EQ(points->GetColors()[i], ramp[x]) << i;
            }

    // With equal lowest and highest values the position on the ramp would be 0 / 0, so such a
    // volume gets one fixed colour.
    auto flat = MakeRaster(this->model, MakeArray<T>({2, 2, 1}, [](size_t, size_t, size_t) { return 7.0; }));
    EXPECT_EQ(ConvertToPointSet(flat)->GetColors(), std::vector<ON_Color>(4, kWhite)) << "one value: white";

    auto empty = MakeRaster(this->model, NewVoxelArray<T>({0, 0, 0}));
    const auto none = ConvertToPointSet(empty);
    ASSERT_TRUE(none) << "a volume without voxels gives an empty point set";
    EXPECT_TRUE(none->GetPoints().empty());
    EXPECT_TRUE(none->GetColors().empty());
}

TEST(VoxelToPointSetTest, VectorVolumesGiveNormalsAndColourByDirection)
{
    auto model = VymModel::CreateModel();
    VoxelArray<ON_3dVector> vectors = NewVoxelArray<ON_3dVector>({4, 1, 1});
    vectors[0][0][0] = ON_3dVector(0, 0, 1);      // up: the largest scalar, red
    vectors[1][0][0] = ON_3dVector(0, 0, -1);     // down: the smallest, blue
    vectors[2][0][0] = ON_3dVector(0, 0, 0);      // no direction
    vectors[3][0][0] = ON_3dVector(0.1, 0.2, 3);  // longer than 1: counted as up
    const auto points = ConvertToPointSet(MakeRaster(model, vectors));
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetColors(), (std::vector<ON_Color>{kRed, kBlue, kNone, kRed}));
    // Normals are stored as they are, not scaled to length 1: the zero vector and the one of
    // length about 3 both come through. There is one normal per voxel, so the lists stay aligned
    // by index.
    EXPECT_EQ(points->GetNormals(), (std::vector<ON_3fVector>{{0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {0.1f, 0.2f, 3}}));

    VoxelArray<ON_3fVector> level = NewVoxelArray<ON_3fVector>({3, 1, 1});
    level[0][0][0] = ON_3fVector(0, 0, 1);
    level[1][0][0] = ON_3fVector(1, 0, 0);
    level[2][0][0] = ON_3fVector(0, 0, -1);
    const auto third = ConvertToPointSet(MakeRaster(model, level));
    // Colour follows the direction from down to up, so (1, 0, 0), with no upward part, lands in
    // the middle of the ramp.
    EXPECT_EQ(third->GetColors(), (std::vector<ON_Color>{kRed, kGreen, kBlue})) << "horizontal is halfway";
}

TEST(VoxelToPointSetTest, ValuesThatAreNotNumbersGetNoColourAndNoRange)
{
    auto model = VymModel::CreateModel();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The range comes from the finite values alone, 0 to 10, which puts 5 halfway at green. If inf
    // took part, the range would have no finite width and the other values could not be placed.
    const std::vector<double> values = {nan, 0, inf, 10, -inf, 5};
    // Float and double volumes are both run, since each is a separate element type.
    for (bool asFloat : {true, false})
    {
        boost::any volume = asFloat ? boost::any(MakeArray<float>({6, 1, 1}, [&](size_t x, size_t, size_t) { return values[x]; }))
                                    : boost::any(MakeArray<double>({6, 1, 1}, [&](size_t x, size_t, size_t) { return values[x]; }));
        const auto points = ConvertToPointSet(MakeRaster(model, volume));
        EXPECT_EQ(points->GetColors(), (std::vector<ON_Color>{kNone, kBlue, kNone, kRed, kNone, kGreen}));
    }
    // A range too wide for its difference still ramps.
    const double big = std::numeric_limits<double>::max();
    // The values are -big, 0 and big. Highest minus lowest overflows to inf, yet 0 must still come
    // out halfway.
    const auto wide = ConvertToPointSet(MakeRaster(model, MakeArray<double>({3, 1, 1}, [&](size_t x, size_t, size_t) {
                                                       return (double(x) - 1) * big;
                                                   })));
    EXPECT_EQ(wide->GetColors(), (std::vector<ON_Color>{kBlue, kGreen, kRed}));
}

TEST(VoxelToPointSetTest, AVolumeWithoutAModelStillConverts)
{
    // Declared outside the block so that the raster outlives its model, which is released at the
    // closing brace.
    boost::intrusive_ptr<VymRasterImage3D> orphan;
    {
        auto model = VymModel::CreateModel();
        orphan = MakeRaster(model, MakeArray<unsigned short>({2, 2, 2}, [](size_t x, size_t, size_t) { return 10.0 * x; }));
    }
    // The rest of the test means something only if the raster really has lost its model, hence an
    // assertion that stops here.
    ASSERT_EQ(orphan->GetModel(), nullptr);
    const auto points = ConvertToPointSet(orphan);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetModel(), nullptr);
    EXPECT_EQ(points->GetPoints().size(), 8u);
}

TEST(VoxelToPointSetTest, TwoVolumesGivePointsOfOneAndNormalsOfTheOther)
{
    auto scalarModel = VymModel::CreateModel();
    auto vectorModel = VymModel::CreateModel();
    auto scalar = MakeRaster(scalarModel, MakeArray<unsigned short>({3, 2, 1}, [](size_t x, size_t, size_t) { return 100.0 * x; }));
    // The vector volume belongs to a different model, which lets the check below show that the
    // point set joins the model of the scalar volume.
    auto vector = MakeRaster(vectorModel, MakeArray<ON_3fVector>({3, 2, 1}, [](size_t x, size_t y, size_t) { return x + 10.0 * y; }));
    const auto points = ConvertToPointSet(scalar, vector);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetModel(), scalarModel.get());
    ASSERT_EQ(points->GetNormals().size(), points->GetPoints().size());
    // Point 4 is voxel (1, 1, 0), since a row holds 3 voxels, and its vector is built from 1 + 10
    // = 11. Point 5 is x = 2, where the scalar has its highest value, 200, and so is red.
    EXPECT_EQ(points->GetNormals()[4], Element<ON_3fVector>(11));
    EXPECT_EQ(points->GetColors()[5], kRed);

    const size_t registered = scalarModel->GetRegisteredObjectCount();
    // Both volumes have 6 voxels, 3 x 2 x 1 against 3 x 1 x 2, so comparing the counts would not
    // notice the difference; the extents have to agree axis by axis.
    auto shorter = MakeRaster(vectorModel, MakeArray<ON_3dVector>({3, 1, 2}, [](size_t, size_t, size_t) { return 1.0; }));
    EXPECT_EQ(RuntimeErrorText([&] { ConvertToPointSet(scalar, shorter); }), VoxelErrors::kPointSetVolumesDiffer);
    EXPECT_EQ(scalarModel->GetRegisteredObjectCount(), registered) << "nothing made";
}

TEST(VoxelToPointSetTest, TypesWithoutAConverterGiveNothing)
{
    auto model = VymModel::CreateModel();
    const auto raster = [&](boost::any volume) { return MakeRaster(model, std::move(volume)); };
    auto floats = raster(MakeArray<float>({2, 2, 2}, [](size_t, size_t, size_t) { return 1.0; }));
    auto vectors = raster(MakeArray<ON_3fVector>({2, 2, 2}, [](size_t, size_t, size_t) { return 1.0; }));
    auto bytes = raster(MakeArray<unsigned char>({2, 2, 2}, [](size_t, size_t, size_t) { return 1.0; }));
    // Taken once the three supported rasters exist. Each unsupported raster in the loop is
    // released at the end of its pass, so the count must return to this number.
    const size_t registered = model->GetRegisteredObjectCount();
    for (boost::any volume : {boost::any(NewVoxelArray<char>({2, 2, 2})), boost::any(NewVoxelArray<short>({2, 2, 2})),
                              boost::any(NewVoxelArray<unsigned int>({2, 2, 2})), boost::any()})
    {
        auto unsupported = raster(volume);
        // An unsupported type is reported by a null result and not by an exception, so callers
        // have to test the pointer.
        EXPECT_FALSE(ConvertToPointSet(unsupported));
        EXPECT_FALSE(CreateUnitaryVoxelConverter(unsupported));
    }
    // Each of these volumes has a supported element type, but the pairing is refused: floats
    // cannot take vector normals here, and the second volume must hold vectors.
    EXPECT_FALSE(ConvertToPointSet(floats, vectors)) << "only 8- and 16-bit scalars pair with vectors";
    EXPECT_FALSE(ConvertToPointSet(bytes, floats));
    EXPECT_EQ(model->GetRegisteredObjectCount(), registered) << "no point set was made";
    // A null volume, unlike an unsupported type, does throw.
    EXPECT_THROW(ConvertToPointSet(nullptr), std::invalid_argument);
}

} // namespace
} // namespace Vy::Test
