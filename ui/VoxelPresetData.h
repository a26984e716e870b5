// The voxel display preset and the segment display record: the values of
// the voxel display palette and of the segment list palette, plain copyable
// structures (VoxelDialog::PresetData and VoxelDialog::SegmentData name
// them).
//
// Voxel values are on one internal unsigned 16-bit scale; colours are
// Windows colour values (red in the low byte); truth values are ints.
// SegmentData's default name is string 2091 ("New" / "新規") in the language
// of the user interface.
#pragma once

#include "platform/opennurbs/ON_Color.h"
#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VyUI {

struct VoxelSegmentData {
    std::uint16_t id = 0;
    // 0 volume colour ("V"), 1 segment colour ("S"), 2 hidden ("X").
    std::uint8_t display_type = 1;
    // 0 the volume's opacity, 1 the opacity below.
    std::uint8_t opacity_type = 1;
    std::uint8_t opacity = 100;   // percent
    COLORREF color = RGB(255, 255, 255);
    std::wstring name;
    bool lock = true;

    VoxelSegmentData();
    VoxelSegmentData(const VoxelSegmentData&);
    VoxelSegmentData& operator=(const VoxelSegmentData&);
    ~VoxelSegmentData();

    // All seven fields equal (the name exactly).
    bool operator==(const VoxelSegmentData& other) const;
    // The segment colour table entry: VyvModelDrawer::EncodeSegmentColor of
    // colour, display type, opacity type and opacity (std::runtime_error
    // "invalid segment display type" / "invalid segment opacity type").
    ON_Color EncodeColor() const;
};

struct VoxelPresetData {
    std::wstring sName;
    int bCheckV = 1;
    int bCheck[2] = {0, 0};
    int bReverse = 0;
    int nV = 0x7fff;
    int nS[2] = {0, 0};
    int nE[2] = {65535, 65535};
    int nAlphaS[2] = {0, 0};
    int nAlphaE[2] = {255, 255};
    int nAlphaB = 255;
    COLORREF colorV = RGB(152, 251, 152);
    COLORREF colorS[2] = {RGB(0, 0, 0), RGB(0, 0, 0)};
    COLORREF colorE[2] = {RGB(255, 255, 255), RGB(255, 255, 255)};
    COLORREF colorP[2] = {RGB(255, 0, 255), RGB(255, 0, 0)};
    COLORREF colorB = RGB(0, 0, 255);
    int nWidthB = 0;
    int range[2] = {0, 65535};
    int brightness = 1;
    std::vector<VoxelSegmentData> segments;

    VoxelPresetData();
    VoxelPresetData(const VoxelPresetData&);
    VoxelPresetData& operator=(const VoxelPresetData&);
    ~VoxelPresetData();
};

// The limits the palettes keep their values in; a preset outside them
// cannot have been written by the palette. Throws std::runtime_error
// "invalid preset: <what>" naming the first value outside: brightness 1 to
// 5, 0 <= range[0] < range[1] <= 65535, opacities 0 to 255, border width 0
// to 10, each segment's display type 0 to 2, opacity type 0 or 1 and
// opacity 0 to 100.
void CheckPresetLimits(const VoxelPresetData& preset);

} // namespace VyUI
