/*
 * Checks the pictures, voxel ids, border flags and rectangles cut from rasters and octrees, either
 * by axis number and slice index or by a free plane. The fixture builds small shapes whose voxel
 * values encode their position, so a pixel's value tells which voxel it was read from. A test
 * passes such a shape to a slicing call and compares the result with index arithmetic, or with the
 * same slice obtained another way. Refused requests are checked by the text of the error they
 * raise. The drawer supplies the colour tables and quantizer for colour images, so it has to be
 * initialized before a test uses it.
 */
#include "core/volumedisplay/SliceImages.h"

#include "core/model/VymModel.h"
#include "core/voxel/VymOctree.h"
#include "core/model/VymRasterImage3D.h"
#include "core/model/VyuLimitPlane.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/volumedisplay/VoxelSlicing.h"
#include "tests/core/voxel/OctreeTestTrees.h"
#include "tests/core/voxel/VoxelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Vy;
using Vy::Test::MakeArray;
using Vy::Test::MakeRaster;
using Vy::Test::RuntimeErrorText;

namespace {

// GoogleTest builds a new fixture object for each test, so a colour table that one test puts into
// the drawer does not reach the next one.
class SliceImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The raster and octree helpers below create their shapes in this model, so it has to
        // exist before either is called.
        model = VymModel::CreateModel();
        drawer = std::make_shared<VyvModelDrawer>();
        drawer->Initialize();
    }

    // A 4 x 3 x 2 raster, voxel (x, y, z) = 1 + x + 4y + 12z (times scale).
    template <class T>
    boost::intrusive_ptr<VymRasterImage3D> Raster(double scale = 1.0, boost::any segments = boost::any())
    {
        // The last voxel (3, 2, 1) holds 1 + 3 + 8 + 12 = 24, which fits eight bits at scale 1.
        // With scale 256 it holds 6144, so T must then be at least 16 bits wide.
        auto raster = MakeRaster(model, MakeArray<T>({4, 3, 2}, [&](size_t x, size_t y, size_t z) {
                                     return scale * double(1 + x + 4 * y + 12 * z);
                                 }),
                                 std::move(segments));
        // The edge vectors are as long as the extents, which makes every voxel a unit cube. Plane
        // heights and rectangle sizes in the tests can therefore be read directly in voxels.
        raster->SetVectors(ON_3dVector(4, 0, 0), ON_3dVector(0, 3, 0), ON_3dVector(0, 0, 2));
        return raster;
    }

    // A 4 x 4 x 4 octree of unit voxels: 2 x 2 x 2 blocks of one value each,
    // except the first block, whose eight voxels differ (fifteen leaves);
    // labels 10 + leaf number when asked.
    boost::intrusive_ptr<VymOctree> Octree(bool labels)
    {
        auto octree = model->Create<VymOctree>();
        octree->SetOctreeVoxel(Vy::Test::Pitch(1.0f),
                               Vy::Test::OctantsFromDense(2, [](size_t x, size_t y, size_t z) {
                                   // The first block gets 10 to 17 and the other blocks 1 to 7, so
                                   // no value occurs in two leaves. Integer division gives a block
                                   // one value: voxels (2, 0, 0) and (3, 1, 1) both get 1.
                                   if (x < 2 && y < 2 && z < 2)
                                       return std::optional<float>(float(10 + x + 2 * y + 4 * z));
                                   return std::optional<float>(float(x / 2) + float(y / 2) * 2 + float(z / 2) * 4);
                               }));
        if (labels) {
            std::vector<Stored::OctantSegment> leafLabels;
            // One label is made per leaf in leaf order. Fifteen leaves, eight single voxels and
            // seven blocks, get the labels 10 to 24, so two neighbouring leaves never share a
            // label.
            for (unsigned short i = 0; i < octree->GetLeafSize(); ++i)
                leafLabels.emplace_back(static_cast<unsigned short>(10 + i));
            octree->GetModifiableOctreeVoxel(false, true)->SetSegments(leafLabels);
        }
        return octree;
    }

    boost::intrusive_ptr<VymModel> model;
    std::shared_ptr<VyvModelDrawer> drawer;
};

// With unit voxels, z = 0.5 runs through the centres of layer 0 and z = 1.5 through those of layer
// 1, away from the boundary between the layers.
ON_Plane WorldXY(double z)
{
    return ON_Plane(ON_3dPoint(0, 0, z), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
}

} // namespace

TEST_F(SliceImages, GrayAxisSlicesCopyEightBitAndTakeTheHighByteOfSixteenBitVolumes)
{
    // Axis 2 puts x along u and y along v. Layer 1 adds 12, so pixel (0, 0) is voxel (0, 0, 1)
    // with value 13.
    const auto gray = GetRasterSliceGrayScaleImage(2, 1, false, Raster<unsigned char>());
    ASSERT_TRUE(gray);
    ASSERT_EQ(gray->shape()[0], 4u);
    ASSERT_EQ(gray->shape()[1], 3u);
    for (size_t v = 0; v < 3; ++v)
        for (size_t u = 0; u < 4; ++u)
            EXPECT_EQ((*gray)[u][v], 13 + u + 4 * v);
    // Flipping reverses v only: with three rows, row 0 of the flipped image equals row 2 of the
    // plain one.
    const auto flipped = GetRasterSliceGrayScaleImage(2, 1, true, Raster<unsigned char>());
    for (size_t v = 0; v < 3; ++v)
        EXPECT_EQ((*flipped)[0][v], (*gray)[0][2 - v]);

    // The gray image has to be the same without labels, with 8-bit labels and with 16-bit labels.
    // The label values 5 and 500 differ from the expected pixel, so reading a label by mistake
    // would show.
    for (boost::any labels : {boost::any(), boost::any(MakeArray<unsigned char>({4, 3, 2}, [](size_t, size_t, size_t) {
                                  return 5.0;
                              })),
                              boost::any(MakeArray<unsigned short>({4, 3, 2}, [](size_t, size_t, size_t) {
                                  return 500.0;
                              }))}) {
        // Scale 256 moves the voxel number into the high byte. On axis 0, u runs along y and v
        // along z, so pixel (1, 1) of slice 3 holds 20 * 256 and must come out as 20.
        const auto high = GetRasterSliceGrayScaleImage(0, 3, false, Raster<unsigned short>(256.0, labels));
        ASSERT_TRUE(high);
        EXPECT_EQ((*high)[1][1], 1 + 3 + 4 + 12); // voxel (3, 1, 1)
    }
}

TEST_F(SliceImages, FloatVolumesHaveColourButNoGrayImages)
{
    const auto raster = Raster<float>();
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceGrayScaleImage(2, 0, false, raster); }),
              "unsupported conversion type");
    const auto colour = GetRasterSliceColorImage(2, 0, false, raster, drawer.get());
    ASSERT_TRUE(colour);
    // The drawer's first quantizer maps everything to entry 0.
    EXPECT_EQ(unsigned((*colour)[3][2]), unsigned(drawer->GetVolumeColorTable()[0]));
    // Float voxels need the drawer's quantizer to find a colour entry, so a null drawer is
    // expected to give an error text instead of an image.
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceColorImage(2, 0, false, raster, nullptr); }),
              "unsupported conversion type");
}

TEST_F(SliceImages, UnsupportedShapesAndRequestsAreRefusedWithTheirTexts)
{
    const auto int16 = MakeRaster(model, MakeArray<short>({2, 2, 2}, [](size_t, size_t, size_t) { return 1.0; }));
    // A raster with zero extents has a supported element type, yet it is refused with the same
    // text as an unsupported type.
    const auto empty = MakeRaster(model, MakeArray<unsigned char>({0, 0, 0}, [](size_t, size_t, size_t) { return 0.0; }));
    const auto octree = Octree(false);
    const auto emptyOctree = model->Create<VymOctree>();
    struct Case {
        const char* text;
        std::function<void()> call;
    };
    // Octrees are refused for axis slices and for gray plane slices, each with its own text, while
    // an empty octree counts as an unsupported voxel type. Index 2 on axis 2 is the first one past
    // the two layers, and -1 is the first one below the range.
    const Case cases[] = {
        {"unsupported voxel type", [&] { GetRasterSliceGrayScaleImage(2, 0, false, int16); }},
        {"unsupported voxel type", [&] { GetRasterSliceColorImage(WorldXY(0.5), false, int16, drawer.get()); }},
        {"unsupported voxel type", [&] { GetRasterSliceGrayScaleImage(2, 0, false, empty); }},
        {"unsupported octree layer", [&] { GetRasterSliceColorImage(2, 0, false, octree, drawer.get()); }},
        {"unsupported voxel type", [&] { GetRasterSliceColorImage(WorldXY(0.5), false, emptyOctree, drawer.get()); }},
        {"unsupported conversion type", [&] { GetRasterSliceGrayScaleImage(WorldXY(0.5), false, octree); }},
        {"invalid dir", [&] { GetRasterSliceGrayScaleImage(3, 0, false, Raster<unsigned char>()); }},
        {"invalid slice index", [&] { GetRasterSliceGrayScaleImage(2, 2, false, Raster<unsigned char>()); }},
        {"invalid slice index", [&] { GetRasterSliceGrayScaleImage(0, -1, false, Raster<unsigned char>()); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuntimeErrorText(c.call), c.text);
}

TEST_F(SliceImages, EmptyOrMismatchedSegmentArraysCountAsAbsent)
{
    // A colour table whose segment entries would hide every voxel.
    VyvModelDrawer::ColorTable hidden;
    // Segment code 40 turns a pixel into 0. With the whole table set to it, any label that is
    // actually applied becomes visible as a zero pixel.
    hidden.fill(ON_Color(0, 0, 0, 40));
    drawer->SetSegmentColorTable(hidden);
    const auto plain = GetRasterSliceColorImage(2, 0, false, Raster<unsigned char>(), drawer.get());
    const auto emptyLabels = GetRasterSliceColorImage(
        2, 0, false, Raster<unsigned char>(1.0, MakeArray<unsigned char>({0, 0, 0}, [](size_t, size_t, size_t) {
                                               return 0.0;
                                           })),
        drawer.get());
    // These labels cover one layer instead of two. Slice 0 lies inside both arrays, so this checks
    // that the whole extents are compared and not just the layer being read.
    const auto otherExtents = GetRasterSliceColorImage(
        2, 0, false, Raster<unsigned char>(1.0, MakeArray<unsigned short>({4, 3, 1}, [](size_t, size_t, size_t) {
                                               return 1.0;
                                           })),
        drawer.get());
    // This is the control case: labels of the right extents do hide the pixels, which shows that
    // the table works and that the two arrays before it were really ignored.
    const auto matching = GetRasterSliceColorImage(
        2, 0, false, Raster<unsigned char>(1.0, MakeArray<unsigned short>({4, 3, 2}, [](size_t, size_t, size_t) {
                                               return 1.0;
                                           })),
        drawer.get());
    ASSERT_TRUE(plain && emptyLabels && otherExtents && matching);
    // The buffer runs along x first, so element i of layer 0 is the voxel with value i + 1, and
    // its colour is entry i + 1 of the volume table.
    for (size_t i = 0; i < plain->num_elements(); ++i) {
        EXPECT_EQ(unsigned(plain->data()[i]), unsigned(drawer->GetVolumeColorTable()[i + 1]));
        EXPECT_EQ(unsigned(emptyLabels->data()[i]), unsigned(plain->data()[i]));
        EXPECT_EQ(unsigned(otherExtents->data()[i]), unsigned(plain->data()[i]));
        EXPECT_EQ(unsigned(matching->data()[i]), 0u);
    }
}

TEST_F(SliceImages, PlaneGridsCountStartedStepsFromTheThirdDecimal)
{
    // A sheared volume of 100 x 2 x 1 unit steps whose Y vector leans by
    // `lean` along x: the box, and so the rectangle, is 100 + lean steps wide.
    struct Case {
        double lean;
        size_t columns;
    };
    // A width of 100.0004 still counts as 100 columns, whereas 100.0006 reaches the third decimal
    // and opens column 101. The exact width of 100 guards against an extra column when nothing is
    // left over.
    for (const Case c : {Case{0.0004, 100}, Case{0.0006, 101}, Case{0.0, 100}}) {
        auto raster = MakeRaster(model, MakeArray<unsigned char>({100, 2, 1}, [](size_t x, size_t, size_t) {
                                     return double(x);
                                 }));
        raster->SetVectors(ON_3dVector(100, 0, 0), ON_3dVector(c.lean, 2, 0), ON_3dVector(0, 0, 1));
        const PlaneSliceGrid grid(WorldXY(0.5), *raster);
        EXPECT_EQ(grid.A, c.columns) << c.lean;
        EXPECT_EQ(grid.B, 2u);
    }
}

TEST_F(SliceImages, APlaneAlongTheWorldAxesShowsTheAxisSlice)
{
    const auto raster = Raster<unsigned char>();
    const auto gray = GetRasterSliceGrayScaleImage(WorldXY(1.5), false, raster);
    const auto axis = GetRasterSliceGrayScaleImage(2, 1, false, raster);
    ASSERT_TRUE(gray && axis);
    ASSERT_EQ(gray->shape()[0], 4u);
    ASSERT_EQ(gray->shape()[1], 3u);
    // Both images hold 4 x 3 = 12 pixels, and comparing the raw buffers checks the memory order as
    // well as the values.
    EXPECT_TRUE(std::equal(gray->data(), gray->data() + 12, axis->data()));
    VyuLimitPlane rectangle;
    ASSERT_TRUE(GetSlicePlane(WorldXY(1.5), raster, rectangle));
    EXPECT_DOUBLE_EQ(rectangle.Width(), 4.0);
    EXPECT_DOUBLE_EQ(rectangle.Height(), 3.0);
    // The rectangle's origin is its centre, (4 / 2, 3 / 2), at the height of the plane. It is not
    // the origin (0, 0, 1.5) that was passed in.
    EXPECT_EQ(rectangle.origin, ON_3dPoint(2, 1.5, 1.5));
}

TEST_F(SliceImages, ObliquePlaneCornersShowTheNearestEdgeVoxels)
{
    // A 45-degree plane through the centre of a 4 x 4 x 4 cube: the corners of
    // its rectangle lie outside the volume.
    auto raster = MakeRaster(model, MakeArray<unsigned char>({4, 4, 4}, [](size_t x, size_t y, size_t z) {
                                 // Each value equals the voxel's own id, x + 4y + 16z, with 63 as
                                 // the largest. The id image and the gray image can therefore be
                                 // compared pixel by pixel.
                                 return double(x + 4 * y + 16 * z);
                             }));
    raster->SetVectors(ON_3dVector(4, 0, 0), ON_3dVector(0, 4, 0), ON_3dVector(0, 0, 4));
    ON_Plane oblique(ON_3dPoint(2, 2, 2), ON_3dVector(1, 1, 0), ON_3dVector(0, 0, 1));
    const auto ids = GetRasterSliceId(oblique, false, raster);
    const auto gray = GetRasterSliceGrayScaleImage(oblique, false, raster);
    ASSERT_TRUE(ids && gray);
    ASSERT_EQ(ids->shape()[0], gray->shape()[0]);
    for (size_t i = 0; i < ids->num_elements(); ++i) {
        // An id of 64 or more would name no voxel of the 4 x 4 x 4 cube, so each pixel has to
        // resolve to a voxel inside it.
        ASSERT_LT(ids->data()[i], 64u);
        EXPECT_EQ(gray->data()[i], ids->data()[i]);
    }
    VyuLimitPlane rectangle;
    GetSlicePlane(oblique, raster, rectangle);
    const PlaneSliceGrid grid(oblique, *raster);
    // Pixel size times pixel count must give back the rectangle's sides. Otherwise an image drawn
    // into the rectangle would be stretched against the volume it shows.
    EXPECT_NEAR(grid.pixelWidth * double(grid.A), rectangle.Width(), 1e-9);
    EXPECT_NEAR(grid.pixelHeight * double(grid.B), rectangle.Height(), 1e-9);
}

TEST_F(SliceImages, BrokenAxesAndHugeGridsAreRefusedBeforeAllocating)
{
    auto singular = Raster<unsigned char>();
    // X and Y are parallel here, so the three vectors span no volume and a point on the plane
    // cannot be converted back into voxel indices.
    singular->SetVectors(ON_3dVector(1, 0, 0), ON_3dVector(2, 0, 0), ON_3dVector(0, 0, 1));
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceGrayScaleImage(WorldXY(0.5), false, singular); }),
              "invalid voxel axes");
    auto notFinite = Raster<unsigned char>();
    notFinite->SetVectors(ON_3dVector(std::numeric_limits<double>::quiet_NaN(), 0, 0), ON_3dVector(0, 1, 0),
                          ON_3dVector(0, 0, 1));
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceId(WorldXY(0.5), false, notFinite); }), "invalid voxel axes");
    // A shape placed at a point that is not finite has no place on any plane:
    // its plane slices were empty pictures passed off as made.
    for (const double lost : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto nowhere = Raster<unsigned char>();
        nowhere->SetOrigin(ON_3dPoint(0, lost, 0));
        EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceGrayScaleImage(WorldXY(0.5), false, nowhere); }),
                  "invalid voxel origin");
        EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceId(WorldXY(0.5), false, nowhere); }), "invalid voxel origin");
        EXPECT_TRUE(GetRasterSliceGrayScaleImage(2, 0, false, nowhere)); // axis slices need no placement
    }
    // A Y vector leaning far along x makes the box 10^12 voxel steps wide.
    auto huge = Raster<unsigned char>();
    // At about 10^12 by 3 pixels the grid has to be refused from its computed size. The expected
    // text is that of the size check, not an allocation failure.
    huge->SetVectors(ON_3dVector(4, 0, 0), ON_3dVector(1e12, 3, 0), ON_3dVector(0, 0, 2));
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceId(WorldXY(0.5), false, huge); }), "slice grid too large");
}

TEST_F(SliceImages, SlicePlanesOfAxesCoverTheWholeFaceThroughTheVoxelCentres)
{
    auto raster = MakeRaster(model, MakeArray<unsigned char>({10, 20, 30}, [](size_t, size_t, size_t) { return 1.0; }));
    raster->SetVectors(ON_3dVector(10, 0, 0), ON_3dVector(0, 20, 0), ON_3dVector(0, 0, 30));
    VyuLimitPlane out;
    // The odd width is a marker: the three refused calls below return false and must leave the
    // caller's rectangle as it was.
    out.SetWidth(-7);
    // The volume has 30 layers along z, so index 30 is the first one past the end.
    EXPECT_FALSE(GetSlicePlane(2, 30, raster, out));
    EXPECT_FALSE(GetSlicePlane(3, 0, raster, out));
    EXPECT_FALSE(GetSlicePlane(0, -1, raster, out));
    EXPECT_EQ(out.Width(), -7);
    ASSERT_TRUE(GetSlicePlane(2, 0, raster, out));
    // The centre of the 10 x 20 face is (5, 10), and layer 0 has its voxel centres at z = 0.5.
    EXPECT_EQ(out.origin, ON_3dPoint(5, 10, 0.5));
    EXPECT_EQ(out.Width(), 10);
    EXPECT_EQ(out.Height(), 20);
    // On axis 1, u runs along z and v along x. The width is therefore the z extent 30 and the
    // height the x extent 10.
    ASSERT_TRUE(GetSlicePlane(1, 3, raster, out));
    EXPECT_EQ(out.xaxis, ON_3dVector(0, 0, 1));
    EXPECT_EQ(out.Width(), 30);
    EXPECT_EQ(out.Height(), 10);
}

TEST_F(SliceImages, VoxelIdsFollowTheAxisTableAndClampTheIndex)
{
    const auto raster = Raster<unsigned char>();
    const auto ids = GetRasterSliceId(2, 1, false, raster);
    const auto flipped = GetRasterSliceId(2, 1, true, raster);
    for (size_t v = 0; v < 3; ++v)
        for (size_t u = 0; u < 4; ++u) {
            // Ids count from zero, x + 4y + 12z, so they are one less than the voxel values of
            // this fixture.
            EXPECT_EQ((*ids)[u][v], u + 4 * v + 12);
            EXPECT_EQ((*flipped)[u][v], u + 4 * (2 - v) + 12);
        }
    auto five = MakeRaster(model, MakeArray<unsigned char>({5, 2, 2}, [](size_t, size_t, size_t) { return 1.0; }));
    // Index 99 is clamped to the last x index, 4, while gray and colour slices refuse such an
    // index. Pixel (1, 1) is then voxel (4, 1, 1) with id 4 + 5 + 10 = 19.
    const auto last = GetRasterSliceId(0, 99, false, five);
    EXPECT_EQ((*last)[1][1], 4u + 5 * 1 + 10 * 1);
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceId(3, 0, false, raster); }), "invalid dir");
}

TEST_F(SliceImages, LabelBordersFlagChangesTowardsTheNextColumnAndRow)
{
    boost::multi_array<unsigned char, 2> labels(boost::extents[3][2], boost::fortran_storage_order());
    const unsigned char values[6] = {1, 1, 2, 1, 3, 3};
    std::copy(values, values + 6, labels.data());
    const auto flags = MarkLabelBorders(labels);
    // Flag 1 marks a change towards the next column and flag 2 one towards the next row. The rows
    // are 1 1 2 and 1 3 3, so pixel (1, 0) differs from the 2 beside it and the 3 in the next row
    // and gets 1 + 2 = 3. The last column and row have no neighbour to compare on that side.
    const unsigned char expected[6] = {0, 3, 2, 1, 0, 0};
    EXPECT_TRUE(std::equal(expected, expected + 6, flags->data()));
    boost::multi_array<std::uint64_t, 2> one(boost::extents[1][1]);
    EXPECT_EQ(MarkLabelBorders(one)->data()[0], 0);
}

namespace {

// Answers with whatever the given function returns for a voxel index, so a test can choose the
// labels freely or notice that the sampler was read at all.
template <class T>
class ConstantSampler : public VoxelSampler<T>
{
public:
    explicit ConstantSampler(std::function<T(const std::array<int, 3>&)> f) : m_f(std::move(f)) {}
    T Sample(const std::array<int, 3>& index) const override { return m_f(index); }

private:
    std::function<T(const std::array<int, 3>&)> m_f;
};

} // namespace

TEST_F(SliceImages, SegmentBordersComeFromTheSamplerOfALabelTypeOrTheLabels)
{
    // Labels change between x = 1 and x = 2.
    const auto labels8 = MakeArray<unsigned char>({4, 3, 2}, [](size_t x, size_t, size_t) { return x < 2 ? 1.0 : 2.0; });
    const auto withLabels = Raster<unsigned char>(1.0, labels8);
    const auto borders = GetRasterSliceSegmentSeparator(2, 0, false, withLabels, nullptr);
    ASSERT_TRUE(borders);
    // Pixel (1, 0) has label 1 and its neighbour in the next column label 2, which sets flag 1.
    // Labels do not change along y, so flag 2 stays clear.
    EXPECT_EQ((*borders)[1][0], 1);
    EXPECT_EQ((*borders)[0][0], 0);

    // A 16-bit sampler replaces the labels: here its labels change along y.
    const ConstantSampler<unsigned short> rows([](const std::array<int, 3>& at) { return (unsigned short)(at[1]); });
    const auto fromSampler = GetRasterSliceSegmentSeparator(2, 0, false, withLabels, &rows);
    // The sampler's label is the y index, so the change now lies towards the next row. A result of
    // 1 would mean the raster's own labels had been used.
    EXPECT_EQ((*fromSampler)[1][0], 2);
    // A float sampler is not read.
    const ConstantSampler<float> floats([](const std::array<int, 3>&) -> float {
        throw std::logic_error("a float sampler must not be read");
    });
    // With a sampler that is no label type, the call falls back to the raster's labels and finds
    // the same border as without a sampler.
    EXPECT_EQ((*GetRasterSliceSegmentSeparator(2, 0, false, withLabels, &floats))[1][0], 1);
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceSegmentSeparator(2, 0, false, Raster<unsigned char>(), &floats); }),
              "unsupported segment type");
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceSegmentSeparator(2, 5, false, withLabels, &rows); }),
              "invalid slice index");
}

TEST_F(SliceImages, OctreeSlicesAndTheirCellBorders)
{
    const auto octree = Octree(true);
    const auto colour = GetRasterSliceColorImage(WorldXY(0.5), false, octree, drawer.get());
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->shape()[0], 4u);
    EXPECT_EQ(colour->shape()[1], 4u);
    // The slicing calls receive a raw pointer, so this owner has to stay alive until the last use
    // of the sampler at the end of the test.
    const auto sampler = octree->GetOctreeVoxel()->GetMortonOrderSampler();
    const auto cells = GetOctreeSliceSeparator(2, 1, false, octree, sampler.get());
    ASSERT_TRUE(cells);
    // Voxel cells in the first block, 2 x 2 cells elsewhere.
    EXPECT_EQ((*cells)[0][0], 3);
    EXPECT_EQ((*cells)[2][0], 0);
    // Pixel (1, 2) is the right edge of its 2 x 2 cell and pixel (2, 1) the last row of another,
    // so each sets just one flag. Pixel (2, 0) has both neighbours in its own cell and gets 0.
    EXPECT_EQ((*cells)[1][2], 1);
    EXPECT_EQ((*cells)[2][1], 2);
    const auto labels = GetRasterSliceSegmentSeparator(WorldXY(0.5), false, octree, nullptr);
    ASSERT_TRUE(labels);
    // Voxel (1, 1, 0) is the corner of the first block, so both its neighbours belong to other
    // leaves with other labels, giving 1 + 2 = 3.
    EXPECT_EQ((*labels)[1][1], 3);
    // Cell borders have no labels to fall back on, so a null sampler is an error here, unlike for
    // segment borders.
    EXPECT_EQ(RuntimeErrorText([&] { GetOctreeSliceSeparator(2, 1, false, octree, nullptr); }),
              "invalid octree sampler");
    EXPECT_EQ(RuntimeErrorText([&] { GetRasterSliceSegmentSeparator(WorldXY(0.5), false, Octree(false), nullptr); }),
              "unsupported segment type");
    // Corners of an oblique plane lie outside the cube: the cell sampler,
    // which does not clamp, never sees them.
    const ON_Plane oblique(ON_3dPoint(2, 2, 2), ON_3dVector(1, 1, 0), ON_3dVector(0, 0, 1));
    EXPECT_TRUE(GetOctreeSliceSeparator(oblique, false, octree, sampler.get()));
}
