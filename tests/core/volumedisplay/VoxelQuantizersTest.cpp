#include "core/volumedisplay/VoxelQuantizers.h"

#include "tests/app/voxel/VoxelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using VoxelTest::ImagePtr;
using VoxelTest::MakeFilledImage;
using VoxelTest::OnFace;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Quantizers : public ::testing::Test
{
protected:
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
};

} // namespace

// Faces at most 0: the range runs from the faces' maximum to the inner
// maximum; a positive face maximum puts the lower end at -inner / 65534, so
// that 0 maps to index 1. Values that are not finite take no part.
TEST_F(Quantizers, DistanceRangeComesFromFaceAndInnerMaxima)
{
    const ImagePtr negativeFaces = MakeFilledImage<float>(model, {4, 4, 4}, [](size_t x, size_t y, size_t z) {
        if (x == 1 && y == 1 && z == 1)
            return std::numeric_limits<float>::infinity();
        return OnFace(x, y, z, 4) ? -2.0f - static_cast<float>(x) : static_cast<float>(x + y + z);
    });
    const DistanceVoxelQuantizer a(negativeFaces);
    EXPECT_DOUBLE_EQ(a.GetRange().m_t[0], -2.0);
    EXPECT_DOUBLE_EQ(a.GetRange().m_t[1], 6.0);

    const ImagePtr positiveFaces = MakeFilledImage<double>(
        model, {4, 4, 4}, [](size_t x, size_t y, size_t z) { return OnFace(x, y, z, 4) ? 1.0 : 6.5534; });
    const DistanceVoxelQuantizer b(positiveFaces);
    EXPECT_DOUBLE_EQ(b.GetRange().m_t[0], 6.5534 / -65534.0);
    EXPECT_DOUBLE_EQ(b.GetRange().m_t[1], 6.5534);
    EXPECT_EQ(b.Quantize(0.0), 1u);
    EXPECT_EQ(b.Quantize(0.0f), 1u);
}

// Indices stay in 0..65535 whatever the value: beyond the ends, not finite,
// or over a constant volume (a range of no width).
TEST_F(Quantizers, IndicesAreClampedAndUndefinedValuesGiveZero)
{
    const ImagePtr ramp = MakeFilledImage<float>(model, {4, 4, 4}, [](size_t x, size_t y, size_t z) {
        return OnFace(x, y, z, 4) ? -1.0f : static_cast<float>(x);   // range [-1, 2]
    });
    const ImagePtr constant = MakeFilledImage<float>(model, {3, 3, 3}, [](size_t, size_t, size_t) { return -0.5f; });
    const DistanceVoxelQuantizer distance(ramp);
    const GeneralVoxelQuantizer general(ramp);
    const DistanceVoxelQuantizer flatDistance(constant);
    const GeneralVoxelQuantizer flatGeneral(constant);
    struct Case {
        double value;
        unsigned distance, general, flat;
    };
    const std::vector<Case> cases = {
        {-1.0, 0, 0, 0},          {2.0, 65535, 65535, 0},  {0.5, 32768, 32767, 0}, {100.0, 65535, 65535, 0},
        {-100.0, 0, 0, 0},        {kInf, 0, 0, 0},          {-kInf, 0, 0, 0},       {kNaN, 0, 0, 0},
        {1e308, 65535, 65535, 0}, {-1e308, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(distance.Quantize(c.value), c.distance) << c.value;
        EXPECT_EQ(general.Quantize(c.value), c.general) << c.value;
        EXPECT_EQ(flatDistance.Quantize(c.value), c.flat) << c.value;
        EXPECT_EQ(flatGeneral.Quantize(c.value), c.flat) << c.value;
    }
    EXPECT_DOUBLE_EQ(distance.ValueAt(0), -1.0);
    EXPECT_DOUBLE_EQ(distance.ValueAt(65535), 2.0);
}

// A double volume whose values lie farther apart than the largest double
// (-1e308 to 1e308, or the type's own limits) spreads them over the indices
// as any other range does, the ends at 0 and 65535 and 0 in the middle:
// the width of such a range is infinite, and every value gave 0.
TEST_F(Quantizers, RangesWiderThanTheLargestDoubleSpreadTheirValues)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    for (const double end : {1e308, kMax}) {
        SCOPED_TRACE(end);
        const ImagePtr values = MakeFilledImage<double>(model, {3, 3, 3}, [end](size_t x, size_t y, size_t z) {
            if (x == 1 && y == 1 && z == 1)
                return end;
            return x == 0 ? -end : 0.0;
        });
        const GeneralVoxelQuantizer general(values);
        EXPECT_EQ(general.Quantize(-end), 0u);
        EXPECT_EQ(general.Quantize(0.0), 32767u);
        EXPECT_EQ(general.Quantize(end), 65535u);
        EXPECT_DOUBLE_EQ(general.ValueAt(0), -end);
        EXPECT_DOUBLE_EQ(general.ValueAt(65535), end);

        // The faces' maximum is 0 here: the distance range is [0, end].
        const ImagePtr distances = MakeFilledImage<double>(model, {3, 3, 3}, [end](size_t x, size_t y, size_t z) {
            return x == 1 && y == 1 && z == 1 ? end : (x == 0 ? -end : -0.5 * end);
        });
        const DistanceVoxelQuantizer distance(distances);
        ASSERT_DOUBLE_EQ(distance.GetRange().m_t[0], -0.5 * end);
        EXPECT_EQ(distance.Quantize(-0.5 * end), 0u);
        EXPECT_EQ(distance.Quantize(0.25 * end), 32768u);
        EXPECT_EQ(distance.Quantize(end), 65535u);
    }
}

// Vector volumes are quantised by their x components; the binarising
// quantizer tells the zero vector from any other and needs no copy.
TEST_F(Quantizers, VectorsByXComponentOrBinarised)
{
    const ImagePtr normals = MakeFilledImage<ON_3fVector>(model, {2, 2, 2}, [](size_t x, size_t y, size_t) {
        return ON_3fVector(static_cast<float>(x) * 4.0f - 2.0f, 100.0f * static_cast<float>(y), -50.0f);
    });
    const GeneralVoxelQuantizer general(normals);
    EXPECT_DOUBLE_EQ(general.GetRange().m_t[0], -2.0);
    EXPECT_DOUBLE_EQ(general.GetRange().m_t[1], 2.0);
    EXPECT_EQ(general.Quantize(ON_3fVector(2.0f, -7.0f, 9.0f)), 65535u);
    EXPECT_EQ(general.Quantize(ON_3dVector(-2.0, 5.0, 5.0)), 0u);
    EXPECT_FALSE(general.IsSkipQuantizedVolume());

    const BinarizeVectorVoxelQuantizer binary;
    EXPECT_TRUE(binary.IsSkipQuantizedVolume());
    EXPECT_EQ(binary.Quantize(ON_3fVector(0, 0, 0)), 0u);
    EXPECT_EQ(binary.Quantize(ON_3dVector(0, 0, 0)), 0u);
    EXPECT_EQ(binary.Quantize(ON_3fVector(0, 1e-30f, 0)), 255u);
    EXPECT_EQ(binary.Quantize(ON_3dVector(-1, 0, 0)), 255u);
    EXPECT_EQ(binary.Quantize(3.0), 0u);
}

TEST_F(Quantizers, OtherElementTypesAreRefused)
{
    const ImagePtr bytes = MakeFilledImage<unsigned char>(model, {2, 2, 2}, [](size_t, size_t, size_t) { return 1; });
    const ImagePtr normals =
        MakeFilledImage<ON_3dVector>(model, {2, 2, 2}, [](size_t, size_t, size_t) { return ON_3dVector(1, 0, 0); });
    EXPECT_THROW(GeneralVoxelQuantizer{bytes}, std::runtime_error);
    EXPECT_THROW(DistanceVoxelQuantizer{bytes}, std::runtime_error);
    EXPECT_THROW(DistanceVoxelQuantizer{normals}, std::runtime_error);
    EXPECT_NO_THROW(GeneralVoxelQuantizer{normals});
}
