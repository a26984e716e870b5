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
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A list view of a dialog (a report view): a table whose rows the user
// selects and, when the dialog sorts, orders by clicking a column header.
struct UiDialogList {
    std::vector<std::wstring> columns;              // the column captions
    std::vector<std::vector<std::wstring>> rows;    // the rows as shown, top first; one text per column
    std::vector<size_t> selected;                   // positions in rows, ascending
    bool multiSelect = false;                       // false: at most one row is selected
    bool sortable = false;                          // a header click reaches the dialog (onColumnClick)
};

// One field of a modal dialog as the back end presents it.
struct UiDialogField {
    int id = 0;                         // the control's identifier, unique in the dialog
    std::wstring label;                 // what the user is asked
    std::wstring value;                 // the current text; the back end writes the edited text here
    std::vector<std::wstring> choices;  // empty: free text; otherwise the value is one of them (or empty)
    bool readOnly = false;              // shown, never asked or edited (a read-only edit box)
    // Present: the field is a list view (value and choices unused); the back
    // end writes the selection here.
    std::optional<UiDialogList> list{};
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
    // inside the back end's call and may call the back end again (a handler
    // that refuses a value says so in a message box, as on Windows): a back
    // end's lock lets its own thread in again.
    // A list field's selection change is a change of that field.
    std::function<void(UiDialogRequest& request, int changedId)> onChange;
    // Whether OK can be pressed now (a dialog may disable it until its fields
    // allow it; onChange may change it). A back end offers OK only while it
    // is enabled.
    bool okEnabled = true;
    // Set by a dialog whose list fields sort: the user clicked the header of
    // `column` (0-based) of list field `fieldId`. The dialog reorders the
    // field's rows (and selection) in place. The same rules as onChange.
    std::function<void(UiDialogRequest& request, int fieldId, int column)> onColumnClick;
    // Push buttons the user may press besides OK and Cancel (identifier,
    // caption); RunModalDialog answers with a pressed button's identifier,
    // the values edited as for OK.
    std::vector<std::pair<int, std::wstring>> buttons{};
    // Whether the dialog has a Cancel button (an about box has OK alone).
    // Without one the user closes it with OK; the end of the input, like the
    // Escape key, still answers IDCANCEL.
    bool cancelOffered = true;
    // The dialog is asked again after one of its push buttons did its work
    // and left it open: its fields were answered already, and the user is
    // back at the buttons (on a screen, the focus is on the button pressed).
    bool afterButton = false;
};

// The system's folder browser as the back end presents it: the user picks a
// folder, or types a path (which may not exist yet).
struct UiFolderRequest {
    std::wstring title;            // the text above the folder tree
    std::wstring folder;           // in: the folder selected at first (may be empty); out: the answer
    std::wstring status;           // the status text under the title
    bool newFolderButton = true;   // whether the browser offers to make a new folder
    int attempt = 0;               // 0 the first time; n after n answers the dialog did not accept
};

// The system's file dialog as the back end presents it.
struct UiFileRequest {
    std::wstring title;
    bool open = true;              // true: choose a file to open; false: a file name to save to
    std::wstring folder;           // the folder shown at first (may be empty)
    std::wstring fileName;         // in: the proposed name (may be empty); out: the answer, a path
                                   // absolute or relative to `folder`
    bool multipleSelection = false;          // in: the user may choose several files
    std::vector<std::wstring> moreFileNames; // out, with multipleSelection: the files chosen after
                                             // fileName, in order (as fileName)
    // (description, patterns separated by ';' such as "*.raw") in the order shown.
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    std::wstring defaultExtension; // without the dot; added by the dialog to a name without one
    int attempt = 0;               // 0 the first time; n after n answers the dialog did not accept
};

// One item of a popup menu as the back end presents it.
struct UiMenuItem {
    std::wstring text;
    UINT id = 0;                       // the command; 0 for a popup item
    bool enabled = true;
    bool checked = false;
    std::vector<UiMenuItem> subItems;  // a popup item's submenu
    bool popup = false;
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
    // the identifier of another push button of request.buttons (values edited
    // in place), or -1 when the dialog could not be shown.
    virtual INT_PTR RunModalDialog(UiDialogRequest& request) = 0;
    virtual std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) = 0;
    // The folder browser: IDOK with the answer in request.folder, IDCANCEL.
    // The base cancels (a back end without a browser).
    virtual INT_PTR BrowseForFolder(UiFolderRequest& request);
    // The file dialog: IDOK with the answer in request.fileName (and, when
    // several files may be chosen, the others in request.moreFileNames),
    // IDCANCEL. The base cancels.
    virtual INT_PTR ChooseFile(UiFileRequest& request);
    // A popup menu: the identifier of the chosen enabled command item, 0 when
    // none was chosen. The base chooses none.
    virtual UINT TrackPopupMenu(const std::vector<UiMenuItem>& items);
    // Whether somebody answers: false when every question takes its default
    // answer unasked (the terminal's back end without a terminal), so that a
    // job can leave out what it would only ask. The base answers true.
    virtual bool IsInteractive() const;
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
