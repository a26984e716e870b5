// Trackbars and up-down controls: ranges, user moves by key, mouse and drag,
// and what the parent is told.
#include "platform/mfc/CSliderCtrl.h"
#include "platform/mfc/CSpinButtonCtrl.h"
#include "platform/mfc/CButton.h"
#include "platform/win32/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A parent that writes down scroll messages ("h code pos" / "v code pos",
// with the sender's 32-bit position) and up-down notifications.
class ScrollParent : public CWnd {
public:
    std::vector<std::string> log;
    // Becomes the result of a UDN_DELTAPOS notification: zero lets the step happen, nonzero
    // refuses it.
    LRESULT refuseDelta = 0;

    // The position argument of a scroll message has 16 bits, so it is ignored and the full value
    // is read from the sending control.
    void OnHScroll(UINT code, UINT, CWnd* bar) override { log.push_back("h " + std::to_string(code) + " " + Pos(bar)); }
    void OnVScroll(UINT code, UINT, CWnd* bar) override { log.push_back("v " + std::to_string(code) + " " + Pos(bar)); }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        const auto* change = reinterpret_cast<NMUPDOWN*>(lParam);
        // Every notification starts with the same header, so the code can be checked before the
        // up-down fields are read. iPos is the position before the step and iDelta the change
        // asked for.
        if (change->hdr.code == UDN_DELTAPOS) {
            log.push_back("delta " + std::to_string(change->iPos) + " " + std::to_string(change->iDelta));
            *pResult = refuseDelta;
            return TRUE;
        }
        return CWnd::OnNotify(wParam, lParam, pResult);
    }

private:
    static std::string Pos(CWnd* bar)
    {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(bar))
            return std::to_string(slider->GetPos());
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(bar))
            return std::to_string(spin->GetPos32());
        return "?";
    }
};

class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(parent.Create(nullptr, L"parent", 0, RECT{0, 0, 300, 200}, nullptr, 0)); }
    // The controls are locals of the test body, so they are gone before their parent window is
    // destroyed here.
    void TearDown() override { parent.DestroyWindow(); }
    ScrollParent parent;
};

using Slider = ControlFixture;

TEST_F(Slider, KeysMoveByLineAndPageWithinTheRangeAndEndTheTrack)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(TBS_NOTICKS, RECT{0, 0, 116, 20}, &parent, 1002));
    slider.SetRange(0, 1000);
    slider.SetPos(995);
    struct Case {
        int key;
        std::vector<std::string> log;
    };
    // The cases build on one another, each starting where the last one stopped: 995, 996, 1000, 0,
    // 0, 1000, 800. The order must be kept. Left at 0 moves nothing but still sends its step and
    // the end of the track.
    const Case cases[] = {
        {VK_RIGHT, {"h 1 996", "h 8 996"}},
        {VK_NEXT, {"h 3 1000", "h 8 1000"}},   // a page is 200: stops at the end
        {VK_HOME, {"h 6 0", "h 8 0"}},
        {VK_LEFT, {"h 0 0", "h 8 0"}},
        {VK_END, {"h 7 1000", "h 8 1000"}},
        {VK_PRIOR, {"h 2 800", "h 8 800"}},
        {'A', {}},
    };
    for (const Case& c : cases) {
        parent.log.clear();
        slider.OnKeyDown(static_cast<UINT>(c.key), 1, 0);
        EXPECT_EQ(parent.log, c.log) << c.key;
    }
}

TEST_F(Slider, TheThumbFollowsTheMouseAlongTheChannel)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(TBS_NOTICKS, RECT{0, 0, 116, 20}, &parent, 1002));   // a channel of 100 pixels
    // 200 units over 100 pixels make 2 units a pixel, counted from x = 8. So 25 pixels in gives
    // -50 + 50 = 0, and 50 pixels in gives 50.
    slider.SetRange(-50, 150);
    slider.OnLButtonDown(MK_LBUTTON, CPoint(8 + 25, 10));
    slider.OnMouseMove(MK_LBUTTON, CPoint(8 + 50, 10));
    slider.OnMouseMove(MK_LBUTTON, CPoint(8 + 50, 12));   // same place: nothing
    slider.OnLButtonUp(0, CPoint(500, 10));                // beyond the end
    EXPECT_EQ(parent.log, (std::vector<std::string>{"h 5 0", "h 5 50", "h 4 150", "h 8 150"}));
    EXPECT_EQ(slider.GetPos(), 150);

    parent.log.clear();
    // DragTo plays a whole drag: track, final position and end of track. The target -70 is held at
    // the lower end, -50.
    slider.DragTo(-70);
    EXPECT_EQ(parent.log, (std::vector<std::string>{"h 5 -50", "h 4 -50", "h 8 -50"}));
    slider.SetRange(0, 10);
    EXPECT_EQ(slider.GetPos(), 0) << "the position follows into a new range";
    slider.EnableWindow(FALSE);
    parent.log.clear();
    // A disabled trackbar ignores the key and tells its parent nothing.
    slider.OnKeyDown(VK_RIGHT, 1, 0);
    EXPECT_TRUE(parent.log.empty());
}

TEST_F(Slider, AVerticalTrackbarTellsItsParentWithVerticalScrollMessages)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(TBS_VERT, RECT{0, 0, 20, 116}, &parent, 7));
    slider.SetRange(0, 70000);   // beyond 16 bits: read from the control
    // Cut to 16 bits, 65540 would arrive as 4, so the log shows whether the full position was
    // read.
    slider.DragTo(65540);
    EXPECT_EQ(parent.log.front(), "v 5 65540");
}

using Spin = ControlFixture;

TEST_F(Spin, StepsTowardTheUpperValueAskFirstAndStopAtTheEnds)
{
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(UDS_ARROWKEYS, RECT{0, 0, 16, 20}, &parent, 1007));
    spin.SetRange32(0, 1000);
    spin.SetPos32(999);
    spin.Up();
    spin.Up();   // at the end: asked, nothing moves
    // The first step asks with the old position 999 and then reports the new one twice, as
    // position and as end. The second step asks but sends no scroll messages, because 1000 is the
    // end.
    EXPECT_EQ(parent.log, (std::vector<std::string>{"delta 999 1", "v 4 1000", "v 8 1000", "delta 1000 1"}));
    parent.log.clear();
    parent.refuseDelta = 1;
    spin.Down();
    EXPECT_EQ(spin.GetPos32(), 1000) << "refused";
    parent.refuseDelta = 0;
    // The control is 20 pixels high, so y = 15 is its down arrow. This press and the key after it
    // step from 1000 to 998.
    spin.OnLButtonDown(MK_LBUTTON, CPoint(8, 15));   // the lower half
    spin.OnKeyDown(VK_DOWN, 1, 0);
    EXPECT_EQ(spin.GetPos32(), 998);

    // A reversed range: up moves toward the smaller upper value.
    spin.SetRange32(10, 0);
    // The old position 998 lies outside the new range and goes to its nearer end, 10, which is the
    // lower value here although it is the larger number.
    EXPECT_EQ(spin.GetPos32(), 10);
    spin.Up();
    EXPECT_EQ(spin.GetPos32(), 9);
    // SetPos32 returns the position it replaces, so 9 comes back while -5 is held at 0.
    EXPECT_EQ(spin.SetPos32(-5), 9);
    EXPECT_EQ(spin.GetPos32(), 0);
}

TEST_F(Spin, WrapsWhenAskedAndWritesItsBuddyOnlyWithBuddyInt)
{
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(0, RECT{0, 0, 50, 20}, &parent, 1003));
    CSpinButtonCtrl plain;
    ASSERT_TRUE(plain.Create(UDS_WRAP, RECT{0, 0, 16, 20}, &parent, 1007));
    plain.SetBuddy(&buddy);
    plain.SetRange32(0, 3);
    // The position is still 0, the lower end, so one step down leaves the range and UDS_WRAP
    // carries it to 3.
    plain.Down();
    EXPECT_EQ(plain.GetPos32(), 3) << "wrapped to the other end";
    CString text;
    buddy.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty()) << "the dialog writes the buddy itself";

    CSpinButtonCtrl writing;
    ASSERT_TRUE(writing.Create(UDS_SETBUDDYINT | UDS_HORZ, RECT{0, 0, 16, 20}, &parent, 1008));
    writing.SetBuddy(&buddy);
    writing.SetRange32(0, 100000);
    writing.SetPos32(70000);
    parent.log.clear();
    // With UDS_HORZ the right arrow steps up and the parent gets horizontal scroll messages. The
    // value 70001 is again beyond 16 bits.
    writing.OnKeyDown(VK_RIGHT, 1, 0);
    buddy.GetWindowText(text);
    EXPECT_EQ(text, CString(L"70001"));
    EXPECT_EQ(parent.log.back(), "h 8 70001");
}

} // namespace

namespace {

// Up and Down typed into the buddy of an up-down control with arrow keys are
// its steps; without the style, other keys, or once the control is gone,
// they stay the buddy's.
class KeyedEdit : public CEdit {
public:
    // Holds the keys that get as far as the edit itself. A key taken by the up-down control does
    // not appear here.
    std::vector<UINT> keys;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        keys.push_back(nChar);
        CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
    }
};

TEST_F(Spin, ArrowKeysInTheBuddyStepTheControlThatHasArrowKeys)
{
    KeyedEdit buddy;
    ASSERT_TRUE(buddy.Create(0, RECT{0, 0, 50, 20}, &parent, 1003));
    {
        CSpinButtonCtrl spin;
        ASSERT_TRUE(spin.Create(UDS_ARROWKEYS | UDS_SETBUDDYINT, RECT{0, 0, 16, 20}, &parent, 1007));
        spin.SetBuddy(&buddy);
        spin.SetRange32(0, 10);
        spin.SetPos32(5);
        parent.log.clear();
        // The keys are sent as window messages so that the up-down control can take them before
        // the buddy's handler runs. Up, Up, Down lead from 5 over 6 and 7 back to 6, and Left goes
        // through to the buddy.
        buddy.SendMessage(WM_KEYDOWN, VK_UP, 1);
        buddy.SendMessage(WM_KEYDOWN, VK_UP, 1);
        buddy.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
        buddy.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
        EXPECT_EQ(spin.GetPos32(), 6);
        EXPECT_EQ(buddy.keys, std::vector<UINT>{static_cast<UINT>(VK_LEFT)}) << "only the other keys reach the buddy";
        CString text;
        buddy.GetWindowText(text);
        EXPECT_EQ(text, CString(L"6"));
        EXPECT_EQ(parent.log.front(), "delta 5 1");

        spin.ModifyStyle(UDS_ARROWKEYS, 0);
        buddy.SendMessage(WM_KEYDOWN, VK_UP, 1);
        EXPECT_EQ(spin.GetPos32(), 6) << "without arrow keys the key is the buddy's";
        spin.ModifyStyle(0, UDS_ARROWKEYS);
        CEdit other;
        ASSERT_TRUE(other.Create(0, RECT{0, 0, 50, 20}, &parent, 1004));
        // Taking a new buddy must release the old one, so Up in buddy no longer steps the control,
        // while Up in other does.
        spin.SetBuddy(&other);
        buddy.SendMessage(WM_KEYDOWN, VK_UP, 1);
        EXPECT_EQ(spin.GetPos32(), 6) << "a former buddy";
        other.SendMessage(WM_KEYDOWN, VK_UP, 1);
        EXPECT_EQ(spin.GetPos32(), 7);
        // The first buddy is attached again so that the control is destroyed while still linked to
        // a living edit. The key sent after the block shows that the link is gone.
        spin.SetBuddy(&buddy);
    }
    buddy.keys.clear();
    buddy.SendMessage(WM_KEYDOWN, VK_DOWN, 1);   // the control is gone
    EXPECT_EQ(buddy.keys, std::vector<UINT>{static_cast<UINT>(VK_DOWN)});
}

} // namespace
