/*
 * Runs the main window with its four palettes and gives the rest of the program its way to the
 * active frame, view and document. The constructor makes the palette objects, OnCreate gives them
 * windows and then applies the stored layout, and DestroyWindow writes that layout back while the
 * windows still exist. Visibility is held in no separate flag: toggling, menu checks and saving
 * all read the WS_VISIBLE style of the bar or child frame. Commands pass through OnCommandMap, and
 * the view commands find their target anew at each call through GetFirstView, so no view pointer
 * is kept here.
 */
#include "app/frame/CMainFrame.h"

#include "app/frame/VoxelDialogEventListner.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/Tarnwick_EdgeMarkedMeshView.h"
#include "core/framework/VywMDIChildWnd.h"
#include "core/view/VyvView.h"
#include "core/base/StringUtil.h"
#include "core/framework/VycCommand.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWinThread.h"
#include "platform/win32/MessageBox.h"
#include "app/frame/AppSetting.h"
#include "core/base/RegistryUtil.h"
#include "core/base/VersionInfo.h"
#include "ui/AssemblyDialog.h"
#include "ui/CameraDialog.h"
#include "ui/PaletteResources.h"
#include "ui/SegmentDataDialog.h"
#include "ui/VoxelDialog.h"

#include <boost/make_shared.hpp>
#include <algorithm>
#include <climits>
#include <iterator>
#include <list>
#include <stdexcept>

using Vy::VywMDIFrameWnd;

IMPLEMENT_DYNCREATE(CMainFrame, VywMDIFrameWnd)

namespace {

constexpr UINT ID_CAMERA_BAR = 23368;
constexpr UINT ID_VOXEL_BAR = 33010;
constexpr UINT ID_SEGMENT_BAR = 33153;
constexpr UINT ID_ASSEMBLY_BAR = 33022;
constexpr UINT kPaletteBarIds[] = {ID_CAMERA_BAR, ID_ASSEMBLY_BAR, ID_VOXEL_BAR, ID_SEGMENT_BAR};

// Where the bar layout and its program version are stored.
constexpr const wchar_t* kLayoutSection = L"ProfUIS300";
constexpr const wchar_t* kLayoutVersion = L"Version";
constexpr const wchar_t* kLayoutShownBars = L"ShownBars";
constexpr const wchar_t* kLayoutPlacement = L"WindowPlacement";
constexpr int kLastShowCommand = 11;   // SW_FORCEMINIMIZE, the last show command

} // namespace

// Only the objects are made here, with no parent and no window. The bars and palettes have no
// handle until OnCreate, so code that runs before it must test m_hWnd, as GetPaletteBar and
// LayOutPaletteBars do.
CMainFrame::CMainFrame()
    : m_cameraBar(std::make_unique<CWnd>()),
      m_cameraPalette(std::make_unique<VyUI::CameraDialog>((GetAppSettingFolder() + L"CameraPreset.xml").c_str(),
                                                           nullptr)),
      m_voxelBar(std::make_unique<CWnd>()),
      m_voxelPalette(std::make_unique<VyUI::VoxelDialog>((GetAppSettingFolder() + L"VoxelPreset.xml").c_str(),
                                                         nullptr)),
      m_segmentBar(std::make_unique<CWnd>()),
      m_segmentPalette(std::make_unique<VyUI::SegmentDataDialog>(nullptr)),
      m_assemblyBar(std::make_unique<CWnd>()),
      m_assemblyPalette(std::make_unique<VyUI::AssemblyDialog>(nullptr))
{
    m_segmentPalette->SetEnableMerge(true);
}

CMainFrame::~CMainFrame()
{
    // The palettes go before their bars, in reverse order of construction.
    m_assemblyPalette.reset();
    m_assemblyBar.reset();
    m_segmentPalette.reset();
    m_segmentBar.reset();
    m_voxelPalette.reset();
    m_voxelBar.reset();
    m_cameraPalette.reset();
    m_cameraBar.reset();
}

namespace {

// The child frame a view sits in, or null.
CMDIChildWnd* FrameOf(CView* view)
{
    // The view must be a direct child of its frame: only the immediate parent is looked at, so a
    // view nested deeper gives null and the toggles, checks and maximise commands then do nothing.
    CWnd* parent = view ? view->GetParent() : nullptr;
    return parent && parent->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(parent) : nullptr;
}

void ToggleFrameOf(CView* view)
{
    // The frame's own style bit is read, which stays set even while the main frame itself is
    // hidden. The menu check in CheckFrameOf reads the same bit, so the two agree.
    if (CMDIChildWnd* child = FrameOf(view))
        child->ShowWindow((child->GetStyle() & WS_VISIBLE) ? SW_HIDE : SW_SHOW);
}

void CheckFrameOf(CView* view, CCmdUI* item)
{
    if (CMDIChildWnd* child = FrameOf(view))
        item->SetCheck((child->GetStyle() & WS_VISIBLE) ? 1 : 0);
}

} // namespace

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The base creation comes first because the bars below are made as children of this window.
    // Returning -1 from here makes the framework give up creating the frame.
    if (Vy::VywMDIFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The entries hold references to the member objects, so the table is good only within this
    // call. It pairs each bar with its palette, its id and the dialog template it is made from.
    const struct {
        CWnd& bar;
        UINT id;
        const wchar_t* title;
        CDialog& palette;
        UINT templateId;
    } palettes[] = {
        {*m_cameraBar, ID_CAMERA_BAR, L"カメラ", *m_cameraPalette, VyUI::IDD_CAMERA_DIALOG},
        {*m_assemblyBar, ID_ASSEMBLY_BAR, L"アセンブリ", *m_assemblyPalette, VyUI::AssemblyDialog::IDD},
        {*m_voxelBar, ID_VOXEL_BAR, L"ボクセル", *m_voxelPalette, VyUI::IDD_VOXEL_DIALOG},
        {*m_segmentBar, ID_SEGMENT_BAR, L"セグメント", *m_segmentPalette, VyUI::IDD_SEGMENT_DATA_DIALOG},
    };
    for (const auto& p : palettes) {
        // The bar has to exist before its palette, which takes it as parent. The empty rectangle
        // is no lasting size: LayOutPaletteBars sets the real one at the end of OnCreate.
        if (!p.bar.Create(nullptr, p.title, WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, p.id))
            return -1;
        if (!p.palette.Create(p.templateId, &p.bar))
            return -1;
        p.palette.ShowWindow(SW_SHOW);
    }
    // The two palettes hold links to each other, so neither may be replaced alone while the frame
    // lives.
    m_voxelPalette->SetSegmentDataDialog(m_segmentPalette.get());
    m_segmentPalette->SetVoxelDialog(m_voxelPalette.get());
    // Deleting or merging segments in the palette edits the views' models.
    m_segmentPalette->AddListener(boost::make_shared<Vy::VoxelDialogEventListner>());
    // The voxel and segment palettes start hidden behind the camera and
    // assembly palettes of the same group.
    m_voxelBar->ShowWindow(SW_HIDE);
    // This hiding is the default and must come before RestoreLayout, which overrides it when a
    // list of shown bars is stored.
    m_segmentBar->ShowWindow(SW_HIDE);
    DragAcceptFiles(TRUE);
    // All four bars must have windows by now, since RestoreLayout uses the result of GetPaletteBar
    // without a null test. An early return above on a failed creation keeps that rule.
    RestoreLayout();
    LayOutPaletteBars();
    OnUpdateFrameTitle(TRUE);
    return 0;
}

BOOL CMainFrame::DestroyWindow()
{
    // A frame that is not on the screen has no layout of the user's to keep
    // (the program's frame is never shown): the stored one stays.
    if (m_hWnd && (GetStyle() & WS_VISIBLE))
        SaveLayout();
    // The base call destroys the bars along with the frame, so saving has to be done before it:
    // afterwards there are no styles or rectangle left to read.
    return Vy::VywMDIFrameWnd::DestroyWindow();
}

void CMainFrame::ActivateFrame(int nCmdShow)
{
    // SW_HIDE is 0 and doubles as the mark for nothing restored. A placement with show command 1
    // and rectangle 100, 100, 900, 700 moves the frame to 100, 100 with size 800 by 600 and shows
    // it with 1, ignoring nCmdShow. The mark is then set back, so the next call follows nCmdShow.
    if (m_savedPlacement.showCmd != SW_HIDE) {
        const RECT& r = m_savedPlacement.normal;
        MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
        ShowWindow(m_savedPlacement.showCmd);
        m_savedPlacement.showCmd = SW_HIDE;
        return;
    }
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
}

void CMainFrame::OnUpdateFrameTitle(BOOL /*bAddToTitle*/)
{
    if (const CWinApp* app = AfxGetApp())
        SetWindowText(app->m_pszAppName.GetString());
}

void CMainFrame::OnSize(UINT nType, int cx, int cy)
{
    Vy::VywMDIFrameWnd::OnSize(nType, cx, cy);
    // A size message can come before the bars have windows; the layout passes over those without a
    // handle.
    LayOutPaletteBars();
}

CWnd* CMainFrame::GetPaletteBar(UINT id) const
{
    CWnd* bar = nullptr;
    switch (id) {
    case ID_CAMERA_BAR: bar = m_cameraBar.get(); break;
    case ID_VOXEL_BAR: bar = m_voxelBar.get(); break;
    case ID_SEGMENT_BAR: bar = m_segmentBar.get(); break;
    case ID_ASSEMBLY_BAR: bar = m_assemblyBar.get(); break;
    default: break;
    }
    // The bar object exists from construction on, so the handle tells whether it can be used.
    // Callers get null both for an unknown id and for a bar not yet created.
    return bar && bar->m_hWnd ? bar : nullptr;
}

void CMainFrame::OnTogglePaletteBar(UINT id)
{
    if (CWnd* bar = GetPaletteBar(id)) {
        bar->ShowWindow((bar->GetStyle() & WS_VISIBLE) ? SW_HIDE : SW_SHOW);
        LayOutPaletteBars();
    }
}

void CMainFrame::OnUpdatePaletteBar(CCmdUI* item)
{
    CWnd* bar = GetPaletteBar(item->m_nID);
    item->Enable(bar != nullptr);
    // The conditional takes in the whole && expression, so a missing bar is disabled and unchecked
    // rather than dereferenced.
    item->SetCheck(bar && (bar->GetStyle() & WS_VISIBLE) ? 1 : 0);
}

// The bars sit at the left edge over the frame's whole height, each as wide
// as its palette wants to be docked upright (200 for camera and assembly,
// 350 for voxel and segment); each palette fills its bar.
void CMainFrame::LayOutPaletteBars()
{
    CRect client;
    GetClientRect(&client);
    const struct {
        CWnd* bar;
        CDialog* palette;
        int width;
    } bars[] = {{m_cameraBar.get(), m_cameraPalette.get(), 200},
                {m_assemblyBar.get(), m_assemblyPalette.get(), 200},
                {m_voxelBar.get(), m_voxelPalette.get(), 350},
                {m_segmentBar.get(), m_segmentPalette.get(), 350}};
    for (const auto& b : bars) {
        if (!b.bar->m_hWnd)
            continue;
        // Each bar starts at 0, 0, so shown bars overlap. With a client height of 600 the camera
        // bar becomes 200 by 600 and the voxel bar 350 by 600. Hidden bars are sized too, so they
        // fit when shown later.
        b.bar->MoveWindow(0, 0, b.width, client.Height());
        if (b.palette->m_hWnd)
            b.palette->MoveWindow(0, 0, b.width, client.Height());
    }
}

namespace {

// A window rectangle with an area whose width and height fit an int: what
// MoveWindow can place. Anything else in the store is damage.
bool IsUsableWindowRect(const RECT& r)
{
    // The difference is taken in 64 bits because it can overflow a 32-bit one: left -2147483648
    // and right 2147483647 give 4294967295, which is above INT_MAX and refused. Equal or swapped
    // edges give zero or less and are refused as well.
    const long long width = static_cast<long long>(r.right) - r.left;
    const long long height = static_cast<long long>(r.bottom) - r.top;
    return width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX;
}

} // namespace

// The stored layout is used only when it was stored by this very program
// version; a damaged one is ignored and the default layout stays.
void CMainFrame::RestoreLayout()
{
    try {
        std::wstring stored;
        // GetProductVersionOfProgram can throw; the handler below then leaves the defaults, just
        // as a missing or different version does.
        if (!Vy::RegistryUtil::Load(kLayoutSection, kLayoutVersion, stored) || stored != GetProductVersionOfProgram())
            return;
        std::list<int> shown;
        // An absent list leaves the visibility set in OnCreate, while a stored empty list hides
        // all four bars.
        if (Vy::RegistryUtil::Load(kLayoutSection, kLayoutShownBars, shown)) {
            for (UINT id : {ID_CAMERA_BAR, ID_ASSEMBLY_BAR, ID_VOXEL_BAR, ID_SEGMENT_BAR}) {
                const bool show = std::find(shown.begin(), shown.end(), static_cast<int>(id)) != shown.end();
                GetPaletteBar(id)->ShowWindow(show ? SW_SHOW : SW_HIDE);
            }
        }
        WindowPlacement placement;
        // The placement is read into a local and copied only after its show command and rectangle
        // pass, so a bad one never reaches m_savedPlacement. A show command of 0 passes, but
        // ActivateFrame treats it as none restored.
        if (Vy::RegistryUtil::Load(kLayoutSection, kLayoutPlacement, placement) && placement.showCmd >= SW_HIDE &&
            placement.showCmd <= kLastShowCommand && IsUsableWindowRect(placement.normal))
            m_savedPlacement = placement;
    } catch (const std::exception&) {
        // The default layout stays.
    }
}

void CMainFrame::SaveLayout()
{
    // The bars are stored by id, and a bar left out of the list is hidden at the next restore.
    // GetPaletteBar gives null for a bar without a window, which counts as not shown.
    std::list<int> shown;
    for (UINT id : {ID_CAMERA_BAR, ID_ASSEMBLY_BAR, ID_VOXEL_BAR, ID_SEGMENT_BAR})
        if (CWnd* bar = GetPaletteBar(id); bar && (bar->GetStyle() & WS_VISIBLE))
            shown.push_back(static_cast<int>(id));
    Vy::RegistryUtil::Save(kLayoutSection, kLayoutShownBars, shown);
    WindowPlacement placement;
    placement.showCmd = (GetStyle() & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
    GetWindowRect(&placement.normal);
    Vy::RegistryUtil::Save(kLayoutSection, kLayoutPlacement, placement);
    try {
        // The version is the key RestoreLayout checks first, and it is written last, after the
        // data it vouches for. Reading the version may throw, and catching that here lets the
        // window's destruction go on.
        Vy::RegistryUtil::Save(kLayoutSection, kLayoutVersion, GetProductVersionOfProgram());
    } catch (const std::exception&) {
        // Without a version the stored layout is never taken up again.
    }
}

std::wstring GetProductVersionOfProgram()
{
    std::vector<BYTE> data;
    // A failed lookup is reported by exception, not by an empty string, so both callers in this
    // file wrap the call in a try block.
    if (!Vy::GetProgramVersionInfoData(data))
        throw std::runtime_error("cannot get version info");
    Vy::LANGANDCODEPAGE language{0x0411, Vy::kCodePageToLookUp};
    return Vy::GetVersionInfo(data, L"ProductVersion", language).GetString();
}

std::span<const UINT> CMainFrame::PaletteBarIds() { return kPaletteBarIds; }

BOOL CMainFrame::OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The palette bars' show/hide items carry their bar's id.
    if (std::find(std::begin(kPaletteBarIds), std::end(kPaletteBarIds), nID) != std::end(kPaletteBarIds)) {
        // With pHandlerInfo set, the framework asks only whether a handler exists. The answer is
        // TRUE without running it, or a mere query would toggle the bar.
        if (nCode == CN_COMMAND) {
            if (!pHandlerInfo)
                OnTogglePaletteBar(nID);
            return TRUE;
        }
        if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
            if (!pHandlerInfo)
                OnUpdatePaletteBar(static_cast<CCmdUI*>(pExtra));
            return TRUE;
        }
        // A palette id ends here for other notification codes too: neither the command table nor
        // the base class sees it.
        return FALSE;
    }
    // The frame's own table goes before the base class, so an entry in it takes precedence over a
    // base handler for the same id.
    if (DispatchCommandMap<CMainFrame>(*this, CommandTable(), nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return Vy::VywMDIFrameWnd::OnCommandMap(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnToggleView1() { ToggleFrameOf(GetFirstView<CTarnwickView>()); }
void CMainFrame::OnUpdateToggleView1(CCmdUI* item) { CheckFrameOf(GetFirstView<CTarnwickView>(), item); }
void CMainFrame::OnToggleView2() { ToggleFrameOf(GetFirstView<Tarnwick_BREPView>()); }
void CMainFrame::OnUpdateToggleView2(CCmdUI* item) { CheckFrameOf(GetFirstView<Tarnwick_BREPView>(), item); }

void CMainFrame::OnActivateSubView()
{
    if (CMDIChildWnd* child = FrameOf(GetFirstView<Tarnwick_EdgeMarkedMeshView>()))
        MDIActivate(child);
}

void CMainFrame::OnUpdateActivateSubView(CCmdUI* item)
{
    CMDIChildWnd* child = FrameOf(GetFirstView<Tarnwick_EdgeMarkedMeshView>());
    item->Enable(child ? TRUE : FALSE);
    // Without a sub-view the item is only disabled and its check mark is left as it was.
    if (child)
        item->SetCheck(MDIGetActive() == child ? 1 : 0);
}

void CMainFrame::OnTileViews()
{
    CMDIChildWnd* first = FrameOf(GetFirstView<CTarnwickView>());
    CMDIChildWnd* second = FrameOf(GetFirstView<Tarnwick_BREPView>());
    // Tiling needs the frames of both views; with one missing, nothing moves. View 1 is passed
    // first.
    if (first && second)
        TileChildren({first, second}, true);
}

void CMainFrame::OnCascadeViews() { MDICascade(); }

void CMainFrame::OnUpdateArrangeViews(CCmdUI* item)
{
    // This tests the views themselves, whereas OnTileViews needs their child frames as well.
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
    if (!child || !child->IsKindOf(Vy::VywMDIChildWnd::GetThisClass()))
        return nullptr;
    return static_cast<Vy::VywMDIChildWnd*>(child);
}

// The lookups form a chain: main frame, active child, active view, document. Each step returns
// null when the one before it does or when the object is of another class, so callers need to test
// only the final result. The class tests come before the casts because static_cast checks nothing
// at run time.
Vy::VyvView* GetActiveView3D()
{
    Vy::VywMDIChildWnd* child = GetActiveChildFrame();
    CView* view = child ? child->GetActiveView() : nullptr;
    if (!view || !view->IsKindOf(Vy::VyvView::GetThisClass()))
        return nullptr;
    return static_cast<Vy::VyvView*>(view);
}

CTarnwickDoc* GetActiveDocument()
{
    Vy::VyvView* view = GetActiveView3D();
    CDocument* document = view ? view->GetDocument() : nullptr;
    if (!document || !document->IsKindOf(RUNTIME_CLASS(CTarnwickDoc)))
        return nullptr;
    return static_cast<CTarnwickDoc*>(document);
}

// Found views are appended and the vector is not cleared, so the result tells whether this call
// added one, not whether the vector holds any. Unlike GetMainFrame, this accepts any CMDIFrameWnd
// as main window.
template <class T>
bool CollectViews(std::vector<T*>& views)
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        return false;
    bool found = false;
    for (CMDIChildWnd* child : static_cast<CMDIFrameWnd*>(main)->GetChildFrames()) {
        // Only the child window at the top of the frame's Z order is tested, so a view lying
        // beneath another child window is not found.
        CWnd* first = child->GetTopWindow();
        if (first && first->IsKindOf(T::GetThisClass())) {
            views.push_back(static_cast<T*>(first));
            found = true;
        }
    }
    return found;
}

Tarnwick_3DViewBase* OtherMainView(const Vy::VyvView* view, CTarnwickView* view1, Tarnwick_BREPView* view2)
{
    // The cast brings both pointers to the same base type for the comparison. The null test
    // matters when view and view1 are both null: without it they would compare equal and view 2
    // would be returned. A view that is neither of the two gives view 1.
    if (view && view == static_cast<const Vy::VyvView*>(view1))
        return view2;
    return view1;
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here. A CollectViews or GetFirstView call for a new view type needs its own line.
template bool CollectViews<CTarnwickView>(std::vector<CTarnwickView*>&);
template bool CollectViews<Tarnwick_BREPView>(std::vector<Tarnwick_BREPView*>&);
template bool CollectViews<Tarnwick_3DViewBase>(std::vector<Tarnwick_3DViewBase*>&);
template bool CollectViews<Vy::VyvView>(std::vector<Vy::VyvView*>&);
template bool CollectViews<Tarnwick_EdgeMarkedMeshView>(std::vector<Tarnwick_EdgeMarkedMeshView*>&);

void InvalidatePalettes(bool bUpdate)
{
    if (CMainFrame* frame = GetMainFrame())
        frame->GetAssemblyPalette().Invalidate(bUpdate);
    // Looked up again: refreshing the assembly palette may run code that
    // reaches the main window.
    if (CMainFrame* frame = GetMainFrame())
        frame->GetCameraPalette().Invalidate(bUpdate);
}
