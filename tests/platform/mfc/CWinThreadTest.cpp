/*
 * Runs real worker threads through CWinThread and checks the start, the message loop, the exit
 * code and who owns the thread object. Small subclasses cover a normal loop, an exception at the
 * start and a start that declines to loop. Results are read after WaitForThreadEnd, and objects
 * owned by a test turn m_bAutoDelete off first. The last test covers the single CWinApp and which
 * thread can see it.
 */
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

// Counts the thread messages it gets and ends its loop at the quit message.
// (Outside the unnamed namespace: its run-time class is registered by name.)
class LoopThread : public CWinThread {
    DECLARE_DYNCREATE(LoopThread)

public:
    // Written by the worker and read by the test thread, hence atomic.
    std::atomic<int> received{0};
    std::atomic<bool> sawThreadObject{false};
    std::atomic<bool> sawMainWindow{false};

    BOOL InitInstance() override
    {
        sawThreadObject = AfxGetThread() == this;
        sawMainWindow = AfxGetMainWnd() != nullptr;
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_USER)
            ++received;
        return FALSE;
    }
};
IMPLEMENT_DYNCREATE(LoopThread, CWinThread)

namespace {

class ThrowingThread : public CWinThread {
public:
    BOOL InitInstance() override { throw std::runtime_error("start failed"); }
};

// InitInstance is not overridden, so the thread skips its loop and takes its exit code from here.
class QuickThread : public CWinThread {
public:
    int ExitInstance() override { return 42; }
};

} // namespace

TEST(CWinThread, ASuspendedThreadRunsItsLoopUntilQuitAfterResume)
{
    CWinApp app(L"test");
    CWnd mainWindow;
    app.m_pMainWnd = &mainWindow;
    // Created suspended so that ownership can be settled before the thread runs.
    CWinThread* created = AfxBeginThread(RUNTIME_CLASS(LoopThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(created, nullptr);
    std::unique_ptr<LoopThread> thread(static_cast<LoopThread*>(created));
    EXPECT_EQ(thread->GetExitCode(), static_cast<DWORD>(-1));
    EXPECT_THROW(thread->ResumeThread(), std::logic_error) << "self-deleting threads cannot be joined";
    // The unique_ptr above owns the object; if the thread also deleted itself, it would be freed
    // twice.
    thread->m_bAutoDelete = FALSE;
    // The result is the previous suspend count: 1 for the call that starts the thread, 0 once it
    // is running.
    EXPECT_EQ(thread->ResumeThread(), 1u);
    EXPECT_EQ(thread->ResumeThread(), 0u);
    ASSERT_NE(thread->m_nThreadID, 0u);
    EXPECT_TRUE(PostThreadMessage(thread->m_nThreadID, WM_USER, 0, 0));
    EXPECT_TRUE(PostThreadMessage(thread->m_nThreadID, WM_USER, 0, 0));
    // The wParam of the quit message becomes the exit code, and both WM_USER messages ahead of it
    // are handled first.
    EXPECT_TRUE(PostThreadMessage(thread->m_nThreadID, WM_QUIT, 5, 0));
    thread->WaitForThreadEnd();
    EXPECT_EQ(thread->received.load(), 2);
    EXPECT_EQ(thread->GetExitCode(), 5u);
    EXPECT_TRUE(thread->sawThreadObject);
    EXPECT_FALSE(thread->sawMainWindow) << "a worker thread has no main window of its own";
    EXPECT_EQ(AfxGetMainWnd(), &mainWindow);
}

TEST(CWinThread, AnExceptionEndsTheThreadNotTheProcess)
{
    ThrowingThread thread;
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread());
    thread.WaitForThreadEnd();
    EXPECT_EQ(thread.GetExitCode(), static_cast<DWORD>(-1));
}

TEST(CWinThread, InitInstanceFalseEndsThroughExitInstance)
{
    QuickThread thread;
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread());
    // A thread object can be started once; a second start is refused without disturbing the first.
    EXPECT_FALSE(thread.CreateThread());
    thread.WaitForThreadEnd();
    EXPECT_EQ(thread.GetExitCode(), 42u);
}

TEST(CWinThread, NotCreatableClassesGiveNoThread)
{
    // One class cannot be created by name, the other is no thread class; both give null.
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWinThread)), nullptr);
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);
}

TEST(CWinApp, OneApplicationAtATimeAndOnlyItsThreadSeesIt)
{
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(AfxGetThread(), nullptr);
    {
        CWinApp app(L"first");
        EXPECT_THROW(CWinApp second(L"second"), std::logic_error);
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxGetThread(), &app);
        EXPECT_STREQ(AfxGetAppName(), L"first");
        // Starts out non-null, so the null afterwards proves that the other thread wrote it. The
        // join makes the read safe from a race.
        CWinThread* seen = &app;
        std::thread([&seen] { seen = AfxGetThread(); }).join();
        EXPECT_EQ(seen, nullptr);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_STREQ(AfxGetAppName(), L"");
}
