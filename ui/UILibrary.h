// The user-interface library's module: its instance handle, its string
// tables and its dialog templates.
//
// The library needs no entry code: its run-time classes register themselves
// by name while it initialises, and so do its string tables (Japanese and
// English, looked up with Vy::LoadResourceString). Its dialog templates are
// found through MFC's resource handle: code that creates a dialog of the
// library switches the handle to GetVyrenneUIInstanceHandle() for the call
// (Vy::ResourceHandleSwapper), as on Windows.
//
// Any thread may call these; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/AfxModuleState.h"
#include "platform/win32/WinTypes.h"

#include <string>

namespace VyUI {

// The library's instance handle: the address at which the loader mapped it
// (never null, fixed for the life of the process).
HINSTANCE GetVyrenneUIInstanceHandle();

// Place and size of a control in a template, in dialog units.
struct ControlPlace
{
    int x;
    int y;
    int width;
    int height;
};

// What a dialog template of the library holds that the system uses: its size
// in dialog units, the places of its controls and the texts of its push
// buttons.
struct DialogTemplate
{
    UINT id;
    int width;    // dialog units
    int height;   // dialog units
    ControlPlace bar;          // IDC_PROGRESS_BAR
    ControlPlace status;       // IDC_PROGRESS_STATUS
    ControlPlace stopButton;   // IDC_PROGRESS_STOP
    bool statusIsEditBox;
    const wchar_t* stopButtonJapanese;
    const wchar_t* stopButtonEnglish;
};

// The template `id` of the module that is MFC's resource handle now; null
// when that module is not this library or has no such template.
const DialogTemplate* FindDialogTemplate(UINT id);

// The text of the Stop button of a template in the language of the string
// look-ups.
std::wstring GetStopButtonText(const DialogTemplate& dialogTemplate);

} // namespace VyUI
