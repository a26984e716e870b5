/*
 * Checks the message queue that each thread owns: posting, filtered peeking, blocking gets,
 * quitting, timers and dispatch to window objects. Messages go in through PostMessage or
 * PostThreadMessage, come out through PeekMessage or GetMessage, and reach a window's handlers
 * only when DispatchMessage is called. The window classes here record those handler calls for
 * comparison. Tests that share the main thread also share its queue, so the queue tests drain it
 * first.
 */
#include "platform/mfc/CWnd.h"
#include "platform/win32/WinUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Empties the calling thread's queue and quit flag, so tests start clean.
void DrainQueue()
{
    MSG msg;
    // A pending quit comes out here as WM_QUIT, which PeekMessage reports with a true result, so
    // the loop goes past it and ends only when nothing is left.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// One handler call. wParam holds the mouse flags or the key code, and point keeps its default
// value for keys.
struct Recorded {
    UINT message;
    WPARAM wParam;
    CPoint point;
};

class RecordingWnd : public CWnd {
public:
    std::vector<Recorded> calls;
    void OnLButtonDown(UINT flags, CPoint point) override { calls.push_back({WM_LBUTTONDOWN, flags, point}); }
    void OnKeyDown(UINT key, UINT, UINT) override { calls.push_back({WM_KEYDOWN, key, CPoint()}); }
};

} // namespace

TEST(MessageQueue, PostedMessagesComeInOrderAndFiltersPickTheirOwn)
{
    DrainQueue();
    RecordingWnd a, b;
    ASSERT_TRUE(a.Create(nullptr, L"a", 0, RECT{0, 0, 10, 10}, nullptr, 0));
    ASSERT_TRUE(b.Create(nullptr, L"b", 0, RECT{0, 0, 10, 10}, nullptr, 0));
    EXPECT_TRUE(PostMessage(a.m_hWnd, WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessage(b.m_hWnd, WM_USER + 2, 2, 0));
    EXPECT_TRUE(PostMessage(a.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0));

    MSG msg;
    // The window filter passes over the older message for a, and PM_NOREMOVE leaves b's message in
    // place for the last GetMessage below.
    ASSERT_TRUE(PeekMessage(&msg, b.m_hWnd, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // Taking the third message from the middle must not disturb the order of the two that stay.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, b.m_hWnd);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST(MessageQueue, QuitComesAfterThePostedMessagesWhateverTheFilter)
{
    DrainQueue();
    PostQuitMessage(7);
    PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) << "WM_QUIT passes any filter";
    EXPECT_EQ(msg.message, WM_QUIT);
    // The quit was posted first, yet the ordinary message comes out before it.
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    // GetMessage returns false for WM_QUIT but still fills in msg, with the exit code in wParam.
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "taken once";
}

TEST(MessageQueue, AMessageToAWindowThatWentIsRefusedOrDropped)
{
    DrainQueue();
    HWND gone = nullptr;
    {
        RecordingWnd window;
        ASSERT_TRUE(window.Create(nullptr, L"w", 0, RECT{0, 0, 1, 1}, nullptr, 0));
        gone = window.m_hWnd;
        EXPECT_TRUE(PostMessage(gone, WM_LBUTTONDOWN, 0, 0));
    }
    EXPECT_EQ(CWnd::FromHandle(gone), nullptr);
    EXPECT_FALSE(PostMessage(gone, WM_LBUTTONDOWN, 0, 0));
    MSG msg;
    // The message posted while the window lived is still queued after its destruction, so dispatch
    // has to cope with a handle that no longer leads to an object.
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(DispatchMessage(&msg), 0) << "dropped, not delivered to a dead object";
}

TEST(MessageQueue, DispatchCallsTheHandlerWithSignedClientCoordinates)
{
    DrainQueue();
    RecordingWnd window;
    ASSERT_TRUE(window.Create(nullptr, L"w", 0, RECT{0, 0, 100, 100}, nullptr, 0));
    // Each coordinate is packed into 16 bits: -3 becomes 0xFFFD, which would read as 65533 if it
    // were not sign-extended.
    PostMessage(window.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(-3, 40));
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    DispatchMessage(&msg);
    ASSERT_EQ(window.calls.size(), 1u);
    EXPECT_EQ(window.calls[0].wParam, static_cast<WPARAM>(MK_LBUTTON | MK_CONTROL));
    EXPECT_EQ(window.calls[0].point, CPoint(-3, 40));
}

TEST(MessageQueue, AnotherThreadWakesAWaitingGetMessage)
{
    DrainQueue();
    // The id is taken here because the same call inside the lambda would name the posting thread.
    const DWORD self = GetCurrentThreadId();
    std::thread poster([self] { EXPECT_TRUE(PostThreadMessage(self, WM_USER + 9, 99, 0)); });
    MSG msg;
    // Either order passes: a message posted earlier is returned at once, a later one ends the
    // wait.
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(msg.message, WM_USER + 9u);
    EXPECT_EQ(msg.wParam, 99u);
}

TEST(MessageQueue, ThreadsHaveTheirOwnIdsAndQueues)
{
    DrainQueue();
    DWORD other = 0;
    std::thread([&other] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, GetCurrentThreadId());
    EXPECT_FALSE(PostThreadMessage(other, WM_USER, 0, 0)) << "the thread has ended";
}

TEST(InputState, KeyStateIsPerThreadAndCursorIsShared)
{
    BYTE keys[256] = {};
    // The high bit means the key is down and makes GetKeyState negative; the low bit is the toggle
    // state and gives 1.
    keys[VK_CONTROL] = 0x80;
    keys[VK_SHIFT] = 0x01;
    ASSERT_TRUE(SetKeyboardState(keys));
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 1);
    EXPECT_EQ(GetKeyState(VK_ESCAPE), 0);
    SHORT otherThread = 0;
    std::thread([&otherThread] { otherThread = GetKeyState(VK_CONTROL); }).join();
    EXPECT_EQ(otherThread, 0);
    // The key state belongs to the thread and would otherwise carry over into later tests.
    BYTE clear[256] = {};
    SetKeyboardState(clear);

    SetCursorPos(120, -5);
    POINT where{};
    std::thread([&where] { GetCursorPos(&where); }).join();
    EXPECT_EQ(where.x, 120);
    EXPECT_EQ(where.y, -5);
}

namespace {
class TimerWnd : public CWnd {
public:
    std::vector<UINT_PTR> ticks;
    void OnTimer(UINT_PTR id) override { ticks.push_back(id); }
};
} // namespace

TEST(MessageQueue, TimersComeDueThroughTheLoopAfterPostedMessagesAndQuit)
{
    DrainQueue();
    TimerWnd window;
    ASSERT_TRUE(window.Create(nullptr, L"timer", 0, RECT{0, 0, 1, 1}, nullptr, 0));
    ASSERT_EQ(window.SetTimer(7, 20, nullptr), 7u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "not due yet";
    window.PostMessage(WM_USER, 1, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER) << "posted messages come first";
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0)); // waits for the timer
    // The clock was started after SetTimer, so the measured wait may be a little shorter than the
    // 20 ms period.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, window.GetSafeHwnd());
    DispatchMessage(&msg);
    EXPECT_EQ(window.ticks, std::vector<UINT_PTR>{7});

    // 25 ms is more than the period, so the timer is due when the quit is posted and the order of
    // the two is really tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    PostQuitMessage(3);
    ASSERT_FALSE(GetMessage(&msg, nullptr, 0, 0)) << "quit before a due timer";
    // Came due twice, the timer gives one message; another only once a whole
    // period has passed since it was taken (a loaded machine may stall this
    // thread that long).
    const auto taken = std::chrono::steady_clock::now();
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    const bool again = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    if (again) {
        EXPECT_GE(std::chrono::steady_clock::now() - taken, std::chrono::milliseconds(20))
            << "one message however often it came due";
    }

    EXPECT_TRUE(window.KillTimer(7));
    EXPECT_FALSE(window.KillTimer(7));
    window.SetTimer(8, 10, nullptr);
    window.DestroyWindow();
    // 15 ms is past the 10 ms period, so a timer that had survived its window would show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "a window's timers end with it";
}
