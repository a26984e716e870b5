// Views of the program opened for a test, each in a child frame of its own on
// a document, and closed again (view, then frame) by CloseAll.
#pragma once

#include "app/frame/CChildFrame.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CView.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace AppTest {

class OpenedViews
{
public:
    explicit OpenedViews(CDocument& document) : m_document(document) {}
    ~OpenedViews() { CloseAll(); }
    OpenedViews(const OpenedViews&) = delete;
    OpenedViews& operator=(const OpenedViews&) = delete;

    // A view of the class in a new child frame of the main frame, active in
    // its frame, initialised (GL and drawers) when asked.
    template <class View>
    View* Open(CMDIFrameWnd& mainFrame, bool initialise)
    {
        auto child = std::make_unique<CChildFrame>();
        EXPECT_TRUE(child->Create(nullptr, L"child", 0, RECT{}, &mainFrame));
        auto view = std::make_unique<View>();
        m_document.AddView(view.get());
        EXPECT_TRUE(view->Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 64, 48}, child.get(), 0));
        child->SetActiveView(view.get());
        if (initialise)
            view->OnInitialUpdate();
        View* result = view.get();
        m_opened.emplace_back(std::move(child), std::move(view));
        return result;
    }
    // Closes the view opened last and its frame.
    void CloseLast()
    {
        auto& [child, view] = m_opened.back();
        m_document.RemoveView(view.get());
        view->DestroyWindow();
        child->DestroyWindow();
        m_opened.pop_back();
    }
    void CloseAll()
    {
        while (!m_opened.empty())
            CloseLast();
    }

private:
    CDocument& m_document;
    std::vector<std::pair<std::unique_ptr<CChildFrame>, std::unique_ptr<CView>>> m_opened;
};

} // namespace AppTest
