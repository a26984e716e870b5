/*
 * Drives windows, frames, views, documents and menus through whole life cycles and compares
 * handles, return values and recorded events with what each step should leave behind. Tests of
 * order use windows whose handlers append a line to one shared list, so a single comparison covers
 * which handlers ran and in what sequence. Objects live on the stack while their windows are
 * created and destroyed under them, which lets a test look at an object after its window has gone.
 * Nested scopes make a view or a template die before the frame or document that refers to it.
 */
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CMDIChildWnd.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by the whole process and never reset on its own, so a test that compares it has to clear
// it first.
std::vector<std::string> g_events;

class TracingWnd : public CWnd {
public:
    // createResult is what OnCreate hands back: 0 lets creation go on, -1 makes Create fail.
    explicit TracingWnd(std::string name, int createResult = 0) : m_name(std::move(name)), m_createResult(createResult) {}
    int OnCreate(LPCREATESTRUCT cs) override
    {
        // The size comes from the creation structure, not the rectangle's corners: RECT{5, 6, 25,
        // 16} is logged as 20x10.
        g_events.push_back(m_name + ".create " + std::to_string(cs->cx) + "x" + std::to_string(cs->cy));
        return m_createResult;
    }
    void OnDestroy() override { g_events.push_back(m_name + ".destroy"); }
    BOOL OnEraseBkgnd(CDC*) override
    {
        g_events.push_back(m_name + ".erase");
        return TRUE;
    }
    void OnPaint() override { g_events.push_back(m_name + ".paint"); }

private:
    std::string m_name;
    int m_createResult;
};

class TestView : public CView {
public:
    int updates = 0;
    LPARAM lastHint = 0;
    void OnDraw(CDC*) override {}
    // Only records the call and does not pass it on to CView, so the counts depend on nothing but
    // the document's calls.
    void OnUpdate(CView*, LPARAM hint, CObject*) override
    {
        ++updates;
        lastHint = hint;
    }
};

// Empties the thread's queue so that a message left by an earlier test is not mistaken for one
// this test caused. PeekMessage also returns nonzero for WM_QUIT, unlike GetMessage, so the loop
// takes out a leftover quit too.
void DrainQueue()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace

TEST(CWnd, CreationTellsTheWindowAndRefusalDestroysItAgain)
{
    g_events.clear();
    TracingWnd ok("ok");
    EXPECT_TRUE(ok.Create(nullptr, L"title", 0, RECT{5, 6, 25, 16}, nullptr, 3));
    EXPECT_NE(ok.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(ok.m_hWnd), &ok);
    // The refused second call must not reach OnCreate either: the event list below holds a single
    // ok.create.
    EXPECT_FALSE(ok.Create(nullptr, L"again", 0, RECT{}, nullptr, 0)) << "exists already";
    CString title;
    ok.GetWindowText(title);
    EXPECT_EQ(title, CString(L"title"));
    EXPECT_EQ(ok.GetDlgCtrlID(), 3u);

    TracingWnd refused("refused", -1);
    // OnCreate runs when the window already exists, so its -1 has to undo the creation: OnDestroy
    // is called and the handle is null again before Create returns.
    EXPECT_FALSE(refused.Create(nullptr, L"", 0, RECT{0, 0, 1, 1}, nullptr, 0));
    EXPECT_EQ(refused.m_hWnd, nullptr);
    EXPECT_EQ(g_events, (std::vector<std::string>{"ok.create 20x10", "refused.create 1x1", "refused.destroy"}));
}

TEST(CWnd, DestroyingAParentDestroysItsChildrenAfterIt)
{
    g_events.clear();
    TracingWnd parent("parent"), child("child");
    ASSERT_TRUE(parent.Create(nullptr, L"", 0, RECT{0, 0, 10, 10}, nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD, RECT{0, 0, 5, 5}, &parent, 0));
    EXPECT_TRUE(parent.DestroyWindow());
    // No window is left to destroy, so the second call reports failure and adds no event.
    EXPECT_FALSE(parent.DestroyWindow());
    // The child object is still alive here; only its window went with the parent's, and the handle
    // has to show that.
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"parent.create 10x10", "child.create 5x5", "parent.destroy", "child.destroy"}));
}

// A child whose window was destroyed while its object lives on is no longer
// among the children: neither the top window nor the walk finds it.
TEST(CWnd, TheTopWindowIsTheFirstLiveChild)
{
    CWnd parent, first, second, third;
    ASSERT_TRUE(parent.Create(nullptr, L"", 0, RECT{0, 0, 10, 10}, nullptr, 0));
    EXPECT_EQ(parent.GetTopWindow(), nullptr);
    for (CWnd* child : {&first, &second, &third})
        ASSERT_TRUE(child->Create(nullptr, L"", WS_CHILD, RECT{0, 0, 5, 5}, &parent, 0));
    EXPECT_EQ(parent.GetTopWindow(), &first);

    first.DestroyWindow();
    EXPECT_EQ(parent.GetTopWindow(), &second);
    EXPECT_EQ(parent.GetWindow(GW_CHILD), &second);
    // The third child stands behind the second, so removing it must not change the top window.
    third.DestroyWindow();
    EXPECT_EQ(parent.GetTopWindow(), &second);
    second.DestroyWindow();
    EXPECT_EQ(parent.GetTopWindow(), nullptr);
    EXPECT_EQ(parent.GetWindow(GW_CHILD), nullptr);
}

TEST(CWnd, TheApplicationsMainWindowPostsQuitWhenDestroyed)
{
    DrainQueue();
    CWinApp app(L"test");
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    EXPECT_EQ(frame.GetResourceID(), 128u);
    // MFC posts WM_QUIT when the window held here is destroyed, so this has to be set before
    // WM_CLOSE is sent.
    app.m_pMainWnd = &frame;
    EXPECT_EQ(AfxGetMainWnd(), &frame);
    // SendMessage returns only after the message is handled, so the handle can be checked at once,
    // without a message loop.
    frame.SendMessage(WM_CLOSE);
    EXPECT_EQ(frame.m_hWnd, nullptr) << "WM_CLOSE destroys by default";
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // The wParam of WM_QUIT is the exit code, 0 for an ordinary close.
    EXPECT_EQ(msg.wParam, 0u);
}

TEST(CWnd, ASystemCloseSendsClose)
{
    g_events.clear();
    TracingWnd window("w");
    ASSERT_TRUE(window.Create(nullptr, L"", 0, RECT{0, 0, 2, 2}, nullptr, 0));
    window.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(window.m_hWnd, nullptr);
}

TEST(CWnd, InvalidationCollectsOneRectangleAndUpdatingPaintsOnce)
{
    TracingWnd window("w");
    ASSERT_TRUE(window.Create(nullptr, L"", 0, RECT{0, 0, 100, 50}, nullptr, 0));
    // Cleared after Create, so that the create event does not show up in the paint comparisons.
    g_events.clear();
    CRect update;
    EXPECT_FALSE(window.GetUpdateRect(&update));

    const RECT a{10, 10, 20, 20};
    const RECT b{30, 5, 40, 15};
    window.InvalidateRect(&a, FALSE);
    window.InvalidateRect(&b, FALSE);
    EXPECT_TRUE(window.GetUpdateRect(&update));
    // The smallest rectangle around both: left min(10, 30) = 10, top min(10, 5) = 5, right max(20,
    // 40) = 40, bottom max(20, 15) = 20.
    EXPECT_EQ(update, CRect(10, 5, 40, 20));
    window.UpdateWindow();
    EXPECT_EQ(g_events, std::vector<std::string>{"w.paint"}) << "no erase was asked";
    // A null rectangle only asks whether an update is pending; painting has used it up.
    EXPECT_FALSE(window.GetUpdateRect(nullptr));

    g_events.clear();
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(g_events, (std::vector<std::string>{"w.erase", "w.paint"}));

    window.Invalidate();
    // Covers the left half of the 100x50 client area, so something is still left to paint.
    const RECT part{0, 0, 50, 50};
    window.ValidateRect(&part);
    EXPECT_TRUE(window.GetUpdateRect(&update)) << "a partial validation keeps the update";
    window.ValidateRect(nullptr);
    EXPECT_FALSE(window.GetUpdateRect(&update));
}

TEST(CWnd, ScreenAndClientCoordinatesFollowTheParents)
{
    CWnd top, child;
    ASSERT_TRUE(top.Create(nullptr, L"", 0, RECT{100, 200, 600, 500}, nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD, RECT{10, 20, 110, 120}, &top, 0));
    CPoint p(5, 7);
    child.ClientToScreen(&p);
    // Each parent's offset is added: x = 5 + 10 + 100 = 115, y = 7 + 20 + 200 = 227.
    EXPECT_EQ(p, CPoint(115, 227));
    child.ScreenToClient(&p);
    EXPECT_EQ(p, CPoint(5, 7));
    CRect client;
    child.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 100, 100));
}

TEST(CWnd, DroppedFilesAndTheSystemMenu)
{
    // Never created: the extended style and the system menu are kept by the object even without a
    // window.
    CWnd window;
    EXPECT_EQ(window.GetExStyle() & WS_EX_ACCEPTFILES, 0u);
    window.DragAcceptFiles(TRUE);
    EXPECT_NE(window.GetExStyle() & WS_EX_ACCEPTFILES, 0u);
    window.DragAcceptFiles(FALSE);
    EXPECT_EQ(window.GetExStyle() & WS_EX_ACCEPTFILES, 0u);

    CMenu* menu = window.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_ENABLED);
    // EnableMenuItem returns the state before the change, hence MF_ENABLED from the call that
    // grays the item.
    EXPECT_EQ(menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(window.GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(menu->EnableMenuItem(0x1234, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
    // TRUE throws away the changed menu and returns null, so the next line asks for the menu
    // afresh and does not use the old pointer.
    EXPECT_EQ(window.GetSystemMenu(TRUE), nullptr);
    EXPECT_EQ(window.GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE, MF_BYCOMMAND), MF_ENABLED) << "reverted";
}

TEST(CMDIFrameWnd, TheLastCreatedOrActivatedChildIsActiveUntilItGoes)
{
    CMDIFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    CMDIChildWnd first, second;
    EXPECT_FALSE(first.Create(nullptr, L"", 0, RECT{}, nullptr)) << "needs a main frame";
    ASSERT_TRUE(first.Create(nullptr, L"1", 0, RECT{}, &frame));
    ASSERT_TRUE(second.Create(nullptr, L"2", 0, RECT{}, &frame));
    EXPECT_EQ(frame.MDIGetActive(), &second);
    // Activating the first child makes the active one differ from the last created, so the
    // destruction below has to hand activity back to the second.
    frame.MDIActivate(&first);
    EXPECT_EQ(frame.MDIGetActive(), &first);
    first.DestroyWindow();
    EXPECT_EQ(frame.MDIGetActive(), &second);
    EXPECT_EQ(second.GetMDIFrame(), &frame);
    frame.DestroyWindow();
    EXPECT_EQ(second.m_hWnd, nullptr);
    EXPECT_EQ(frame.MDIGetActive(), nullptr);
}

TEST(CView, AViewLeavesItsFrameAndDocumentWhenItGoes)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(1));
    CDocument document;
    {
        TestView view;
        ASSERT_TRUE(view.Create(nullptr, L"", WS_CHILD, RECT{0, 0, 10, 10}, &frame, 0));
        frame.SetActiveView(&view);
        document.AddView(&view);
        EXPECT_EQ(view.GetDocument(), &document);
        EXPECT_EQ(view.GetParentFrame(), &frame);
        view.DestroyWindow();
        EXPECT_EQ(frame.GetActiveView(), nullptr);
        // Set again after the window is gone, so that clearing the frame's pointer falls to the
        // view's destructor at the end of this scope, where the document must lose the view as
        // well.
        frame.SetActiveView(&view);
    }
    EXPECT_EQ(frame.GetActiveView(), nullptr);
    EXPECT_EQ(document.GetFirstViewPosition(), nullptr);
}

TEST(CDocument, UpdateAllViewsSkipsTheSenderAndPassesTheHint)
{
    CDocument document;
    TestView a, b, c;
    document.AddView(&a);
    document.AddView(&b);
    document.AddView(&c);
    document.UpdateAllViews(&b, 1, nullptr);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 0);
    EXPECT_EQ(c.lastHint, 1);

    std::vector<CView*> walked;
    // GetNextView moves pos on by reference and leaves it null after the last view, which ends the
    // loop.
    for (POSITION pos = document.GetFirstViewPosition(); pos;)
        walked.push_back(document.GetNextView(pos));
    EXPECT_EQ(walked, (std::vector<CView*>{&a, &b, &c}));

    CDocument other;
    // A view belongs to one document at a time: joining the second takes b out of the first one's
    // list and keeps the order of the others.
    other.AddView(&b);
    EXPECT_EQ(b.GetDocument(), &other);
    walked.clear();
    for (POSITION pos = document.GetFirstViewPosition(); pos;)
        walked.push_back(document.GetNextView(pos));
    EXPECT_EQ(walked, (std::vector<CView*>{&a, &c}));
}

TEST(CDocTemplate, NewDocumentsAreTitledWithTheDocumentName)
{
    CDocument named, untitled;
    {
        // The templates die at the end of this scope while both documents live on, so a template
        // must clear its documents' pointers to it; the titles already set stay.
        CDocTemplate withName(L"Drumlin");
        CDocTemplate withoutName;
        withName.AddDocument(&named);
        withoutName.AddDocument(&untitled);
        withName.SetDefaultTitle(&named);
        withoutName.SetDefaultTitle(&untitled);
        EXPECT_EQ(named.GetDocTemplate(), &withName);
    }
    EXPECT_EQ(named.GetTitle(), CString(L"Drumlin"));
    EXPECT_EQ(untitled.GetTitle(), CString(L"Untitled"));
    EXPECT_EQ(named.GetDocTemplate(), nullptr) << "the template went first";
}
