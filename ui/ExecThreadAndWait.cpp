/*
 * Runs a work function while a progress dialog shows the state of a status record that both sides
 * share. The work either stays on the calling thread, with the dialog on a thread of its own, or
 * moves to a worker while the calling thread drives the dialog. In both modes the record is marked
 * finished even when the work throws, the other thread is waited for, and only then is the
 * exception passed on to the caller. A press of the stop button is merely a request in the record;
 * the wait lasts until the work returns.
 */
#include "ui/ProgressStatusBase.h"

#include "core/render/VyvAllViewLocker.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/WinUser.h"
#include "ui/ProgressDialogDriver.h"
#include "ui/ShowProgressDialog.h"
#include "ui/ShowProgressDialogThread.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace VyUI {

namespace {

// The bar and the status text of one period.
void ShowProgressState(ShowProgressDialog& dialog, const ProgressStatusBase& status, uint64_t& lastTextID)
{
    if (dialog.IsSnake())
        dialog.StepIt();
    else
        dialog.SetProgressParam(status.GetCurStep(), status.GetTotalSteps());
    // The ID is read before the text. If the work changes both in between, the new text is stored
    // under the old ID and is simply set again next period, whereas the reverse order could leave
    // an old text standing.
    const uint64_t textID = status.GetStatusTextID();
    if (textID != lastTextID) {
        const std::wstring text = status.GetStatusText();
        dialog.SetStatusText(text.c_str());
        lastTextID = textID;
    }
}

} // namespace

void RefreshProgressDialog(ShowProgressDialog& dialog, ProgressStatusBase& status, uint64_t& lastTextID)
{
    if (dialog.IsStopButtonPushed())
        status.RequestStop();
    ShowProgressState(dialog, status, lastTextID);
}

// One last display after the work is done, so the end state is shown even if the work finished in
// mid-period; the stop button is no longer asked.
void ShowFinalProgressState(ShowProgressDialog& dialog, const ProgressStatusBase& status, uint64_t& lastTextID)
{
    ShowProgressState(dialog, status, lastTextID);
    dialog.PollBackEnd();
}

bool DispatchOnePendingMessage(HWND__* window, unsigned minMessage, unsigned maxMessage)
{
    MSG msg;
    if (!::PeekMessage(&msg, window, minMessage, maxMessage, PM_REMOVE))
        return false;
    // PeekMessage hands out WM_QUIT whatever the filter is, so even a paint-only call can remove
    // it. It is posted again for the outer message loop, and false tells the caller that nothing
    // was dispatched.
    if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    return true;
}

void SleepPeriod(int sleepMs)
{
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    else
        std::this_thread::yield();
}

namespace {

// The work on the calling thread, the dialog on a user-interface thread of
// its own.
void RunOnCallingThread(const ProgressWorkFunction& fn, ProgressStatusBase* status, int sleepMs)
{
    std::unique_ptr<ShowProgressDialogThread> thread(static_cast<ShowProgressDialogThread*>(
        RUNTIME_CLASS(ShowProgressDialogThread)->CreateObject()));
    // CWinThread deletes itself at its end by default; here the unique_ptr owns the object, so
    // this must be set before the thread starts.
    thread->m_bAutoDelete = FALSE;
    thread->m_nSleepMs = sleepMs;
    thread->m_pStatus = status;
    thread->CreateThread(0, 0);

    // The exception is held back because the dialog's thread still uses the record and must end
    // before this function is left.
    std::exception_ptr failure;
    try {
        fn(status);
    } catch (...) {
        failure = std::current_exception();
    }
    status->SetFinished();   // wakes the dialog from its period
    thread->WaitForThreadEnd();
    thread.reset();
    if (failure)
        std::rethrow_exception(failure);
}

// The work on a worker thread, the dialog on the calling thread.
void RunOnWorkerThread(const ProgressWorkFunction& fn, ProgressStatusBase* status, int sleepMs)
{
    auto dialog = std::make_unique<ShowProgressDialog>(AfxGetMainWnd(), true, status->IsSnakeMode(), false);
    dialog->Create();
    dialog->SetWindowText(status->GetDialogTitle().c_str());
    if (!status->IsEnableStop())
        dialog->DisableStop();
    // Painted at once, before the worker starts and the loop takes over.
    dialog->Invalidate();
    dialog->UpdateWindow();

    // Held in an optional so that the lock can be released at a chosen point below, between
    // destroying the window and deleting the dialog object.
    std::optional<Vy::VyvAllViewLocker> locker(std::in_place);

    // The worker marks the record finished after the work whatever happened
    // in it, so the loop below always ends; it is joined before the record
    // can go.
    std::exception_ptr failure;
    std::thread worker([&fn, status, &failure] {
        try {
            fn(status);
        } catch (...) {
            failure = std::current_exception();
        }
        status->SetFinished();
    });
    // Destroying a joinable std::thread terminates the program. Declared after the worker and the
    // locker, this guard goes first and joins while the views are still locked.
    struct Joiner
    {
        std::thread& worker;
        ProgressStatusBase* status;
        ~Joiner()
        {
            if (worker.joinable()) {
                // Left by an exception of the loop: ask the work to end.
                status->RequestStop();
                worker.join();
            }
        }
    } joiner{worker, status};

    uint64_t lastTextID = 0;
    // Only paint messages are taken from the thread's general queue, so input for other windows
    // stays there. The wait at the end of a pass is cut short when the work finishes.
    while (!status->IsFinished()) {
        RefreshProgressDialog(*dialog, *status, lastTextID);
        DispatchOnePendingMessage(nullptr, WM_PAINT, WM_PAINT);
        dialog->PumpOwnMessage();
        status->WaitForFinished(sleepMs);
    }
    // After the join the worker can no longer write failure, so it is read below without a lock.
    worker.join();
    ShowFinalProgressState(*dialog, *status, lastTextID);

    dialog->DestroyWindow();
    locker.reset();
    dialog.reset();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void ExecThreadAndWait(const ProgressWorkFunction& fn, ProgressStatusBase* status, int sleepMs, bool workerThread,
                       bool lockViews)
{
    if (!fn || !status)
        throw std::invalid_argument("ExecThreadAndWait: no work function or no progress record");
    if (workerThread) {
        // This mode always locks the views.
        RunOnWorkerThread(fn, status, sleepMs);
    } else if (lockViews) {
        // Lives until the dialog's thread has ended, also when the work throws.
        Vy::VyvAllViewLocker locker;
        RunOnCallingThread(fn, status, sleepMs);
    } else {
        RunOnCallingThread(fn, status, sleepMs);
    }
}

void RunLockedUnderProgressDialog(const ProgressWorkFunction& fn, ProgressStatusBase* status)
{
    ExecThreadAndWait(fn, status, kProgressPeriodMs, false, true);
}

} // namespace VyUI
