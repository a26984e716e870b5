/*
 * Runs the focus command on a scripted view, then checks the focus point, the current tool, the
 * pending repaint and the reported messages. Input is queued before DoCommand is called, because
 * the call returns only after the pick has ended: a click, an Escape key or a quit message waits
 * in the queue and is handled inside the pick. The fixture's model has two boxes in one body and a
 * third outside it, and a stub picker decides which box a click hits.
 */
#include "core/base/StringUtil.h"
#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycPickTool.h"
#include "core/framework/VycSetFocusCommand.h"
#include "platform/mfc/CCmdUI.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include <stdexcept>

using namespace Vy;
using namespace VyTest;

namespace {

// The base class still builds the tool and just the filter switch changes, so the rest of the pick
// runs as in the plain command.
class BodyFocusCommand : public VycSetFocusCommand {
public:
    using VycSetFocusCommand::VycSetFocusCommand;

protected:
    std::shared_ptr<VycPickTool> OnCreatePickTool() const override
    {
        std::shared_ptr<VycPickTool> tool = VycSetFocusCommand::OnCreatePickTool();
        tool->GetPickFilter()->m_bBody = true;
        return tool;
    }
};

// A view whose model drawer is not there: DoModalPick throws.
class DrawerlessView : public ScriptedView {
public:
    VyvModelDrawer* GetModelDrawer() override { throw std::runtime_error("the drawer is gone"); }
};

class VycSetFocusCommandTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The expected guide text is the English one; the earlier setting is kept here so that
        // TearDown can restore it.
        m_language = GetResourceLanguage();
        SetResourceLanguage(ResourceLanguage::English);
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 400, 300}, &frame, 0));
        boost::intrusive_ptr<VymBody> body(model->GetWorkBody());
        // The first two boxes share a body that spans (0,0,0) to (4,2,2). Its centre (2,1,1)
        // differs from the centre (3,1,1) of large alone, which is how the tests tell a body pick
        // from a shape pick.
        small = AddBoxShape(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), body);
        large = AddBoxShape(*model, ON_3dPoint(2, 0, 0), ON_3dPoint(4, 2, 2), body);
        loose = AddBoxShape(*model, ON_3dPoint(9, 9, 9), ON_3dPoint(11, 11, 11));
        view.SetCurrentTool(previous);
    }
    void TearDown() override
    {
        view.SetCurrentTool(nullptr);
        SetResourceLanguage(m_language);
        FrameworkTest::TearDown();
    }
    void ClickOn(boost::intrusive_ptr<VymShape> shape)
    {
        // The stub ignores its rectangle, so the click position (10, 10) has no relation to where
        // the box lies. The shape is captured by value because the picker runs after this method
        // has returned.
        view.picker = [shape](const CRect&) { return std::vector<VyvSelectionInfo>{VyvSelectionInfo({}, shape)}; };
        view.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    }
    // Clears the pending repaint as well as reporting it, so the next call tells only of changes
    // made since this one.
    bool Invalidated()
    {
        const bool pending = view.GetUpdateRect(nullptr);
        view.ValidateRect(nullptr);
        return pending;
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymMesh> small, large, loose;
    ScriptedView view;
    std::shared_ptr<VycTool> previous = std::make_shared<VycTool>();
    ResourceLanguage m_language = ResourceLanguage::English;
};

} // namespace

TEST_F(VycSetFocusCommandTest, TheFirstRunPicksTheFocusPointAndTheSecondClearsIt)
{
    std::wstring guide;
    // Queued ahead of the click, so it runs while the pick tool is still current. The text is
    // copied out because the previous tool is back once DoCommand returns.
    actions.Post([&] {
        auto tool = std::dynamic_pointer_cast<VycPickTool>(view.GetCurrentTool());
        ASSERT_NE(tool, nullptr);
        guide = tool->GetGuideMessage();
    });
    ClickOn(large);
    Invalidated();
    VycSetFocusCommand(&view).DoCommand();
    ON_3dPoint focus;
    ASSERT_TRUE(view.IsSetFocusPoint(&focus));
    EXPECT_EQ(focus, ON_3dPoint(3, 1, 1));
    EXPECT_EQ(guide, L"Pick Focus Point");
    EXPECT_EQ(view.GetCurrentTool(), previous);
    EXPECT_TRUE(Invalidated());

    // No input is queued for the second run: with a focus point set, the command clears it without
    // starting a pick.
    const size_t picks = view.picks.size();
    VycSetFocusCommand(&view).DoCommand();
    EXPECT_FALSE(view.IsSetFocusPoint());
    EXPECT_EQ(view.picks.size(), picks) << "clearing does not pick";
    EXPECT_TRUE(Invalidated());
    EXPECT_TRUE(ui->GetMessages().empty());
}

TEST_F(VycSetFocusCommandTest, WithTheBodySwitchTheFocusIsTheCentreOfTheBody)
{
    ClickOn(large);
    BodyFocusCommand(&view).DoCommand();
    ON_3dPoint focus;
    ASSERT_TRUE(view.IsSetFocusPoint(&focus));
    EXPECT_EQ(focus, ON_3dPoint(2, 1, 1));

    // The point from the first run has to go, or the command would clear it instead of picking and
    // the last check would pass without testing the loose box.
    view.ClearFocusPoint();
    ClickOn(loose);
    BodyFocusCommand(&view).DoCommand();
    EXPECT_FALSE(view.IsSetFocusPoint()) << "a shape without a body gives no point";
}

TEST_F(VycSetFocusCommandTest, ACancelledOrAbortedPickLeavesNoFocusAndPutsThePreviousToolBack)
{
    view.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    VycSetFocusCommand(&view).DoCommand();
    EXPECT_FALSE(view.IsSetFocusPoint());
    EXPECT_EQ(view.GetCurrentTool(), previous);
    EXPECT_TRUE(Invalidated());

    actions.Post([] { PostQuitMessage(0); });
    VycSetFocusCommand(&view).DoCommand();
    EXPECT_FALSE(view.IsSetFocusPoint());
    EXPECT_EQ(view.GetCurrentTool(), previous);
    EXPECT_TRUE(ui->GetMessages().empty());
    MSG quit;
    // The aborted pick has posted the quit message again for the loop outside. Taking it out here
    // also keeps it away from later tests.
    ASSERT_TRUE(PeekMessage(&quit, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(quit.message, WM_QUIT);
    EXPECT_FALSE(frame.IsCommandRunning());
}

TEST_F(VycSetFocusCommandTest, AnExceptionDuringThePickPutsThePreviousToolBackAndIsReported)
{
    DrawerlessView drawerless;
    ASSERT_TRUE(drawerless.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 40, 30}, &frame, 0));
    drawerless.SetCurrentTool(previous);
    // The exception does not leave DoCommand; its text arrives as a message to the user.
    VycSetFocusCommand(&drawerless).DoCommand();
    EXPECT_EQ(drawerless.GetCurrentTool(), previous);
    EXPECT_FALSE(drawerless.IsSetFocusPoint());
    EXPECT_EQ(ui->GetMessageTexts(),
              std::vector<std::wstring>{L"the drawer is gone"});
    // This view ends with the test body, before TearDown, which resets the tool of the fixture's
    // own view only.
    drawerless.SetCurrentTool(nullptr);
}

TEST_F(VycSetFocusCommandTest, TheItemIsCheckedWhileAFocusPointIsSet)
{
    // The unset case comes first because the second pass leaves a point in the view.
    for (bool set : {false, true}) {
        if (set)
            view.SetFocusPoint(ON_3dPoint(1, 2, 3));
        CCmdUI item;
        VycSetFocusCommand(&view).DoUpdateCommand(&item);
        EXPECT_EQ(item.GetCheck(), set ? 1 : 0);
        EXPECT_EQ(item.GetEnableCount(), 0) << "the enabled state is not touched";
    }
}
