/*
 * Checks that showing a voxel image sets up the view's quantizer, the frame's voxel palette and,
 * for normal volumes, the image's own segment labels so that they agree. The fixture opens a view
 * on a document; a test adds an image to the model's work body, calls UpdateVoxelDisplay, then
 * reads the quantizer from the view's model drawer and the preset from the palette. The second
 * argument of that call picks the path: true for the result of a conversion, false for an imported
 * volume. Images stay in the body until erased, so a test that shows several in turn removes the
 * previous one first.
 */
#include "app/frame/VoxelDisplaySetup.h"

#include "core/volumedisplay/VoxelQuantizers.h"
#include "core/model/VymBody.h"
#include "core/model/VymMaterial.h"
#include "core/drawer/VyvModelDrawer.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/voxel/VoxelTestImages.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using VoxelTest::ImagePtr;
using VoxelTest::MakeFilledImage;
using VoxelTest::OnFace;

// A normal's label: +z 1, x 64, -z 127; the zero, unset or undefined normal
// 0; a normal a little longer than one stays inside acos's domain.
TEST(NormalDirectionLabel, LabelsByTheAngleToZ)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ON_3dVector normal;
        int label;
    };
    // Label 64 is the midpoint of 1 and 127, so both perpendicular normals land there whatever
    // their azimuth. The 1.0000001f entries exceed 1 even as floats, where a bare acos would
    // return NaN. The FLT_MIN vector is not zero in double precision, yet it must count as zero.
    const std::vector<Case> cases = {
        {ON_3dVector(0, 0, 1), 1},
        {ON_3dVector(1, 0, 0), 64},
        {ON_3dVector(0, -1, 0), 64},
        {ON_3dVector(0, 0, -1), 127},
        {ON_3dVector(0, 0, 1.0000001f), 1},
        {ON_3dVector(0, 0, -1.0000001f), 127},
        {ON_3dVector(0, 0, 3), 1},
        {ON_3dVector(0, 0, 0), 0},
        {ON_3dVector(FLT_MIN, FLT_MIN, FLT_MIN), 0},
        {ON_3dVector(nan, 0, 1), 0},
        {ON_3dVector(0, 0, nan), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalDirectionLabel(c.normal), c.label) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
}

namespace {

class VoxelDisplay : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        view = Open<CTarnwickView>(true);
        // A fatal failure in SetUp keeps the test body from running, which lets Quantizer()
        // dereference the drawer unchecked.
        ASSERT_NE(view->GetModelDrawer(), nullptr);
    }
    void Show(const ImagePtr& image) { document.GetVymModel()->GetWorkBody()->AddShape(image); }
    boost::intrusive_ptr<Vy::VymModel> Model() { return document.GetVymModel(); }
    // Returns a snapshot, so it has to be called again after an update to see new values.
    VyUI::VoxelDialog::PresetData Palette()
    {
        VyUI::VoxelDialog::PresetData preset;
        frame.GetVoxelPalette().GetParameter(preset);
        return preset;
    }
    std::shared_ptr<const VoxelQuantizer> Quantizer() { return view->GetModelDrawer()->GetVoxelQuantizer(); }

    CTarnwickView* view = nullptr;
};

} // namespace

// Nothing is touched without a raster image.
TEST_F(VoxelDisplay, AViewWithoutVoxelsIsLeftAlone)
{
    // Holding the shared pointer keeps the old quantizer alive, so a replacement could not reuse
    // its address and pass the equality check below.
    const auto before = Quantizer();
    VyUI::VoxelDialog::PresetData changed;
    // 77 differs from the nV values the other tests expect from an update, so an overwrite would
    // show.
    changed.nV = 77;
    frame.GetVoxelPalette().SetParameter(changed);
    UpdateVoxelDisplay(view, true, true);
    UpdateVoxelDisplay(view, false, true);
    EXPECT_EQ(Quantizer(), before);
    EXPECT_EQ(Palette().nV, 77);
}

// A distance volume of the conversion gets the distance quantizer and the
// threshold at the index of 0; an 8-bit one keeps the quantizer and gets
// 128. The offset always reaches the palette.
TEST_F(VoxelDisplay, AConversionResultIsShownAtItsSurface)
{
    const ImagePtr distances = MakeFilledImage<float>(Model(), {4, 4, 4}, [](size_t x, size_t y, size_t z) {
        return OnFace(x, y, z, 4) ? -3.0f : 1.0f;
    });
    distances->SetOffset(7);
    Show(distances);
    UpdateVoxelDisplay(view, true, true);
    const auto quantizer = std::dynamic_pointer_cast<const DistanceVoxelQuantizer>(Quantizer());
    ASSERT_NE(quantizer, nullptr);
    const VyUI::VoxelDialog::PresetData preset = Palette();
    EXPECT_EQ(preset.nV, static_cast<int>(quantizer->Quantize(0.0)));
    // The line above compares the palette with the quantizer itself; the literal also pins the
    // scale: 0.75 * 65535 = 49151.25, giving 49151.
    EXPECT_EQ(preset.nV, 49151);   // 0 lies at 3/4 of [-3, 1]
    EXPECT_EQ(preset.colorV, static_cast<unsigned>(Vy::VymMaterial::GetDefaultDiffuse(0)) & 0xFFFFFFu);
    EXPECT_EQ(frame.GetVoxelPalette().GetOffset(), 7);

    // AddShape adds to the body rather than replacing, so the float volume must go before the
    // 8-bit one is shown.
    Model()->GetWorkBody()->EraseShape(distances);
    Show(MakeFilledImage<unsigned char>(Model(), {3, 3, 3}, [](size_t x, size_t, size_t) { return x ? 255 : 0; }));
    UpdateVoxelDisplay(view, true, true);
    EXPECT_EQ(Quantizer(), quantizer);
    EXPECT_EQ(Palette().nV, 128);
    // The second image has no offset set, so the 7 left by the first must be overwritten.
    EXPECT_EQ(frame.GetVoxelPalette().GetOffset(), 0);
}

// A normal volume of the conversion is binarised, labelled by direction
// into segments of its own extents, and its 127 segments are coloured from
// red (+z) to blue (-z).
TEST_F(VoxelDisplay, ANormalVolumeIsLabelledByDirection)
{
    // The slice z = 0 holds +z, +x and -z along x; the slice z = 1 holds zero normals at y = 0 and
    // unset ones at y = 1.
    const ImagePtr normals = MakeFilledImage<ON_3fVector>(Model(), {3, 2, 2}, [](size_t x, size_t y, size_t z) {
        if (z == 1)
            return y ? UnsetVoxelNormal : ON_3fVector(0, 0, 0);
        return x == 0 ? ON_3fVector(0, 0, 1) : x == 1 ? ON_3fVector(1, 0, 0) : ON_3fVector(0, 0, -1);
    });
    Show(normals);
    UpdateVoxelDisplay(view, true, true);
    EXPECT_NE(std::dynamic_pointer_cast<const BinarizeVectorVoxelQuantizer>(Quantizer()), nullptr);
    // The cast to a reference throws if the segments hold another type, and otherwise reads the
    // image's own volume without copying it.
    const auto& labels = boost::any_cast<const UCharVolume&>(normals->GetAnySegments());
    ASSERT_EQ(VolumeExtents(labels), (std::array<size_t, 3>{3, 2, 2}));
    for (size_t y = 0; y < 2; ++y) {
        EXPECT_EQ(labels[0][y][0], 1);
        EXPECT_EQ(labels[1][y][0], 64);
        EXPECT_EQ(labels[2][y][0], 127);
        for (size_t x = 0; x < 3; ++x)
            EXPECT_EQ(labels[x][y][1], 0);
    }
    const auto segments = Palette().segments;
    ASSERT_EQ(segments.size(), 127u);
    struct Hue {
        size_t index;
        COLORREF color;
    };
    // Label 0 has no segment, so label n sits at index n - 1. Index 63 is halfway from 0 to 126,
    // and green is halfway in hue from red (0 degrees) to blue (240).
    for (const Hue& h : {Hue{0, RGB(255, 0, 0)}, Hue{63, RGB(0, 255, 0)}, Hue{126, RGB(0, 0, 255)}}) {
        EXPECT_EQ(segments[h.index].id, h.index + 1);
        EXPECT_EQ(segments[h.index].color, h.color) << h.index;
        EXPECT_TRUE(segments[h.index].name.empty());
    }
}

// An imported volume: 8-bit values span the range of the values between 0
// and 255 (widened by one); float and vector volumes get the general
// quantizer over the whole 16-bit scale; the labels present are listed as
// named segments.
TEST_F(VoxelDisplay, AnImportedVolumeGetsDefaultsFromItsValues)
{
    struct Case {
        std::vector<unsigned char> values;
        int lo, hi, nV;
    };
    // In {0, 10, 200} the 0 is ignored, so 10 - 1 = 9 and 200 + 1 = 201, with nV midway at 105.
    // The other two have nothing strictly between 0 and 255 and fall back to the full range, whose
    // midpoint 127.5 is cut to 127.
    const std::vector<Case> cases = {{{0, 255}, 0, 255, 127}, {{0, 10, 200}, 9, 201, 105}, {{0}, 0, 255, 127}};
    for (const Case& c : cases) {
        const ImagePtr image = MakeFilledImage<unsigned char>(
            Model(), {3, 1, 1}, [&](size_t x, size_t, size_t) { return c.values[x % c.values.size()]; });
        Show(image);
        UpdateVoxelDisplay(view, false, true);
        const VyUI::VoxelDialog::PresetData preset = Palette();
        EXPECT_EQ(preset.range[0], c.lo);
        EXPECT_EQ(preset.range[1], c.hi);
        EXPECT_EQ(preset.nV, c.nV);
        EXPECT_EQ(preset.nS[1], c.lo);
        EXPECT_EQ(preset.nE[0], c.hi);
        EXPECT_EQ(preset.nAlphaE[0], 127);
        Model()->GetWorkBody()->EraseShape(image);
    }

    const ImagePtr labelled =
        MakeFilledImage<float>(Model(), {2, 1, 1}, [](size_t x, size_t, size_t) { return x ? 4.0f : -4.0f; });
    // The reference matters: a cast by value would fill a copy and leave the image unlabelled.
    auto& labels = boost::any_cast<UCharVolume&>(labelled->GetModifiableAnySegments());
    labels.resize(boost::extents[2][1][1]);
    labels[0][0][0] = 5;
    labels[1][0][0] = 0;
    Show(labelled);
    UpdateVoxelDisplay(view, false, true);
    const auto general = std::dynamic_pointer_cast<const GeneralVoxelQuantizer>(Quantizer());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->Quantize(4.0), 65535u);
    const VyUI::VoxelDialog::PresetData preset = Palette();
    EXPECT_EQ(preset.range[0], 0);
    EXPECT_EQ(preset.range[1], 65535);
    // Unlike in the normal volume, label 0 gets a segment too, and the list runs by id although 5
    // comes first along x.
    ASSERT_EQ(preset.segments.size(), 2u);
    EXPECT_EQ(preset.segments[0].id, 0);
    EXPECT_EQ(preset.segments[0].name, L"セグメント00000");
    EXPECT_EQ(preset.segments[1].id, 5);
    EXPECT_EQ(preset.segments[1].name, L"セグメント00005");
    // The colour is looked up by label, 5, not by position in the list, 1; the mask drops the top
    // byte from the comparison.
    EXPECT_EQ(preset.segments[1].color,
              static_cast<unsigned>(view->GetModelDrawer()->GetSegmentColorTable()[5]) & 0xFFFFFFu);
}
