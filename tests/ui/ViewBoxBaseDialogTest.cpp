/*
 * Drives the clip-box dialog through a small subclass that supplies fixed steps and ranges and
 * logs each hook the dialog calls. The first three tests open it without waiting and type into
 * edits or drag sliders, then compare values with slider positions. The last one runs it to its
 * result with button and message-box answers queued beforehand in the scripted back end. The view
 * and back end come from the fixture, so a queued answer has to match a dialog that really asks
 * for it.
 */
#include "ui/ViewBoxBaseDialog.h"

#include "core/geometry/ResourceHandleSwapper.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvModelDrawerStatus.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/view/ViewFixture.h"
#include "ui/UILibrary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using VyUI::kViewBoxEdits;
using VyUI::kViewBoxSliders;

// A clip-box dialog over fixed ranges that writes down what it is asked.
template <class T>
class BoxDialog : public VyUI::ViewBoxBaseDialog<T> {
public:
    using Base = VyUI::ViewBoxBaseDialog<T>;
    // Each axis takes a step count and a minimum and maximum side by side, so edit or slider k
    // belongs to axis k / 2, with even k the minimum.
    BoxDialog(Vy::VyvView* view, bool trim, std::array<int32_t, 3> steps, std::array<T, 6> range)
        : Base(view, trim, nullptr), steps(steps), range(range)
    {
    }
    std::array<int32_t, 3> steps;
    std::array<T, 6> range;
    std::vector<std::string> log;

    // Opens the dialog without waiting, to drive it.
    bool Open()
    {
        // The swapper holds the UI library's instance as resource source only for this scope,
        // which has to include Create.
        Vy::ResourceHandleSwapper swapper(VyUI::GetVyrenneUIInstanceHandle());
        return this->Create(VyUI::IDD_VIEW_BOX, nullptr);
    }
    void Type(int k, const wchar_t* text)
    {
        this->GetDlgItem(kViewBoxEdits[static_cast<size_t>(k)])->SetWindowText(text);
        // Setting the text alone is not leaving the edit; the EN_KILLFOCUS notification plays that
        // part without any real focus change.
        this->GetDlgItem(kViewBoxEdits[static_cast<size_t>(k)])->NotifyParentCommand(EN_KILLFOCUS);
    }

protected:
    // The dialog gets its limits from this hook while it opens, not from the constructor, and
    // starts with the box at the full range.
    void OnInitRange() override
    {
        this->m_nSteps = steps;
        this->m_range = range;
        this->m_value = range;
    }
    void OnUpdateClipPlane() override { log.push_back("update"); }
    void OnClearClipPlane() override { log.push_back("clear"); }
    void OnTrimVoxel() override { log.push_back("trim"); }
};

class ViewBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.Open(32, 32));
        view.OnInitialUpdate();
    }
    void TearDown() override { view.DestroyWindow(); }
    // Declaration order matters: the scope needs the back end built before it, and the view is
    // destroyed before the scope ends.
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{backEnd};
    VyTest::TestView view;
};

TEST_F(ViewBoxTest, AMinimumStaysOneStepBelowItsMaximumWhateverIsTypedOrDragged)
{
    // 10 units over 1000 steps make a step of 0.01, so position = (value - minimum) / 0.01; the
    // maximum of 10 starts at 1000.
    BoxDialog<double> dialog(&view, false, {1000, 1000, 1000}, {0, 10, 0, 10, -5, 5});
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(dialog.GetSlider(1).GetPos(), 1000);
    struct Case {
        const char* what;
        std::function<void()> change;
        int k;
        double value;
        int position;
    };
    // The cases build on each other and cannot be reordered. The maximum of 4 from the first case
    // is what holds the minimum at 4 - 0.01 = 3.99 in the second and fourth. The last case gives
    // (2.3456 + 5) / 0.01 = 734.56: the slider shows 734, but the typed value is not rounded to
    // the step.
    const Case cases[] = {
        {"maximum typed", [&] { dialog.Type(1, L"4"); }, 1, 4.0, 400},
        {"minimum typed above the maximum", [&] { dialog.Type(0, L"20"); }, 0, 3.99, 399},
        {"minimum typed below the range", [&] { dialog.Type(0, L"-7"); }, 0, 0.0, 0},
        {"minimum dragged onto the maximum", [&] { dialog.GetSlider(0).DragTo(500); }, 0, 3.99, 399},
        {"maximum dragged below the minimum", [&] {
             dialog.GetSlider(0).DragTo(300);
             dialog.GetSlider(1).DragTo(200);
         }, 1, 3.01, 301},
        {"a value between steps stays", [&] { dialog.Type(5, L"2.3456"); }, 5, 2.3456, 734},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_NEAR(dialog.GetValues()[static_cast<size_t>(c.k)], c.value, 1e-12) << c.what;
        EXPECT_EQ(dialog.GetSlider(c.k).GetPos(), c.position) << c.what;
    }
    EXPECT_EQ(dialog.log.front(), "update");
    // One update comes from opening, and at least one more from each case.
    EXPECT_GE(dialog.log.size(), 1 + std::size(cases)) << "every change applies the planes";
    CString text;
    dialog.GetDlgItemText(kViewBoxEdits[0], text);
    // The minimum was last dragged to 300, which is 3.0, and the edit shows it without trailing
    // zeros.
    EXPECT_EQ(text, CString(L"3"));
    dialog.DestroyWindow();
}

TEST_F(ViewBoxTest, IntegerIndicesUseWideArithmeticAndRepeatValuesOverManySteps)
{
    // The width of 4000000000 does not fit in 32 bits. For 1999999999 the position is 3999999999 *
    // 1000000 / 4000000000 = 999999.99, cut to 999999, while the value itself stays exact.
    BoxDialog<int> wide(&view, false, {1000000, 10, 10}, {-2000000000, 2000000000, 0, 4, 0, 4});
    ASSERT_TRUE(wide.Open());
    wide.Type(1, L"1999999999");
    EXPECT_EQ(wide.GetSlider(1).GetPos(), 999999);
    EXPECT_EQ(wide.GetValues()[1], 1999999999);
    // A quarter of the way: -2000000000 + 1000000000.
    wide.GetSlider(0).DragTo(250000);
    EXPECT_EQ(wide.GetValues()[0], -1000000000);

    // Ten steps over four indices: neighbouring positions give one value.
    std::vector<int> values;
    // Slider 2 is the minimum of the second axis, 0 to 4 in ten steps. Position p gives p * 4 / 10
    // cut to an integer: 2 gives 0.8, so 0, and 3 gives 1.2, so 1.
    for (int p = 0; p < 10; ++p) {
        wide.GetSlider(2).DragTo(p);
        values.push_back(wide.GetValues()[2]);
    }
    EXPECT_EQ(values, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 2, 3, 3}));
    wide.DestroyWindow();
}

TEST_F(ViewBoxTest, ADialogWithoutStepsOrWithAnEmptyRangeRefusesToOpen)
{
    // In both dialogs only the second axis is bad, so a check of the first axis alone would not
    // pass. The exception has to travel out through Create to the caller.
    BoxDialog<double> noSteps(&view, false, {1000, 0, 1000}, {0, 1, 0, 1, 0, 1});
    EXPECT_THROW(noSteps.Open(), std::invalid_argument);
    BoxDialog<int> empty(&view, false, {10, 10, 10}, {0, 1, 3, 3, 0, 1});
    EXPECT_THROW(empty.Open(), std::invalid_argument);
}

TEST_F(ViewBoxTest, ApplyKeepsThePlanesCancelAndTrimmingRemoveThem)
{
    // A rise of this counter is taken as the sign that the view was made to draw the model again.
    const auto drawerCount = [&] { return view.GetModelDrawer()->CloneStatus()->m_nScreeningChangedCount; };
    struct Case {
        const char* what;
        bool trim;
        INT_PTR button;
        int messageAnswer;
        int result;
        std::vector<std::string> log;
    };
    // Each log starts with the update made on opening. Trimming ends with IDCANCEL whether
    // confirmed or declined, and the planes are cleared in both; confirming only adds the trim
    // before the clear. A message answer of 0 means that no message box is expected.
    const Case cases[] = {
        {"apply", true, VyUI::IDC_VIEW_BOX_APPLY, 0, IDOK, {"update"}},
        {"cancel", true, IDCANCEL, 0, IDCANCEL, {"update", "clear"}},
        {"trim confirmed", true, VyUI::IDC_VIEW_BOX_TRIM, IDOK, IDCANCEL, {"update", "trim", "clear"}},
        {"trim declined", true, VyUI::IDC_VIEW_BOX_TRIM, IDCANCEL, IDCANCEL, {"update", "clear"}},
    };
    for (const Case& c : cases) {
        // Answers are queued before the dialog runs, because DoModelessWait returns only once it
        // has been answered.
        backEnd->QueueDialogAnswer(c.button);
        if (c.messageAnswer)
            backEnd->QueueMessageBoxAnswer(c.messageAnswer);
        BoxDialog<double> dialog(&view, c.trim, {100, 100, 100}, {0, 1, 0, 1, 0, 1});
        const auto before = drawerCount();
        EXPECT_EQ(dialog.DoModelessWait(), c.result) << c.what;
        EXPECT_EQ(dialog.log, c.log) << c.what;
        EXPECT_GT(drawerCount(), before) << c.what << ": the view draws the model again";
    }
    BoxDialog<double> noTrim(&view, false, {100, 100, 100}, {0, 1, 0, 1, 0, 1});
    ASSERT_TRUE(noTrim.Open());
    EXPECT_FALSE(noTrim.GetDlgItem(VyUI::IDC_VIEW_BOX_TRIM)->GetStyle() & WS_VISIBLE);
    // The handler is called directly since the button is hidden; without the trim flag it must
    // neither trim nor clear.
    noTrim.OnBnClickedTrimVoxel();
    EXPECT_EQ(noTrim.log, (std::vector<std::string>{"update"})) << "ignored";
    noTrim.DestroyWindow();
}

} // namespace
