#include "app/frame/Tarnwick_EdgeMarkedMeshView.h"

#include "core/model/VymModel.h"
#include "platform/mfc/CCmdUI.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using EdgeMarkedMeshView = ProgramFrameTest::ProgramFrame;

} // namespace

// The sub-view shows the document's marked-edge model on its reddish
// background; a view made by name is one too.
TEST_F(EdgeMarkedMeshView, ShowsTheMarkedEdgeModel)
{
    Tarnwick_EdgeMarkedMeshView* view = Open<Tarnwick_EdgeMarkedMeshView>(false);
    ASSERT_TRUE(view->GetModel());
    EXPECT_EQ(view->GetModel(), document.GetEdgeMarkedMeshModel());
    EXPECT_NE(view->GetModel(), document.GetVymModel());
    const auto colours = view->GetBGColor();
    EXPECT_EQ(colours[0].x, 0.9f);
    EXPECT_EQ(colours[0].y, 0.5f);
    EXPECT_EQ(colours[1].x, 0.7f);
    EXPECT_EQ(colours[3].x, 0.5f);

    const CRuntimeClass* byName = CRuntimeClass::FromName("Tarnwick_EdgeMarkedMeshView");
    ASSERT_NE(byName, nullptr);
    std::unique_ptr<CObject> made(byName->CreateObject());
    ASSERT_NE(dynamic_cast<Tarnwick_EdgeMarkedMeshView*>(made.get()), nullptr);
    EXPECT_FALSE(static_cast<Tarnwick_EdgeMarkedMeshView*>(made.get())->GetModel()) << "no document, no model";
}

// On a document that is no CTarnwickDoc the view has no model.
TEST(EdgeMarkedMeshViewAlone, HasNoModelOnAnotherDocument)
{
    CDocument other;
    Tarnwick_EdgeMarkedMeshView view;
    other.AddView(&view);
    EXPECT_FALSE(view.GetModel());
    other.RemoveView(&view);
}

// 32979 is enabled only while a sub-view exists, activates its frame and is
// checked while that frame is the active one.
TEST_F(EdgeMarkedMeshView, TheMainFrameActivatesTheSubView)
{
    CTarnwickView* main = Open<CTarnwickView>(false);
    CCmdUI none(32979);
    none.DoUpdate(&frame, TRUE);
    EXPECT_FALSE(none.IsEnabled());

    Tarnwick_EdgeMarkedMeshView* sub = Open<Tarnwick_EdgeMarkedMeshView>(false);
    frame.MDIActivate(main->GetParent());
    CCmdUI inactive(32979);
    inactive.DoUpdate(&frame, TRUE);
    EXPECT_TRUE(inactive.IsEnabled());
    EXPECT_EQ(inactive.GetCheck(), 0);

    Run(frame, 32979);
    EXPECT_EQ(frame.MDIGetActive(), sub->GetParent());
    CCmdUI active(32979);
    active.DoUpdate(&frame, TRUE);
    EXPECT_TRUE(active.IsEnabled());
    EXPECT_EQ(active.GetCheck(), 1);

    views.CloseLast();
    CCmdUI closed(32979);
    closed.DoUpdate(&frame, TRUE);
    EXPECT_FALSE(closed.IsEnabled());
}
