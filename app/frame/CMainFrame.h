// CMainFrame: the program's main frame.
//
// Start-up creates it from resource 128 and never shows it: the healing job
// runs without a window, but the command base refuses to run a command when
// the main frame is missing. It accepts dropped files.
//
// The four palettes live in it from construction to destruction: camera
// (preset file "CameraPreset.xml" of the settings folder), assembly, voxel
// display ("VoxelPreset.xml") and voxel segments (merging on), the voxel and
// segment palettes linked to each other. Creation makes each palette in a
// bar window of its own (ids 23368, 33022, 33010, 33153) docked at the
// frame's left edge, all four in one place like the tabs of one group, the
// voxel and segment bars hidden; their menu items show and hide a bar
// (checked while shown). The bar layout (which bars are shown) and the
// window placement are stored when the window is destroyed while shown, with the
// program's product version under "ProfUIS300"/"Version"; creation restores
// them only when that version is the running program's, so a new version
// starts with the default layout.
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
// There is no menu bar, toolbar, status bar or accelerator table on this
// platform, so the frame has none of them and no items to show them. The
// sub-view is the first Tarnwick_EdgeMarkedMeshView: 32979 activates its
// child frame, is enabled only while one exists and checked while its frame
// is the active one. User-interface thread only.
#pragma once

#include "core/framework/VywMDIFrameWnd.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class CCmdUI;

namespace VyUI {
class AssemblyDialog;
class CameraDialog;
class SegmentDataDialog;
class VoxelDialog;
} // namespace VyUI

class CMainFrame : public Vy::VywMDIFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;

    // Bars, palettes, file drop and the restored layout; -1 when a palette
    // cannot be made.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    // Stores the bar layout, the window placement and the product version,
    // then destroys the window.
    BOOL DestroyWindow() override;
    // Applies a restored window placement once (its show command), else
    // shows the frame with nCmdShow (-1: SW_SHOW).
    void ActivateFrame(int nCmdShow = -1);
    // With an application object the title is its profile name "オルヴァス"
    // and no document name is added.
    void OnUpdateFrameTitle(BOOL bAddToTitle);
    void OnSize(UINT nType, int cx, int cy) override;

    // Whether the frame's keyboard accelerators are in force (on for a new
    // frame). This platform has no accelerator tables; the flag is what a
    // tool that wants the arrow, Home, End, Insert, Delete and page keys for
    // itself switches off while it runs.
    void EnableAccelerators(bool enable) { m_bAcceleratorsEnabled = enable; }
    bool AreAcceleratorsEnabled() const { return m_bAcceleratorsEnabled; }

    VyUI::CameraDialog& GetCameraPalette() const { return *m_cameraPalette; }
    VyUI::AssemblyDialog& GetAssemblyPalette() const { return *m_assemblyPalette; }
    VyUI::VoxelDialog& GetVoxelPalette() const { return *m_voxelPalette; }
    VyUI::SegmentDataDialog& GetSegmentPalette() const { return *m_segmentPalette; }
    // The bar window of a palette by its id (23368, 33022, 33010, 33153),
    // null for another id or before creation.
    CWnd* GetPaletteBar(UINT id) const;
    // The ids of the palette bars, which are also their show/hide items.
    static std::span<const UINT> PaletteBarIds();
    void OnTogglePaletteBar(UINT id);
    void OnUpdatePaletteBar(CCmdUI* item);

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

    // The menu identifiers and their handlers. The table, OnDropFiles and the
    // handlers that build commands of the rooms above the frame (imports,
    // tessellation, camera sync) are the shell's: app/shell/MainFrameCommands.cpp.
    static std::span<const CommandMapEntry<CMainFrame>> CommandTable();

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

private:
    // The frame's place and show command as stored; showCmd SW_HIDE (0)
    // means that none was restored.
    struct WindowPlacement
    {
        int showCmd = 0;
        RECT normal{};
    };

    void LayOutPaletteBars();
    void RestoreLayout();
    void SaveLayout();

    std::unique_ptr<CWnd> m_cameraBar;
    bool m_bAcceleratorsEnabled = true;
    std::unique_ptr<VyUI::CameraDialog> m_cameraPalette;
    std::unique_ptr<CWnd> m_voxelBar;
    std::unique_ptr<VyUI::VoxelDialog> m_voxelPalette;
    std::unique_ptr<CWnd> m_segmentBar;
    std::unique_ptr<VyUI::SegmentDataDialog> m_segmentPalette;
    std::unique_ptr<CWnd> m_assemblyBar;
    std::unique_ptr<VyUI::AssemblyDialog> m_assemblyPalette;
    WindowPlacement m_savedPlacement;
};

// The product version of the running program (the "ProductVersion" of its
// Japanese version block; empty without one). std::runtime_error "cannot get
// version info" when the program's path is unknown.
std::wstring GetProductVersionOfProgram();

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
// Instances: CTarnwickView, Tarnwick_BREPView, Tarnwick_3DViewBase,
// Vy::VyvView.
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

class CTarnwickView;
class Tarnwick_3DViewBase;
class Tarnwick_BREPView;

// The other main view of a command view: view 2 when `view` is view 1, else
// view 1 (either may be null). Commands ask FindResultView (ResultView.h),
// which refuses the views that cannot take their results.
Tarnwick_3DViewBase* OtherMainView(const Vy::VyvView* view, CTarnwickView* view1, Tarnwick_BREPView* view2);

// Refreshes the main frame's assembly palette, then its camera palette
// (bUpdate: rebuild their trees); nothing without a main frame.
void InvalidatePalettes(bool bUpdate);
