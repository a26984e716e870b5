/*
 * Handles the menu commands, file drops and child-window arrangement of the main window, and
 * provides the lookups from the main window to the active child frame, view and document. Commands
 * are tried against one table first and then passed to the base frame. The lookups build on one
 * another: each checks the run-time class before it casts and hands null on, so a caller needs to
 * test only the last result. CollectViews goes over the child frames instead, whichever is active.
 */
#include "app/shell/CMainFrame.h"

#include "app/shell/CTarnwickApp.h"
#include "app/shell/CTarnwickDoc.h"
#include "app/shell/SyncCameraCommand.h"
#include "app/shell/ViewCommandTable.h"
#include "app/shell/CTarnwickView.h"
#include "app/shell/Tarnwick_BREPView.h"
#include "core/framework/VywMDIChildWnd.h"
#include "core/view/VyvView.h"
#include "core/framework/StringUtil.h"
#include "core/framework/VycCommand.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWinThread.h"
#include "platform/win32/MessageBox.h"

using Vy::VywMDIFrameWnd;

IMPLEMENT_DYNCREATE(CMainFrame, VywMDIFrameWnd)

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

namespace {

// An entry holds the command id, its handler and its update handler, which may be null. Tiling and
// cascading share one update handler because both are offered under the same condition.
const CommandMapEntry<CMainFrame> kFrameCommands[] = {
    {32779, &CMainFrame::OnToggleView1, &CMainFrame::OnUpdateToggleView1},
    {32780, &CMainFrame::OnToggleView2, &CMainFrame::OnUpdateToggleView2},
    {32979, &CMainFrame::OnActivateSubView, &CMainFrame::OnUpdateActivateSubView},
    {32781, &CMainFrame::OnTileViews, &CMainFrame::OnUpdateArrangeViews},
    {32782, &CMainFrame::OnCascadeViews, &CMainFrame::OnUpdateArrangeViews},
    {32980, &CMainFrame::OnImportAbaqus, &CMainFrame::OnUpdateImportAbaqus},
    {32914, &CMainFrame::OnMaximizeView1, nullptr},
    {32915, &CMainFrame::OnMaximizeView2, nullptr},
    {32988, &CMainFrame::OnTessellate, &CMainFrame::OnUpdateTessellate},
    {33000, &CMainFrame::OnImportFTF, nullptr},
    {33003, &CMainFrame::OnSyncCamera, nullptr},
    {32932, &CMainFrame::OnImportPointSet, &CMainFrame::OnUpdateImportPointSet},
};

// The child frame a view sits in, or null.
CMDIChildWnd* FrameOf(CView* view)
{
    // A missing view and a view whose parent is not a child frame both give null, which lets the
    // callers below do nothing in either case.
    CWnd* parent = view ? view->GetParent() : nullptr;
    return parent && parent->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(parent) : nullptr;
}

void ToggleFrameOf(CView* view)
{
    // The style bit is the frame's own state. IsWindowVisible would also depend on the parents and
    // report a shown frame as hidden while the main window is.
    if (CMDIChildWnd* child = FrameOf(view))
        child->ShowWindow((child->GetStyle() & WS_VISIBLE) ? SW_HIDE : SW_SHOW);
}

void CheckFrameOf(CView* view, CCmdUI* item)
{
    // Without a frame the item's check mark is not touched.
    if (CMDIChildWnd* child = FrameOf(view))
        item->SetCheck((child->GetStyle() & WS_VISIBLE) ? 1 : 0);
}

std::wstring LowerAsciiExtension(const std::wstring& path)
{
    // The last dot counts: "part.old.3dm" gives "3dm". A path without a dot, or ending in one,
    // gives an empty string, which matches no extension tested by the caller.
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return {};
    return Vy::CreateCIString(path.substr(dot + 1), false);
}

} // namespace

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // A result of -1 tells Windows to abandon the window, so a failure of the base class is passed
    // on before anything else is done.
    if (Vy::VywMDIFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Without this registration the window is sent no drop messages.
    DragAcceptFiles(TRUE);
    return 0;
}

BOOL CMainFrame::OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The table has precedence over the base frame for the ids it lists. An id it does not handle
    // goes on with the same arguments.
    if (DispatchCommandMap<CMainFrame>(*this, kFrameCommands, nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return Vy::VywMDIFrameWnd::OnCommandMap(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnDropFiles(const std::vector<std::wstring>& files)
{
    // Several files are refused as a whole, not opened one by one. With the empty case also
    // excluded, front() below is valid.
    if (files.size() >= 2) {
        AfxMessageBox(L"複数ファイルのドロップには対応していません");
        return;
    }
    if (files.empty())
        return;
    const std::wstring extension = LowerAsciiExtension(files.front());
    if (extension == L"3dm") {
        // A dropped 3dm file has an effect only in the "developer" program mode; otherwise the
        // drop is ignored without a message, as are files with other extensions.
        const CTarnwickApp* app = GetTarnwickApp();
        if (app && app->m_appSetting.m_program_mode == L"developer")
            MakeNotBuiltCommand("ImportRhinoCommand")->DoCommand();
    } else if (extension == L"qmv") {
        if (CTarnwickApp* app = GetTarnwickApp())
            app->OpenDocumentFile(files.front().c_str());
    }
}

void CMainFrame::OnToggleView1() { ToggleFrameOf(GetFirstView<CTarnwickView>()); }
void CMainFrame::OnUpdateToggleView1(CCmdUI* item) { CheckFrameOf(GetFirstView<CTarnwickView>(), item); }
void CMainFrame::OnToggleView2() { ToggleFrameOf(GetFirstView<Tarnwick_BREPView>()); }
void CMainFrame::OnUpdateToggleView2(CCmdUI* item) { CheckFrameOf(GetFirstView<Tarnwick_BREPView>(), item); }

// The sub-view class comes with the marked-edge commands; until then no
// sub-view exists, so there is nothing to activate.
void CMainFrame::OnActivateSubView() {}
void CMainFrame::OnUpdateActivateSubView(CCmdUI* item) { item->Enable(FALSE); }

void CMainFrame::OnTileViews()
{
    CMDIChildWnd* first = FrameOf(GetFirstView<CTarnwickView>());
    CMDIChildWnd* second = FrameOf(GetFirstView<Tarnwick_BREPView>());
    // Tiling takes exactly these two frames. If one is missing, the other keeps its place.
    if (first && second)
        TileChildren({first, second}, true);
}

void CMainFrame::OnCascadeViews() { MDICascade(); }

void CMainFrame::OnUpdateArrangeViews(CCmdUI* item)
{
    // Both kinds of view have to exist, the same pair OnTileViews needs.
    item->Enable(GetFirstView<CTarnwickView>() && GetFirstView<Tarnwick_BREPView>());
}

void CMainFrame::OnMaximizeView1()
{
    if (CMDIChildWnd* child = FrameOf(GetFirstView<CTarnwickView>()))
        MDIMaximize(child);
}

void CMainFrame::OnMaximizeView2()
{
    if (CMDIChildWnd* child = FrameOf(GetFirstView<Tarnwick_BREPView>()))
        MDIMaximize(child);
}

void CMainFrame::OnImportAbaqus() { MakeNotBuiltCommand("ImportAbaqusCommand")->DoCommand(); }
void CMainFrame::OnUpdateImportAbaqus(CCmdUI* item) { MakeNotBuiltCommand("ImportAbaqusCommand")->DoUpdateCommand(item); }
void CMainFrame::OnTessellate() { MakeNotBuiltCommand("TessellateCommand")->DoCommand(); }
void CMainFrame::OnUpdateTessellate(CCmdUI* item) { MakeNotBuiltCommand("TessellateCommand")->DoUpdateCommand(item); }
void CMainFrame::OnImportFTF() { MakeNotBuiltCommand("ImportFTFCommand")->DoCommand(); }

void CMainFrame::OnSyncCamera()
{
    // The command object lives only for this call, so no state is kept between two uses.
    SyncCameraCommand command;
    command.DoCommand();
}

void CMainFrame::OnImportPointSet()
{
    // The test is repeated in the update handler: without an active 3D view the command is neither
    // run nor asked for its state.
    if (GetActiveView3D())
        MakeNotBuiltCommand("ImportPointSetCommand")->DoCommand();
}

void CMainFrame::OnUpdateImportPointSet(CCmdUI* item)
{
    if (GetActiveView3D())
        MakeNotBuiltCommand("ImportPointSetCommand")->DoUpdateCommand(item);
}

// Null without a main window, or when the main window is of another class; callers have to test
// for it.
CMainFrame* GetMainFrame()
{
    // The main window is looked up by its run-time class, so that a window of
    // another class is never taken for the frame.
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->IsKindOf(RUNTIME_CLASS(CMainFrame)))
        return nullptr;
    return static_cast<CMainFrame*>(main);
}

Vy::VywMDIChildWnd* GetActiveChildFrame()
{
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        return nullptr;
    CMDIChildWnd* child = frame->MDIGetActive();
    // The active child may be missing when no document window is open, or be a plain MDI child;
    // both give null.
    if (!child || !child->IsKindOf(Vy::VywMDIChildWnd::GetThisClass()))
        return nullptr;
    return static_cast<Vy::VywMDIChildWnd*>(child);
}

Vy::VyvView* GetActiveView3D()
{
    Vy::VywMDIChildWnd* child = GetActiveChildFrame();
    // The view comes from the active child frame, so a 3D view in another child frame is not found
    // here.
    CView* view = child ? child->GetActiveView() : nullptr;
    if (!view || !view->IsKindOf(Vy::VyvView::GetThisClass()))
        return nullptr;
    return static_cast<Vy::VyvView*>(view);
}

// The document is reached through the active 3D view, so the result is null whenever that view is
// missing, even if documents are open.
CTarnwickDoc* GetActiveDocument()
{
    Vy::VyvView* view = GetActiveView3D();
    CDocument* document = view ? view->GetDocument() : nullptr;
    if (!document || !document->IsKindOf(RUNTIME_CLASS(CTarnwickDoc)))
        return nullptr;
    return static_cast<CTarnwickDoc*>(document);
}

// Appends to `views` without clearing it; the result tells whether this call added something. The
// main window may be any MDI frame here, a wider test than that of GetMainFrame.
template <class T>
bool CollectViews(std::vector<T*>& views)
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        return false;
    bool found = false;
    for (CMDIChildWnd* child : static_cast<CMDIFrameWnd*>(main)->GetChildFrames()) {
        // Just the topmost window in each child frame is looked at, so one frame adds at most one
        // view. IsKindOf accepts derived classes, so collecting by a base class gathers views of
        // different kinds.
        CWnd* first = child->GetTopWindow();
        if (first && first->IsKindOf(T::GetThisClass())) {
            views.push_back(static_cast<T*>(first));
            found = true;
        }
    }
    return found;
}

// The template's body is in a source file, so other files can link only against the types
// instantiated here. Collecting another view class needs a line of its own.
template bool CollectViews<CTarnwickView>(std::vector<CTarnwickView*>&);
template bool CollectViews<Tarnwick_BREPView>(std::vector<Tarnwick_BREPView*>&);
template bool CollectViews<Tarnwick_3DViewBase>(std::vector<Tarnwick_3DViewBase*>&);
template bool CollectViews<Vy::VyvView>(std::vector<Vy::VyvView*>&);

void InvalidatePalettes(bool /*bUpdate*/)
{
    // The camera, assembly, voxel and segment palettes join the frame with
    // the dialog library's palettes; until then no palette shows a model.
}
