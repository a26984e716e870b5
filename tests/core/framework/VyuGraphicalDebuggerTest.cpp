#include "core/framework/VycHighlightTool.h"
#include "core/framework/VyuGraphicalDebugger.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include "tests/core/view/ViewFixture.h"
#include "platform/mfc/CString.h"

#include <functional>
#include <stdexcept>
#include <string>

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

// The message reads its format as the program's other formatted texts do:
// %s and %c take wide arguments, %S a narrow (UTF-8) one. Read the C
// library's way, a name passed for %s showed as its first letter, a
// Japanese one as no message at all after the buffer had grown to 128 MB.
TEST_F(GraphicalDebugger, TheMessageTakesWideTextForPercentS)
{
    VyuGraphicalDebugger debugger(&view);
    struct Case {
        const char* what;
        std::function<bool()> display;
        std::wstring message;
    };
    const Case cases[] = {
        {"wide %s", [&] { return debugger.Display(L"%s: %d%%", L"mesh", 50); }, L"mesh: 50%"},
        {"Japanese %s and %c", [&] { return debugger.Display(L"%s(%d/%d)%c", L"メッシュ", 1, 2, L'。'); },
         L"メッシュ(1/2)。"},
        {"narrow %S", [&] { return debugger.Display(L"%S", "Fl\xc3\xa4" "che"); }, L"Fläche"},
        {"long", [&] { return debugger.Display(L"%s", std::wstring(5000, L'辺').c_str()); }, std::wstring(5000, L'辺')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actions.Post([&] { view.PostMessage(WM_KEYDOWN, VK_RETURN, 1); });
        EXPECT_TRUE(c.display());
        const std::wstring shown = debugger.GetHighlightTool()->GetGuideMessage();
        EXPECT_EQ(shown.size(), c.message.size());
        EXPECT_TRUE(shown == c.message) << "shown: " << CString(shown.substr(0, 40)).ToUtf8();
    }
}

// A message that cannot be made (an argument that is no text of the
// program's encoding) is an error the caller sees, before anything in the
// view changes; it used to show an empty message as though all was well.
TEST_F(GraphicalDebugger, AMessageThatCannotBeMadeIsAnError)
{
    auto earlier = std::make_shared<RecordingTool>();
    view.SetCurrentTool(earlier);
    VyuGraphicalDebugger debugger(&view);
    debugger.AddPoint(ON_3dPoint(1, 2, 3), ON_Color(255, 0, 0, 255));
    actions.Post([&] { view.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1); }); // should a display start
    EXPECT_THROW(debugger.Display(L"%S", "\xff\xfe broken"), std::runtime_error);
    EXPECT_EQ(view.GetCurrentTool(), earlier);
    EXPECT_TRUE(view.GetWidgetHolder()->GetChildren().empty());
    view.SetCurrentTool(nullptr);
}
