/*
 * Checks the conversion of one axis slice of a volume into a gray, integer or colour image. A
 * small volume numbers its voxels, and a helper runs each axis, index and flip through the kernel
 * and compares the pixels with a separate statement of the layout. The context argument selects
 * the work: a plain context copies or narrows values, while a colour context looks them up in
 * tables and can overlay segment labels. The remaining tests cover segment codes, errors raised in
 * row threads, refused requests and the ownership of the resulting image.
 */
#include "core/volumedisplay/SliceKernels.h"

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"
#include "tests/support/ExpectErrors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

using namespace Vy;
using Vy::Test::RuntimeErrorText;

namespace {

// Voxel (x, y, z) of the 4 x 3 x 2 fixture holds 1 + x + 4y + 12z: every
// voxel distinct, so a pixel names the voxel it came from.
constexpr std::array<std::size_t, 3> kExtents = {4, 3, 2};

// Numbers run from 1 to 24, where voxel (3, 2, 1) gives 1 + 3 + 8 + 12. The tests scale them with
// this maximum in mind: 24 * 10 still fits eight bits and 24 * 2000 still fits sixteen.
std::size_t VoxelNumber(std::size_t x, std::size_t y, std::size_t z)
{
    return 1 + x + 4 * y + 12 * z;
}

template <class T>
SliceVolume<T> Fixture(const std::function<T(std::size_t)>& value,
                       const boost::general_storage_order<3>& order = boost::fortran_storage_order())
{
    // The storage order changes only where an element lies in memory. The loops write by index, so
    // volumes of either order hold the same value at the same (x, y, z).
    SliceVolume<T> volume(boost::extents[kExtents[0]][kExtents[1]][kExtents[2]], order);
    for (std::size_t z = 0; z < kExtents[2]; ++z)
        for (std::size_t y = 0; y < kExtents[1]; ++y)
            for (std::size_t x = 0; x < kExtents[0]; ++x)
                volume[x][y][z] = value(VoxelNumber(x, y, z));
    return volume;
}

// The voxel behind pixel (u, v) of slice k along the axis, by the layout
// every slice image shares.
std::array<std::size_t, 3> SourceVoxel(int axis, std::size_t k, std::size_t u, std::size_t v)
{
    // The image axes follow the slice axis cyclically. For axis 1, k = 2, u = 1, v = 3 this sets y
    // = 2, z = 1 and x = 3, which is voxel (3, 2, 1).
    std::array<std::size_t, 3> at{};
    at[axis] = k;
    at[(axis + 1) % 3] = u;
    at[(axis + 2) % 3] = v;
    return at;
}

// Converts every (axis, index, flip) of the fixture and checks every pixel
// against expected(voxel number), through the image's dense buffer.
template <class Out, class Context, class T, class S>
void CheckEverySlice(const SliceVolume<T>& volume, const SliceVolume<S>& segments, const Context& context,
                     const std::function<Out(std::size_t)>& expected)
{
    // The fixture has 4 + 3 + 2 = 9 slices, and each is converted with and without the flip,
    // giving 18 images per call.
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < int(kExtents[axis]); ++k)
            for (bool flip : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "axis " << axis << " index " << k << " flip " << flip);
                // The pointer starts out null for each slice, so a non-null result proves that
                // this very call made the image.
                SliceImagePtr<Out> image;
                const AxisSlice slice{axis, k};
                ConvertSliceByDir(&slice, flip, &volume, &segments, &context, &image);
                // A failed ASSERT leaves this helper only. The remaining slices of this volume are
                // skipped, but the calling test goes on with its next volume.
                ASSERT_TRUE(image);
                const std::size_t A = kExtents[(axis + 1) % 3];
                const std::size_t B = kExtents[(axis + 2) % 3];
                ASSERT_EQ(image->shape()[0], A);
                ASSERT_EQ(image->shape()[1], B);
                for (std::size_t v = 0; v < B; ++v)
                    for (std::size_t u = 0; u < A; ++u) {
                        // The flip reverses v and leaves u alone: with B = 3, row 0 shows source
                        // row 2.
                        const auto at = SourceVoxel(axis, k, u, flip ? B - 1 - v : v);
                        // Reading the buffer as u + v * A requires a dense image with u running
                        // fastest. Indexing with [u][v] would hide a wrong memory order.
                        EXPECT_EQ(image->data()[u + v * A], expected(VoxelNumber(at[0], at[1], at[2])))
                            << "pixel " << u << ", " << v;
                    }
            }
}

// A volume colour table whose entry i is (i mod 256, i / 256, 7, 200).
std::vector<ON_Color> RampTable()
{
    // A table of 65536 entries lets any 8-bit or 16-bit voxel value serve as an index without a
    // range check.
    std::vector<ON_Color> table(65536);
    // Red and green together spell the index, so no two entries are equal. Entry 300, for
    // instance, is (44, 1, 7, 200).
    for (unsigned i = 0; i < table.size(); ++i)
        table[i] = ON_Color(int(i % 256), int(i / 256), 7, 200);
    return table;
}

// Quantizes a value to its first component times 10.
class TimesTen : public VyvModelDrawer::VoxelQuantizer
{
public:
    // All four overloads use the same factor, so a scalar 3 and a vector with x = 3 both lead to
    // entry 30, whichever overload the kernel picks.
    unsigned Quantize(const ON_3dVector& v) const override { return unsigned(v.x * 10); }
    unsigned Quantize(const ON_3fVector& v) const override { return unsigned(v.x * 10); }
    unsigned Quantize(double v) const override { return unsigned(v * 10); }
    unsigned Quantize(float v) const override { return unsigned(v * 10); }
};

} // namespace

TEST(SliceKernels, IntegerCopiesFollowTheAxisAndFlipTableForEveryIndex)
{
    const SlicePlainContext plain;
    const auto v8 = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n); });
    // The kernel takes a segment array in every call. The volume itself is passed where labels
    // play no part, which also meets the demand for equal extents.
    CheckEverySlice<std::uint8_t>(v8, v8, plain, [](std::size_t n) { return std::uint8_t(n); });
    // The values of each wider type exceed the next smaller one: 1000 is above 255 and 70000 above
    // 65535. A copy through a narrower type would therefore change the pixels.
    const auto v16 = Fixture<std::uint16_t>([](std::size_t n) { return std::uint16_t(1000 * n); });
    CheckEverySlice<std::uint16_t>(v16, v16, plain, [](std::size_t n) { return std::uint16_t(1000 * n); });
    const auto v32 = Fixture<std::uint32_t>([](std::size_t n) { return std::uint32_t(70000 * n); });
    CheckEverySlice<std::uint32_t>(v32, v32, plain, [](std::size_t n) { return std::uint32_t(70000 * n); });
    // The number is stored in both the high and the low half, so losing either half of the 64 bits
    // shows up.
    const auto v64 = Fixture<std::uint64_t>([](std::size_t n) { return (std::uint64_t(n) << 40) + n; });
    CheckEverySlice<std::uint64_t>(v64, v64, plain, [](std::size_t n) { return (std::uint64_t(n) << 40) + n; });
}

TEST(SliceKernels, GrayOfSixteenBitVolumesIsTheHighByteWhateverTheLabels)
{
    const SlicePlainContext plain;
    // The low byte is full, so taking the high byte gives n while rounding to the nearest would
    // give n + 1.
    const auto v16 = Fixture<std::uint16_t>([](std::size_t n) { return std::uint16_t(n * 256 + 0xFF); });
    // The labels 99 - n lie between 75 and 98 and never equal the expected 1 to 24, so a pixel
    // taken from the label array would be noticed.
    const auto labels = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(99 - n); });
    CheckEverySlice<std::uint8_t>(v16, labels, plain, [](std::size_t n) { return std::uint8_t(n); });
    CheckEverySlice<std::uint8_t>(v16, v16, plain, [](std::size_t n) { return std::uint8_t(n); });
    // An 8-bit volume with 16-bit labels is copied.
    const auto v8 = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n + 100); });
    const auto labels16 = Fixture<std::uint16_t>([](std::size_t n) { return std::uint16_t(n); });
    CheckEverySlice<std::uint8_t>(v8, labels16, plain, [](std::size_t n) { return std::uint8_t(n + 100); });
}

TEST(SliceKernels, ArraysOfAnyStorageOrderArePairedByIndex)
{
    const SlicePlainContext plain;
    const auto cOrder = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n); }, boost::c_storage_order());
    CheckEverySlice<std::uint8_t>(cOrder, cOrder, plain, [](std::size_t n) { return std::uint8_t(n); });

    // Colours of a Fortran-order volume overlaid by C-order labels: each
    // pixel takes the label of its own voxel.
    const std::vector<ON_Color> volumeColors = RampTable();
    // Code 141 shows the plain volume colour. A label outside 31 to 54 would thus give a pixel
    // that differs from the expected segment colour.
    std::vector<ON_Color> segmentColors(65536, ON_Color(0, 0, 0, 141));
    for (std::size_t n = 1; n <= 24; ++n)
        segmentColors[n + 30] = ON_Color(int(n), 1, 2, 251);
    // No quantizer is needed, because 8-bit voxels index the volume table directly.
    SliceColorContext color{nullptr, true, volumeColors.data(), segmentColors.data()};
    const auto volume = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n); });
    const auto labels = Fixture<std::uint16_t>([](std::size_t n) { return std::uint16_t(n + 30); },
                                               boost::c_storage_order());
    CheckEverySlice<ON_Color>(volume, labels, color, [](std::size_t n) { return ON_Color(int(n), 1, 2, 200); });
}

TEST(SliceKernels, ColourPixelsComeFromTheTableOrTheQuantizer)
{
    const std::vector<ON_Color> table = RampTable();
    const TimesTen quantizer;
    // The overlay is off, so the segment table may be null.
    SliceColorContext color{&quantizer, false, table.data(), nullptr};
    const auto v8 = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n * 10); });
    CheckEverySlice<ON_Color>(v8, v8, color, [&](std::size_t n) { return table[n * 10]; });
    // Integer voxels index the table themselves even though a quantizer is set. Through the
    // quantizer, the value 2000 would lead to entry 20000 instead of entry 2000.
    const auto v16 = Fixture<std::uint16_t>([](std::size_t n) { return std::uint16_t(n * 2000); });
    CheckEverySlice<ON_Color>(v16, v16, color, [&](std::size_t n) { return table[n * 2000]; });
    const auto vf = Fixture<float>([](std::size_t n) { return float(n); });
    CheckEverySlice<ON_Color>(vf, vf, color, [&](std::size_t n) { return table[n * 10]; });
    const auto vd = Fixture<ON_3dVector>([](std::size_t n) { return ON_3dVector(double(n), 0, 0); });
    CheckEverySlice<ON_Color>(vd, vd, color, [&](std::size_t n) { return table[n * 10]; });

    // The base quantizer maps everything to entry 0.
    const VyvModelDrawer::VoxelQuantizer base;
    // The context only points to its quantizer, so changing the pointer is enough to make the same
    // float volume come out in one colour.
    color.quantizer = &base;
    CheckEverySlice<ON_Color>(vf, vf, color, [&](std::size_t) { return table[0]; });
}

TEST(SliceKernels, SegmentColourCodesDecideTheOverlay)
{
    const ON_Color volumeColor(10, 20, 30, 200);
    std::vector<ON_Color> volumeColors(65536, volumeColor);
    // The alpha of 0 is only a start value, since each case below puts its own code into the alpha
    // of the segment entry.
    const ON_Color segmentRGB(90, 80, 70, 0);
    const auto withAlpha = [](ON_Color c, int alpha) {
        c.SetAlpha(alpha);
        return c;
    };
    const auto fractional = [](ON_Color c, double f) {
        c.SetFractionalAlpha(f);
        return c;
    };
    struct Case {
        int code;
        ON_Color expected;
    };
    // The alpha of a segment entry is a code, not an opacity. Codes 40 and 150 give a zero pixel,
    // 141 the volume colour and 251 the segment colour with the volume's alpha. The two
    // half-opaque cases lie 50 above the low ends 40 and 150: 90 fades the volume colour and 200
    // the segment colour.
    const Case cases[] = {
        {40, ON_Color(0u)},
        {90, fractional(volumeColor, 0.5)},
        {141, volumeColor},
        {150, ON_Color(0u)},
        {200, fractional(segmentRGB, 0.5)},
        {251, withAlpha(segmentRGB, 200)},
    };
    const SliceVolume<std::uint8_t> volume = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n); });
    // Each label is 0, but the whole table is filled with the tested code, so the outcome does not
    // depend on the entry looked up.
    const SliceVolume<std::uint8_t> labels = Fixture<std::uint8_t>([](std::size_t) { return std::uint8_t(0); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<ON_Color> segmentColors(65536, withAlpha(segmentRGB, c.code));
        const SliceColorContext color{nullptr, true, volumeColors.data(), segmentColors.data()};
        SliceImagePtr<ON_Color> image;
        const AxisSlice slice{2, 1};
        ConvertSliceByDir(&slice, false, &volume, &labels, &color, &image);
        ASSERT_TRUE(image);
        for (std::size_t i = 0; i < image->num_elements(); ++i)
            EXPECT_EQ(unsigned(image->data()[i]), unsigned(c.expected));
        // The same labels without the overlay leave the volume colour.
        const SliceColorContext plainColors{nullptr, false, volumeColors.data(), segmentColors.data()};
        ConvertSliceByDir(&slice, false, &volume, &labels, &plainColors, &image);
        EXPECT_EQ(unsigned(image->data()[0]), unsigned(volumeColor));
    }
}

TEST(SliceKernels, AnInvalidSegmentCodeOnARowThreadReachesTheCaller)
{
    // Axis 0 of the fixture has two rows: more threads than rows on any
    // machine with more than two cores, and the failing row is the last.
    std::vector<ON_Color> volumeColors(65536, ON_Color(1, 2, 3, 4));
    // The list includes the values next to the valid codes: 39 is below 40, 142 and 149 lie
    // between 141 and 150, and 252 is above 251.
    for (int code : {30, 0, 255, 39, 142, 149, 252}) {
        SCOPED_TRACE(code);
        std::vector<ON_Color> segmentColors(65536, ON_Color(0, 0, 0, 141));
        // Only entry 7 carries the bad code, so the conversion fails at the one voxel with that
        // label and not at the start.
        segmentColors[7] = ON_Color(0, 0, 0, code);
        const SliceColorContext color{nullptr, true, volumeColors.data(), segmentColors.data()};
        const auto volume = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n); });
        // Number 23 is voxel (2, 2, 1), because 1 + 2 + 8 + 12 = 23. In slice 2 of axis 0 it is
        // pixel (2, 1), the last pixel of the last row.
        const auto labels = Fixture<std::uint16_t>([](std::size_t n) { return std::uint16_t(n == 23 ? 7 : 0); });
        SliceImagePtr<ON_Color> image;
        const AxisSlice slice{0, 2};
        // In C++ an exception that escapes a thread's function ends the program. The kernel
        // therefore has to carry it over to the calling thread, where it arrives with its text
        // intact.
        EXPECT_EQ(RuntimeErrorText([&] { ConvertSliceByDir(&slice, false, &volume, &labels, &color, &image); }),
                  "invalid segment color encoding");
    }
}

TEST(SliceKernels, RefusedRequestsThrowBeforeTheImageIsReplaced)
{
    const auto v8 = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n); });
    const auto vd = Fixture<double>([](std::size_t n) { return double(n); });
    const auto vf = Fixture<float>([](std::size_t n) { return float(n); });
    const std::vector<ON_Color> table = RampTable();
    const SlicePlainContext plain;
    const SliceColorContext color{nullptr, false, table.data(), table.data()};
    const SliceColorContext overlay{nullptr, true, table.data(), table.data()};
    // One layer more than the volume along z. Slice 0 exists in both arrays, so the refusal has to
    // come from comparing the extents.
    SliceVolume<std::uint8_t> other(boost::extents[4][3][3], boost::fortran_storage_order());

    // These second owners keep the old images alive, so the comparisons after each refused call
    // show whether the caller's pointer still names the same object.
    const auto previous = std::make_shared<SliceImage<std::uint8_t>>(boost::extents[1][1]);
    const auto previousColor = std::make_shared<SliceImage<ON_Color>>(boost::extents[1][1]);
    SliceImagePtr<std::uint8_t> gray = previous;
    SliceImagePtr<ON_Color> colour = previousColor;
    const AxisSlice axis3{3, 0}, axisMinus{-1, 0}, tooFar{2, 2}, negative{0, -1}, good{2, 0};
    struct Case {
        const char* text;
        std::function<void()> call;
    };
    // A gray image needs the plain context and a colour image the colour context; the crossed
    // pairs are refused. The float volume with an overlay lacks a quantizer too, yet the segment
    // type is reported, so that check comes first.
    const Case cases[] = {
        {"invalid dir", [&] { ConvertSliceByDir(&axis3, false, &v8, &v8, &plain, &gray); }},
        {"invalid dir", [&] { ConvertSliceByDir(&axisMinus, false, &v8, &v8, &plain, &gray); }},
        {"invalid slice index", [&] { ConvertSliceByDir(&tooFar, false, &v8, &v8, &plain, &gray); }},
        {"invalid slice index", [&] { ConvertSliceByDir(&negative, false, &v8, &v8, &plain, &gray); }},
        {"segment array does not match the volume",
         [&] { ConvertSliceByDir(&good, false, &v8, &other, &plain, &gray); }},
        {"unsupported conversion type", [&] { ConvertSliceByDir(&good, false, &vd, &vd, &plain, &gray); }},
        {"unsupported conversion type", [&] { ConvertSliceByDir(&good, false, &v8, &v8, &color, &gray); }},
        {"unsupported conversion type", [&] { ConvertSliceByDir(&good, false, &v8, &v8, &plain, &colour); }},
        {"unsupported segment type", [&] { ConvertSliceByDir(&good, false, &vf, &vf, &overlay, &colour); }},
        {"no voxel quantizer", [&] { ConvertSliceByDir(&good, false, &vf, &vf, &color, &colour); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RuntimeErrorText(c.call), c.text);
        EXPECT_EQ(gray, previous);
        EXPECT_EQ(colour, previousColor);
    }
}

TEST(SliceKernels, SlicesWithoutPixelsAreEmptyImagesForEveryCombination)
{
    // The y extent is 0, so a slice along axis 0 is 0 pixels wide and 2 rows high.
    const SliceVolume<double> flat(boost::extents[3][0][2], boost::fortran_storage_order());
    const SlicePlainContext plain;
    SliceImagePtr<std::uint8_t> gray;
    const AxisSlice slice{0, 1};
    // Double to 8-bit gray is refused when there are pixels to convert. Here the call must
    // succeed, so the empty slice has to be recognised before the combination of types is judged.
    ConvertSliceByDir(&slice, true, &flat, &flat, &plain, &gray);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->shape()[0], 0u);
    EXPECT_EQ(gray->shape()[1], 2u);
    EXPECT_EQ(gray->num_elements(), 0u);
}

TEST(SliceKernels, EveryCallMakesANewImageAndOtherOwnersKeepTheOld)
{
    const auto v8 = Fixture<std::uint8_t>([](std::size_t n) { return std::uint8_t(n); });
    const SlicePlainContext plain;
    SliceImagePtr<std::uint8_t> image;
    const AxisSlice first{2, 0}, second{2, 1};
    ConvertSliceByDir(&first, false, &v8, &v8, &plain, &image);
    // A second owner, as a viewer holding the earlier picture might be. The next call must put a
    // new image into the caller's pointer instead of writing into this one.
    const SliceImagePtr<std::uint8_t> kept = image;
    ConvertSliceByDir(&second, false, &v8, &v8, &plain, &image);
    EXPECT_NE(image, kept);
    // The first pixels are voxel (0, 0, 0) with number 1 and voxel (0, 0, 1) with number 13, so
    // the old image still shows layer 0 after the second call.
    EXPECT_EQ(kept->data()[0], 1);
    EXPECT_EQ(image->data()[0], 13);
}
