// ScriptedUiBackEnd: the user interface of the tests.
//
// It records every message box, dialog and progress display in the order
// they came, and answers from queues: a box takes the next queued box answer
// (its default button when the queue is empty); a dialog takes the next
// queued dialog answer, whose values replace the fields' texts (with the
// queue empty it answers like a terminal without interaction: OK with the
// values kept, Cancel when the dialog refused them). A queued value for a
// field the dialog does not have, or outside a field's choices, is a fault of
// the script: std::logic_error. After RequestStop every progress display with
// a Stop button reports a stop request. RequestStopAtUpdate presses Stop at a
// chosen step instead: a display with a Stop button reports the request once
// it has received that many updates. A display whose Stop button was
// disabled (DisableStop) reports no request any more.
//
// List fields: a queued dialog answer may carry list actions, done in order
// before the answer is given (also for Cancel): selecting rows (the whole
// selection at once, then onChange of the field) and clicking a column
// header (onColumnClick). An action on a field that is no list, a row
// outside the list, several rows in a single-selection list, or a click on a
// list that does not sort is a fault of the script (std::logic_error). An
// OK answer while the dialog has OK disabled is given all the same (the
// dialog then refuses it, as a disabled button does nothing).
//
// The folder browser, the file dialog and popup menus answer from queues of
// their own and are recorded; with a queue empty they cancel (menus choose
// nothing). A queued menu answer is an item's text path (the texts of the
// popup items down to the command); a path that names no enabled command is
// a fault of the script.
//
// All members may be called from any thread (one lock, which the thread
// holding it may take again: a dialog's change handler may show a box).
#pragma once

#include "platform/win32/UiBackEnd.h"

#include <deque>
#include <map>
#include <mutex>

class ScriptedUiBackEnd : public UiBackEnd {
public:
    struct MessageRecord {
        std::wstring text;
        std::wstring caption;
        UINT type = 0;
        int answer = 0;
    };
    struct DialogRecord {
        UiDialogRequest request;   // as the dialog presented it
        INT_PTR answer = 0;
        UiDialogRequest answered{};   // as it stood when the answer was given
    };
    // One list action of a queued dialog answer.
    struct ListAction {
        int fieldId = 0;
        bool clickColumn = false;     // false: select `rows`
        std::vector<size_t> rows;     // positions as shown at that moment
        int column = 0;
        static ListAction Select(int fieldId, std::vector<size_t> rows) { return {fieldId, false, std::move(rows), 0}; }
        static ListAction ClickColumn(int fieldId, int column) { return {fieldId, true, {}, column}; }
    };
    struct FolderRecord {
        UiFolderRequest request;   // as presented
        INT_PTR answer = 0;
    };
    struct FileRecord {
        UiFileRequest request;     // as presented
        INT_PTR answer = 0;
    };
    struct MenuRecord {
        std::vector<UiMenuItem> items;
        UINT answer = 0;
    };
    struct ProgressRecord {
        std::wstring title;
        bool hasStopButton = false;
        std::vector<std::wstring> statuses;   // one per Update
        std::vector<double> percents;          // one per Update
        bool closed = false;
        bool stopDisabled = false;             // DisableStop was called
    };

    ScriptedUiBackEnd() = default;

    void QueueMessageBoxAnswer(int answer);
    // values: field id -> new text.
    void QueueDialogAnswer(INT_PTR answer, std::map<int, std::wstring> values = {},
                           std::vector<ListAction> listActions = {});
    // The folder the browser answers with (IDOK), or IDCANCEL.
    void QueueFolderAnswer(INT_PTR answer, std::wstring folder = {});
    // The path the file dialog answers with (IDOK), or IDCANCEL.
    void QueueFileAnswer(INT_PTR answer, std::wstring path = {});
    // The paths a dialog that takes several files answers with, in order
    // (std::logic_error when a dialog of one file receives more than one).
    void QueueFileAnswers(std::vector<std::wstring> paths);
    // The text path of the menu command chosen; empty: nothing chosen.
    void QueueMenuAnswer(std::vector<std::wstring> textPath);
    void RequestStop();
    // Stop is pressed on each display with a Stop button when it receives its
    // update number `updates` (1: the first update; 0: at once, as RequestStop).
    void RequestStopAtUpdate(size_t updates);

    std::vector<MessageRecord> GetMessages() const;
    // The texts of the boxes shown, in order.
    std::vector<std::wstring> GetMessageTexts() const;
    std::vector<DialogRecord> GetDialogs() const;
    std::vector<ProgressRecord> GetProgressDisplays() const;
    std::vector<FolderRecord> GetFolderDialogs() const;
    std::vector<FileRecord> GetFileDialogs() const;
    std::vector<MenuRecord> GetMenus() const;

    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type) override;
    INT_PTR RunModalDialog(UiDialogRequest& request) override;
    std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) override;
    INT_PTR BrowseForFolder(UiFolderRequest& request) override;
    INT_PTR ChooseFile(UiFileRequest& request) override;
    UINT TrackPopupMenu(const std::vector<UiMenuItem>& items) override;

private:
    class Progress;
    struct DialogAnswer {
        INT_PTR answer;
        std::map<int, std::wstring> values;
        std::vector<ListAction> listActions;
    };
    struct PathAnswer {
        INT_PTR answer;
        std::wstring path;
    };

    mutable std::recursive_mutex m_mutex;
    std::deque<int> m_boxAnswers;
    std::deque<DialogAnswer> m_dialogAnswers;
    std::vector<MessageRecord> m_messages;
    std::vector<DialogRecord> m_dialogs;
    std::vector<ProgressRecord> m_progress;
    std::deque<PathAnswer> m_folderAnswers;
    struct FileAnswer {
        INT_PTR answer;
        std::vector<std::wstring> paths;
    };
    std::deque<FileAnswer> m_fileAnswers;
    std::deque<std::vector<std::wstring>> m_menuAnswers;
    std::vector<FolderRecord> m_folders;
    std::vector<FileRecord> m_files;
    std::vector<MenuRecord> m_menus;
    bool m_stopRequested = false;
    size_t m_stopAtUpdate = 0;   // 0: no stop at a chosen update
};
