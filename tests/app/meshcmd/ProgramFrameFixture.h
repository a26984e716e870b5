// The program's frame for command tests: an application object, its main
// frame, one document, the scripted user and views of the program's classes
// opened on the document in child frames of their own.
#pragma once

#include "app/shell/CChildFrame.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CTarnwickApp.h"
#include "app/shell/CTarnwickDoc.h"
#include "platform/mfc/CView.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/WinUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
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
        for (auto& [child, view] : opened) {
            document.RemoveView(view.get());
            view->DestroyWindow();
            child->DestroyWindow();
        }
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
        auto child = std::make_unique<CChildFrame>();
        EXPECT_TRUE(child->Create(nullptr, L"child", 0, RECT{}, &frame));
        auto view = std::make_unique<View>();
        document.AddView(view.get());
        EXPECT_TRUE(view->Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 64, 48}, child.get(), 0));
        child->SetActiveView(view.get());
        if (initialise)
            view->OnInitialUpdate();
        View* result = view.get();
        opened.emplace_back(std::move(child), std::move(view));
        return result;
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
    std::vector<std::pair<std::unique_ptr<CChildFrame>, std::unique_ptr<CView>>> opened;
};

} // namespace ProgramFrameTest
