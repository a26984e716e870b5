// CMainFrame: the program's main frame.
//
// Start-up creates it from resource 128 and never shows it: the healing job
// runs without a window, but the command base refuses to run a command when
// the main frame is missing. It accepts dropped files.
//
// Its own menu items: showing and hiding view 1's and view 2's child frames
// (32779, 32780; checked while shown), the sub-view (32979), tiling view 1
// and view 2 side by side (32781) and cascading (32782; both enabled only
// while both views exist), maximising view 1 or view 2 (32914, 32915), and
// the commands ImportAbaqusCommand (32980, view 1), TessellateCommand (32988,
// views 1 and 2), ImportFTFCommand (33000, view 2), SyncCameraCommand
// (33003) and ImportPointSetCommand (32932, the active view). View 1 is
// GetFirstView<CTarnwickView>, view 2 GetFirstView<Tarnwick_BREPView>.
//
// Not here yet: the menu bar, toolbars, status bar and the four palettes
// with their show/hide items (the palettes come with the dialog library),
// the saved bar layout, and the accelerator switch. The sub-view class comes
// with the marked-edge commands: until then there is no sub-view and 32979 is
// disabled. User-interface thread only.
#pragma once

#include "core/framework/VywMDIFrameWnd.h"

#include <string>
#include <vector>

class CCmdUI;

class CMainFrame : public Vy::VywMDIFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;

    // Files dropped on the frame: two or more are refused with
    // "複数ファイルのドロップには対応していません"; one file is opened by its extension
    // (ASCII case ignored): "qmv" through the application's OpenDocumentFile,
    // "3dm" in program mode "developer" imported into view 2; others ignored.
    void OnDropFiles(const std::vector<std::wstring>& files);

    void OnToggleView1();
    void OnUpdateToggleView1(CCmdUI* item);
    void OnToggleView2();
    void OnUpdateToggleView2(CCmdUI* item);
    void OnActivateSubView();
    void OnUpdateActivateSubView(CCmdUI* item);
    void OnTileViews();
    void OnCascadeViews();
    void OnUpdateArrangeViews(CCmdUI* item);
    void OnMaximizeView1();
    void OnMaximizeView2();
    void OnImportAbaqus();
    void OnUpdateImportAbaqus(CCmdUI* item);
    void OnTessellate();
    void OnUpdateTessellate(CCmdUI* item);
    void OnImportFTF();
    void OnSyncCamera();
    void OnImportPointSet();
    void OnUpdateImportPointSet(CCmdUI* item);

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
};

namespace Vy {
class VyvView;
class VywMDIChildWnd;
} // namespace Vy

// The calling thread's main window as the program's main frame (null when
// there is none or it is of another class).
CMainFrame* GetMainFrame();
// The main frame's active child frame when it is a VywMDIChildWnd (or
// derived); null without a main frame, an active child, or for a child of
// another class.
Vy::VywMDIChildWnd* GetActiveChildFrame();
// The active view of GetActiveChildFrame() when it is a VyvView (or derived),
// else null.
Vy::VyvView* GetActiveView3D();

class CTarnwickDoc;

// The document of the active 3-D view when it is a CTarnwickDoc (null
// otherwise or without one).
CTarnwickDoc* GetActiveDocument();

// Appends the views of class T (or derived) of the main frame's child frames
// (each frame's first child window), most recently activated frame first;
// true when any was appended. Without an MDI main frame nothing is appended.
// Instances: CTarnwickView, Tarnwick_BREPView, Tarnwick_EdgeMarkedMeshView,
// Tarnwick_3DViewBase, Vy::VyvView.
template <class T>
bool CollectViews(std::vector<T*>& views);
// The first view CollectViews<T> finds, or null: view 1 is
// GetFirstView<CTarnwickView>, view 2 GetFirstView<Tarnwick_BREPView>.
template <class T>
T* GetFirstView()
{
    std::vector<T*> views;
    return CollectViews(views) ? views.front() : nullptr;
}

// Refreshes the main frame's palettes (bUpdate: from the active document's
// model). The frame holds no palettes yet, so there is nothing to refresh.
void InvalidatePalettes(bool bUpdate);
