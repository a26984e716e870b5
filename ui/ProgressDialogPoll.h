// ProgressDialogPoll: the waiting loop of a caller that drives a progress
// dialog itself while its work runs on another thread (document loading,
// the VRML import, the tessellation of B-rep bodies).
//
// One period: a pressed Stop is passed on to the work, the bar shows the
// work's current against total steps, one pending paint message is
// dispatched, the dialog handles its own messages (the back end's Stop among
// them), then the thread sleeps for the period. The loop polls at least once
// and looks at the work's end only after a period: work that ended before the
// first look still shows its progress display once, and what it finished with
// is read after the loop.
//
// Called on the thread that created the dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace VyUI {

class ShowProgressDialog;

// The period of these loops, in milliseconds.
constexpr int kPolledProgressPeriodMs = 1;

// What the loop asks of the work.
struct ProgressPollHooks
{
    // The work's current and total steps for the bar.
    std::function<std::pair<uint64_t, uint64_t>()> progress;
    // A Stop pressed in the dialog; called in every period while it is pressed.
    std::function<void()> requestStop;
};

// Polls until isFinished is true after a period (so at least once).
void PollProgressDialog(ShowProgressDialog& dialog, const std::function<bool()>& isFinished,
                        const ProgressPollHooks& hooks, int sleepMs = kPolledProgressPeriodMs);

// Runs work on a worker thread and polls the dialog until the work has
// returned or thrown; the worker is joined before the call returns. When the
// loop itself throws, requestStop is called and the worker joined before the
// exception leaves. An exception of the work is rethrown to the caller after
// the join.
void RunPolledWork(ShowProgressDialog& dialog, const std::function<void()>& work, const ProgressPollHooks& hooks,
                   int sleepMs = kPolledProgressPeriodMs);

} // namespace VyUI
