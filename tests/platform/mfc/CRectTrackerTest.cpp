/*
 * Drives the rubber band of CRectTracker with a scripted message queue. TrackRubberBand reads
 * messages itself until the drag ends, so each test posts the whole drag first and then makes the
 * call, which finds its input waiting. The result is judged by the return value, by m_rect and by
 * what is left in the queue.
 */
#include "platform/mfc/CRectTracker.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/WinUser.h"

#include <gtest/gtest.h>

namespace {

// The queue belongs to the thread and so is shared by the tests; a leftover button or quit message
// would end the next test's drag early.
void DrainQueue()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DrainQueue();
        // A fatal failure here keeps the test body from running without a window.
        ASSERT_TRUE(view.Create(nullptr, L"view", 0, RECT{0, 0, 200, 100}, nullptr, 0));
    }
    void TearDown() override { DrainQueue(); }
    void Post(UINT message, int x, int y) { PostMessage(view.m_hWnd, message, 0, MAKELPARAM(x, y)); }

    CWnd view;
};

} // namespace

TEST_F(TrackerTest, ADragUpAndLeftGivesAnInvertedBandThatCountsAsMoved)
{
    Post(WM_MOUSEMOVE, 30, 40);
    Post(WM_MOUSEMOVE, 5, 8);
    Post(WM_LBUTTONUP, 4, 6);
    CRectTracker tracker;
    EXPECT_TRUE(tracker.TrackRubberBand(&view, CPoint(50, 60), TRUE));
    // Start point and release point are stored as they are: left 50, top 60, right 4, bottom 6.
    EXPECT_EQ(tracker.m_rect, CRect(50, 60, 4, 6));

    // The first call consumed its button release, so the second needs a new one.
    Post(WM_LBUTTONUP, 4, 6);
    EXPECT_TRUE(tracker.TrackRubberBand(&view, CPoint(50, 60), FALSE));
    EXPECT_EQ(tracker.m_rect, CRect(4, 6, 50, 60)) << "normalised when inverting is not allowed";
}

TEST_F(TrackerTest, NoMovementOrAFlatBandIsNoSuccess)
{
    Post(WM_LBUTTONUP, 50, 60);
    CRectTracker tracker;
    EXPECT_FALSE(tracker.TrackRubberBand(&view, CPoint(50, 60)));
    // The release at (90, 60) is 40 to the right of the start but at the same height.
    Post(WM_LBUTTONUP, 90, 60);
    EXPECT_FALSE(tracker.TrackRubberBand(&view, CPoint(50, 60))) << "zero height";
}

TEST_F(TrackerTest, EscapeOrTheRightButtonCancels)
{
    for (UINT cancel : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_RBUTTONDOWN)}) {
        Post(WM_MOUSEMOVE, 80, 90);
        // Escape is told by wParam, so only the key message carries VK_ESCAPE. Tracking must stop
        // at this message and leave the release behind it unread.
        PostMessage(view.m_hWnd, cancel, cancel == WM_KEYDOWN ? VK_ESCAPE : 0, 0);
        Post(WM_LBUTTONUP, 80, 90);
        CRectTracker tracker;
        EXPECT_FALSE(tracker.TrackRubberBand(&view, CPoint(10, 10)));
        MSG left;
        ASSERT_TRUE(PeekMessage(&left, nullptr, 0, 0, PM_REMOVE)) << "the rest stays queued";
        EXPECT_EQ(left.message, WM_LBUTTONUP);
    }
}

TEST_F(TrackerTest, AQuitMessageCancelsAndIsPostedAgain)
{
    Post(WM_MOUSEMOVE, 80, 90);
    // The exit code 3 travels in wParam; it must survive the repost so that the outer message loop
    // can still end with it.
    PostQuitMessage(3);
    CRectTracker tracker;
    EXPECT_FALSE(tracker.TrackRubberBand(&view, CPoint(10, 10)));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}
