#include "core/framework/VycHighlightTool.h"
#include "core/framework/VyuGraphicalDebugger.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include "tests/core/view/ViewFixture.h"

using namespace Vy;
using namespace VyTest;

namespace {

// A framework test view with the view's own widget tree.
class DebugView : public ScriptedView {
public:
    DebugView()
    {
        m_widgetHolder.reset(OnCreateWidgetHolder());
        m_widgetHolder->SetView(this);
    }
};

class GraphicalDebugger : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 100, 80}, &frame, 0));
    }
    void TearDown() override
    {
        view.DestroyWindow();
        FrameworkTest::TearDown();
    }

    DebugView view;
};

} // namespace

TEST_F(GraphicalDebugger, WithoutAViewNothingIsShown)
{
    VyuGraphicalDebugger debugger;
    EXPECT_EQ(debugger.GetView(), nullptr);
    debugger.AddPoint(ON_3dPoint(1, 2, 3), ON_Color(255, 0, 0, 255));
    EXPECT_FALSE(debugger.Display(L"%d edges", 3));
    EXPECT_EQ(debugger.GetHighlightTool()->GetPoints().size(), 1u);
}

TEST_F(GraphicalDebugger, EnterAndEscapeEndTheDisplayAndTheEarlierToolComesBack)
{
    auto earlier = std::make_shared<RecordingTool>();
    view.SetCurrentTool(earlier);
    VyuGraphicalDebugger debugger(&view);
    VyuGraphicalDebugger copy = debugger;
    copy.AddPoint(ON_3dPoint(1, 2, 3), ON_Color(255, 0, 0, 255));
    struct Case {
        UINT key;
        bool result;
    };
    for (const Case& c : {Case{VK_RETURN, true}, Case{VK_ESCAPE, false}}) {
        std::shared_ptr<VycTool> during;
        size_t widgets = 0;
        actions.Post([&] {
            during = view.GetCurrentTool();
            widgets = view.GetWidgetHolder()->GetChildren().size();
            view.PostMessage(WM_KEYDOWN, c.key, 1);
        });
        EXPECT_EQ(debugger.Display(L"mesh %d: %ls", 2, L"3 free edges"), c.result);
        EXPECT_EQ(during, debugger.GetHighlightTool());
        EXPECT_EQ(widgets, 1u) << "the marker box of the geometry";
        EXPECT_EQ(debugger.GetHighlightTool()->GetGuideMessage(), L"mesh 2: 3 free edges");
        EXPECT_EQ(view.GetCurrentTool(), earlier);
        EXPECT_TRUE(view.GetWidgetHolder()->GetChildren().empty());
        EXPECT_EQ(debugger.GetHighlightTool()->GetPoints().size(), 1u) << "shared by the copy and kept";
    }
    view.SetCurrentTool(nullptr);
}
