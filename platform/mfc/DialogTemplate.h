// Dialog templates compiled in: what a Windows dialog resource holds (the
// dialog's size, caption and style, and each control's window class,
// identifier, text, place and style), registered by the module that owns it,
// its resource identifier and its language, and the fixed metrics that turn
// dialog units and texts into pixels.
//
// A library registers its templates while it initialises
// (RegisterDialogTemplate); CDialog::Create and DoModal look them up in the
// module that is MFC's resource handle (AfxGetResourceHandle), in the
// language the resource language selector names (English when none was set
// or the template has no version in that language).
//
// Controls are made from their window class names ("Button", "Edit",
// "Static", "ComboBox", "SysTreeView32", "SysListView32" ...) through a
// factory table; a control class registers its maker once
// (RegisterControlClass). A class without a maker becomes a plain window.
//
// Metrics: the dialog font is "MS Shell Dlg" 8 at 96 dots per inch, whose
// base units are 6 by 13 pixels: x pixels = x units * 6 / 4, y pixels =
// y units * 13 / 8. A text is 6 pixels per character below U+2E80 and 12 for
// wider characters (CJK), 13 pixels high.
//
// Registration and look-up are safe from any thread; nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/mfc/AfxModuleState.h"
#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWnd;

// Resource languages (Windows language identifiers).
inline constexpr WORD LANG_ENGLISH_US = 1033;
inline constexpr WORD LANG_JAPANESE_JP = 1041;

struct DialogControlTemplate {
    std::wstring className;   // window class, as in the resource script
    int id = 0;
    std::wstring text;
    int x = 0;                // dialog units
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD style = 0;          // WS_CHILD, and WS_VISIBLE unless hidden, are added
    DWORD exStyle = 0;
    bool hidden = false;
    std::vector<std::wstring> items;   // a combo box's initial strings (none in Windows templates)
};

struct DialogResource {
    UINT id = 0;
    WORD language = LANG_ENGLISH_US;
    std::wstring caption;
    DWORD style = 0;
    int cx = 0;               // dialog units
    int cy = 0;
    std::wstring fontName = L"MS Shell Dlg";
    int fontSize = 8;
    std::vector<DialogControlTemplate> controls;
};

// Registers a template of the module; a second registration of the same
// module, identifier and language replaces the first.
void RegisterDialogTemplate(HINSTANCE module, DialogResource resource);
// The template of the module in the selected language (English, then any,
// when that language has none); null when the module has no such template.
const DialogResource* FindDialogResource(HINSTANCE module, UINT id);
// The language the look-ups prefer; the selector is asked at each look-up
// (null: English).
void SetResourceLanguageSelector(std::function<WORD()> selector);
WORD GetSelectedResourceLanguage();

// Makes the control object of a window class (case-insensitive name).
void RegisterControlClass(const std::wstring& className, std::function<std::unique_ptr<CWnd>()> maker);
std::unique_ptr<CWnd> MakeControl(const std::wstring& className);

// Fixed metrics.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 13;
inline constexpr int kTextHeight = 13;
CRect DialogUnitsToPixels(int x, int y, int cx, int cy);
int TextExtent(const std::wstring& text);
