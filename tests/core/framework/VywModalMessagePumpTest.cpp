/*
 * Drives modal message loops with queued actions and checks the returned status, the state of the
 * frame and what stays in the queue. DoModal blocks until something ends the loop, so the end
 * call, exception or quit message has to be arranged beforehand. While a loop runs, the frame
 * counts as running a command, does not accept dropped files and ignores WM_CLOSE; with nested
 * loops this lasts until the outer one has ended.
 */
#include "core/framework/VywModalMessagePump.h"
#include "tests/core/framework/FrameworkFixtures.h"

#include <stdexcept>

using namespace Vy;
using namespace VyTest;

namespace {

using Pump = VywModalMessagePump;

// Asks for three idle calls, then posts what ends the loop.
class CountingApp : public CWinApp {
public:
    std::vector<LONG> counts;
    // May stay empty; OnIdle tests it before the call.
    std::function<void()> atLastIdle;
    CountingApp() : CWinApp(L"idle") {}
    BOOL OnIdle(LONG count) override
    {
        counts.push_back(count);
        if (count == 2 && atLastIdle)
            atLastIdle();
        // Counts 0 and 1 ask for another idle call and count 2 does not, which makes three calls
        // in a row.
        return count < 2;
    }
};

using VywModalMessagePumpTest = FrameworkTest;

} // namespace

TEST_F(VywModalMessagePumpTest, TheLoopEndsWithTheStatusOfHowItWasEnded)
{
    // A handler's failure ends the loop and reaches the code that ran it, as
    // it would outside a loop: a wait that broke is no Cancel of the user's.
    struct Case {
        const char* name;
        std::function<void(Pump&)> ender;
        Pump::MESSAGE_PUMP_END_STATUS status;
        // Null where no exception is expected; it is then compared as an empty text.
        const char* failure;
    };
    const Case cases[] = {
        {"normal", [](Pump& p) { p.EndNormaly(); }, Pump::MESSAGE_PUMP_END_NORMAL, nullptr},
        {"cancel", [](Pump& p) { p.EndByCancel(); }, Pump::MESSAGE_PUMP_END_CANCEL, nullptr},
        {"exception without an end call", [](Pump&) { throw std::runtime_error("handler failed"); },
         Pump::MESSAGE_PUMP_END_CANCEL, "handler failed"},
        {"exception after an end call",
         [](Pump& p) {
             // The status set before the throw is kept: the failure reaches the caller, but the
             // result stays NORMAL and does not turn into CANCEL.
             p.EndNormaly();
             throw std::runtime_error("handler failed after ending");
         },
         Pump::MESSAGE_PUMP_END_NORMAL, "handler failed after ending"},
    };
    for (const Case& c : cases) {
        Pump pump;
        bool runningInside = false;
        // Queued ahead of the ender, so it sees the state while the loop is still running.
        actions.Post([&] { runningInside = pump.IsRunning() && frame.IsCommandRunning(); });
        actions.Post([&] { c.ender(pump); });
        std::string failure;
        try {
            // When a handler has thrown, DoModal throws too and returns no status, so GetEndStatus
            // is checked after the catch for all cases.
            EXPECT_EQ(pump.DoModal(), c.status) << c.name;
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, c.failure ? c.failure : "") << c.name;
        EXPECT_EQ(pump.GetEndStatus(), c.status) << c.name;
        EXPECT_TRUE(runningInside) << c.name;
        EXPECT_FALSE(pump.IsRunning()) << c.name;
        EXPECT_FALSE(frame.IsCommandRunning()) << c.name;
        EXPECT_TRUE(frame.GetExStyle() & WS_EX_ACCEPTFILES) << c.name;
        MSG left;
        EXPECT_FALSE(PeekMessage(&left, nullptr, 0, 0, PM_NOREMOVE)) << c.name;
    }
}

TEST_F(VywModalMessagePumpTest, AFailureInsideANestedLoopEndsBothAndReachesTheOuterCaller)
{
    Pump outer;
    Pump inner;
    bool outerHandlerWentOn = false;
    actions.Post([&] {
        // Posted from within the outer handler, so the inner loop is the one that handles it. The
        // exception leaves inner.DoModal, passes through this handler, skipping its last two
        // lines, and then leaves outer.DoModal.
        actions.Post([] { throw std::runtime_error("inner handler failed"); });
        inner.DoModal();
        outerHandlerWentOn = true;
        outer.EndNormaly();
    });
    EXPECT_THROW(outer.DoModal(), std::runtime_error);
    EXPECT_FALSE(outerHandlerWentOn);
    EXPECT_FALSE(inner.IsRunning() || outer.IsRunning());
    EXPECT_FALSE(frame.IsCommandRunning());
}

TEST_F(VywModalMessagePumpTest, AQuitMessageAbortsTheLoopAndIsPostedAgain)
{
    Pump pump;
    actions.Post([] { PostQuitMessage(9); });
    EXPECT_EQ(pump.DoModal(), Pump::MESSAGE_PUMP_END_ABORT);
    EXPECT_FALSE(frame.IsCommandRunning());
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // The exit code has to survive the second posting, so that an enclosing loop ends with the
    // same value.
    EXPECT_EQ(msg.wParam, 9u);

    // The same pump runs again.
    actions.Post([&] { pump.EndByCancel(); });
    EXPECT_EQ(pump.DoModal(), Pump::MESSAGE_PUMP_END_CANCEL);
}

TEST_F(VywModalMessagePumpTest, AnEndCallBeforeTheLoopDoesNotEndIt)
{
    Pump pump;
    EXPECT_EQ(pump.GetEndStatus(), Pump::MESSAGE_PUMP_END_CANCEL) << "defined before the first run";
    // DoModal starts afresh: this early call neither stops the two actions below from being
    // handled nor shows in the result, which is CANCEL and not NORMAL.
    pump.EndNormaly();
    int handled = 0;
    actions.Post([&] { ++handled; });
    actions.Post([&] {
        ++handled;
        pump.EndByCancel();
    });
    EXPECT_EQ(pump.DoModal(), Pump::MESSAGE_PUMP_END_CANCEL);
    EXPECT_EQ(handled, 2);
}

TEST_F(VywModalMessagePumpTest, NestedLoopsRaiseTheFramesCountersInTurn)
{
    Pump outer;
    Pump inner;
    std::vector<bool> accepting;
    std::vector<bool> running;
    // Called three times: inside the inner loop, after it has ended while the outer one still
    // runs, and after both. The expected lists below follow that order, so the second entry shows
    // that the inner end alone does not release the frame.
    const auto look = [&] {
        accepting.push_back((frame.GetExStyle() & WS_EX_ACCEPTFILES) != 0);
        running.push_back(frame.IsCommandRunning());
    };
    actions.Post([&] {
        actions.Post([&] {
            look();
            // Closing the main frame is ignored while loops run.
            frame.SendMessage(WM_CLOSE);
            inner.EndNormaly();
        });
        inner.DoModal();
        look();
        frame.SendMessage(WM_CLOSE);
        outer.EndNormaly();
    });
    EXPECT_EQ(outer.DoModal(), Pump::MESSAGE_PUMP_END_NORMAL);
    look();
    EXPECT_EQ(accepting, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(running, (std::vector<bool>{true, true, false}));
    EXPECT_NE(frame.m_hWnd, nullptr) << "WM_CLOSE was ignored during the loops";
    frame.SendMessage(WM_CLOSE);
    EXPECT_EQ(frame.m_hWnd, nullptr) << "after the loops the same message closes the frame";
}

TEST(VywModalMessagePumpIdle, TheApplicationsIdleHandlerRunsWhileNoMessageWaits)
{
    // This test has no fixture, and a message left from before would be handled in between the
    // idle calls it counts.
    DrainMessageQueue();
    // The pump is not handed this object; as usual in MFC, constructing a CWinApp makes it the
    // current application.
    CountingApp app;
    ActionWnd actions;
    ASSERT_TRUE(actions.Create(nullptr, L"", 0, RECT{}, nullptr, 0));
    Pump pump;
    // The end arrives as a message, handled after the third idle call has returned, so the counts
    // stop at 2.
    app.atLastIdle = [&] { actions.Post([&] { pump.EndNormaly(); }); };
    EXPECT_EQ(pump.DoModal(), Pump::MESSAGE_PUMP_END_NORMAL);
    EXPECT_EQ(app.counts, (std::vector<LONG>{0, 1, 2}));
    DrainMessageQueue();
}
