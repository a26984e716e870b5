/*
 * Turns small volumes into holders with CreateVoxelHolder and checks the data, shapes and errors
 * that result. Rasters and octrees take the same path: source and quantizer give a holder, a
 * reduction shrinks that holder in place, and GetShape and GetData then show the outcome. Fill
 * functions mostly encode the voxel's position and the quantizer passes values through, so an
 * expected number can be worked out from its index, with x running fastest.
 */
#include "core/volumedisplay/VoxelHolders.h"

#include "core/model/VymModel.h"
#include "core/voxel/VymOctree.h"
#include "core/model/VymRasterImage3D.h"
#include "tests/core/voxel/OctreeTestTrees.h"
#include "tests/core/voxel/VoxelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Vy;
using Vy::Test::MakeArray;
using Vy::Test::MakeRaster;
using Vy::Test::RuntimeErrorText;

namespace {

// Quantizes to the value itself; answers the 8-bit question as asked.
class Identity : public VyvModelDrawer::VoxelQuantizer
{
public:
    explicit Identity(bool eightBit = false) : m_eightBit(eightBit) {}
    bool IsSkipQuantizedVolume() const override { return m_eightBit; }
    unsigned Quantize(const ON_3dVector& v) const override { return unsigned(v.x); }
    unsigned Quantize(const ON_3fVector& v) const override { return unsigned(v.x); }
    unsigned Quantize(double v) const override { return unsigned(v); }
    unsigned Quantize(float v) const override
    {
        // Gives the tests a failure raised in the middle of quantizing. Only the float overload
        // has it, so a volume must hold floats to reach it.
        if (v < 0)
            throw std::runtime_error("negative value");
        return unsigned(v);
    }

private:
    bool m_eightBit;
};

class VoxelHolders : public ::testing::Test
{
protected:
    // T is the stored element type, while f answers in double whatever T is.
    template <class T>
    boost::intrusive_ptr<VymRasterImage3D> Raster(const std::array<size_t, 3>& n,
                                                  std::function<double(size_t, size_t, size_t)> f,
                                                  boost::any segments = boost::any())
    {
        return MakeRaster(model, MakeArray<T>(n, f), std::move(segments));
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};

} // namespace

TEST_F(VoxelHolders, IntegerVolumesArePassedOnAndOthersQuantized)
{
    const auto quantizer = std::make_shared<Identity>();
    // Integer volumes need no quantizer. The signed -1 keeps its bit pattern and is read back
    // unsigned as 255, or as 65535 for the short below.
    const auto byte = CreateVoxelHolder(Raster<char>({2, 1, 1}, [](size_t x, size_t, size_t) { return x ? -1.0 : 5.0; }),
                                        nullptr);
    ASSERT_TRUE(byte && byte->Is8Bit());
    EXPECT_EQ(static_cast<const std::uint8_t*>(byte->GetData())[1], 255);
    const auto word = CreateVoxelHolder(Raster<short>({2, 1, 1}, [](size_t x, size_t, size_t) { return x ? -1.0 : 5.0; }),
                                        nullptr);
    ASSERT_TRUE(word && !word->Is8Bit());
    EXPECT_EQ(static_cast<const std::uint16_t*>(word->GetData())[1], 65535);

    const auto floats = Raster<float>({3, 2, 1}, [](size_t x, size_t y, size_t) { return double(300 + x + 3 * y); });
    const auto wide = CreateVoxelHolder(floats, quantizer);
    ASSERT_FALSE(wide->Is8Bit());
    // Index 4 in a 3 x 2 layer is x = 1, y = 1, so the value is 300 + 1 + 3 = 304.
    EXPECT_EQ(static_cast<const std::uint16_t*>(wide->GetData())[4], 304);
    const auto narrow = CreateVoxelHolder(floats, std::make_shared<Identity>(true));
    ASSERT_TRUE(narrow->Is8Bit());
    // The 8-bit holder keeps the low byte of the quantizer's answer and does not clamp it: 304
    // becomes 48.
    EXPECT_EQ(static_cast<const std::uint8_t*>(narrow->GetData())[4], 304 % 256);

    EXPECT_EQ(RuntimeErrorText([&] { CreateVoxelHolder(floats, nullptr); }), "unsupported voxel type");
    EXPECT_EQ(RuntimeErrorText([&] {
                  // A 32-bit integer volume is refused even with a quantizer at hand.
                  CreateVoxelHolder(Raster<unsigned int>({1, 1, 1}, [](size_t, size_t, size_t) { return 1.0; }),
                                    quantizer);
              }),
              "unsupported voxel type");
    EXPECT_EQ(RuntimeErrorText([&] { CreateVoxelHolder(model->Create<VymIVoxel>(), quantizer); }), "invalid voxel");
}

TEST_F(VoxelHolders, AQuantizerFailureOnAWorkerReachesTheCaller)
{
    // Only the last voxel (1, 1, 2) sums to 4, so a single failure at the very end must still be
    // reported.
    const auto floats = Raster<float>({2, 2, 3}, [](size_t x, size_t y, size_t z) { return x + y + z == 4 ? -1.0 : 1.0; });
    const auto holder = CreateVoxelHolder(floats, std::make_shared<Identity>());
    // The holder was created outside this check, so creation must succeed and the error appear
    // when GetData is called.
    EXPECT_EQ(RuntimeErrorText([&] { holder->GetData(); }), "negative value");
}

TEST_F(VoxelHolders, OnlyLabelsThatHoldVoxelsOfTheVolumesExtentsGetASegmentHolder)
{
    const auto one = [](size_t, size_t, size_t) { return 1.0; };
    // A new raster's segments are an empty 8-bit array.
    EXPECT_EQ(CreateVoxelHolder(Raster<unsigned char>({2, 2, 2}, one), nullptr)->GetSegmentHolder(), nullptr);
    // Labels one layer deep do not match a volume of two layers, so they are ignored without an
    // error.
    EXPECT_EQ(CreateVoxelHolder(Raster<unsigned char>({2, 2, 2}, one, MakeArray<unsigned short>({2, 2, 1}, one)),
                                nullptr)
                  ->GetSegmentHolder(),
              nullptr);
    const auto labelled =
        CreateVoxelHolder(Raster<float>({2, 2, 2}, one, MakeArray<unsigned short>({2, 2, 2}, one)),
                          std::make_shared<Identity>());
    ASSERT_NE(labelled->GetSegmentHolder(), nullptr);
    EXPECT_FALSE(labelled->GetSegmentHolder()->Is8Bit());
    // Eight 16-bit values and eight 16-bit labels, in MiB.
    EXPECT_DOUBLE_EQ(labelled->CalcMemorySize(), 32.0 / 1024 / 1024);
}

TEST_F(VoxelHolders, ReductionsPickTheFirstVoxelOfEachBlockAndAccumulate)
{
    const auto holder = CreateVoxelHolder(
        Raster<unsigned char>({5, 5, 5}, [](size_t x, size_t y, size_t z) { return double(x + 5 * y + 25 * z); }), nullptr);
    // Extents are divided rounding down, 5 / 2 = 2, so the fifth voxel along each axis is dropped.
    holder->Reduce({2, 2, 2});
    EXPECT_EQ(holder->GetShape(), (std::array<size_t, 3>{2, 2, 2}));
    const auto* data = static_cast<const std::uint8_t*>(holder->GetData());
    EXPECT_EQ(data[1], 2);            // source (2, 0, 0)
    EXPECT_EQ(data[7], 2 + 10 + 50); // source (2, 2, 2)
    // One level is one halving of the largest extent. All three are 2 here, and the tie goes to x.
    holder->ReduceVolume(1);
    EXPECT_EQ(holder->GetShape(), (std::array<size_t, 3>{1, 2, 2}));

    const auto signedHolder = CreateVoxelHolder(
        Raster<short>({4, 2, 2}, [](size_t x, size_t, size_t) { return -double(x); }), nullptr);
    // Each call works on the extents left by the one before: 4 to 2, then 2 to 1.
    signedHolder->Reduce({2, 1, 1});
    signedHolder->Reduce({2, 1, 1});
    EXPECT_EQ(signedHolder->GetShape(), (std::array<size_t, 3>{1, 2, 2}));
}

TEST_F(VoxelHolders, ReduceFactorsHalveTheLargestExtentLowestAxisFirst)
{
    EXPECT_EQ(CalcReduceFactors(0, {7, 8, 9}), (std::array<size_t, 3>{1, 1, 1}));
    EXPECT_EQ(CalcReduceFactors(1, {256, 256, 256}), (std::array<size_t, 3>{2, 1, 1}));
    // Three halvings: x to 256, y to 256, then all are equal and x goes to 128, giving factors 4,
    // 2, 1.
    EXPECT_EQ(CalcReduceFactors(3, {512, 512, 256}), (std::array<size_t, 3>{4, 2, 1}));
    EXPECT_EQ(CalcReduceFactors(2, {1024, 1024, 512}), (std::array<size_t, 3>{2, 2, 1}));
}

TEST_F(VoxelHolders, OctreesAreSampledAgainAtTheDepthOfTheLargestFactor)
{
    auto octree = model->Create<VymOctree>();
    // Depth 2 gives 4 cells per axis, each holding its own linear index.
    octree->SetOctreeVoxel(Vy::Test::Pitch(1.0f), Vy::Test::OctantsFromDense(2, [](size_t x, size_t y, size_t z) {
                               return std::optional<float>(float(x + 4 * y + 16 * z));
                           }));
    // A quantizer that asks for 8 bits yields no holder for an octree, whereas a missing one
    // throws.
    EXPECT_EQ(CreateVoxelHolder(octree, std::make_shared<Identity>(true)), nullptr);
    EXPECT_EQ(RuntimeErrorText([&] { CreateVoxelHolder(octree, nullptr); }), "unsupported voxel type");
    const auto holder = CreateVoxelHolder(octree, std::make_shared<Identity>());
    EXPECT_EQ(holder->GetShape(), (std::array<size_t, 3>{4, 4, 4}));
    EXPECT_EQ(static_cast<const std::uint16_t*>(holder->GetData())[5], 5);
    // An octree level halves all axes together, so a factor of 2 on x alone also shrinks y and z.
    holder->Reduce({2, 1, 1});
    EXPECT_EQ(holder->GetShape(), (std::array<size_t, 3>{2, 2, 2}));
    // Unlike with rasters, repeating the request changes nothing: the factor counts from the full
    // 4 cells, not from the current 2.
    holder->Reduce({2, 1, 1});
    EXPECT_EQ(holder->GetShape(), (std::array<size_t, 3>{2, 2, 2}));
    // Factors beyond the root stay at the root.
    holder->Reduce({64, 1, 1});
    EXPECT_EQ(holder->GetShape(), (std::array<size_t, 3>{1, 1, 1}));
}
