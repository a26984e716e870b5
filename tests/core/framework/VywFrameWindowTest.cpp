/*
 * Checks when a child frame closes, that it takes its active view down with it, and how the active
 * frame and view are looked up. System commands are sent rather than posted, so their effect can
 * be checked on the next line without a message loop. A test that marks a command as running also
 * clears the mark itself.
 */
#include "core/framework/ActiveFrame.h"
#include "core/base/StringUtil.h"
#include "core/framework/VywMDIChildWnd.h"
#include "platform/mfc/CMenu.h"
#include "tests/core/framework/FrameworkFixtures.h"

using namespace Vy;
using namespace VyTest;

namespace {

class TestChildFrame : public VywMDIChildWnd {
public:
    TestChildFrame() = default;
};

// Derives straight from CView, to show that the lookup goes by class and does not return just any
// active view.
class PlainView : public CView {
public:
    void OnDraw(CDC*) override {}
};

using VywFrameWindowTest = FrameworkTest;

} // namespace

TEST_F(VywFrameWindowTest, AChildFrameWithoutItsCloseButtonIgnoresCloseSilently)
{
    TestChildFrame child;
    ASSERT_TRUE(child.Create(nullptr, L"child", 0, RECT{0, 0, 100, 100}, &frame));
    EXPECT_EQ(child.GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_GRAYED);
    child.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_NE(child.m_hWnd, nullptr);
    EXPECT_TRUE(ui->GetMessages().empty());
}

TEST_F(VywFrameWindowTest, AnEnabledCloseButtonClosesExceptWhileACommandRuns)
{
    TestChildFrame child;
    // Set before the window exists; Create then has to carry the setting over to the system menu.
    child.EnableCloseButton(true);
    ASSERT_TRUE(child.Create(nullptr, L"child", 0, RECT{0, 0, 100, 100}, &frame));
    EXPECT_EQ(child.GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_ENABLED);

    frame.SetCommandIsRunning(true);
    child.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_NE(child.m_hWnd, nullptr);
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"Cannot close. Command is runnning."});
    // Ties the literal above to resource 7037, so a change to the English text has to be made in
    // both places.
    EXPECT_EQ(ui->GetMessageTexts()[0], LoadResourceString(7037));

    // The value sent is 0xF062 instead of 0xF060, so it is not taken for a close. The refusal is
    // not repeated either, which the message count of 1 at the end confirms.
    child.SendMessage(WM_SYSCOMMAND, SC_CLOSE | 0x0002, 0);
    EXPECT_NE(child.m_hWnd, nullptr) << "the identifier is compared as a whole";
    frame.SetCommandIsRunning(false);
    child.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(ui->GetMessages().size(), 1u);
}

TEST_F(VywFrameWindowTest, DestroyingAChildFrameDestroysItsActiveViewFirst)
{
    TestChildFrame child;
    ASSERT_TRUE(child.Create(nullptr, L"child", 0, RECT{0, 0, 100, 100}, &frame));
    ScriptedView view;
    ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 100, 100}, &child, 0));
    child.SetActiveView(&view);
    // Both objects live on the stack, so their handles can still be read after the windows are
    // gone.
    EXPECT_TRUE(child.DestroyWindow());
    EXPECT_EQ(view.m_hWnd, nullptr);
    EXPECT_EQ(child.GetActiveView(), nullptr);
    EXPECT_EQ(frame.MDIGetActive(), nullptr);
}

TEST_F(VywFrameWindowTest, TheActiveViewIsFoundOnlyThroughTheSystemsClasses)
{
    EXPECT_EQ(GetActiveVyChildFrame(), nullptr) << "no child yet";
    EXPECT_EQ(GetActiveVyView(), nullptr);

    CMDIChildWnd plainChild;
    ASSERT_TRUE(plainChild.Create(nullptr, L"plain", 0, RECT{}, &frame));
    EXPECT_EQ(GetActiveVyChildFrame(), nullptr) << "a child of another class";

    TestChildFrame child;
    ASSERT_TRUE(child.Create(nullptr, L"child", 0, RECT{}, &frame));
    EXPECT_EQ(GetActiveVyChildFrame(), &child);
    EXPECT_EQ(GetActiveVyView(), nullptr) << "no active view";

    PlainView plainView;
    ASSERT_TRUE(plainView.Create(nullptr, L"", WS_CHILD, RECT{}, &child, 0));
    child.SetActiveView(&plainView);
    EXPECT_EQ(GetActiveVyView(), nullptr) << "a view of another class";

    ScriptedView view;
    ASSERT_TRUE(view.Create(nullptr, L"", WS_CHILD, RECT{}, &child, 0));
    child.SetActiveView(&view);
    EXPECT_EQ(GetActiveVyView(), &view);

    // The ScriptedView is still the active view of its own frame, but the lookup goes through the
    // active frame first, and that is now the plain one.
    frame.MDIActivate(&plainChild);
    EXPECT_EQ(GetActiveVyView(), nullptr);

    // With the right child active again, the missing main window is the one reason left for a null
    // result. The pointer is restored for the fixture.
    app.m_pMainWnd = nullptr;
    frame.MDIActivate(&child);
    EXPECT_EQ(GetActiveVyChildFrame(), nullptr) << "no main window";
    app.m_pMainWnd = &frame;
}

TEST_F(VywFrameWindowTest, TheRefusalToCloseIsInThePreferredLanguage)
{
    const ResourceLanguage saved = GetResourceLanguage();
    SetResourceLanguage(ResourceLanguage::Japanese);
    TestChildFrame child;
    child.EnableCloseButton(true);
    ASSERT_TRUE(child.Create(nullptr, L"child", 0, RECT{0, 0, 100, 100}, &frame));
    frame.SetCommandIsRunning(true);
    child.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    // Both settings can go back before the check, because the message was recorded in Japanese
    // when the close was refused.
    frame.SetCommandIsRunning(false);
    SetResourceLanguage(saved);
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"コマンドの実行中は閉じられません。"});
}
