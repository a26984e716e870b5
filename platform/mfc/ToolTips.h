// Tool tips of windows: what a window tells the framework's tool-tip window
// about the tool under the mouse (TOOLINFO) and the record that asks for a
// tool's text (NMTTDISPINFOW, notification TTN_NEEDTEXTW, whose sender is
// the tool-tip window with control identifier 0). Windows numbering.
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/WinUser.h"

inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_NOTBUTTON = 0x80000000u;
inline constexpr UINT TTN_NEEDTEXTW = static_cast<UINT>(-530);
// A tool whose text is asked for when it is needed.
inline wchar_t* const LPSTR_TEXTCALLBACKW = reinterpret_cast<wchar_t*>(static_cast<intptr_t>(-1));

struct TOOLINFO {
    UINT cbSize = sizeof(TOOLINFO);
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    UINT_PTR uId = 0;
    RECT rect{};
    wchar_t* lpszText = nullptr;
    LPARAM lParam = 0;
};

struct NMTTDISPINFOW {
    NMHDR hdr;
    wchar_t* lpszText = nullptr;
    wchar_t szText[80] = {};
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
using TOOLTIPTEXTW = NMTTDISPINFOW;
