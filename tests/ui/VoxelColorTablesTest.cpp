// The volume and segment colour tables of the voxel display palette.
#include "ui/VoxelColorTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace VyUI;

struct Rgba {
    int r, g, b, a;
};

// Compares all four channels and names the value on failure, since one test checks many entries.
void ExpectEntry(const ColorTable65536& table, int v, Rgba e)
{
    const ON_Color c = table[static_cast<size_t>(v)];
    EXPECT_EQ(c.Red(), e.r) << "value " << v;
    EXPECT_EQ(c.Green(), e.g) << "value " << v;
    EXPECT_EQ(c.Blue(), e.b) << "value " << v;
    EXPECT_EQ(c.Alpha(), e.a) << "value " << v;
}

TEST(VolumeColorTable, ThresholdDisplayColoursFromTheThresholdUpOrDown)
{
    // A table of 65536 colours is large for the stack, so the tests keep it on the heap and
    // rebuild it in place; each build must therefore overwrite what the last one left.
    auto table = std::make_unique<ColorTable65536>();
    VolumeColorParameters p;
    p.thresholdValue = 1000;
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 999, {3, 3, 3, 0});   // 999 * 255 / 65535 truncated
    ExpectEntry(*table, 1000, {152, 251, 152, 255});
    ExpectEntry(*table, 65535, {152, 251, 152, 255});
    // Inverted, the threshold value itself stays coloured: 1000 and below are painted, 1001 is the
    // first grey one.
    p.invert = true;
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 1000, {152, 251, 152, 255});
    ExpectEntry(*table, 1001, {3, 3, 3, 0});
    p.invert = false;
    // Without the limit to 65535 no value would reach the threshold, and the last entry would be
    // grey.
    p.thresholdValue = 70000;   // treated as 65535
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 65534, {254, 254, 254, 0});
    ExpectEntry(*table, 65535, {152, 251, 152, 255});
    // The brightness bends the grey ramp: (v / 65535) ^ (1 / 2).
    p.brightness = 2;
    // The highest threshold leaves 16384 on the grey ramp, where brightness 2 gives 255 * 0.5 =
    // 127 instead of the 63 of the straight ramp.
    p.thresholdValue = 65535;
    BuildVolumeColorTable(p, *table);
    const int expected = static_cast<int>(255.0 * std::sqrt(16384.0 / 65535.0));
    ExpectEntry(*table, 16384, {expected, expected, expected, 0});
}

TEST(VolumeColorTable, RegionsRampKeepColoursWithTheirEndsAndFillTheGaps)
{
    auto table = std::make_unique<ColorTable65536>();
    VolumeColorParameters p;
    p.threshold = false;
    // A reference, so later changes to r change region 1 of the parameters directly.
    VolumeColorRegion& r = p.regions[0];
    r.on = true;
    r.lowerColor = RGB(0, 0, 0);
    r.upperColor = RGB(200, 100, 50);
    r.lowerAlpha = 0;
    r.upperAlpha = 200;

    // With equal ends there is no width to divide by, so the middle of both colours and alphas is
    // used: (0 + 200) / 2 = 100.
    r.lower = r.upper = 100;   // one value: halfway
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 100, {100, 50, 25, 100});

    // The ends are swapped together with their colours: 200 keeps the lower colour with alpha 0,
    // and 100 the upper colour with alpha 200.
    r.lower = 200;   // upside down: each colour stays with its value
    r.upper = 100;
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 100, {200, 100, 50, 200});
    EXPECT_EQ((*table)[200].Alpha(), 0);
    ExpectEntry(*table, 50, {200, 100, 50, 0});   // the gap below takes the colour of 100

    // Outside the region the colour of the nearer end goes on with alpha 0, so only the alpha
    // tells a gap from a painted value.
    r.lower = 1000;
    r.upper = 2000;
    r.lowerColor = RGB(10, 20, 30);
    r.lowerAlpha = 10;
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 0, {10, 20, 30, 0});       // the colour of 1000, transparent
    ExpectEntry(*table, 999, {10, 20, 30, 0});
    ExpectEntry(*table, 2001, {200, 100, 50, 0});  // the colour of 2000
    ExpectEntry(*table, 65535, {200, 100, 50, 0});

    // Region 1 fully opaque wins over region 2.
    p.regions[1] = r;
    // Region 2 is a copy of region 1 taken before the changes below, so both cover 1000 to 2000
    // and overlap at 1500.
    p.regions[1].lowerColor = RGB(0, 0, 255);
    p.regions[1].upperColor = RGB(0, 0, 255);
    r.lowerColor = r.upperColor = RGB(255, 0, 0);
    r.lowerAlpha = r.upperAlpha = 255;
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 1500, {255, 0, 0, 255});
    // Half-opaque region 1 over opaque region 2.
    r.lowerAlpha = r.upperAlpha = 51;   // 0.2
    // Region 1 lies in front: red is 255 * 0.2 = 51, blue 255 * 0.8 = 204, and the alpha 0.2 + 0.8
    // * 1 is full.
    p.regions[1].lowerAlpha = p.regions[1].upperAlpha = 255;
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 1500, {51, 0, 204, 255});
}

TEST(VolumeColorTable, RegionsThatAreTransparentEverywhereLeaveTheTableEmpty)
{
    auto table = std::make_unique<ColorTable65536>();
    VolumeColorParameters p;
    p.threshold = false;
    // With nothing visible the gap filling is skipped too, so the entries are zero in every
    // channel, not just in alpha.
    for (VolumeColorRegion& r : p.regions) {
        r.on = true;
        r.lowerAlpha = r.upperAlpha = 0;
    }
    BuildVolumeColorTable(p, *table);
    for (int v : {0, 1, 30000, 65535})
        ExpectEntry(*table, v, {0, 0, 0, 0});
    // A region outside the values paints nothing.
    p.regions[0].lower = -1;
    p.regions[1].on = false;
    // The region now has a visible end, so it must be the -1 that keeps it out, not its
    // transparency.
    p.regions[0].upperAlpha = 255;
    BuildVolumeColorTable(p, *table);
    ExpectEntry(*table, 30000, {0, 0, 0, 0});
}

TEST(SegmentColorTable, LaterSegmentsWinAndSelectedLabelsShowThePickedColour)
{
    auto table = std::make_unique<ColorTable65536>();
    VoxelSegmentData a;
    a.id = 7;
    a.color = RGB(1, 2, 3);
    // Both segments share label 7, so the one later in the list decides the colour and, through
    // its display type, the alpha of 40.
    VoxelSegmentData b = a;
    b.color = RGB(4, 5, 6);
    b.display_type = 2;
    // Indexed by label, one flag for each of the 65536 values; make_unique starts them all at
    // false.
    auto selected = std::make_unique<bool[]>(65536);
    BuildSegmentColorTable({a, b}, RGB(255, 0, 0), selected.get(), *table);
    // Label 0 belongs to neither segment and gets the default white with alpha 141.
    ExpectEntry(*table, 0, {255, 255, 255, 141});
    ExpectEntry(*table, 7, {4, 5, 6, 40});
    selected[7] = true;
    BuildSegmentColorTable({a, b}, RGB(255, 0, 0), selected.get(), *table);
    // Selection overrides both the segment's colour and the alpha of its display type.
    ExpectEntry(*table, 7, {255, 0, 0, 250});
}

} // namespace
