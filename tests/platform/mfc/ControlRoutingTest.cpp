// Child controls: notifications to the parent with reflection, the
// pre-translation walk of the pumps, focus and capture messages, and the
// simple controls (buttons, edits, combo boxes, colour buttons).
#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CExtColorButton.h"
#include "platform/mfc/CWinThread.h"
#include "platform/win32/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A parent that writes down what reaches its message map.
class RecordingParent : public CWnd {
public:
    // Commands, notifications, colour messages and pre-translation calls share this one log, so a
    // test can compare their order as well as their content.
    std::vector<std::string> log;

    // Returning TRUE without asking the base class ends the routing here, so a command is logged
    // once and goes no further.
    BOOL OnCmdMsg(UINT nID, int nCode) override
    {
        log.push_back("cmd " + std::to_string(nID) + " " + std::to_string(nCode));
        return TRUE;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // The base class runs first because it offers the notification to the control that sent
        // it. TRUE means the control kept it: nothing is logged and the control's own answer in
        // *pResult stands.
        if (CWnd::OnNotify(wParam, lParam, pResult))
            return TRUE;
        // Reached only when the control let the notification pass. The 7 set next replaces
        // whatever the control had put into *pResult, which is how the tests tell who answered.
        log.push_back("notify " + std::to_string(reinterpret_cast<NMHDR*>(lParam)->code));
        *pResult = 7;
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message number is registered at run time and is no compile-time constant, so it is
        // compared here and could not be a case label. wParam carries the colour.
        if (message == CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally) {
            log.push_back("colour " + std::to_string(wParam));
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        log.push_back("pre parent");
        // Only the Return key is taken. Other messages give FALSE, which lets a test see both
        // outcomes of the walk.
        return pMsg->message == WM_KEYDOWN && pMsg->wParam == static_cast<WPARAM>(VK_RETURN);
    }
};

// A control that keeps some of its own notifications (reflection).
class ReflectingButton : public CButton {
public:
    std::vector<std::string> log;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // WM_COMMAND packs the control identifier into the low word of wParam and the notification
        // code into the high word.
        if (message == WM_COMMAND && HIWORD(wParam) == BN_DOUBLECLICKED) {
            log.push_back("reflected dblclk");
            return TRUE;   // kept from the parent
        }
        if (message == WM_NOTIFY) {
            log.push_back("reflected notify");
            *pResult = 3;
            // The answer 3 is written for both codes but counts only for NM_RCLICK. For NM_CLICK
            // the FALSE returned here sends the notification on, and the parent overwrites the 3
            // with 7.
            return reinterpret_cast<NMHDR*>(lParam)->code == NM_RCLICK;
        }
        return CButton::OnChildNotify(message, wParam, lParam, pResult);
    }
    // Logs the visit and declines the message, so the walk has to go on to the parent.
    BOOL PreTranslateMessage(MSG*) override
    {
        log.push_back("pre child");
        return FALSE;
    }
};

// Gives each test a fresh visible top-level parent. The controls are locals of the test bodies, so
// they are destroyed before this parent is.
struct Fixture : ::testing::Test {
    RecordingParent parent;
    void SetUp() override { ASSERT_TRUE(parent.Create(nullptr, L"parent", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0)); }
};

using ControlRouting = Fixture;

TEST_F(ControlRouting, ReflectionDecidesWhetherTheParentSeesANotification)
{
    ReflectingButton button;
    ASSERT_TRUE(button.Create(L"Go", WS_VISIBLE, RECT{10, 10, 60, 30}, &parent, 42));
    ASSERT_EQ(parent.GetDlgItem(42), &button);

    button.NotifyParentCommand(BN_DOUBLECLICKED);   // kept by the control
    button.Click();                                 // not reflected: reaches the parent
    // Only the code is filled in here. NotifyParent takes the structure by reference and sets
    // hwndFrom and idFrom itself, as the last two checks of this test confirm.
    NMHDR click;
    click.code = NM_CLICK;
    const LRESULT answerClick = button.NotifyParent(click);   // reflected and passed on
    NMHDR rclick;
    rclick.code = NM_RCLICK;
    const LRESULT answerRClick = button.NotifyParent(rclick);  // reflected and kept

    EXPECT_EQ(button.log, (std::vector<std::string>{"reflected dblclk", "reflected notify", "reflected notify"}));
    // BN_CLICKED is 0, hence "cmd 42 0". The double click and the right click are missing because
    // the button kept them.
    EXPECT_EQ(parent.log, (std::vector<std::string>{"cmd 42 0", "notify " + std::to_string(NM_CLICK)}));
    EXPECT_EQ(answerClick, 7);
    EXPECT_EQ(answerRClick, 3);
    EXPECT_EQ(click.hwndFrom, button.m_hWnd);
    EXPECT_EQ(click.idFrom, 42u);
}

TEST_F(ControlRouting, PumpsOfferMessagesInnermostFirstAndStopWhenOneIsTaken)
{
    ReflectingButton button;
    ASSERT_TRUE(button.Create(L"Go", WS_VISIBLE, RECT{10, 10, 60, 30}, &parent, 42));
    struct Case {
        int key;
        BOOL taken;
    };
    // The button declines both keys, so the parent is asked both times and its answer alone
    // decides the result: TRUE for Return, FALSE for Space.
    for (const Case c : {Case{VK_RETURN, TRUE}, Case{VK_SPACE, FALSE}}) {
        // Both logs must start empty in each round, or the second round would also see the entries
        // of the first.
        button.log.clear();
        parent.log.clear();
        MSG msg{button.m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(c.key), 0};
        EXPECT_EQ(AfxPreTranslateMessage(&msg), c.taken) << c.key;
        EXPECT_EQ(button.log, std::vector<std::string>{"pre child"});
        EXPECT_EQ(parent.log, std::vector<std::string>{"pre parent"});
    }
    // The thread's pump walks the same way before it dispatches.
    CWinThread thread;
    MSG msg{button.m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(VK_RETURN), 0};
    EXPECT_TRUE(thread.PreTranslateMessage(&msg));
}

TEST_F(ControlRouting, EditsTellTheParentWhenTheyTakeAndLoseTheFocus)
{
    CEdit first;
    CEdit second;
    ASSERT_TRUE(first.Create(WS_VISIBLE, RECT{0, 0, 50, 20}, &parent, 1));
    ASSERT_TRUE(second.Create(WS_VISIBLE, RECT{0, 30, 50, 50}, &parent, 2));
    // Taking the focus from nobody yields a single EN_SETFOCUS, the first entry expected below.
    first.SetFocus();
    second.OnLButtonDown(0, CPoint(1, 1));   // a click moves the focus
    EXPECT_EQ(CWnd::GetFocus(), &second);
    // The old owner reports its loss before the new one reports its gain, so EN_KILLFOCUS from 1
    // stands ahead of EN_SETFOCUS from 2.
    EXPECT_EQ(parent.log, (std::vector<std::string>{"cmd 1 " + std::to_string(EN_SETFOCUS),
                                                   "cmd 1 " + std::to_string(EN_KILLFOCUS),
                                                   "cmd 2 " + std::to_string(EN_SETFOCUS)}));
    // Disabling or hiding the focus window takes the focus away.
    second.EnableWindow(FALSE);
    EXPECT_EQ(CWnd::GetFocus(), nullptr);
    // Typing: digits only with ES_NUMBER, each change reported.
    first.ModifyStyle(0, ES_NUMBER);
    first.SetFocus();
    // Cleared after SetFocus, because that call sends a notification too and would spoil the count
    // of changes below.
    parent.log.clear();
    for (wchar_t c : std::wstring(L"1a2"))
        first.SendMessage(WM_CHAR, c, 0);
    CString text;
    first.GetWindowText(text);
    EXPECT_EQ(text, L"12");
    // Three keys give two entries: the refused letter changes no text and so reports nothing.
    EXPECT_EQ(parent.log.size(), 2u);
}

TEST_F(ControlRouting, EditsUndoTheirLastChangeOnceAndRedoItWithTheNextUndo)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{0, 0, 50, 20}, &parent, 1));
    const auto text = [&edit] {
        CString t;
        edit.GetWindowText(t);
        return std::wstring(t.GetString());
    };
    // Sends the keys one by one as WM_CHAR, with '<' standing for a backspace, so a whole run of
    // typing fits into one string.
    const auto type = [&edit](const wchar_t* keys) {
        for (const wchar_t* k = keys; *k; ++k)
            edit.SendMessage(WM_CHAR, *k == L'<' ? static_cast<WPARAM>(VK_BACK) : static_cast<WPARAM>(*k), 0);
    };
    edit.SetWindowText(L"ab");
    // Puts the caret behind "ab", since typed characters go in at the caret.
    edit.SetSel(2, 2);
    EXPECT_FALSE(edit.CanUndo()) << "a text set from outside";
    // The text goes through abc, abcd, abcde and abcd to abcdf. The five keys form one undo step,
    // so a single Undo returns to "ab".
    type(L"cde<f");   // one run of typing and a backspace
    EXPECT_EQ(text(), L"abcdf");
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(text(), L"ab");
    // Undo swaps the current text with the remembered one, so there is one step only and a second
    // call goes forward again.
    EXPECT_TRUE(edit.Undo()) << "the second undo redoes";
    EXPECT_EQ(text(), L"abcdf");

    // A moved caret ends the run; a cut, a paste and a clear are changes of their own.
    edit.SetSel(0, 0);
    type(L"x");
    // The typed x made the text "xabcdf". Characters 3 to 6 are "cdf", which Cut moves to the
    // clipboard and leaves "xab".
    edit.SetSel(3, 6);
    edit.Cut();
    EXPECT_EQ(text(), L"xab");
    // Selects the x, so the paste replaces it instead of inserting beside it: "xab" becomes
    // "cdfab".
    edit.SetSel(0, 1);
    edit.Paste();
    EXPECT_EQ(text(), L"cdfab");
    edit.Undo();
    EXPECT_EQ(text(), L"xab") << "only the paste";
    // Clear deletes the selected x without touching the clipboard, which still holds "cdf" for the
    // paste at the end of this block.
    edit.SetSel(0, 1);
    edit.Clear();
    EXPECT_EQ(text(), L"ab");
    edit.Copy();   // nothing selected: the clipboard keeps the cut text
    edit.SetSel(2, 2);
    edit.Paste();
    EXPECT_EQ(text(), L"abcdf");

    // What cannot be undone.
    edit.ReplaceSel(L"!", FALSE);
    // The FALSE passed to ReplaceSel makes that change not undoable. It also drops the step of the
    // paste before it, so Undo finds nothing at all.
    EXPECT_FALSE(edit.Undo());
    edit.ReplaceSel(L"?", TRUE);
    edit.SetWindowText(L"new");
    EXPECT_FALSE(edit.Undo()) << "the text was set from outside since";
    EXPECT_EQ(text(), L"new");
    edit.SetSel(0, 3);
    // Cut leaves both an undo step and "new" on the clipboard. The refusals that follow therefore
    // come from the read-only state and not from a lack of something to undo or paste.
    edit.Cut();
    edit.SetReadOnly();
    EXPECT_FALSE(edit.Undo());
    edit.SetSel(0, 0);
    edit.Paste();
    EXPECT_EQ(text(), L"") << "a read-only edit is not changed";
}

TEST_F(ControlRouting, AutomaticRadioButtonsClearTheirGroupOnly)
{
    // WS_GROUP on a and on c starts a group each, so a and b belong together while c begins the
    // next one.
    CButton a, b, c, d;
    ASSERT_TRUE(a.Create(L"a", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, RECT{}, &parent, 10));
    ASSERT_TRUE(b.Create(L"b", WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{}, &parent, 11));
    ASSERT_TRUE(c.Create(L"c", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, RECT{}, &parent, 12));
    ASSERT_TRUE(d.Create(L"d", WS_VISIBLE | BS_AUTOCHECKBOX, RECT{}, &parent, 13));
    a.Click();
    c.Click();
    // Checking b clears a, its neighbour in the group, but stops short of c.
    b.Click();
    d.Click();
    EXPECT_EQ(a.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(b.GetCheck(), BST_CHECKED);
    EXPECT_EQ(c.GetCheck(), BST_CHECKED);   // another group
    EXPECT_EQ(d.GetCheck(), BST_CHECKED);
    d.EnableWindow(FALSE);
    d.Click();
    EXPECT_EQ(d.GetCheck(), BST_CHECKED);   // a disabled button ignores clicks
    // The four clicks on enabled buttons sent one command each. The click on the disabled d added
    // none.
    EXPECT_EQ(parent.log.size(), 4u);
}

TEST_F(ControlRouting, ComboBoxSortsWithoutCaseAndTypingLeavesNoSelection)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWN | CBS_SORT, RECT{}, &parent, 5));
    for (const wchar_t* s : {L"beta", L"Alpha", L"gamma", L"alpha"})
        combo.AddString(s);
    std::vector<std::wstring> order;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString s;
        combo.GetLBText(i, s);
        order.emplace_back(s.GetString());
    }
    EXPECT_EQ(order, (std::vector<std::wstring>{L"Alpha", L"alpha", L"beta", L"gamma"}));
    // A start index of -1 searches from the top. The exact search ignores case but wants the whole
    // string, so "gam" fails there and succeeds as a prefix in FindString.
    EXPECT_EQ(combo.FindStringExact(-1, L"GAMMA"), 3);
    EXPECT_EQ(combo.FindStringExact(-1, L"gam"), CB_ERR);
    EXPECT_EQ(combo.FindString(-1, L"gam"), 3);

    // Behaves like a choice by the user: index 2 is "beta" in sorted order, the text follows, and
    // the parent gets CBN_SELCHANGE and then CBN_SELENDOK.
    combo.SelectFromList(2);
    CString text;
    combo.GetWindowText(text);
    EXPECT_EQ(text, L"beta");
    // Typed text drops the list selection and reports only CBN_EDITCHANGE, with no second
    // CBN_SELCHANGE.
    combo.TypeText(L"delta");
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    combo.GetWindowText(text);
    EXPECT_EQ(text, L"delta");
    EXPECT_EQ(parent.log, (std::vector<std::string>{"cmd 5 " + std::to_string(CBN_SELCHANGE),
                                                   "cmd 5 " + std::to_string(CBN_SELENDOK),
                                                   "cmd 5 " + std::to_string(CBN_EDITCHANGE)}));
}

TEST_F(ControlRouting, ColourButtonReportsTheFinalChoiceWithTheFocusOnItself)
{
    CExtColorButton button;
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE, RECT{}, &parent, 3604));
    button.ChooseColor(RGB(1, 2, 3));
    EXPECT_EQ(button.m_clrSelected, RGB(1, 2, 3));
    EXPECT_EQ(CWnd::GetFocus(), &button);
    // The colour travels as the number in wParam: RGB(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 =
    // 197121, so the entry reads "colour 197121".
    EXPECT_EQ(parent.log, std::vector<std::string>{"colour " + std::to_string(RGB(1, 2, 3))});
    EXPECT_NE(CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally, 0u);
    // Registering the same name again must give the same number, since that is how separate pieces
    // of code agree on the message. Zero would mean that registration failed.
    EXPECT_EQ(RegisterWindowMessage(L"CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally"),
              CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally);
}

// Losing the mouse capture is announced to the window that had it.
class CaptureWatcher : public CWnd {
public:
    int lost = 0;
    void OnCaptureChanged(CWnd*) override { ++lost; }
};

TEST_F(ControlRouting, TheWindowThatLosesTheCaptureHearsOfIt)
{
    CaptureWatcher a, b;
    ASSERT_TRUE(a.Create(nullptr, L"", WS_VISIBLE, RECT{}, &parent, 1));
    ASSERT_TRUE(b.Create(nullptr, L"", WS_VISIBLE, RECT{}, &parent, 2));
    // Nobody loses anything at this call. The next one takes the capture from a, and
    // ReleaseCapture takes it from b, so both counters end at 1.
    a.SetCapture();
    b.SetCapture();
    ReleaseCapture();
    EXPECT_EQ(a.lost, 1);
    EXPECT_EQ(b.lost, 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

} // namespace
