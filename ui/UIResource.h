// Resource identifiers of the user-interface library: dialog templates,
// their controls and the entries of its string tables.
#pragma once

#include "platform/win32/WinTypes.h"

namespace VyUI {

// The progress dialog: the short template and the tall one with a log area.
inline constexpr UINT IDD_PROGRESS_DIALOG = 155;
inline constexpr UINT IDD_PROGRESS_LOG_DIALOG = 156;
// Controls of both progress templates.
inline constexpr int IDC_PROGRESS_STOP = 2030;     // the Stop push button
inline constexpr int IDC_PROGRESS_BAR = 2046;      // the enhanced progress bar
inline constexpr int IDC_PROGRESS_STATUS = 2047;   // static text (155) or read-only edit box (156)

// "処理を中止しています..." / "Now, aborting...": shown once Stop was pressed.
inline constexpr UINT IDS_NOW_ABORTING = 2093;
// The folder dialog's question before it makes a typed folder, and its
// message when that fails.
inline constexpr UINT IDS_MAKE_FOLDER = 2094;
inline constexpr UINT IDS_MAKE_FOLDER_FAILED = 2095;
// The caption of the version-information box.
inline constexpr UINT IDS_VERSION_INFORMATION = 2089;
// The clipping dialog's question before it trims.
inline constexpr UINT IDS_DATA_WILL_CHANGE = 2106;
// The status texts of the tessellation utilities' progress dialogs.
inline constexpr UINT IDS_GENERATING_MESH = 2096;
inline constexpr UINT IDS_GENERATING_UV_CURVES = 2097;

} // namespace VyUI
