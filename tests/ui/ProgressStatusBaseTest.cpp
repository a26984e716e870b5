/*
 * Checks the record through which a running task and its progress dialog talk to each other. The
 * task writes steps, text and result and then sets the finished flag; the other side polls that
 * flag, and may set a stop request that the task turns into an exception through
 * ThrowIfStopRequested. The text counter tells a reader that the text was set again, and the
 * finished flag must publish everything written before it.
 */
#include "ui/ProgressStatusBase.h"

#include "core/base/StopRequested.h"
#include "ui/CancelException.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using VyUI::ProgressStatusBase;

TEST(ProgressStatusBase, StartsWithTheDocumentedValues)
{
    ProgressStatusBase status;
    EXPECT_FALSE(status.IsRequestStop());
    EXPECT_FALSE(status.IsFinished());
    EXPECT_FALSE(status.IsSucceeded());
    EXPECT_EQ(status.GetCurStep(), 0u);
    EXPECT_EQ(status.GetTotalSteps(), 100u);
    EXPECT_EQ(status.GetStatusText(), L"");
    // The text counter starts at 1, so the first SetStatusText below brings it to 2.
    EXPECT_EQ(status.GetStatusTextID(), 1u);
    EXPECT_EQ(status.GetDialogTitle(), L"");
    EXPECT_TRUE(status.IsEnableStop());
    EXPECT_FALSE(status.IsSnakeMode());
    EXPECT_FALSE(status.IsLogMode());
}

TEST(ProgressStatusBase, EverySetStatusTextRaisesTheCounterAlsoForTheSameText)
{
    ProgressStatusBase status;
    status.SetStatusText(L"reading");
    EXPECT_EQ(status.GetStatusTextID(), 2u);
    status.SetStatusText(L"reading");
    EXPECT_EQ(status.GetStatusTextID(), 3u) << "the dialog must fetch and show the text again";
    EXPECT_EQ(status.GetStatusText(), L"reading");
    // Setting an empty text counts like any other: the counter goes from 3 to 4.
    status.SetStatusText(std::wstring());
    EXPECT_EQ(status.GetStatusTextID(), 4u);
    EXPECT_EQ(status.GetStatusText(), L"");
}

TEST(ProgressStatusBase, StopRequestAndFinishedAreLatches)
{
    ProgressStatusBase status;
    status.RequestStop();
    status.RequestStop();
    EXPECT_TRUE(status.IsRequestStop());
    status.SetFinished();
    EXPECT_TRUE(status.IsFinished());
    status.SetSucceeded(true);
    EXPECT_TRUE(status.IsSucceeded());
    // Unlike the two latches, the success flag takes whichever value was set last.
    status.SetSucceeded(false);
    EXPECT_FALSE(status.IsSucceeded());
    EXPECT_TRUE(status.IsRequestStop()) << "nothing clears a stop request";
}

TEST(ProgressStatusBase, ResultsWrittenBeforeFinishedAreSeenByTheWaitingThread)
{
    // The waiting side spins on IsFinished alone; what the work wrote before
    // SetFinished (steps, text, result) must be complete when it sees it.
    for (int round = 0; round < 50; ++round) {
        // A fresh record for each round, since a finished one would end the wait at once. The
        // values depend on the round, for example 1007 steps in round 7, so defaults left in place
        // are noticed.
        ProgressStatusBase status;
        std::thread worker([&status, round] {
            status.SetTotalSteps(1000 + round);
            status.SetCurStep(1000 + round);
            status.SetStatusText(L"done " + std::to_wstring(round));
            status.SetSucceeded(true);
            status.SetFinished();
        });
        while (!status.IsFinished())
            std::this_thread::yield();
        EXPECT_EQ(status.GetCurStep(), static_cast<uint64_t>(1000 + round));
        EXPECT_EQ(status.GetStatusText(), L"done " + std::to_wstring(round));
        EXPECT_TRUE(status.IsSucceeded());
        // Joined after the checks on purpose: a join before them would itself order the writes and
        // hide a finished flag that does not.
        worker.join();
    }
}

} // namespace

// A requested stop reaches the task's caller as a CancelException: one of the
// system's stops (a Vy::StopRequested), with the text "cancel"; no record or
// no request throws nothing.
TEST(ProgressStatusBase, ARequestedStopIsThrownAsAStopWithTheTextCancel)
{
    VyUI::ProgressStatusBase progress;
    EXPECT_NO_THROW(VyUI::ThrowIfStopRequested(nullptr));
    EXPECT_NO_THROW(VyUI::ThrowIfStopRequested(&progress));
    progress.RequestStop();
    try {
        VyUI::ThrowIfStopRequested(&progress);
        ADD_FAILURE() << "no stop";
    } catch (const Vy::StopRequested& stop) {
        EXPECT_STREQ(stop.what(), "cancel");
        // Caught as the general stop type, so the cast confirms that the object is still the more
        // specific CancelException.
        EXPECT_TRUE(dynamic_cast<const VyUI::CancelException*>(&stop));
    }
}
