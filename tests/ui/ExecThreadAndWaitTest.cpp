/*
 * Runs work functions under a scripted progress dialog and checks how the work, its record and the
 * dialog side cooperate. The record is the shared state: the work writes steps, text, success and
 * the finished mark into it and reads the stop request from it. The parameterised tests run twice,
 * with the work on the calling thread and with the work on a worker thread while the caller serves
 * the dialog. The back end keeps what each display was shown, and the tests read that after the
 * call has returned. Separate tests cover the locker that holds the registered views during a run,
 * and a display that throws.
 */
#include "ui/ProgressStatusBase.h"

#include "core/base/StringUtil.h"
#include "core/render/VyvAllViewLocker.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using VyUI::ExecThreadAndWait;
using VyUI::ProgressStatusBase;

// A view as the locker sees it: counts its locks.
class CountingScreen : public Vy::VyvLockableScreen {
public:
    // The view is registered exactly as long as it lives, so a locker created later finds no
    // pointer to a destroyed view.
    CountingScreen() { Vy::RegisterViewScreen(this); }
    ~CountingScreen() override { Vy::UnregisterViewScreen(this); }
    // True only for the step from unlocked to locked, and UnlockScreen likewise only for the step
    // back to zero. A nested lock takes the depth from 1 to 2 and returns false.
    bool LockScreen() override { return ++m_depth == 1; }
    bool UnlockScreen() override { return --m_depth == 0; }
    int Depth() const { return m_depth; }

private:
    // Atomic because the work may read the depth on another thread than the one that locks.
    std::atomic<int> m_depth{0};
};

// The record of the tests' work: what the work saw.
struct TestRecord : ProgressStatusBase {
    int stepsDone = 0;
    // Stays -1 when the work recorded no depth, which keeps that case apart from 0, work that ran
    // with the view unlocked.
    int lockDepthDuringWork = -1;
    // Not owned, and it must outlive the run. Null leaves the lock depth unrecorded.
    CountingScreen* screen = nullptr;
};

// Counts to the total, one step per polling period or so, and stops early
// when asked; gives up after ten seconds so that a broken protocol fails the
// test instead of hanging it.
UINT CountingWork(void* p)
{
    // The cast holds only for runs started with a TestRecord; a plain ProgressStatusBase lacks the
    // fields written here.
    auto* record = static_cast<TestRecord*>(p);
    if (record->screen)
        record->lockDepthDuringWork = record->screen->Depth();
    record->SetStatusText(L"counting");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const int total = static_cast<int>(record->GetTotalSteps());
    for (int i = 1; i <= total; ++i) {
        // Checked before the step, so after a stop stepsDone is still the number of the last
        // completed step.
        if (record->IsRequestStop() || std::chrono::steady_clock::now() > deadline)
            break;
        // At 3 ms a step, 20 steps take at least 60 ms, which spans several 5 ms periods. 100000
        // steps would need 300 seconds, so such a run ends by a stop or at the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        record->SetCurStep(static_cast<uint64_t>(i));
        record->stepsDone = i;
    }
    // Leaving at the deadline also counts as failure, because stepsDone is then below the total. A
    // total of 0 succeeds unless a stop was requested.
    record->SetSucceeded(!record->IsRequestStop() && record->stepsDone == total);
    return 0;
}

// Worker-thread mode wants the work to finish the record itself.
UINT CountingWorkThatFinishes(void* p)
{
    CountingWork(p);
    // Comes last, so the success flag is already set when the dialog side sees the record
    // finished.
    static_cast<TestRecord*>(p)->SetFinished();
    return 0;
}

// The parameter is the worker-thread argument of ExecThreadAndWait: false keeps the work on the
// calling thread, true moves it to a worker.
class ExecThreadAndWaitTest : public ::testing::TestWithParam<bool> {
protected:
    // The initialiser saves the language before the body changes it. English is needed because one
    // test compares the abort text literally.
    ExecThreadAndWaitTest() : m_saved(Vy::GetResourceLanguage())
    {
        Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    }
    ~ExecThreadAndWaitTest() override { Vy::SetResourceLanguage(m_saved); }

    bool WorkerThread() const { return GetParam(); }
    // In calling-thread mode the work leaves the record unfinished, so the tests that expect
    // IsFinished() there also check that the run sets it.
    VyUI::ProgressWorkFunction Work() const
    {
        return WorkerThread() ? VyUI::ProgressWorkFunction(CountingWorkThatFinishes)
                              : VyUI::ProgressWorkFunction(CountingWork);
    }

    std::shared_ptr<ScriptedUiBackEnd> m_backEnd = std::make_shared<ScriptedUiBackEnd>();
    // Declared after m_backEnd because it is initialised from it, and therefore also destroyed
    // before that pointer is released.
    ScopedUiBackEnd m_scope{m_backEnd};
    Vy::ResourceLanguage m_saved;
};

TEST_P(ExecThreadAndWaitTest, RunsTheWorkUnderADialogUntilItIsFinished)
{
    TestRecord record;
    record.SetDialogTitle(L"Counting");
    record.SetTotalSteps(20);
    ExecThreadAndWait(Work(), &record, 5, WorkerThread(), false);

    EXPECT_TRUE(record.IsFinished());
    EXPECT_TRUE(record.IsSucceeded());
    EXPECT_EQ(record.stepsDone, 20);
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].title, L"Counting");
    EXPECT_TRUE(displays[0].hasStopButton);
    EXPECT_TRUE(displays[0].closed) << "the dialog is gone when the call returns";
    EXPECT_NE(std::find(displays[0].statuses.begin(), displays[0].statuses.end(), L"counting"),
              displays[0].statuses.end());
    // A negative value would mean that no percentage is shown, as in snake mode, so the lower
    // bound matters as much as the upper.
    for (double percent : displays[0].percents) {
        EXPECT_GE(percent, 0.0);
        EXPECT_LE(percent, 100.0);
    }
    // Progress may not go backwards. Equal neighbours pass, since two periods can see the same
    // step.
    EXPECT_TRUE(std::is_sorted(displays[0].percents.begin(), displays[0].percents.end()));
}

TEST_P(ExecThreadAndWaitTest, StopEndsTheWorkEarlyAndShowsTheAbortText)
{
    TestRecord record;
    record.SetTotalSteps(100000);
    // The press comes at the third update, when the dialog is already running, and not before the
    // first period.
    m_backEnd->RequestStopAtUpdate(3);
    ExecThreadAndWait(Work(), &record, 5, WorkerThread(), false);

    EXPECT_TRUE(record.IsRequestStop());
    EXPECT_FALSE(record.IsSucceeded());
    EXPECT_LT(record.stepsDone, 100000);
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    // The abort text has to be the last one shown, so the work's own "counting" may not replace it
    // afterwards.
    EXPECT_EQ(displays[0].statuses.back(), L"Now, aborting...");
    EXPECT_TRUE(displays[0].stopDisabled);
}

TEST_P(ExecThreadAndWaitTest, WithoutStopTheWorkCannotBeStopped)
{
    TestRecord record;
    record.SetTotalSteps(15);
    record.EnableStop(false);
    // The press is already waiting when the run starts, so each period could take it; the record's
    // disabled stop has to keep it from the work.
    m_backEnd->RequestStop();
    ExecThreadAndWait(Work(), &record, 2, WorkerThread(), false);

    EXPECT_FALSE(record.IsRequestStop());
    EXPECT_TRUE(record.IsSucceeded());
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_FALSE(displays[0].hasStopButton);
}

TEST_P(ExecThreadAndWaitTest, AnExceptionOfTheWorkFinishesTheRunAndReachesTheCaller)
{
    TestRecord record;
    // Throws without calling SetFinished(), so the finished state checked below must come from the
    // run itself. In worker-thread mode the exception also has to cross from the worker to the
    // caller.
    const auto failing = [](void* p) -> UINT {
        static_cast<TestRecord*>(p)->SetCurStep(7);
        throw std::runtime_error("disk full");
    };
    EXPECT_THROW(
        {
            try {
                ExecThreadAndWait(failing, &record, 2, WorkerThread(), false);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "disk full");
                // Thrown again so that EXPECT_THROW still sees the exception after its message has
                // been checked.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(record.IsFinished());
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_TRUE(displays[0].closed);
}

TEST_P(ExecThreadAndWaitTest, WorkThatEndsAtOnceStillShowsAndClosesTheDialog)
{
    TestRecord record;
    const auto quick = [](void* p) -> UINT {
        // The record is finished by the work itself in both modes, possibly before the dialog side
        // has reached its first period.
        static_cast<ProgressStatusBase*>(p)->SetFinished();
        return 0;
    };
    ExecThreadAndWait(quick, &record, 1, WorkerThread(), false);
    EXPECT_TRUE(record.IsFinished());
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_TRUE(displays[0].closed);
}

TEST_P(ExecThreadAndWaitTest, TheLastStatusTextIsShownBeforeTheDialogCloses)
{
    // A work function that fails leaves its reason as the status text and
    // finishes at once; the reason must reach the display, not vanish with it.
    TestRecord record;
    record.SetTotalSteps(10);
    const auto failing = [](void* p) -> UINT {
        auto* status = static_cast<ProgressStatusBase*>(p);
        status->SetCurStep(7);
        status->SetStatusText(L"invalid cross-section point");
        status->SetFinished();
        return 0;
    };
    // With a period of 200 ms the work is over long before a second regular update, so the text
    // and step must come from a final update. Step 7 of 10 gives the 70.0 expected below.
    ExecThreadAndWait(failing, &record, 200, WorkerThread(), false);
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    ASSERT_FALSE(displays[0].statuses.empty());
    EXPECT_EQ(displays[0].statuses.back(), L"invalid cross-section point");
    EXPECT_EQ(displays[0].percents.back(), 70.0);
    EXPECT_TRUE(displays[0].closed);
}

TEST_P(ExecThreadAndWaitTest, TheFirstPeriodShowsATextSetBeforeTheRun)
{
    TestRecord record;
    record.SetStatusText(L"prepared");
    const auto silent = [](void* p) -> UINT {
        auto* status = static_cast<ProgressStatusBase*>(p);
        // Lasts about ten periods of 2 ms. The work sets no text of its own, so each of them has
        // to keep showing the prepared one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status->SetFinished();
        return 0;
    };
    ExecThreadAndWait(silent, &record, 2, WorkerThread(), false);
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    ASSERT_FALSE(displays[0].statuses.empty());
    EXPECT_EQ(displays[0].statuses.back(), L"prepared");
}

// A back end that lets the work see when the dialog side took the Stop press.
class StopWatchingBackEnd : public ScriptedUiBackEnd {
public:
    std::atomic<bool> m_bStopTaken{false};

    // Wraps the scripted display and forwards its calls, so the base class still records
    // everything while the wrapper notes when a stop request was read.
    std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) override
    {
        struct Display : UiProgressDisplay {
            Display(std::unique_ptr<UiProgressDisplay> inner, std::atomic<bool>& taken)
                : m_inner(std::move(inner)), m_taken(taken)
            {
            }
            void Update(const std::wstring& status, double percent, double elapsed) override
            {
                m_inner->Update(status, percent, elapsed);
            }
            bool IsStopRequested() const override
            {
                const bool requested = m_inner->IsStopRequested();
                // The flag is only ever set here, so the work cannot miss a request that was read
                // between two of its own checks.
                if (requested)
                    m_taken = true;
                return requested;
            }
            void DisableStop() override { m_inner->DisableStop(); }
            std::unique_ptr<UiProgressDisplay> m_inner;
            // Refers to the flag in the back end, which must therefore outlive the display.
            std::atomic<bool>& m_taken;
        };
        return std::make_unique<Display>(ScriptedUiBackEnd::OpenProgress(title, hasStopButton), m_bStopTaken);
    }
};

TEST_P(ExecThreadAndWaitTest, AStopPressedAfterTheLastPeriodDoesNotReachTheFinishedRecord)
{
    // Stop is taken in a period, and the work finishes before the next one:
    // no period is left to pass the request on, so the finished record keeps
    // the work's own state (the dialog's last presentation must not write it).
    auto backEnd = std::make_shared<StopWatchingBackEnd>();
    // Takes the place of the fixture's back end for this test, so the displays are read from
    // backEnd and not from m_backEnd.
    ScopedUiBackEnd scope(backEnd);
    backEnd->RequestStop();
    TestRecord record;
    const auto finishOnStopPress = [&backEnd](void* p) -> UINT {
        auto* status = static_cast<ProgressStatusBase*>(p);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 200 microseconds, far more often than the 500 ms period, so the work
        // finishes soon after the press was taken and well before the next period.
        while (!backEnd->m_bStopTaken && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        status->SetSucceeded(true);
        status->SetFinished();
        return 0;
    };
    ExecThreadAndWait(finishOnStopPress, &record, 500, WorkerThread(), false);
    // Rules out that the work left its loop at the deadline, in which case the checks below would
    // prove nothing about a late press.
    ASSERT_TRUE(backEnd->m_bStopTaken);
    EXPECT_TRUE(record.IsSucceeded());
    EXPECT_FALSE(record.IsRequestStop());
    const auto displays = backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_TRUE(displays[0].closed);
}

TEST_P(ExecThreadAndWaitTest, SnakeModeShowsNoPercentage)
{
    TestRecord record;
    record.SetSnakeMode(true);
    // A total is set, so a percentage could be computed; snake mode must still report a negative
    // value in each update.
    record.SetTotalSteps(10);
    ExecThreadAndWait(Work(), &record, 2, WorkerThread(), false);
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    ASSERT_FALSE(displays[0].percents.empty());
    for (double percent : displays[0].percents)
        EXPECT_LT(percent, 0.0);
}

TEST_P(ExecThreadAndWaitTest, ViewsAreLockedWhileTheWorkRuns)
{
    CountingScreen screen;
    {
        TestRecord record;
        record.SetTotalSteps(2);
        record.screen = &screen;
        ExecThreadAndWait(Work(), &record, 1, WorkerThread(), true);
        // Exactly 1: in worker-thread mode, which locks in any case, the explicit request must not
        // add a second lock.
        EXPECT_EQ(record.lockDepthDuringWork, 1);
        EXPECT_EQ(screen.Depth(), 0) << "unlocked after the run";
    }
    {
        TestRecord record;
        record.SetTotalSteps(2);
        record.screen = &screen;
        ExecThreadAndWait(Work(), &record, 1, WorkerThread(), false);
        // The worker-thread mode always locks the views.
        EXPECT_EQ(record.lockDepthDuringWork, WorkerThread() ? 1 : 0);
        EXPECT_EQ(screen.Depth(), 0);
    }
}

TEST_P(ExecThreadAndWaitTest, TheRunEndsWithTheWorkNotWithTheDialogsNextPeriod)
{
    // The work ends while the dialog side waits out a period far longer than
    // the work: the run must end then, not a period later (the healing job
    // runs several short phases under dialogs, each paid its dialog's wait).
    constexpr int kLongPeriodMs = 60000;
    TestRecord record;
    record.SetStatusText(L"waiting");
    const auto untilShown = [this](void* p) -> UINT {
        // Ends once the dialog side has shown its first period, so that it
        // is in its wait when the work ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto displays = m_backEnd->GetProgressDisplays();
            // A display alone is not enough, since it may be open but not yet updated; the first
            // status shows that a period has begun.
            if (!displays.empty() && !displays[0].statuses.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        static_cast<ProgressStatusBase*>(p)->SetFinished();
        return 0;
    };
    const auto start = std::chrono::steady_clock::now();
    ExecThreadAndWait(untilShown, &record, kLongPeriodMs, WorkerThread(), false);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The limit is 30 seconds. Even if the work gave up at its own ten-second deadline it would
    // stay below that, so exceeding it points to the wait for the period.
    EXPECT_LT(elapsed, std::chrono::milliseconds(kLongPeriodMs / 2));
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].statuses.back(), L"waiting") << "the last state is still shown";
    EXPECT_TRUE(displays[0].closed);
}

// The generator turns the parameter into a readable test name ending, CallingThread for false and
// WorkerThread for true.
INSTANTIATE_TEST_SUITE_P(BothModes, ExecThreadAndWaitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WorkerThread") : std::string("CallingThread");
                         });

TEST(ExecThreadAndWaitWorkerMode, WorkThatForgetsToFinishTheRecordDoesNotHang)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    ProgressStatusBase record;
    // Returns without touching the record, so the run has to mark it finished once the worker has
    // ended.
    ExecThreadAndWait([](void*) -> UINT { return 0; }, &record, 1, true, false);
    EXPECT_TRUE(record.IsFinished());
}

TEST(ExecThreadAndWaitArguments, NoWorkOrNoRecordIsRefused)
{
    ProgressStatusBase record;
    // An empty function and a null record are tried separately, each with the other argument
    // valid, so each check is proved by itself.
    EXPECT_THROW(ExecThreadAndWait(VyUI::ProgressWorkFunction(), &record, 1, false, false), std::invalid_argument);
    EXPECT_THROW(ExecThreadAndWait([](void*) -> UINT { return 0; }, nullptr, 1, false, false),
                 std::invalid_argument);
}

// A view whose lock fails.
class FailingScreen : public Vy::VyvLockableScreen {
public:
    FailingScreen() { Vy::RegisterViewScreen(this); }
    ~FailingScreen() override { Vy::UnregisterViewScreen(this); }
    // Throws before anything is locked, so this view has no lock of its own to give back.
    bool LockScreen() override { throw std::runtime_error("cannot lock"); }
    bool UnlockScreen() override { return true; }
};

TEST(VyvAllViewLocker, LocksEveryRegisteredViewOnceAndUnlocksThemAll)
{
    // The temporary locker is gone at the end of the statement. The count of 0 also requires that
    // earlier tests left no view registered.
    EXPECT_EQ(Vy::VyvAllViewLocker().GetLockedCount(), 0u) << "no view, nothing locked";
    CountingScreen first, second;
    {
        Vy::VyvAllViewLocker locker;
        EXPECT_EQ(locker.GetLockedCount(), 2u);
        EXPECT_EQ(first.Depth(), 1);
        {
            Vy::VyvAllViewLocker nested;
            // Locks add up: the outer locker holds one and the nested one the second. Leaving the
            // block gives back only the nested lock, which returns the depth to 1.
            EXPECT_EQ(second.Depth(), 2);
        }
        EXPECT_EQ(second.Depth(), 1);
        // Unlocks early and empties the locker's list. If the list were kept, the destructor would
        // unlock again and take the depth to -1.
        locker.UnlockAll();
        EXPECT_EQ(first.Depth(), 0);
        EXPECT_EQ(locker.GetLockedCount(), 0u);
    }
    EXPECT_EQ(first.Depth(), 0) << "UnlockAll forgot the views: no second unlock";
    EXPECT_EQ(second.Depth(), 0);
}

TEST(VyvAllViewLocker, AFailingLockUnlocksTheViewsLockedBefore)
{
    CountingScreen first;
    FailingScreen failing;
    CountingScreen last;
    // A constructor that throws gets no destructor call, so the locker must undo its earlier locks
    // itself. With a view on either side of the failing one, the check holds whichever end the
    // locking starts from.
    EXPECT_THROW(Vy::VyvAllViewLocker(), std::runtime_error);
    EXPECT_EQ(first.Depth(), 0);
    EXPECT_EQ(last.Depth(), 0);
}

} // namespace

namespace {

// A back end whose progress display breaks down at its third update.
class BrokenProgressBackEnd : public ScriptedUiBackEnd {
public:
    // Does not call the base class, so nothing is recorded for this display and the test can judge
    // the run only by the record and the exception.
    std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring&, bool) override
    {
        struct Display : UiProgressDisplay {
            int updates = 0;
            void Update(const std::wstring&, double, double) override
            {
                // Updates 1 and 2 pass and only the third throws, so the failure strikes a dialog
                // that is already running.
                if (++updates == 3)
                    throw std::runtime_error("display lost");
            }
            bool IsStopRequested() const override { return false; }
        };
        return std::make_unique<Display>();
    }
};

TEST(ExecThreadAndWaitFailingDialog, TheRunStillEndsAndEveryThreadIsJoined)
{
    ScopedUiBackEnd scope(std::make_shared<BrokenProgressBackEnd>());
    // Calling-thread mode: the dialog thread fails, the work goes on without
    // it and the wait for the thread still ends.
    {
        TestRecord record;
        record.SetTotalSteps(200);
        // 200 steps of 3 ms last at least 600 ms, so with a 1 ms period the third update fails
        // long before the work is done.
        ExecThreadAndWait(CountingWork, &record, 1, false, false);
        EXPECT_TRUE(record.IsSucceeded());
        EXPECT_EQ(record.stepsDone, 200);
    }
    // Worker-thread mode: the dialog runs on the caller, whose failure asks
    // the work to stop, waits for it and reaches the caller.
    {
        TestRecord record;
        record.SetTotalSteps(100000);
        EXPECT_THROW(ExecThreadAndWait(CountingWorkThatFinishes, &record, 1, true, false), std::runtime_error);
        EXPECT_TRUE(record.IsFinished()) << "the worker ended before the call returned";
        // Fewer steps than the total show that the work was cut short; completing all of them
        // would take about 300 seconds.
        EXPECT_LT(record.stepsDone, 100000);
    }
}

} // namespace
