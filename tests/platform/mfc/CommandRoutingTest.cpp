// Menu commands routed from the main frame through the active child frame,
// its view and document to the application, and documents made with their
// child frames and views by a multi-document template.
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CMDIChildWnd.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CMultiDocTemplate.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RoutingTest {

std::vector<std::string> g_calls;

// Every object answers 1; each kind answers its own identifier too.
constexpr UINT ID_SHARED = 1;
constexpr UINT ID_VIEW = 2;
constexpr UINT ID_DOC = 3;
constexpr UINT ID_CHILD = 4;
constexpr UINT ID_MAIN = 5;
constexpr UINT ID_APP = 6;
constexpr UINT ID_NOWHERE = 7;

template <class T>
BOOL Answer(T& target, UINT own, const char* name, UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (nID != ID_SHARED && nID != own)
        return FALSE;
    if (!pHandlerInfo) {
        g_calls.push_back(std::string(name) + (nCode == CN_COMMAND ? " command " : " update ") + std::to_string(nID));
        if (nCode == CN_UPDATE_COMMAND_UI)
            static_cast<CCmdUI*>(pExtra)->SetCheck(1);
    }
    (void)target;
    return TRUE;
}

class RoutedDoc : public CDocument {
    DECLARE_DYNCREATE(RoutedDoc)

public:
    static bool s_failOpen;
    BOOL OnOpenDocument(LPCTSTR) override { return !s_failOpen; }
    // Views still there when a document hears of its close (the document
    // itself goes right after).
    void OnCloseDocument() override { s_viewsAtClose.push_back(GetFirstViewPosition() != nullptr); }
    static std::vector<bool> s_viewsAtClose;

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pInfo) override
    {
        return Answer(*this, ID_DOC, "doc", nID, nCode, pExtra, pInfo);
    }
};
IMPLEMENT_DYNCREATE(RoutedDoc, CDocument)
bool RoutedDoc::s_failOpen = false;
std::vector<bool> RoutedDoc::s_viewsAtClose;

class RoutedView : public CView {
    DECLARE_DYNCREATE(RoutedView)

public:
    int m_nInitialUpdates = 0;
    std::vector<BOOL> m_activations;
    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override { ++m_nInitialUpdates; }
    void OnActivateView(BOOL bActivate, CView*, CView*) override { m_activations.push_back(bActivate); }

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pInfo) override
    {
        return Answer(*this, ID_VIEW, "view", nID, nCode, pExtra, pInfo);
    }
};
IMPLEMENT_DYNCREATE(RoutedView, CView)

class RoutedChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(RoutedChild)

public:
    int m_nActivations = 0;
    void OnChildActivate() override { ++m_nActivations; }

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pInfo) override
    {
        return Answer(*this, ID_CHILD, "child", nID, nCode, pExtra, pInfo);
    }
};
IMPLEMENT_DYNCREATE(RoutedChild, CMDIChildWnd)

} // namespace RoutingTest

namespace {

using namespace RoutingTest;

class RoutedMain : public CMDIFrameWnd {
protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pInfo) override
    {
        return Answer(*this, ID_MAIN, "main", nID, nCode, pExtra, pInfo);
    }
};

class RoutedApp : public CWinApp {
public:
    RoutedApp() : CWinApp(L"routing") {}

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pInfo) override
    {
        return Answer(*this, ID_APP, "app", nID, nCode, pExtra, pInfo);
    }
};

class Routing : public ::testing::Test {
protected:
    Routing()
    {
        g_calls.clear();
        RoutedDoc::s_failOpen = false;
        EXPECT_TRUE(main.LoadFrame(128));
        app.m_pMainWnd = &main;
        docTemplate = new CMultiDocTemplate(128, RUNTIME_CLASS(RoutedDoc), RUNTIME_CLASS(RoutedChild),
                                            RUNTIME_CLASS(RoutedView));
        app.AddDocTemplate(docTemplate);
    }
    ~Routing() override
    {
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
    }

    RoutedApp app;
    RoutedMain main;
    CMultiDocTemplate* docTemplate = nullptr;
};

// The main frame offers a command to the active child frame's view, the
// view's document, the child frame, then itself, then the application; the
// first handler takes it. An update without a handler enables the item
// exactly when a command handler exists.
TEST_F(Routing, CommandsReachTheFirstHandlerAlongTheRoute)
{
    CDocument* document = app.OpenDocumentFile(L"some.file");
    ASSERT_NE(document, nullptr);
    const struct {
        UINT id;
        const char* handler;
    } cases[] = {
        {ID_SHARED, "view command 1"}, {ID_VIEW, "view command 2"},   {ID_DOC, "doc command 3"},
        {ID_CHILD, "child command 4"}, {ID_MAIN, "main command 5"},   {ID_APP, "app command 6"},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        EXPECT_TRUE(main.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr)) << c.id;
        EXPECT_EQ(g_calls, std::vector<std::string>{c.handler}) << c.id;
    }
    g_calls.clear();
    EXPECT_FALSE(main.OnCmdMsg(ID_NOWHERE, CN_COMMAND, nullptr, nullptr));
    AFX_CMDHANDLERINFO query;
    EXPECT_TRUE(main.OnCmdMsg(ID_APP, CN_COMMAND, nullptr, &query));
    EXPECT_TRUE(g_calls.empty()) << "a query runs nothing";

    CCmdUI handled(ID_DOC);
    EXPECT_TRUE(handled.DoUpdate(&main, TRUE));
    EXPECT_EQ(handled.GetCheck(), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"doc update 3"});

    CCmdUI missing(ID_NOWHERE);
    EXPECT_FALSE(missing.DoUpdate(&main, TRUE));
    EXPECT_FALSE(missing.IsEnabled());
    CCmdUI kept(ID_NOWHERE);
    kept.DoUpdate(&main, FALSE);
    EXPECT_TRUE(kept.IsEnabled());
    EXPECT_EQ(kept.GetEnableCount(), 0);

    // Without a child frame the route starts at the main frame itself.
    docTemplate->CloseDocument(document);
    g_calls.clear();
    EXPECT_TRUE(main.OnCmdMsg(ID_SHARED, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(g_calls, std::vector<std::string>{"main command 1"});
    EXPECT_FALSE(main.OnCmdMsg(ID_DOC, CN_COMMAND, nullptr, nullptr));
}

// Opening makes the document, its child frame (now the active child, told
// so) and the view (the frame's active view, shown the document, updated
// once); closing takes them away again.
TEST_F(Routing, TheTemplateMakesADocumentWithItsFrameAndView)
{
    CDocument* first = docTemplate->CreateNewDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDocTemplate(), docTemplate);
    EXPECT_EQ(first->GetFirstViewPosition(), nullptr) << "a document alone has no view";
    EXPECT_EQ(main.MDIGetActive(), nullptr);

    CDocument* document = app.OpenDocumentFile(L"/some/model.file");
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->IsKindOf(RUNTIME_CLASS(RoutedDoc)));
    EXPECT_EQ(docTemplate->GetDocuments().size(), 2u);
    auto* child = dynamic_cast<RoutedChild*>(main.MDIGetActive());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->m_nActivations, 1);
    auto* view = dynamic_cast<RoutedView*>(child->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(child->GetTopWindow(), view);
    EXPECT_EQ(view->GetDocument(), document);
    EXPECT_EQ(view->m_nInitialUpdates, 1);
    EXPECT_EQ(std::wstring(document->GetPathName().GetString()), L"/some/model.file");

    CDocument* second = app.OpenDocumentFile(nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<CMDIChildWnd*> frames = main.GetChildFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[0], child) << "the newest frame is on top";
    EXPECT_EQ(frames[1], child);
    main.MDIActivate(child);
    EXPECT_EQ(main.GetChildFrames().front(), child);
    EXPECT_EQ(child->m_nActivations, 2);

    RoutedDoc::s_viewsAtClose.clear();
    docTemplate->CloseDocument(document);
    EXPECT_EQ(main.GetChildFrames().size(), 1u);
    EXPECT_EQ(docTemplate->GetDocuments().size(), 2u);
    EXPECT_EQ(RoutedDoc::s_viewsAtClose, std::vector<bool>{true}) << "told once, before its view went";
}

// A frame's first update reaches every view among its descendants once, also
// one inside another child window; without an active view the first view
// becomes active, unannounced; a frame that has one keeps it.
TEST_F(Routing, AFramesFirstUpdateReachesEveryViewInIt)
{
    for (bool withActive : {false, true}) {
        SCOPED_TRACE(withActive ? "with an active view" : "without an active view");
        CFrameWnd frame;
        ASSERT_TRUE(frame.LoadFrame(128));
        RoutedView first;
        CWnd pane;
        RoutedView second;
        ASSERT_TRUE(first.Create(nullptr, L"first", WS_CHILD, RECT{}, &frame, 1));
        ASSERT_TRUE(pane.Create(nullptr, L"pane", WS_CHILD, RECT{}, &frame, 2));
        ASSERT_TRUE(second.Create(nullptr, L"second", WS_CHILD, RECT{}, &pane, 3));
        if (withActive)
            frame.SetActiveView(&second, FALSE);
        frame.InitialUpdateFrame(nullptr, TRUE);
        EXPECT_EQ(first.m_nInitialUpdates, 1);
        EXPECT_EQ(second.m_nInitialUpdates, 1);
        EXPECT_EQ(frame.GetActiveView(), withActive ? &second : &first);
        EXPECT_TRUE(first.m_activations.empty());
        EXPECT_TRUE(frame.IsWindowVisible());
        frame.DestroyWindow();
    }
}

// A document that cannot be read leaves no document, frame or view behind;
// nor does a template without a multi-document main window.
TEST_F(Routing, AFailedOpenLeavesNothingBehind)
{
    RoutedDoc::s_failOpen = true;
    EXPECT_EQ(app.OpenDocumentFile(L"broken.file"), nullptr);
    EXPECT_TRUE(docTemplate->GetDocuments().empty());
    EXPECT_TRUE(main.GetChildFrames().empty());

    RoutedDoc::s_failOpen = false;
    CFrameWnd plain;
    ASSERT_TRUE(plain.LoadFrame(128));
    app.m_pMainWnd = &plain;
    EXPECT_EQ(app.OpenDocumentFile(L"any.file"), nullptr);
    EXPECT_TRUE(docTemplate->GetDocuments().empty());
    app.m_pMainWnd = &main;
    plain.DestroyWindow();
}

// The frame tells the view that stops being active and the one that becomes
// active; setting the same view again tells nobody.
TEST(FrameActiveView, ActivationIsToldToBothViews)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(1));
    RoutedView a;
    RoutedView b;
    frame.SetActiveView(&a);
    frame.SetActiveView(&b);
    frame.SetActiveView(&b);
    frame.SetActiveView(&a, FALSE);
    EXPECT_EQ(a.m_activations, (std::vector<BOOL>{TRUE, FALSE}));
    EXPECT_EQ(b.m_activations, (std::vector<BOOL>{TRUE}));
    frame.SetActiveView(nullptr);
    frame.DestroyWindow();
}

} // namespace
