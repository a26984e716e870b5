// The colour tables the voxel display palette gives the model drawers: the
// volume colour table (colour and opacity of each of the 65536 internal
// voxel values) and the segment colour table (colour and encoded display
// mode of each of the 65536 segment labels).
//
// Volume: with the threshold display, values at and above the threshold (at
// and below it when inverted) get the threshold colour, fully opaque, and
// the others the grey ramp of the value range bent by the brightness, fully
// transparent. Otherwise up to two regions paint colour and opacity ramps
// over their value intervals (region 1 over region 2 where both paint), and
// the transparent gaps between get colours interpolated from their
// neighbours, keeping opacity 0. Pure functions; any thread.
#pragma once

#include "platform/opennurbs/ON_Color.h"
#include "platform/win32/WinTypes.h"
#include "ui/VoxelPresetData.h"

#include <array>
#include <vector>

namespace VyUI {

using ColorTable65536 = std::array<ON_Color, 65536>;

struct VolumeColorRegion {
    bool on = false;
    int lower = 0;                        // value of the lower-end colour
    int upper = 65535;                    // value of the upper-end colour
    COLORREF lowerColor = RGB(0, 0, 0);
    COLORREF upperColor = RGB(255, 255, 255);
    int lowerAlpha = 0;                   // 0 to 255
    int upperAlpha = 255;
};

struct VolumeColorParameters {
    bool threshold = true;
    int thresholdValue = 0x7fff;
    COLORREF thresholdColor = RGB(152, 251, 152);
    bool invert = false;
    int rangeLower = 0;                   // below rangeUpper
    int rangeUpper = 65535;
    int brightness = 1;                   // 1 to 5
    VolumeColorRegion regions[2];
};

void BuildVolumeColorTable(const VolumeColorParameters& parameters, ColorTable65536& table);

// Every label white with the volume's opacity, each segment's own entry (a
// later segment with the same id wins), and the picked colour for the
// labels marked selected (selected: 65536 flags, or null for none).
void BuildSegmentColorTable(const std::vector<VoxelSegmentData>& segments, COLORREF pickedColor,
                            const bool* selected, ColorTable65536& table);

} // namespace VyUI
