// The program's frame for command tests: an application object, its main
// frame, one document, the scripted user and views of the program's classes
// opened on the document in child frames of their own.
#pragma once

#include "app/frame/CChildFrame.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CTarnwickView.h"
#include "platform/mfc/CView.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/WinUser.h"
#include "tests/app/shell/OpenedViews.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ProgramFrameTest {

class ProgramFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frame.LoadFrame(128));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        views.CloseAll();
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // A view of the class in a new child frame on the document, initialised
    // (GL and drawers) when asked.
    template <class View>
    View* Open(bool initialise)
    {
        return views.Open<View>(frame, initialise);
    }
    // Opens and closes an initialised view: the views learn once per process
    // whether frame buffer objects are there, so a test that must not depend
    // on the tests before it makes sure they are known.
    void UpdateOneViewAndCloseIt()
    {
        Open<CTarnwickView>(true);
        views.CloseLast();
    }
    // The texts of the message boxes shown while the target runs the command.
    std::vector<std::wstring> Run(CCmdTarget& target, UINT id)
    {
        const size_t before = ui->GetMessageTexts().size();
        EXPECT_TRUE(target.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
        const std::vector<std::wstring> all = ui->GetMessageTexts();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    CTarnwickApp app;
    CMainFrame frame;
    CTarnwickDoc document;
    AppTest::OpenedViews views{document};
};

} // namespace ProgramFrameTest
