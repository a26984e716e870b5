// The files of voxel display presets: the preset list "VoxelPreset.xml"
// (root element "m_presets", a map from name to preset in ascending name
// order) and single-preset files ".vop" (root element "data"), XML
// archives of Boost.Serialization as PresetArchive.h writes and reads them.
// Preset class version 3, segment class version 2; older versions are read
// as they were written (version 0: a second "bReverse", no border and pick
// colours; versions 1 and 2: "dWidthB" rounded half away from zero; version
// 1: no "colorP"; segment versions 0 and 1: one "type" for display and
// opacity type, version 0: no "lock").
//
// Reading checks counts (at most 65536 segments, and no more than the rest
// of the file can hold) and the palette's limits (CheckPresetLimits): a
// single-preset file that fails either fails as a whole; in the list file
// a preset outside the limits is left out and the others are kept.
// Everything throws what went wrong (std::exception); writing is all or
// nothing.
#pragma once

#include "ui/VoxelPresetData.h"

#include <map>
#include <string>

namespace VyUI {

using VoxelPresetMap = std::map<std::wstring, VoxelPresetData>;

void WriteVoxelPresetFile(const std::wstring& path, const VoxelPresetData& preset);
VoxelPresetData ReadVoxelPresetFile(const std::wstring& path);
void WriteVoxelPresetList(const std::wstring& path, const VoxelPresetMap& presets);
// Fills presets with what was read before a failure (when it throws), and
// with every preset inside the limits otherwise. fileMissing as in
// ReadPresetArchive.
void ReadVoxelPresetList(const std::wstring& path, VoxelPresetMap& presets, bool* fileMissing = nullptr);

} // namespace VyUI
