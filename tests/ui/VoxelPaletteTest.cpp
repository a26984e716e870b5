// The voxel display palette: the value offset, range and threshold edits,
// the exclusive threshold and region displays, named presets with their
// files, colour choices told to listeners, and queued listener changes.
#include "core/base/RegistryUtil.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CMDIChildWnd.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/TempFolder.h"
#include "ui/PaletteResources.h"
#include "ui/SegmentDataDialog.h"
#include "ui/VoxelDialog.h"
#include "ui/VoxelPresetFile.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace VyUI;

// Records what the palette tells it. onPick runs after the pick is stored, so a test can change
// the listener list in the middle of a pass and still find the pick.
class Listener : public VoxelDialog::EventListener {
public:
    std::vector<std::pair<bool, COLORREF>> picks;
    std::vector<std::pair<int, int>> ranges;
    int tables = 0;
    std::function<void()> onPick;
    void OnPickColorChanged(bool hit, COLORREF color) override
    {
        picks.emplace_back(hit, color);
        if (onPick)
            onPick();
    }
    void OnValueRangeChanged(unsigned short lower, unsigned short upper) override { ranges.emplace_back(lower, upper); }
    void OnVolumeColorTableUpdated(const boost::array<ON_Color, 65536>&) override { ++tables; }
};

struct VoxelPaletteFixture : ::testing::Test {
    // The list path is built from the folder, so the folder has to stay declared first.
    std::wstring folder = CreatePrivateTempFolder(L"orvath-voxel-palette-");
    std::wstring listPath = folder + L"/VoxelPreset.xml";
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped{backEnd};
    CWnd frame;
    std::unique_ptr<VoxelDialog> palette;
    SegmentDataDialog segments;

    void SetUp() override
    {
        Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
        ASSERT_TRUE(frame.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 800, 900}, nullptr, 0));
        Open();
    }
    ~VoxelPaletteFixture() override
    {
        // The palette and the segment dialog point at each other, and member order alone would
        // destroy the segment dialog first. Resetting here ends the palette while that dialog, the
        // frame and the back end still exist, and before its folder is removed.
        palette.reset();
        RemoveFolderTree(folder);
    }
    // Also used to reopen the palette within a test, which makes it read the list file again. The
    // segment dialog is created only once, but both links are set each time because the palette is
    // a new object.
    void Open()
    {
        palette = std::make_unique<VoxelDialog>(listPath.c_str(), &frame);
        ASSERT_TRUE(palette->Create(IDD_VOXEL_DIALOG, &frame));
        if (!segments.GetSafeHwnd()) {
            ASSERT_TRUE(segments.Create(IDD_SEGMENT_DATA_DIALOG, &frame));
        }
        palette->SetSegmentDataDialog(&segments);
        segments.SetVoxelDialog(palette.get());
    }
    // Types into an edit and leaves it, as the user does.
    void Type(int id, const wchar_t* text)
    {
        CWnd* edit = palette->GetDlgItem(id);
        edit->SetFocus();
        edit->SetWindowText(text);
        // The palette reads an edit when it loses the focus, so the focus is moved to the combo
        // box.
        palette->GetDlgItem(VoxelDialog::IDC_PRESET_COMBO)->SetFocus();
    }
    // Reads the state back through the palette's own getter, which returns stored values without
    // the offset.
    VoxelPresetData Parameters()
    {
        VoxelPresetData p;
        palette->GetParameter(p);
        return p;
    }
    CComboBox& Combo() { return *static_cast<CComboBox*>(palette->GetDlgItem(VoxelDialog::IDC_PRESET_COMBO)); }
    void Click(int id) { static_cast<CButton*>(palette->GetDlgItem(id))->Click(); }
};

using VoxelPalette = VoxelPaletteFixture;

TEST_F(VoxelPalette, OffsetShiftsWhatTheEditsShowAndAccept)
{
    // Shown value = stored value - offset, so the stored 0 to 65535 appear as -1024 to 64511.
    palette->SetOffset(1024);
    CString group;
    palette->GetDlgItemText(3102, group);
    EXPECT_EQ(group, L"Range of voxel's values (-1024-64511)");
    palette->SetParameter(VoxelPresetData());   // the edits show the offset from their next refresh
    Type(VoxelDialog::IDC_RANGE_MIN, L"-1024");
    EXPECT_EQ(Parameters().range[0], 0);
    // This would be stored as -1. The message ends at 64510, not 64511, because the lower end must
    // leave room for an upper end one above it.
    Type(VoxelDialog::IDC_RANGE_MIN, L"-1025");   // refused: the value stays
    EXPECT_EQ(Parameters().range[0], 0);
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 1u);
    EXPECT_EQ(backEnd->GetMessageTexts().back(), L"-1024 から 64510 までの整数を入力してください。");
    CString shown;
    palette->GetDlgItemText(VoxelDialog::IDC_RANGE_MIN, shown);
    EXPECT_EQ(shown, L"-1024");
    int threshold = 0;
    EXPECT_TRUE(palette->GetThreshold(&threshold));
    // The threshold is given as shown, with the offset taken off: 32767 - 1024 = 31743.
    EXPECT_EQ(threshold, 0x7fff - 1024);
}

TEST_F(VoxelPalette, ALowerEndAboveTheUpperMovesTheUpperAndClampsTheValues)
{
    VoxelPresetData p;
    // Everything set here lies below the 100 typed next, so each value has to move.
    p.range[1] = 50;
    p.nV = 30;
    p.nS[0] = 10;
    p.nE[0] = 40;
    palette->SetParameter(p);
    Type(VoxelDialog::IDC_RANGE_MIN, L"100");
    const VoxelPresetData now = Parameters();
    EXPECT_EQ(now.range[0], 100);
    // The upper end goes to 100 + 1 because the range may not be empty; the threshold and both
    // region ends then rise to the new lower end, 100.
    EXPECT_EQ(now.range[1], 101);
    EXPECT_EQ(now.nV, 100);
    EXPECT_EQ(now.nS[0], 100);
    EXPECT_EQ(now.nE[0], 100);
    EXPECT_EQ(static_cast<CSliderCtrl*>(palette->GetDlgItem(VoxelDialog::IDC_THRESHOLD_SLIDER))->GetRangeMax(), 101);
}

TEST_F(VoxelPalette, ThresholdAndRegionDisplaysExcludeEachOther)
{
    // The threshold display is on by default, and the three clicks below each start from the state
    // the last one left.
    EXPECT_TRUE(Parameters().bCheckV);
    Click(VoxelDialog::IDC_CHECK_REGION1);   // on: the threshold goes off
    VoxelPresetData p = Parameters();
    EXPECT_FALSE(p.bCheckV);
    EXPECT_TRUE(p.bCheck[0]);
    EXPECT_TRUE(palette->GetDlgItem(VoxelDialog::IDC_REGION1_MIN)->IsWindowEnabled());
    EXPECT_FALSE(palette->GetDlgItem(VoxelDialog::IDC_THRESHOLD)->IsWindowEnabled());
    Click(VoxelDialog::IDC_CHECK_REGION1);   // the last region off: the threshold comes back
    p = Parameters();
    EXPECT_TRUE(p.bCheckV);
    EXPECT_FALSE(p.bCheck[0]);
    // One display always has to stay on, so switching off the only one turns on region 1 in its
    // place.
    Click(VoxelDialog::IDC_CHECK_THRESHOLD);   // threshold off, no region: region 1 on
    p = Parameters();
    EXPECT_FALSE(p.bCheckV);
    EXPECT_TRUE(p.bCheck[0]);
    // While the threshold display is off, GetThreshold returns false and must not write to its
    // argument.
    int untouched = -5;
    EXPECT_FALSE(palette->GetThreshold(&untouched));
    EXPECT_EQ(untouched, -5);
}

TEST_F(VoxelPalette, RegisterStoresPresetsAndDeleteLeavesTheFileForTheNextRegister)
{
    // The empty name becomes a key in the preset map and is saved, but gets no line in the combo
    // box.
    Click(VoxelDialog::IDC_REGISTER);   // empty name: stored, never listed
    EXPECT_EQ(palette->GetPresets().count(L""), 1u);
    EXPECT_EQ(Combo().GetCount(), 0);
    Combo().TypeText(L"bone");
    Click(VoxelDialog::IDC_REGISTER);
    Combo().TypeText(L"bone");
    Click(VoxelDialog::IDC_REGISTER);
    EXPECT_EQ(Combo().GetCount(), 2);   // typed twice, listed twice
    // The map holds the empty name and one "bone"; registering the same name again replaces the
    // preset while the combo box gains a second line.
    EXPECT_EQ(palette->GetPresets().size(), 2u);

    // Delete takes the preset out of the map in memory only; the file still holds what the last
    // Register wrote.
    Combo().SelectFromList(0);
    Click(VoxelDialog::IDC_DELETE);
    EXPECT_EQ(palette->GetPresets().count(L"bone"), 0u);
    VoxelPresetMap onDisk;
    ReadVoxelPresetList(listPath, onDisk);
    EXPECT_EQ(onDisk.count(L"bone"), 1u);   // until the next Register

    // Closing does not save the deletion either, so the reopened palette has "bone" again. The
    // combo box is now filled from the map, where the name occurs once, and the empty name is left
    // out.
    palette->DestroyWindow();
    Open();
    EXPECT_EQ(palette->GetPresets().count(L"bone"), 1u);
    EXPECT_EQ(Combo().GetCount(), 1);
}

// A list file that cannot be read whole (cut short) is kept aside before
// Register writes the presets that could be read over it.
TEST_F(VoxelPalette, ADamagedListIsKeptAsideBeforeRegisterWritesOverIt)
{
    VoxelPresetMap presets;
    presets[L"a"] = VoxelPresetData();
    presets[L"b"] = VoxelPresetData();
    // The open palette is closed first and the file damaged before Open, since the list is read
    // when the palette is opened.
    palette->DestroyWindow();
    WriteVoxelPresetList(listPath, presets);
    const std::filesystem::path native = CString(listPath).ToNativePath();
    std::string damaged;
    {
        // Binary mode keeps the bytes exact for the comparison at the end, and the inner block
        // closes the stream before the file is written again.
        std::ifstream in(native, std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Half of the file ends in the middle of the archive, so it cannot be read to its end.
    damaged.resize(damaged.size() / 2);
    std::ofstream(native, std::ios::binary | std::ios::trunc) << damaged;

    Open();
    Combo().TypeText(L"c");
    Click(VoxelDialog::IDC_REGISTER);
    std::string kept;
    {
        std::ifstream in(native.string() + ".bak", std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The copy must equal the damaged bytes, which shows that it was made before Register wrote
    // the new list.
    EXPECT_EQ(kept, damaged);
}

// A list that cannot be written (a folder in the file's place) is told,
// naming the file.
TEST_F(VoxelPalette, AListThatCannotBeWrittenIsTold)
{
    // The palette was already opened by SetUp, so reading is not disturbed and the single message
    // comes from Register.
    std::filesystem::create_directory(CString(listPath).ToNativePath());
    Combo().TypeText(L"bone");
    Click(VoxelDialog::IDC_REGISTER);
    const auto messages = backEnd->GetMessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(listPath), std::wstring::npos) << messages[0];
}

TEST_F(VoxelPalette, ImportSelectsANameThatDiffersOnlyInCaseAndRefusesHostileFiles)
{
    Combo().TypeText(L"Bone");
    Click(VoxelDialog::IDC_REGISTER);
    VoxelPresetData imported;
    imported.sName = L"bone";
    imported.brightness = 3;
    const std::wstring file = folder + L"/bone.vop";
    WriteVoxelPresetFile(file, imported);
    EXPECT_TRUE(palette->ImportPreset(file.c_str()));
    // Preset names differ by case in the map, so "Bone" and "bone" are two entries, while the
    // combo box search ignores case and selects the "Bone" line already there.
    EXPECT_EQ(palette->GetPresets().size(), 2u);
    CString selected;
    Combo().GetLBText(Combo().GetCurSel(), selected);
    EXPECT_EQ(selected, L"Bone");
    EXPECT_EQ(Parameters().brightness, 3);

    // The same path is overwritten with text that is no archive. A refused import gives one
    // message and leaves both the presets and the current parameters as they were.
    std::ofstream(CString(file).ToNativePath(), std::ios::trunc) << "not an archive";
    EXPECT_FALSE(palette->ImportPreset(file.c_str()));
    ASSERT_EQ(backEnd->GetMessageTexts().size(), 1u);
    EXPECT_FALSE(backEnd->GetMessageTexts()[0].empty());
    EXPECT_EQ(palette->GetPresets().size(), 2u);
    EXPECT_EQ(Parameters().brightness, 3);
}

TEST_F(VoxelPalette, PickColoursAreToldToListenersAndListChangesWaitForThePassToEnd)
{
    auto first = boost::make_shared<Listener>();
    auto second = boost::make_shared<Listener>();
    palette->AddListener(first);
    // Changes the list while the palette is going through it. The test keeps its own pointer to
    // both listeners, so removal does not destroy the one being called.
    first->onPick = [&] {
        palette->RemoveListener(first.get());
        palette->AddListener(second);
    };
    CExtColorButton* picked = static_cast<CExtColorButton*>(palette->GetDlgItem(VoxelDialog::IDC_PICKED_COLOR));
    picked->ChooseColor(RGB(9, 8, 7));
    ASSERT_EQ(first->picks.size(), 1u);
    // The flag tells the two colours apart: false for the picked colour, true for the hit colour.
    EXPECT_EQ(first->picks[0], std::make_pair(false, RGB(9, 8, 7)));
    EXPECT_TRUE(second->picks.empty());   // added during the pass: not told this time
    // Cleared so that a second call, should one come, would only show up in the count and not
    // change the list again.
    first->onPick = nullptr;
    static_cast<CExtColorButton*>(palette->GetDlgItem(VoxelDialog::IDC_HIT_COLOR))->ChooseColor(RGB(1, 1, 1));
    EXPECT_EQ(first->picks.size(), 1u);   // removed
    ASSERT_EQ(second->picks.size(), 1u);
    EXPECT_EQ(second->picks[0], std::make_pair(true, RGB(1, 1, 1)));
    EXPECT_EQ(Parameters().colorP[1], RGB(9, 8, 7));
}

TEST_F(VoxelPalette, EnterInAnEditActsAsLeavingIt)
{
    CWnd* edit = palette->GetDlgItem(VoxelDialog::IDC_BRIGHTNESS);
    edit->SetFocus();
    edit->SetWindowText(L"4");
    // The key goes through the pre-translate step, as in a message loop. A true result means the
    // key was consumed, and the value has been read although the focus never left the edit.
    MSG msg{edit->m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(VK_RETURN), 0};
    EXPECT_TRUE(AfxPreTranslateMessage(&msg));
    EXPECT_EQ(Parameters().brightness, 4);
    // Spin: one step up ends the scroll and reads the edit.
    static_cast<CSpinButtonCtrl*>(palette->GetDlgItem(VoxelDialog::IDC_BRIGHTNESS_SPIN))->Up();
    EXPECT_EQ(Parameters().brightness, 5);
}

TEST_F(VoxelPalette, SliderMovesSetTheValueTheyShow)
{
    auto* slider = static_cast<CSliderCtrl*>(palette->GetDlgItem(VoxelDialog::IDC_THRESHOLD_SLIDER));
    slider->SetFocus();
    // End moves the slider to its maximum, which is the top of the default range, and both the
    // stored value and the edit must follow.
    slider->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(Parameters().nV, 65535);
    CString text;
    palette->GetDlgItemText(VoxelDialog::IDC_THRESHOLD, text);
    EXPECT_EQ(text, L"65535");
}

// A view whose model drawer is given (views may share one).
class DrawerView : public Vy::VyvView {
public:
    // Not owned; the test keeps the drawers alive as long as the views.
    Vy::VyvModelDrawer* drawer = nullptr;
    Vy::VyvModelDrawer* GetModelDrawer() override { return drawer; }
};

TEST_F(VoxelPalette, UpdateViewFollowsTheFramesOrderOfViewsAndSharesUpdatersPerDrawer)
{
    CWinApp app;
    // Hides the fixture's plain frame: the palette finds the views through the application's main
    // window, which has to be an MDI frame.
    CMDIFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    app.m_pMainWnd = &frame;
    std::array<Vy::VyvModelDrawer, 2> drawers;
    for (Vy::VyvModelDrawer& drawer : drawers)
        drawer.Initialize();
    std::array<DrawerView, 3> views;   // ascending addresses
    std::array<CMDIChildWnd, 3> children;
    // The frame lists the views in the opposite order of their addresses.
    for (int i = 0; i < 3; ++i) {
        DrawerView& view = views[static_cast<size_t>(2 - i)];
        view.drawer = &drawers[static_cast<size_t>(i == 2 ? 0 : i)];   // the first and the last share
        ASSERT_TRUE(children[static_cast<size_t>(i)].Create(nullptr, L"", 0, RECT{}, &frame));
        ASSERT_TRUE(view.Create(nullptr, L"", WS_CHILD, RECT{}, &children[static_cast<size_t>(i)], 0));
    }
    auto listener = boost::make_shared<Listener>();
    palette->AddListener(listener);
    palette->UpdateView({.volume = true, .segment = true, .border = true});

    const auto& updaters = palette->GetViewUpdaters();
    ASSERT_EQ(updaters.size(), 2u);
    EXPECT_EQ(updaters[0]->m_pDrawer, &drawers[0]);
    // One updater per drawer, in the order the drawers are first met, each with its views in frame
    // order.
    EXPECT_EQ(updaters[0]->m_arrayView, (std::vector<Vy::VyvView*>{&views[2], &views[0]}));
    EXPECT_EQ(updaters[1]->m_pDrawer, &drawers[1]);
    // The listener is told once for each of the two updaters, not once for each of the three
    // views.
    EXPECT_EQ(listener->tables, 2);
    // 40000 lies above the default threshold of 32767, so it has the opaque threshold colour.
    const ON_Color threshold = drawers[1].GetVolumeColorTable()[40000];
    EXPECT_EQ(threshold, ON_Color(152, 251, 152, 255));
    EXPECT_EQ(drawers[0].GetSegmentColorTable()[5].Alpha(), 141);

    // A closed view leaves its updater; an updater without views goes.
    views[1].DestroyWindow();
    children[1].DestroyWindow();
    palette->UpdateView({.volume = true});
    ASSERT_EQ(palette->GetViewUpdaters().size(), 1u);
    EXPECT_EQ(palette->GetViewUpdaters()[0]->m_pDrawer, &drawers[0]);
    for (int i = 0; i < 3; ++i) {
        views[static_cast<size_t>(i)].DestroyWindow();
        children[static_cast<size_t>(i)].DestroyWindow();
    }
    // Cleared before the frame goes, so the application is not left pointing at a destroyed
    // window.
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
}

TEST_F(VoxelPalette, WithoutOpenViewsUpdateViewKeepsItsUpdaters)
{
    // No application main window is set here, so there are no views to find; the call must return
    // without making an updater.
    palette->UpdateView({.volume = true, .segment = true, .border = true});
    EXPECT_TRUE(palette->GetViewUpdaters().empty());
}

} // namespace
