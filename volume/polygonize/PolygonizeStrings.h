// The texts of the polygonisation: its string-table entries and its fixed
// error texts, in one place so that code and tests use the same words.
#pragma once

#include "core/model/ModelErrors.h"
#include "platform/win32/WinTypes.h"

namespace VyDicom {

// "ポリゴンに変換中" / "Now, converting to Polygon...": the progress dialog's
// caption and first status text.
inline constexpr UINT IDS_CONVERTING_TO_POLYGON = 1002;

using Vy::ModelErrors::kUnsupportedVoxelType;
inline constexpr const char* kInvalidMarchingType = "invalid marching type";
inline constexpr const char* kTetrahedraWithAir = "tetrahedra with air is not supported";
inline constexpr const char* kInvalidEdgeIndex = "invalid edge index";
// Given back when the entry is called without a volume.
inline constexpr const char* kNoVolume = "no voxel volume";
// The volume's origin (in world coordinates), its axes or the z offset are
// NaN or infinite: no vertex would have a place.
inline constexpr const char* kFrameNotFinite = "volume frame is not finite";
inline constexpr const wchar_t* kMemoryNotEnough = L"Memory is not enough.";
inline constexpr const wchar_t* kUnknownError = L"Unknown Error.";

} // namespace VyDicom
