// The main frame's palettes: made in their bars with the voxel and segment
// palettes linked and hidden, shown and hidden by their items, refreshed
// together, the assembly palette bound to the active child frame's model
// (also after a load replaced the models), the voxel palette reset with the
// document; the bar layout stored for the next start of the same program
// version; the frame title and the about box.
#include "app/frame/CChildFrame.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CTarnwickView.h"

#include "core/base/RegistryUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/app/shell/OpenedViews.h"
#include "tests/app/shell/TreeItemText.h"
#include "tests/core/base/TempFolder.h"
#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "ui/AssemblyDialog.h"
#include "ui/AssemblyTreeTarget.h"
#include "ui/CameraDialog.h"
#include "ui/SegmentDataDialog.h"
#include "ui/UILibrary.h"
#include "ui/UIResource.h"
#include "ui/VoxelDialog.h"

#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kCameraBar = 23368;
constexpr UINT kAssemblyBar = 33022;
constexpr UINT kVoxelBar = 33010;
constexpr UINT kSegmentBar = 33153;

struct MainFramePalettes : ::testing::Test
{
    // Every test starts without a stored layout and leaves none behind:
    // frames store theirs when they are destroyed.
    MainFramePalettes() { Vy::RegistryUtil::Clear(L"ProfUIS300"); }
    ~MainFramePalettes() override { Vy::RegistryUtil::Clear(L"ProfUIS300"); }

    void SetUp() override
    {
        ASSERT_TRUE(frame->LoadFrame(128));
        app.m_pMainWnd = frame.get();
    }
    void TearDown() override
    {
        views.CloseAll();
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
    }
    CChildFrame* OpenChild()
    {
        return static_cast<CChildFrame*>(views.Open<CTarnwickView>(*frame, false)->GetParent());
    }
    bool Shown(UINT bar) const { return frame->GetPaletteBar(bar)->GetStyle() & WS_VISIBLE; }
    int CheckOf(UINT id) const
    {
        CCmdUI item(id);
        EXPECT_TRUE(item.DoUpdate(frame.get(), TRUE)) << id;
        return item.GetCheck();
    }
    std::shared_ptr<VyUI::AssemblyTreeTarget> BoundTarget() const
    {
        return frame->GetAssemblyPalette().GetTreeCtrl()->GetTarget();
    }
    // Whether the assembly palette's tree has an item with the text.
    bool Shows(const std::wstring& text) const
    {
        return AppTest::TreeHasItemText(*frame->GetAssemblyPalette().GetTreeCtrl(), text);
    }

    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    CTarnwickApp app;
    std::unique_ptr<CMainFrame> frame = std::make_unique<CMainFrame>();
    CTarnwickDoc document;
    AppTest::OpenedViews views{document};
};

} // namespace

// Each palette sits in its own bar; camera and assembly are shown, voxel and
// segment hidden; each bar's item shows and hides it with a check mark; the
// voxel and segment palettes know each other.
TEST_F(MainFramePalettes, EachPaletteSitsInItsBarAndItsItemShowsAndHidesIt)
{
    const struct {
        UINT bar;
        CWnd* palette;
        bool shown;
    } bars[] = {{kCameraBar, &frame->GetCameraPalette(), true},
                {kAssemblyBar, &frame->GetAssemblyPalette(), true},
                {kVoxelBar, &frame->GetVoxelPalette(), false},
                {kSegmentBar, &frame->GetSegmentPalette(), false}};
    for (const auto& b : bars) {
        ASSERT_NE(frame->GetPaletteBar(b.bar), nullptr) << b.bar;
        ASSERT_NE(b.palette->m_hWnd, nullptr) << b.bar;
        EXPECT_EQ(b.palette->GetParent(), frame->GetPaletteBar(b.bar)) << b.bar;
        EXPECT_EQ(Shown(b.bar), b.shown) << b.bar;
        EXPECT_EQ(CheckOf(b.bar), b.shown ? 1 : 0) << b.bar;
        EXPECT_TRUE(frame->OnCmdMsg(b.bar, CN_COMMAND, nullptr, nullptr)) << b.bar;
        EXPECT_EQ(Shown(b.bar), !b.shown) << b.bar;
        EXPECT_EQ(CheckOf(b.bar), b.shown ? 0 : 1) << b.bar;
    }
    EXPECT_EQ(frame->GetPaletteBar(23366), nullptr) << "no menu bar on this platform";
    EXPECT_EQ(frame->GetVoxelPalette().GetSegmentDataDialog(), &frame->GetSegmentPalette());
    CRect bar;
    frame->GetPaletteBar(kVoxelBar)->GetWindowRect(&bar);
    EXPECT_EQ(bar.Width(), 350);
    CString title;
    frame->GetWindowText(title);
    EXPECT_EQ(std::wstring(title.GetString()), L"オルヴァス");
}

// Activating a child frame points the assembly palette at its view's model:
// one target per frame, kept between activations; a load that replaces the
// document's models binds the active frame to the new one, which the
// palette's refresh then shows.
TEST_F(MainFramePalettes, TheAssemblyPaletteFollowsTheActiveFrameAndALoadedModel)
{
    CChildFrame* first = OpenChild();
    frame->MDIActivate(first);
    const auto firstTarget = BoundTarget();
    ASSERT_TRUE(firstTarget);
    EXPECT_EQ(firstTarget->GetModel(), document.GetVymModel());

    CChildFrame* second = OpenChild();
    frame->MDIActivate(second);
    EXPECT_NE(BoundTarget(), firstTarget);
    frame->MDIActivate(first);
    EXPECT_EQ(BoundTarget(), firstTarget) << "the frame keeps its target";

    VyTest::TempFolder folder;
    CTarnwickDoc source;
    auto instance = source.GetVymModel()->Create<Vy::VymInstance>();
    instance->SetName(L"loaded part");
    source.GetVymModel()->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    const std::wstring path = (folder.Path() / "parts.qmv").wstring();
    ASSERT_TRUE(source.OnSaveDocument(path.c_str()));
    const auto before = document.GetVymModel();
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    ASSERT_NE(document.GetVymModel(), before);
    ASSERT_TRUE(BoundTarget());
    EXPECT_EQ(BoundTarget()->GetModel(), document.GetVymModel());

    EXPECT_TRUE(Shows(L"loaded part"));

    // A refresh with update rebuilds the tree from the model; one without
    // leaves it.
    auto added = document.GetVymModel()->Create<Vy::VymInstance>();
    added->SetName(L"added part");
    document.GetVymModel()->GetRootInstance()->GetChildAssembly()->AddChildInstance(added, false);
    InvalidatePalettes(false);
    EXPECT_FALSE(Shows(L"added part"));
    InvalidatePalettes(true);
    EXPECT_TRUE(Shows(L"added part"));
}

// A document's re-initialisation gives the voxel palette its default
// parameters.
TEST_F(MainFramePalettes, ReinitialisingTheDocumentResetsTheVoxelPalette)
{
    VyUI::VoxelDialog& palette = frame->GetVoxelPalette();
    VyUI::VoxelDialog::PresetData changed;
    changed.nV = 77;
    changed.bReverse = 1;
    palette.SetParameter(changed);
    VyUI::VoxelDialog::PresetData read;
    palette.GetParameter(read);
    ASSERT_EQ(read.nV, 77);

    document.Initialize();
    palette.GetParameter(read);
    const VyUI::VoxelDialog::PresetData defaults;
    EXPECT_EQ(read.nV, defaults.nV);
    EXPECT_EQ(read.bReverse, defaults.bReverse);
    EXPECT_EQ(read.range[1], defaults.range[1]);
}

// The bars shown and the window's place come back at the next creation by
// the same program version; a stored layout of another version is ignored,
// and so is a damaged placement.
TEST_F(MainFramePalettes, TheLayoutComesBackOnlyForTheSameProgramVersion)
{
    frame->OnTogglePaletteBar(kCameraBar);
    frame->OnTogglePaletteBar(kVoxelBar);
    frame->MoveWindow(10, 20, 640, 480);
    frame->ShowWindow(SW_SHOW);
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    std::wstring version;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ProfUIS300", L"Version", version));
    EXPECT_EQ(version, GetProductVersionOfProgram());

    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    EXPECT_FALSE(Shown(kCameraBar));
    EXPECT_TRUE(Shown(kAssemblyBar));
    EXPECT_TRUE(Shown(kVoxelBar));
    EXPECT_FALSE(Shown(kSegmentBar));
    EXPECT_FALSE(frame->GetStyle() & WS_VISIBLE) << "creation shows nothing";
    frame->ActivateFrame();
    CRect placed;
    frame->GetWindowRect(&placed);
    EXPECT_EQ(placed, CRect(10, 20, 650, 500));
    EXPECT_TRUE(frame->GetStyle() & WS_VISIBLE);
    frame->MoveWindow(0, 0, 100, 100);
    frame->ActivateFrame();
    frame->GetWindowRect(&placed);
    EXPECT_EQ(placed, CRect(0, 0, 100, 100)) << "the stored placement is applied once";
    frame->DestroyWindow();

    Vy::RegistryUtil::Save(L"ProfUIS300", L"Version", std::wstring(L"another version"));
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    EXPECT_TRUE(Shown(kCameraBar));
    EXPECT_FALSE(Shown(kVoxelBar));
    frame->ShowWindow(SW_SHOW);   // shown, so its layout (and version) is stored again
    frame->DestroyWindow();
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ProfUIS300", L"Version", version));
    EXPECT_EQ(version, GetProductVersionOfProgram());

    Vy::RegistryUtil::Save(L"ProfUIS300", L"WindowPlacement", std::wstring(L"not a placement"));
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    frame->MoveWindow(0, 0, 100, 100);
    frame->ActivateFrame();
    frame->GetWindowRect(&placed);
    EXPECT_EQ(placed, CRect(0, 0, 100, 100));
}

// A stored placement whose rectangle has no area, or whose width or height
// does not fit an int, is damaged: the frame keeps where it is instead of
// going to a window of no size (or one computed past the int range).
TEST_F(MainFramePalettes, AStoredPlacementWithoutAUsableRectangleIsIgnored)
{
    struct StoredPlacement
    {
        int showCmd;
        RECT normal;
    };
    const RECT damaged[] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {-10, 0, INT_MAX, 100},
        {0, 0, 0, 0},
        {5, 5, 200, 5},
    };
    app.m_pMainWnd = nullptr;
    for (const RECT& rect : damaged) {
        SCOPED_TRACE(testing::Message() << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom);
        frame->DestroyWindow();
        Vy::RegistryUtil::Save(L"ProfUIS300", L"Version", GetProductVersionOfProgram());
        Vy::RegistryUtil::Save(L"ProfUIS300", L"WindowPlacement", StoredPlacement{SW_SHOWNORMAL, rect});
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame(128));
        frame->MoveWindow(0, 0, 100, 100);
        frame->ActivateFrame();
        CRect placed;
        frame->GetWindowRect(&placed);
        EXPECT_EQ(placed, CRect(0, 0, 100, 100));
    }
    app.m_pMainWnd = frame.get();
}

// The about box shows the program's version box modally.
TEST_F(MainFramePalettes, TheAboutItemShowsTheVersionBox)
{
    ui->QueueDialogAnswer(IDOK);
    const size_t before = ui->GetDialogs().size();
    EXPECT_TRUE(frame->OnCmdMsg(57664, CN_COMMAND, nullptr, nullptr));
    const auto dialogs = ui->GetDialogs();
    ASSERT_EQ(dialogs.size(), before + 1);
    const Vy::ResourceHandleSwapper library(VyUI::GetVyrenneUIInstanceHandle());
    const std::wstring caption = Vy::LoadResourceString(VyUI::IDS_VERSION_INFORMATION);
    ASSERT_FALSE(caption.empty());
    EXPECT_EQ(dialogs.back().request.title.rfind(caption, 0), 0u) << "the version box's caption";
}
