/*
 * Checks the loop that keeps a progress dialog alive while work runs, either alone with a caller's
 * "is it over" test or together with a worker thread. The loop reads a pair of done and total from
 * one hook, shows it as a percentage, and calls the other hook when a stop is requested. Work and
 * loop share the state captured by these hooks, so the worker has to be joined before a run
 * returns or throws. The last test covers the other kind of run, which works on the calling thread
 * while the registered screens are locked.
 */
#include "ui/ProgressDialogPoll.h"

#include "core/base/StringUtil.h"
#include "core/render/VyvAllViewLocker.h"
#include "platform/mfc/CProgressCtrlX.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "ui/ProgressStatusBase.h"
#include "ui/ShowProgressDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using VyUI::PollProgressDialog;
using VyUI::ProgressPollHooks;
using VyUI::RunPolledWork;
using VyUI::ShowProgressDialog;

// Runs each test against a scripted back end and with English resources. m_saved is initialised
// before the constructor body switches the language, so the destructor puts back the language
// found at the start.
class ProgressDialogPollTest : public ::testing::Test
{
protected:
    ProgressDialogPollTest() : m_saved(Vy::GetResourceLanguage())
    {
        Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    }
    ~ProgressDialogPollTest() override { Vy::SetResourceLanguage(m_saved); }

    std::shared_ptr<ScriptedUiBackEnd> m_backEnd = std::make_shared<ScriptedUiBackEnd>();
    // Declared after m_backEnd because its initialiser uses that pointer.
    ScopedUiBackEnd m_scope{m_backEnd};
    Vy::ResourceLanguage m_saved;
};

// Work that runs until it is asked to stop; gives up after ten seconds so
// that a stop that never arrives fails the test instead of hanging it.
struct StoppableWork
{
    // Atomic because the polling thread sets it through the stop hook while the worker reads it.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> steps{0};
    bool stoppedByRequest = false;

    void operator()()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A plain bool is enough: the worker writes it last and the tests read it after the worker
        // was joined. It stays false when the deadline ended the loop.
        stoppedByRequest = stop;
    }
    ProgressPollHooks Hooks()
    {
        // The remainder keeps the done part below the total, so step 250 reports 50 of 100. Both
        // hooks hold a pointer to this object, which has to outlive the polling.
        return {[this] { return std::pair<uint64_t, uint64_t>(steps.load() % 100, 100); }, [this] { stop = true; }};
    }
};

TEST_F(ProgressDialogPollTest, WorkOverBeforeTheFirstLookIsStillPolledOnceAndShown)
{
    ShowProgressDialog dialog(nullptr, true, false, false);
    ASSERT_TRUE(dialog.Create());
    int looks = 0;
    int stops = 0;
    // The work counts as over from the start, so a loop that tested this before its first look
    // would show no progress at all. The single look gives 3 of 4, hence position 75.
    PollProgressDialog(
        dialog, [] { return true; },
        {[&looks] {
             ++looks;
             return std::pair<uint64_t, uint64_t>(3, 4);
         },
         [&stops] { ++stops; }});
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(dialog.GetProgressCtrl()->GetPos(), 75) << "the finished work's last progress is shown";
    dialog.DestroyWindow();
    EXPECT_EQ(m_backEnd->GetProgressDisplays().size(), 1u) << "its progress display was shown";

    // Finished at once also on the worker: the result it wrote is read after the call.
    ShowProgressDialog second(nullptr, true, false, false);
    ASSERT_TRUE(second.Create());
    int result = 0;
    RunPolledWork(second, [&result] { result = 42; }, {[] { return std::pair<uint64_t, uint64_t>(1, 1); }, [] {}});
    EXPECT_EQ(result, 42);
    EXPECT_EQ(second.GetProgressCtrl()->GetPos(), 100);
}

TEST_F(ProgressDialogPollTest, AStopOfTheBackEndReachesTheWork)
{
    ShowProgressDialog dialog(nullptr, true, false, false);
    ASSERT_TRUE(dialog.Create());
    StoppableWork work;
    // The stop is pending before the run begins; the loop has to find it and pass it on to work
    // that started later.
    m_backEnd->RequestStop();
    RunPolledWork(dialog, [&work] { work(); }, work.Hooks());
    EXPECT_TRUE(work.stoppedByRequest);
    EXPECT_TRUE(dialog.IsStopButtonPushed());

    // The same through the loop alone: it ends once the stopped work says it is over.
    ShowProgressDialog second(nullptr, true, false, false);
    ASSERT_TRUE(second.Create());
    second.OnBnClickedStopButton();
    bool stopped = false;
    // The end condition becomes true through the stop hook alone, so the loop could not finish if
    // the button press were not passed on.
    PollProgressDialog(
        second, [&stopped] { return stopped; }, {[] { return std::pair<uint64_t, uint64_t>(0, 1); },
                                                [&stopped] { stopped = true; }});
    EXPECT_TRUE(stopped);
}

TEST_F(ProgressDialogPollTest, AnExceptionOfTheWorkReachesTheCallerAfterTheWorkerEnded)
{
    ShowProgressDialog dialog(nullptr, true, false, false);
    ASSERT_TRUE(dialog.Create());
    std::atomic<bool> workEnded{false};
    try {
        RunPolledWork(
            dialog,
            [&workEnded] {
                // The delay makes the worker outlast the start of the polling; the flag set just
                // before the throw shows that the exception arrived after this code had run.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                workEnded = true;
                throw std::runtime_error("broken face");
            },
            {[] { return std::pair<uint64_t, uint64_t>(0, 1); }, [] {}});
        FAIL() << "the work's exception was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "broken face");
    }
    EXPECT_TRUE(workEnded);
}

TEST_F(ProgressDialogPollTest, AnExceptionOfTheLoopStopsAndJoinsTheWorkBeforeItLeaves)
{
    ShowProgressDialog dialog(nullptr, true, false, false);
    ASSERT_TRUE(dialog.Create());
    StoppableWork work;
    ProgressPollHooks hooks = work.Hooks();
    int looks = 0;
    // Replaces the progress hook and keeps the stop hook, so the third look throws in the polling
    // thread while the work is still running.
    hooks.progress = [&looks]() -> std::pair<uint64_t, uint64_t> {
        if (++looks == 3)
            throw std::runtime_error("dialog gone");
        return {0, 1};
    };
    // The worker uses the local work object by reference, so the exception may not leave the run
    // before the worker has ended.
    EXPECT_THROW(RunPolledWork(dialog, [&work] { work(); }, hooks), std::runtime_error);
    EXPECT_TRUE(work.stoppedByRequest) << "the worker was asked to end and joined";
}

// The commands' usual run keeps its work on the calling thread with every view locked.
TEST_F(ProgressDialogPollTest, TheUsualRunLocksTheViewsAndWorksOnTheCallingThread)
{
    // Counts nested locks and returns true just for the change from 0 to 1 and back from 1 to 0.
    // It registers itself on construction, so the run below finds it.
    struct Screen : Vy::VyvLockableScreen
    {
        Screen() { Vy::RegisterViewScreen(this); }
        ~Screen() override { Vy::UnregisterViewScreen(this); }
        bool LockScreen() override { return ++depth == 1; }
        bool UnlockScreen() override { return --depth == 0; }
        std::atomic<int> depth{0};
    } screen;
    struct Record : VyUI::ProgressStatusBase
    {
        Screen* screen = nullptr;
        // -1 tells work that never ran from work that ran with the screen unlocked, which would
        // record 0.
        int depthDuringWork = -1;
        std::thread::id workThread;
    } record;
    record.screen = &screen;
    VyUI::RunLockedUnderProgressDialog(
        [](void* p) -> UINT {
            auto* r = static_cast<Record*>(p);
            r->depthDuringWork = r->screen->depth;
            r->workThread = std::this_thread::get_id();
            return 0;
        },
        &record);
    EXPECT_EQ(record.depthDuringWork, 1);
    EXPECT_EQ(record.workThread, std::this_thread::get_id());
    EXPECT_EQ(screen.depth, 0);
    // The work function never calls SetFinished itself; the run marks the record when the work
    // returns.
    EXPECT_TRUE(record.IsFinished());
}

} // namespace
