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
// All members may be called from any thread (one lock).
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
    void QueueDialogAnswer(INT_PTR answer, std::map<int, std::wstring> values = {});
    void RequestStop();
    // Stop is pressed on each display with a Stop button when it receives its
    // update number `updates` (1: the first update; 0: at once, as RequestStop).
    void RequestStopAtUpdate(size_t updates);

    std::vector<MessageRecord> GetMessages() const;
    // The texts of the boxes shown, in order.
    std::vector<std::wstring> GetMessageTexts() const;
    std::vector<DialogRecord> GetDialogs() const;
    std::vector<ProgressRecord> GetProgressDisplays() const;

    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type) override;
    INT_PTR RunModalDialog(UiDialogRequest& request) override;
    std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) override;

private:
    class Progress;
    struct DialogAnswer {
        INT_PTR answer;
        std::map<int, std::wstring> values;
    };

    mutable std::mutex m_mutex;
    std::deque<int> m_boxAnswers;
    std::deque<DialogAnswer> m_dialogAnswers;
    std::vector<MessageRecord> m_messages;
    std::vector<DialogRecord> m_dialogs;
    std::vector<ProgressRecord> m_progress;
    bool m_stopRequested = false;
    size_t m_stopAtUpdate = 0;   // 0: no stop at a chosen update
};
