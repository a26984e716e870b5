/*
 * Drives the progress dialog through a scripted UI back end instead of a user at a screen. Most
 * tests create a dialog, feed it progress values, texts or window messages, and read the result
 * from the dialog and its progress bar. What the back end recorded is read once the dialog's
 * window has been destroyed. A stop can come as the button's command message or as a request on
 * the back end, which the dialog picks up when it pumps its messages. The fixture fixes the text
 * language, because several checks compare English strings.
 */
#include "ui/ShowProgressDialog.h"

#include "core/base/LibraryEntry.h"
#include "core/base/StringUtil.h"
#include "platform/mfc/AfxModuleState.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CProgressCtrlX.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "ui/UILibrary.h"
#include "ui/UIResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using VyUI::ShowProgressDialog;

// English texts for the duration of a test.
class EnglishTexts {
public:
    // The initializer runs before the body, so the language saved is the one in force before the
    // switch to English.
    EnglishTexts() : m_saved(Vy::GetResourceLanguage()) { Vy::SetResourceLanguage(Vy::ResourceLanguage::English); }
    ~EnglishTexts() { Vy::SetResourceLanguage(m_saved); }

private:
    Vy::ResourceLanguage m_saved;
};

// Members are destroyed in reverse order of declaration: the language goes back first, then the
// scope ends, and the back end pointer goes last. m_scope is built from m_backEnd, so it has to
// stay below it.
class ShowProgressDialogTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedUiBackEnd> m_backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd m_scope{m_backEnd};
    EnglishTexts m_english;
};

TEST_F(ShowProgressDialogTest, TheBarShowsTheWholePercentageAndIgnoresAZeroTotal)
{
    ShowProgressDialog dialog(nullptr, true, false, false);
    ASSERT_TRUE(dialog.Create());
    struct Case {
        uint64_t cur, total;
        int expected;
    };
    // The rows run in order on one dialog, and two checks depend on that: the row with total 0
    // expects the 99 left by the row before it, and the text check after the loop expects the 0
    // left by the last row. The rows with the largest 64-bit value rule out a plain cur * 100,
    // which would wrap around.
    const Case cases[] = {
        {1, 3, 33},
        {2, 3, 66},   // truncated, not rounded
        {29, 100, 29},   // 29 / 100 * 100 in doubles is 28.999999999999996
        {57, 100, 57},
        {58, 100, 58},
        {570, 1000, 57},
        {999, 1000, 99},
        {7, 0, 99},   // total 0: the bar stays where it is
        {0, 5, 0},
        {5, 5, 100},
        {12, 5, 100}, // beyond the total: a full bar
        {std::numeric_limits<uint64_t>::max(), 1, 100},
        {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max(), 100},
        {1, std::numeric_limits<uint64_t>::max(), 0},
    };
    for (const Case& c : cases) {
        dialog.SetProgressParam(c.cur, c.total);
        EXPECT_EQ(dialog.GetProgressCtrl()->GetPos(), c.expected) << c.cur << " of " << c.total;
    }
    EXPECT_EQ(dialog.GetProgressCtrl()->GetText(), CString(L"0%"));
}

TEST_F(ShowProgressDialogTest, TheSnakeMovesOneStepAtATimeAndWraps)
{
    ShowProgressDialog dialog(nullptr, true, true, false);
    ASSERT_TRUE(dialog.Create());
    CProgressCtrlX* bar = dialog.GetProgressCtrl();
    EXPECT_TRUE(bar->GetSnake());
    EXPECT_TRUE(bar->GetRubberBar());
    EXPECT_EQ(bar->GetSnakeTail(), 50);
    EXPECT_EQ(bar->GetBkColor(), RGB(192, 192, 192));
    EXPECT_EQ(bar->GetText(), CString()) << "no percentage on a snake";
    // Positions 0 to 100 are 101 places, so a hundred steps end at 100 and the next one lands on
    // 0, not on 1.
    for (int i = 1; i <= 100; ++i) {
        dialog.StepIt();
        ASSERT_EQ(bar->GetPos(), i);
    }
    dialog.StepIt();
    EXPECT_EQ(bar->GetPos(), 0);
}

TEST_F(ShowProgressDialogTest, TheBarIsSetUpForItsMode)
{
    for (const bool snake : {false, true}) {
        ShowProgressDialog dialog(nullptr, true, snake, false);
        ASSERT_TRUE(dialog.Create());
        const CProgressCtrlX* bar = dialog.GetProgressCtrl();
        // Both start outside the expected values, so a call that leaves them untouched fails the
        // checks.
        int lower = -1, upper = -1;
        bar->GetRange(lower, upper);
        EXPECT_EQ(lower, 0) << snake;
        EXPECT_EQ(upper, 100) << snake;
        COLORREF start = 0, end = 0;
        bar->GetGradientColors(start, end);
        EXPECT_EQ(start, RGB(166, 210, 255)) << snake;
        EXPECT_EQ(end, RGB(0, 128, 255)) << snake;
        EXPECT_EQ(bar->GetSnake() != FALSE, snake);
        EXPECT_EQ(bar->GetRubberBar() != FALSE, snake);
        if (snake) {
            EXPECT_EQ(bar->GetBorders(), CRect(1, 1, 1, 1));
        } else {
            EXPECT_EQ(bar->GetText(), CString(L"0%")) << "the position as a whole percentage";
        }
    }
}

TEST_F(ShowProgressDialogTest, StopShowsTheAbortTextAndLaterTextsAreIgnored)
{
    ShowProgressDialog dialog(nullptr, true, false, false);
    ASSERT_TRUE(dialog.Create());
    dialog.SetStatusText(L"slice 3");
    EXPECT_EQ(dialog.GetStatusText(), L"slice 3");
    EXPECT_TRUE(dialog.IsStopEnabled());

    // A click on the Stop button arrives as its command message.
    dialog.SendMessage(0x0111, VyUI::IDC_PROGRESS_STOP, 0);
    EXPECT_TRUE(dialog.IsStopButtonPushed());
    EXPECT_FALSE(dialog.IsStopEnabled());
    EXPECT_EQ(dialog.GetStatusText(), L"Now, aborting...");
    // Work that is still reporting its progress must not overwrite the abort text once Stop has
    // been pressed.
    dialog.SetStatusText(L"slice 4");
    EXPECT_EQ(dialog.GetStatusText(), L"Now, aborting...");
}

TEST_F(ShowProgressDialogTest, ADisabledStopButtonTakesNoClickAndNoBackEndStop)
{
    ShowProgressDialog dialog(nullptr, true, false, false);
    ASSERT_TRUE(dialog.Create());
    dialog.DisableStop();
    // Both ways of stopping are tried. The back end's request only counts when messages are
    // pumped, hence the PumpOwnMessage call below; the command message goes straight to the
    // dialog.
    m_backEnd->RequestStop();
    dialog.SendMessage(0x0111, VyUI::IDC_PROGRESS_STOP, 0);
    dialog.PumpOwnMessage();
    EXPECT_FALSE(dialog.IsStopButtonPushed());
    dialog.DestroyWindow();
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_FALSE(displays[0].hasStopButton);
}

TEST_F(ShowProgressDialogTest, TheBackEndsStopIsAClickOnStop)
{
    ShowProgressDialog dialog(nullptr, true, false, false);
    ASSERT_TRUE(dialog.Create());
    dialog.SetWindowText(L"Voxelize");
    // A pump with no request pending must not press the button, which ties the later press to
    // RequestStop.
    dialog.PumpOwnMessage();
    EXPECT_FALSE(dialog.IsStopButtonPushed());
    m_backEnd->RequestStop();
    dialog.PumpOwnMessage();
    EXPECT_TRUE(dialog.IsStopButtonPushed());
    dialog.DestroyWindow();
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].title, L"Voxelize");
    EXPECT_TRUE(displays[0].stopDisabled) << "the pressed button is disabled";
    EXPECT_TRUE(displays[0].closed);
    // back() needs at least one recorded status; the abort text set by the stop provides it.
    EXPECT_EQ(displays[0].statuses.back(), L"Now, aborting...");
}

TEST_F(ShowProgressDialogTest, StandAloneDialogsCanBeMinimisedButNotClosed)
{
    ShowProgressDialog standAlone(nullptr, false, false, false);
    ASSERT_TRUE(standAlone.Create());
    EXPECT_TRUE(standAlone.HasSystemMenu());
    EXPECT_TRUE(standAlone.HasMinimizeBox());
    EXPECT_TRUE(standAlone.HasTaskbarButton());
    EXPECT_EQ(standAlone.GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Closing is tried by both routes, the system menu's command and WM_CLOSE. GetSafeHwnd would
    // return null if either had destroyed the window.
    standAlone.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    standAlone.SendMessage(WM_CLOSE, 0, 0);
    EXPECT_NE(standAlone.GetSafeHwnd(), nullptr) << "only its driver destroys the dialog";

    ShowProgressDialog owned(nullptr, true, false, false);
    ASSERT_TRUE(owned.Create());
    EXPECT_FALSE(owned.HasSystemMenu());
    EXPECT_FALSE(owned.HasTaskbarButton());
}

TEST_F(ShowProgressDialogTest, TheDialogIsCentredOnItsParent)
{
    CWnd parent;
    // The frame spans 101 to 502 across and 50 to 350 down. Its centre is x = 603 / 2 = 301 in
    // integer division and y = 400 / 2 = 200, and half the dialog's client size is taken off each.
    ASSERT_TRUE(parent.Create(nullptr, L"frame", 0, CRect(101, 50, 101 + 401, 50 + 300), nullptr, 0));
    ShowProgressDialog dialog(&parent, true, false, false);
    ASSERT_TRUE(dialog.Create());
    CRect client;
    dialog.GetClientRect(&client);
    POINT origin{0, 0};
    dialog.ClientToScreen(&origin);
    EXPECT_EQ(origin.x, (101 + 502) / 2 - client.Width() / 2);
    EXPECT_EQ(origin.y, (50 + 350) / 2 - client.Height() / 2);
    // The dialog goes before the parent it was created on.
    dialog.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(ShowProgressDialogTest, LogModeUsesTheTallTemplate)
{
    // The template is chosen from the constructor arguments, so no window has to be created.
    EXPECT_EQ(ShowProgressDialog(nullptr, true, false, true).GetTemplateID(), VyUI::IDD_PROGRESS_LOG_DIALOG);
    EXPECT_EQ(ShowProgressDialog(nullptr, true, false, false).GetTemplateID(), VyUI::IDD_PROGRESS_DIALOG);
}

TEST_F(ShowProgressDialogTest, TheBarSitsWhereItsTemplatePutsIt)
{
    // Dialog units in pixels of the templates' font: x * 6 / 4, y * 13 / 8.
    struct Case {
        bool log;
        CRect bar;   // in the dialog's client area
    };
    // Fractions are cut off, not rounded: x 7 * 6 / 4 = 10.5 gives 10, y 35 * 13 / 8 = 56.875
    // gives 56, height 14 * 13 / 8 = 22.75 gives 22, and y 227 * 13 / 8 = 368.875 gives 368.
    const Case cases[] = {
        {false, CRect(10, 56, 10 + 426, 56 + 22)},    // 7,35, 284 x 14
        {true, CRect(10, 368, 10 + 426, 368 + 22)},   // 7,227, 284 x 14: below the log area
    };
    for (const Case& c : cases) {
        ShowProgressDialog dialog(nullptr, true, false, c.log);
        ASSERT_TRUE(dialog.Create());
        // Both origins are turned into screen coordinates; their difference is the bar's place
        // inside the client area, wherever the dialog itself appears.
        POINT dialogOrigin{0, 0}, barOrigin{0, 0};
        dialog.ClientToScreen(&dialogOrigin);
        dialog.GetProgressCtrl()->ClientToScreen(&barOrigin);
        CRect bar;
        dialog.GetProgressCtrl()->GetClientRect(&bar);
        EXPECT_EQ(barOrigin.x - dialogOrigin.x, c.bar.left) << c.log;
        EXPECT_EQ(barOrigin.y - dialogOrigin.y, c.bar.top) << c.log;
        EXPECT_EQ(bar.Width(), c.bar.Width()) << c.log;
        EXPECT_EQ(bar.Height(), c.bar.Height()) << c.log;
    }
}

TEST_F(ShowProgressDialogTest, TheLibrarysTemplateIsFoundWhateverTheCurrentResourceModule)
{
    // The resource handle outlives this test, so it must be put back. The checks before that are
    // EXPECTs: a failing ASSERT would return at once and leave the wrong module set for later
    // tests.
    const HINSTANCE saved = AfxGetResourceHandle();
    AfxSetResourceHandle(Vy::GetVyrenneCoreInstanceHandle());
    EXPECT_EQ(VyUI::FindDialogTemplate(VyUI::IDD_PROGRESS_DIALOG), nullptr)
        << "another module is the resource handle: the library's templates are not there";
    {
        ShowProgressDialog dialog(nullptr, true, false, false);
        EXPECT_TRUE(dialog.Create());
        EXPECT_EQ(AfxGetResourceHandle(), Vy::GetVyrenneCoreInstanceHandle()) << "the handle is restored";
    }
    AfxSetResourceHandle(saved);
    EXPECT_NE(VyUI::GetVyrenneUIInstanceHandle(), nullptr);
    EXPECT_NE(VyUI::GetVyrenneUIInstanceHandle(), Vy::GetVyrenneCoreInstanceHandle());
}

TEST_F(ShowProgressDialogTest, TheAbortTextComesFromTheLibrarysStringTable)
{
    EXPECT_EQ(Vy::LoadResourceString(VyUI::IDS_NOW_ABORTING), L"Now, aborting...");
    // No reset is needed here, since the fixture's destructor restores the language saved before
    // the test.
    Vy::SetResourceLanguage(Vy::ResourceLanguage::Japanese);
    EXPECT_EQ(Vy::LoadResourceString(VyUI::IDS_NOW_ABORTING),
              L"\u51E6\u7406\u3092\u4E2D\u6B62\u3057\u3066\u3044\u307E\u3059...");
}

} // namespace
