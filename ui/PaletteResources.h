// Resource identifiers of the palettes of the user-interface library:
// dialog templates, controls, menus, bitmaps, cursors and strings. The
// resources themselves (English and Japanese) are registered by
// PaletteResources.cpp when the library loads.
#pragma once

#include "platform/win32/WinTypes.h"

namespace VyUI {

// ---- Dialog templates -------------------------------------------------------------
inline constexpr UINT IDD_ASSEMBLY_DIALOG = 131;
inline constexpr UINT IDD_CAMERA_DIALOG = 136;
inline constexpr UINT IDD_CAMERA_NAME_DIALOG = 145;
inline constexpr UINT IDD_SEGMENT_SINGLE_DIALOG = 2008;
inline constexpr UINT IDD_VOXEL_DIALOG = 2082;
inline constexpr UINT IDD_SEGMENT_MULTI_DIALOG = 2083;
// The string IDS_VOXEL_RANGE_FORMAT is 2103 as well. Win32 finds a resource by its type together
// with its number, so a dialog template and a string may share one, but two dialog templates may
// not.
inline constexpr UINT IDD_SEGMENT_DATA_DIALOG = 2103;

// ---- Menus, bitmaps, cursors -------------------------------------------------------
inline constexpr UINT IDR_CAMERA_MENU = 4;
// A chosen menu command arrives in WM_COMMAND, as control notifications do, so these two numbers
// must stay apart from the control identifiers of a window that handles both. The strings numbered
// 2101 and 2102 do not clash with them.
inline constexpr UINT IDM_CAMERA_RENAME = 2101;
inline constexpr UINT IDM_CAMERA_DELETE = 2102;
// The numbers do not follow the suffixes: 12 has 148 and 13 has 138.
inline constexpr UINT IDB_GREY_CHECK_12 = 148;
inline constexpr UINT IDB_GREY_CHECK_13 = 138;
inline constexpr UINT IDB_CAMERA_IMAGES = 170;
inline constexpr UINT IDB_ASSEMBLY_IMAGES = 171;
// Cursors share the IDC_ prefix with the controls below, but these are resource numbers, while a
// control's number is looked up within its dialog.
inline constexpr UINT IDC_CURSOR_DRAG_COPY = 134;
inline constexpr UINT IDC_CURSOR_NO_DROP = 135;

// ---- Controls --------------------------------------------------------------------------
inline constexpr int IDC_ASSEMBLY_TREE = 2004;
inline constexpr int IDC_CAMERA_TREE = 2010;
inline constexpr int IDC_CAMERA_ADD = 2013;
inline constexpr int IDC_CAMERA_NAME = 2042;

// ---- Strings -----------------------------------------------------------------------------
inline constexpr UINT IDS_CAMERA_XY = 2084;
inline constexpr UINT IDS_CAMERA_YZ = 2085;
inline constexpr UINT IDS_CAMERA_ZX = 2086;
inline constexpr UINT IDS_CAMERA_XYZ = 2087;
inline constexpr UINT IDS_CAMERA_USER_SETTING = 2088;
inline constexpr UINT IDS_CAMERA_NAME_FORMAT = 2090;
inline constexpr UINT IDS_SEGMENT_NEW = 2091;
inline constexpr UINT IDS_SEGMENT_COLUMN_NAME = 2092;
inline constexpr UINT IDS_CAMERA_INPUT_NAME = 2099;
inline constexpr UINT IDS_CAMERA_DEFAULT = 2100;
inline constexpr UINT IDS_VOXEL_PRESET_FILTER = 2101;
inline constexpr UINT IDS_VOXEL_PRESET_TITLE = 2102;
inline constexpr UINT IDS_VOXEL_RANGE_FORMAT = 2103;
inline constexpr UINT IDS_SEGMENT_COLUMN_DISPLAY = 2104;
inline constexpr UINT IDS_SEGMENT_COLUMN_COLOR = 2105;
// ReportPresetFileNotSaved appends the path with nothing between, so the text itself must end with
// the wanted separator.
inline constexpr UINT IDS_PRESET_FILE_NOT_SAVED = 2108;   // followed by the file

} // namespace VyUI
