// A scripted 3-D view in the framework's frame for commands that pick: the
// view has a plain tool of its own to come back to.
#pragma once

#include "core/view/VycTool.h"
#include "tests/core/framework/FrameworkFixtures.h"

#include <memory>

namespace MeshCommandTest {

template <class View = VyTest::ScriptedView>
class ScriptedViewTest : public VyTest::FrameworkTest
{
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 400, 300}, &frame, 0));
        view.SetCurrentTool(previous);
    }
    void TearDown() override
    {
        view.SetCurrentTool(nullptr);
        FrameworkTest::TearDown();
    }

    View view;
    std::shared_ptr<Vy::VycTool> previous = std::make_shared<Vy::VycTool>();
};

} // namespace MeshCommandTest
