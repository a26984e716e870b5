// The user-interface back end: where message boxes, modal dialogs and
// progress displays go.
//
// The system draws no windows. Whatever the Windows program shows on screen
// reaches the user through one back end, current for the whole process:
//  - the terminal (TerminalUiBackEnd, the default): boxes and prompts on
//    stderr, questions asked on a terminal or answered by default without one;
//  - the scripted back end (ScriptedUiBackEnd) of the tests, which records
//    everything and answers from a queue.
// Dialog classes (CDialog) keep their data and validation; a dialog describes
// its fields to the back end and gets the edited values back. The back end
// only presents and asks.
//
// Threads: GetUiBackEnd and SetUiBackEnd may be called from any thread; a
// caller keeps the back end it got alive for the length of its call, even
// when another thread replaces it meanwhile. Every back end serialises its
// own calls, so boxes and dialogs may be shown from worker threads.
#pragma once

#include "platform/win32/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One field of a modal dialog as the back end presents it.
struct UiDialogField {
    int id = 0;                         // the control's identifier, unique in the dialog
    std::wstring label;                 // what the user is asked
    std::wstring value;                 // the current text; the back end writes the edited text here
    std::vector<std::wstring> choices;  // empty: free text; otherwise the value is one of them (or empty)
    bool readOnly = false;              // shown, never asked or edited (a read-only edit box)
};

// A modal dialog as the back end presents it.
struct UiDialogRequest {
    std::wstring title;
    std::vector<UiDialogField> fields;
    // 0 the first time; n when the dialog refused n answers (it then asks
    // again with the values it kept).
    int attempt = 0;
    // Set by the dialog when it reacts to changes as they are made (a
    // selection that updates another control). A back end that lets the user
    // change a field calls it with the field's identifier right after the
    // change; the dialog may then rewrite the values of any field. It runs
    // inside the back end's call and must not call the back end itself.
    std::function<void(UiDialogRequest& request, int changedId)> onChange;
};

// A progress display, open while the object lives; it must be closed before
// the back end that opened it is destroyed. Update and IsStopRequested may be
// called from any thread.
class UiProgressDisplay {
public:
    virtual ~UiProgressDisplay() = default;
    // percent: 0 to 100, negative when unknown (the display then shows a
    // moving snake). status may hold several lines (a log); the newest line is
    // the last one.
    virtual void Update(const std::wstring& status, double percent, double elapsedSeconds) = 0;
    // Whether the user asked to stop (always false without a Stop button).
    virtual bool IsStopRequested() const = 0;
    // The Stop button is disabled from now on (it was pressed, or the work
    // cannot be stopped any more): no further stop request is taken, and a
    // terminal gives Ctrl-C back to its previous handling.
    virtual void DisableStop() {}
};

class UiBackEnd {
public:
    virtual ~UiBackEnd() = default;

    // Shows a box of the type (MessageBox.h) and returns the answer (IDOK ...).
    virtual int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    // Presents the fields and returns IDOK (values edited in place), IDCANCEL,
    // or -1 when the dialog could not be shown.
    virtual INT_PTR RunModalDialog(UiDialogRequest& request) = 0;
    virtual std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) = 0;
};

// The current back end (never null; the terminal until another is set).
std::shared_ptr<UiBackEnd> GetUiBackEnd();
// Makes backEnd current (null: the terminal again) and returns the previous.
std::shared_ptr<UiBackEnd> SetUiBackEnd(std::shared_ptr<UiBackEnd> backEnd);

// Makes a back end current for a scope and puts the previous one back.
class ScopedUiBackEnd {
public:
    explicit ScopedUiBackEnd(std::shared_ptr<UiBackEnd> backEnd) : m_previous(SetUiBackEnd(std::move(backEnd))) {}
    ~ScopedUiBackEnd() { SetUiBackEnd(std::move(m_previous)); }
    ScopedUiBackEnd(const ScopedUiBackEnd&) = delete;
    ScopedUiBackEnd& operator=(const ScopedUiBackEnd&) = delete;

private:
    std::shared_ptr<UiBackEnd> m_previous;
};
