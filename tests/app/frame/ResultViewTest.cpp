// Where a command's results go: the other main view, when it exists, holds a
// model, and holds another model than the command view's.
#include "app/frame/CTarnwickView.h"
#include "app/frame/ResultView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "platform/mfc/CDocument.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"

#include <gtest/gtest.h>

namespace {

class ResultView : public ProgramFrameTest::ProgramFrame
{
};

} // namespace

TEST_F(ResultView, TheOtherMainViewTakesTheResultsOnlyWhenItHoldsAnotherModel)
{
    CTarnwickView* meshView = Open<CTarnwickView>(false);
    Tarnwick_BREPView* brepView = Open<Tarnwick_BREPView>(false);
    // A second window on the document's model, and a B-rep view outside any
    // program document (it has no model).
    CTarnwickView* sameModel = Open<CTarnwickView>(false);
    CDocument plain;
    AppTest::OpenedViews outside{plain};
    Tarnwick_BREPView* withoutModel = outside.Open<Tarnwick_BREPView>(frame, false);
    ASSERT_EQ(sameModel->GetModel(), meshView->GetModel());
    ASSERT_FALSE(withoutModel->GetModel());

    struct Case
    {
        const char* what;
        Vy::VyvView* command;
        CTarnwickView* view1;
        Tarnwick_BREPView* view2;
        Tarnwick_3DViewBase* expected;
    };
    const Case cases[] = {
        {"from view 1", meshView, meshView, brepView, brepView},
        {"from view 2", brepView, meshView, brepView, meshView},
        {"without a command view", nullptr, meshView, brepView, meshView},
        {"from view 1 without view 2", meshView, meshView, nullptr, nullptr},
        {"from another window on view 1's model", sameModel, meshView, brepView, nullptr},
        {"into a view without a model", meshView, meshView, withoutModel, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindResultView(c.command, c.view1, c.view2), c.expected) << c.what;
    outside.CloseAll();
}
