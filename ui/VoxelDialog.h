// VoxelDialog: the voxel display palette (value range, threshold and region
// display, presets).
//
// Only the operations that the volume import and export call are declared
// here: the palette itself is built with the palettes of the user-interface
// library. Until then each of them throws std::logic_error
// "VyUI::VoxelDialog::<operation> is not built yet", so callers that are
// given no palette (a null pointer, which they all accept) work and callers
// that are given one fail loudly.
#pragma once

namespace VyUI {

class VoxelDialog
{
public:
    VoxelDialog();
    virtual ~VoxelDialog();
    VoxelDialog(const VoxelDialog&) = delete;
    VoxelDialog& operator=(const VoxelDialog&) = delete;

    // Sets the offset subtracted from every voxel value the palette shows.
    void SetOffset(unsigned short offset);
    // Writes the current display parameters as one preset file (".vop").
    bool ExportPreset(const wchar_t* path);
    // Reads one preset file and applies it to the palette.
    bool ImportPreset(const wchar_t* path);
};

} // namespace VyUI
