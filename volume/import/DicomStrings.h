// The texts of the volume import and export: the string-table entries of
// the volume library (English and Japanese, looked up with
// Vy::LoadResourceString) and the fixed English error texts, in one place so
// that code and tests use the same words.
#pragma once

#include "core/model/ModelErrors.h"
#include "platform/win32/WinTypes.h"

namespace VyDicom {

// "Select a folder of DICOM files to import" (folder dialog title)
inline constexpr UINT IDS_SELECT_DICOM_FOLDER = 1003;
// "Options for Facet generation" (title of the facet option dialog)
inline constexpr UINT IDS_FACET_OPTION_TITLE = 1004;
// "Now, importing DICOM files..." (progress status text)
inline constexpr UINT IDS_IMPORTING_DICOM = 1005;
// "Missing rows tag (0028:0010) in the file"
inline constexpr UINT IDS_MISSING_ROWS_TAG = 1006;
// "Missing columns tag (0028:0011) in the file"
inline constexpr UINT IDS_MISSING_COLUMNS_TAG = 1007;
// "Invalid value for imagePositionPatient tag (0028:0032) found in the file"
inline constexpr UINT IDS_INVALID_POSITION_TAG = 1008;
// "Invalid value for pixelSpacing tag (0028:0030) found in the file"
inline constexpr UINT IDS_INVALID_PIXEL_SPACING_TAG = 1009;
// "Invalid value for pixelSpacing found in the file"
inline constexpr UINT IDS_INVALID_PIXEL_SPACING = 1010;
// "Invalid value for imageOrientationPatient tag (0020:0037) found in the file"
inline constexpr UINT IDS_INVALID_ORIENTATION_TAG = 1011;
// "Invalid pixel size in the files."
inline constexpr UINT IDS_INVALID_PIXEL_SIZE = 1013;
// "Irregular slice gaps in the files."
inline constexpr UINT IDS_IRREGULAR_SLICE_GAPS = 1014;
// "Missing DICOM files in this group for generating voxels" (group list or acquisition-time list failed (voxels))
inline constexpr UINT IDS_NO_VOXEL_GROUP = 1015;
// "Fail to import DICOM files" (raw or mesh extraction failed or cancelled)
inline constexpr UINT IDS_IMPORT_FAILED = 1016;
// "Fail to convert to voxels" (stacking gave no volume)
inline constexpr UINT IDS_CONVERT_TO_VOXEL_FAILED = 1017;
// "Invalid tags found in DICOM files." (stacking gave no volume (with parameters))
inline constexpr UINT IDS_INVALID_DICOM_TAGS = 1018;
// "Fail to locate Group of DICOM files" (group list or acquisition-time list failed (meshes))
inline constexpr UINT IDS_NO_FACET_GROUP = 1019;
// "Attention: display may fail due to the driver not corresponding to OpenGL2.1" (first line of the OpenGL message)
inline constexpr UINT IDS_OPENGL21_WARNING = 1020;
// "A group not selected."
inline constexpr UINT IDS_GROUP_NOT_SELECTED = 1021;
// "A group not found."
inline constexpr UINT IDS_GROUP_NOT_FOUND = 1022;
// The reasons added to IDS_IMPORT_FAILED (with the folder): the converter
// could not be started (its path follows), ended with an error code (%d), or
// left output that cannot be read.
inline constexpr UINT IDS_CONVERTER_NOT_STARTED = 1050;
inline constexpr UINT IDS_CONVERTER_FAILED = 1051;
inline constexpr UINT IDS_CONVERTER_OUTPUT_UNREADABLE = 1052;
// Values that cannot make a usable volume (DicomValueLimits, DicomImporter.h),
// each naming its tag:
// "Value of pixelSpacing tag (0028:0030) out of range (1e-06 to 1e+06 mm) in the file"
inline constexpr UINT IDS_PIXEL_SPACING_OUT_OF_RANGE = 1040;
// "Slice gap from imagePositionPatient tag (0020:0032) out of range (1e-06 to 1e+06 mm) in the files"
inline constexpr UINT IDS_SLICE_GAP_OUT_OF_RANGE = 1041;
// "Value of imagePositionPatient tag (0020:0032) out of range (beyond 1e+15 mm) in the file"
inline constexpr UINT IDS_POSITION_OUT_OF_RANGE = 1042;
// "Value of rescaleSlope tag (0028:1053) out of range in the file"
inline constexpr UINT IDS_RESCALE_SLOPE_OUT_OF_RANGE = 1043;
// "Value of rescaleIntercept tag (0028:1052) out of range in the file"
inline constexpr UINT IDS_RESCALE_INTERCEPT_OUT_OF_RANGE = 1044;
// The notice of an import whose rescaled values the volume could not all
// hold (CString::Format with the number of voxels and the lowest and highest
// value it holds):
// "%llu voxels have values beyond what the volume holds (%d to %d after rescaling); they were set to the nearest of these"
inline constexpr UINT IDS_VOXELS_CLAMPED = 1045;

// Error texts of the volume file readers and writers (the polygonisation
// holds kUnsupportedVoxelType, "unsupported voxel type", without the dot).
using Vy::ModelErrors::kUnsupportedVoxelTypeDot;
inline constexpr const char* kCannotReadMhdi = "can not read mhdi file.";
inline constexpr const char* kUnsupportedMhd = "unsupported mhd file type.";
inline constexpr const char* kVolumePathMissing = "volume path does not exist.";
inline constexpr const char* kTypeFromFileName = "cannot dicide voxel type from file name";
inline constexpr const char* kSizeFromFileName = "cannot dicide voxel size from file name";
inline constexpr const char* kInvalidSegmentSize = "invalid voxel segment size";
inline constexpr const char* kUnsupportedVgiType = "unsupported vgi type";
inline constexpr const char* kInvalidVolumeRange = "invalide volume range";
inline constexpr const char* kVolumePrimitiveNotFound = "unsupported vgi\nvolumeprimitive not found";
// Sizes in a header or a file name that are not positive, or whose product
// (with the element size) does not fit in memory addresses.
inline constexpr const char* kInvalidVolumeSize = "invalid volume size";
// A data file that holds fewer bytes than its block (after any header).
inline constexpr const char* kVolumeFileTooShort = "volume file is shorter than its data block";
// A header value that must be a whole number of its field's range.
inline constexpr const char* kInvalidHeaderNumber = "invalid number in volume header";
// The octree file form cannot carry a leaf value whose sign bit is set.
inline constexpr const char* kNegativeOctreeLeaf = "octree leaf values with the sign bit set cannot be written";
inline constexpr const char* kTooManyOctants = "too many octants for the octree file";
// The heading of an output file that could not be made or fully written
// (Vy::FileNotWrittenError adds its path and the reason).
inline constexpr const wchar_t* kCannotWriteVolumeFile = L"ボクセルファイルの書き出しに失敗しました";
// The notice of an import whose header named data files outside its folder
// (followed by their paths, one a line).
inline constexpr const wchar_t* kDataFilesOutsideHeader = L"The volume data was read from outside the header's folder:";

} // namespace VyDicom
