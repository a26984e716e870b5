// The texts the command, tool and frame framework shows the user, in one
// place so that code and tests use the same words.
//
// The string-table entries are registered with the core library's tables
// when the library loads (Japanese and English where both exist); load them
// with Vy::LoadResourceString.
#pragma once

#include "platform/win32/WinTypes.h"

namespace Vy {

// Guide text of the focus-point pick: "焦点を指定" / "Pick Focus Point".
inline constexpr UINT IDS_PICK_FOCUS_POINT = 7036;
// Shown when a child frame is closed while a command runs.
inline constexpr UINT IDS_CANNOT_CLOSE_COMMAND_RUNNING = 7037;

// The command base's text for an exception of no known kind.
inline constexpr const wchar_t* kUnknownErrorText = L"Unknown error occurred.";
// The command base's text for a failed allocation: the standard library's own
// words ("std::bad_alloc") tell the user nothing.
inline constexpr const wchar_t* kOutOfMemoryText = L"メモリが足りません";

} // namespace Vy
