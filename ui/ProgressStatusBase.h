// ProgressStatusBase: the progress and cancel record shared by a long-running
// work function and the progress dialog that watches it.
//
// The work writes its current and total steps, a status text and its result
// into the record and finally marks it finished; the dialog side reads the
// record once per polling period, shows the steps and the text, and turns a
// press of its Stop button into a stop request that the work polls and
// honours by ending early. Callers derive their own records from this class
// (adding the work's inputs and results) and hand the derived record to
// VyUI::ExecThreadAndWait.
//
// Threads: every operation may be called from any thread. The flags and step
// counts are atomics with one writer each (the stop request is written by the
// dialog side, everything else by the work); SetFinished publishes with
// release semantics and IsFinished reads with acquire, so whatever the work
// wrote before marking the record finished is visible to the thread that saw
// it finished. The status text and its change counter are stored together
// under the record's mutex. The title and the presentation flags (enable
// stop, snake, log) are set by the caller before the run.
#pragma once

#include "platform/win32/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace VyUI {

class ProgressStatusBase
{
public:
    ProgressStatusBase();
    virtual ~ProgressStatusBase();
    ProgressStatusBase(const ProgressStatusBase&) = delete;
    ProgressStatusBase& operator=(const ProgressStatusBase&) = delete;

    void SetCurStep(uint64_t nCurStep);
    uint64_t GetCurStep() const;
    void SetTotalSteps(uint64_t nTotalSteps);
    uint64_t GetTotalSteps() const;

    // Stores the text and raises the change counter by one, also when the
    // text did not change, so that the dialog shows it again.
    void SetStatusText(const std::wstring& text);
    // A copy of the text, taken under the record's mutex.
    std::wstring GetStatusText() const;
    // The change counter of the status text (1 for a new record).
    uint64_t GetStatusTextID() const;

    // The caption of the progress dialog; set before the run.
    void SetDialogTitle(const std::wstring& title);
    const std::wstring& GetDialogTitle() const;

    // The stop request: set by the dialog side, polled by the work. It is a
    // latch: nothing clears it.
    void RequestStop();
    bool IsRequestStop() const;

    // Marks the work as over; every waiting loop ends when it sees this, and
    // WaitForFinished returns at once.
    void SetFinished();
    bool IsFinished() const;
    // Waits until the record is finished or the period has passed, whichever
    // comes first (a period of 0 or less only yields); true when finished.
    // The dialog side waits its polling periods so, and so ends with the
    // work instead of a period after it.
    bool WaitForFinished(int periodMs) const;

    void SetSucceeded(bool bSucceeded);
    bool IsSucceeded() const;

    // false: the Stop button is disabled for the whole run.
    void EnableStop(bool bEnable);
    bool IsEnableStop() const;
    // Indeterminate bar (a moving snake) instead of current against total.
    void SetSnakeMode(bool bSnake);
    bool IsSnakeMode() const;
    // The tall dialog with a log area; every changed text replaces the log.
    void SetLogMode(bool bLog);
    bool IsLogMode() const;

private:
    std::atomic<bool> m_bRequestStop{false};
    std::atomic<bool> m_bFinished{false};
    mutable std::mutex m_finishMutex;  // with m_finishedSignal: wakes WaitForFinished
    mutable std::condition_variable m_finishedSignal;
    std::atomic<bool> m_bSucceeded{false};
    std::atomic<uint64_t> m_nCurStep{0};
    std::atomic<uint64_t> m_nTotalSteps{100};
    mutable std::mutex m_mutex;  // guards m_strStatusText together with m_nStatusTextID
    std::wstring m_strStatusText;
    std::atomic<uint64_t> m_nStatusTextID{1};
    std::wstring m_strDialogTitle;
    std::atomic<bool> m_bEnableStop{true};
    std::atomic<bool> m_bSnakeMode{false};
    std::atomic<bool> m_bLogMode{false};
};

// A work function: receives the record (as an untyped pointer) and returns an
// exit code. Plain functions `UINT Work(LPVOID)` and lambdas both fit.
using ProgressWorkFunction = std::function<UINT(void*)>;

// Runs fn with the record under a progress dialog and returns once the record
// is finished and the dialog is gone.
//  - workerThread true: fn runs on a worker thread, the dialog is driven by
//    the calling thread; the views are always locked (lockViews is not
//    consulted). fn must call SetFinished as its last access to the record;
//    when fn throws, the record is marked finished for it.
//  - workerThread false: fn runs on the calling thread, the dialog on a
//    user-interface thread of its own; the record is marked finished after fn
//    returns. lockViews true locks all views for the run.
// sleepMs is the dialog side's polling period (the system uses kProgressPeriodMs).
// An exception that escapes fn still ends the run (the record is finished,
// the dialog closed, every thread joined) and is then rethrown to the caller.
// Before the call the caller sets the title, the flags and the total steps;
// afterwards it reads IsSucceeded, the status text and its own results.
void ExecThreadAndWait(const ProgressWorkFunction& fn, ProgressStatusBase* status, int sleepMs,
                       bool workerThread, bool lockViews);

// The system's polling period of a progress dialog, in milliseconds.
constexpr int kProgressPeriodMs = 10;

// The commands' usual run: fn on the calling thread, the dialog on a thread
// of its own polled every kProgressPeriodMs, every view locked for the run
// (ExecThreadAndWait(fn, status, kProgressPeriodMs, false, true)).
void RunLockedUnderProgressDialog(const ProgressWorkFunction& fn, ProgressStatusBase* status);

} // namespace VyUI
