/*
 * Runs work on a second thread while the calling thread keeps the progress dialog up to date.
 * RunPolledWork starts the worker and polls until the worker raises its flag. It then joins the
 * thread and rethrows the work's exception, if there was one, to its own caller.
 */
#include "ui/ProgressDialogPoll.h"

#include "platform/win32/WinUser.h"
#include "ui/ProgressDialogDriver.h"
#include "ui/ShowProgressDialog.h"

#include <atomic>
#include <exception>
#include <thread>

namespace VyUI {

void PollProgressDialog(ShowProgressDialog& dialog, const std::function<bool()>& isFinished,
                        const ProgressPollHooks& hooks, int sleepMs)
{
    do {
        if (dialog.IsStopButtonPushed())
            hooks.requestStop();
        const auto [current, total] = hooks.progress();
        dialog.SetProgressParam(current, total);
        DispatchOnePendingMessage(nullptr, WM_PAINT, WM_PAINT);
        dialog.PumpOwnMessage();
        SleepPeriod(sleepMs);
    } while (!isFinished());
}

void RunPolledWork(ShowProgressDialog& dialog, const std::function<void()>& work, const ProgressPollHooks& hooks,
                   int sleepMs)
{
    // Needs no lock: the worker writes it before it ends, and it is read after the join.
    std::exception_ptr failure;
    std::atomic<bool> over{false};
    std::thread worker([&work, &failure, &over] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached after a failure too; otherwise the polling loop would never end.
        over.store(true, std::memory_order_release);
    });
    // Declared after worker, so it is destroyed first: destroying a std::thread that is still
    // joinable terminates the program.
    struct Joiner
    {
        std::thread& worker;
        const ProgressPollHooks& hooks;
        ~Joiner()
        {
            if (worker.joinable()) {
                // Left by an exception of the loop: ask the work to end.
                hooks.requestStop();
                worker.join();
            }
        }
    } joiner{worker, hooks};
    PollProgressDialog(
        dialog, [&over] { return over.load(std::memory_order_acquire); }, hooks, sleepMs);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace VyUI
