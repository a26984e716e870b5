// The segment list palette and its setting dialogs: ids for new segments,
// deleting, sorting, merging, edits from outside, the list's texts and
// colour cells, and what the dialogs offer.
#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "platform/win32/Imm.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "ui/PaletteResources.h"
#include "ui/SegmentDataDialog.h"
#include "ui/VoxelSegmentDialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace VyUI;

// Stores one entry per notice, so a notice with an empty id list can be told from no notice at
// all.
class Recorder : public SegmentDataDialog::EventListener {
public:
    std::vector<std::vector<std::uint16_t>> deleted;
    std::vector<std::vector<std::uint16_t>> merged;
    void OnDeleteSegments(const std::vector<std::uint16_t>& ids) override { deleted.push_back(ids); }
    void OnMergeSegments(const std::vector<std::uint16_t>& ids) override { merged.push_back(ids); }
};

// Exposes the protected steps the palette's handlers use.
class Palette : public SegmentDataDialog {
public:
    using SegmentDataDialog::CreateNewSegment;
    using SegmentDataDialog::DeleteSegment;
    using SegmentDataDialog::EditSegment;
};

// The red part of the colour is the id, which lets a test recognise a row's colour: segment 12 has
// RGB(12, 0, 0). The lock is not set here and keeps the default of the data type, which the tests
// below find to be locked.
VoxelSegmentData Segment(std::uint16_t id, std::uint8_t display = 1, std::uint8_t opacityType = 1,
                         std::uint8_t opacity = 100, const wchar_t* name = L"s")
{
    VoxelSegmentData s;
    s.id = id;
    s.display_type = display;
    s.opacity_type = opacityType;
    s.opacity = opacity;
    s.name = name;
    s.color = RGB(id, 0, 0);
    return s;
}

// Member order matters: the scripted back end is in place before the frame and the palette are
// constructed and is released after both are destroyed.
struct SegmentFixture : ::testing::Test {
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped{backEnd};
    CWnd frame;
    Palette palette;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    void SetUp() override
    {
        Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
        // Cleared before the palette is created, so that column widths or a last set id stored by
        // an earlier test cannot change what this one sees.
        ClearRemembered();
        ASSERT_TRUE(frame.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 600, 600}, nullptr, 0));
        ASSERT_TRUE(palette.Create(IDD_SEGMENT_DATA_DIALOG, &frame));
        // The empty deleter leaves ownership with the recorder member; a normal boost pointer
        // would delete the same object a second time.
        palette.AddListener(boost::shared_ptr<SegmentDataDialog::EventListener>(recorder.get(), [](auto*) {}));
    }
    static void ClearRemembered()
    {
        Vy::RegistryUtil::Clear(L"SegmentDataDialog", L"ColumnWidth");
        Vy::RegistryUtil::Clear(L"VoxelSegmentSingleDialog", L"LastSetId");
    }
    void Load(std::vector<VoxelSegmentData> segments)
    {
        VoxelPresetData preset;
        preset.segments = std::move(segments);
        palette.SetParameter(preset);
    }
    // Returns the ids in row order, so comparisons with it check the order of the rows as well as
    // their presence.
    std::vector<std::uint16_t> Ids() const
    {
        std::vector<VoxelSegmentData> rows;
        palette.GetSegmentItems(rows);
        std::vector<std::uint16_t> ids;
        for (const auto& r : rows)
            ids.push_back(r.id);
        return ids;
    }
    void Select(std::initializer_list<int> rows)
    {
        CColorListCtrl& list = palette.GetColorListCtrl();
        // Row -1 addresses every row, so the old selection is cleared before the given rows are
        // selected.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : rows)
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
};

using SegmentPalette = SegmentFixture;

TEST_F(SegmentPalette, NewSegmentsTakeTheSmallestUnusedIdAboveZero)
{
    struct Case {
        std::vector<std::uint16_t> present;
        std::uint16_t expected;
    };
    // The gap in 1, 2, 4 gives 3, not 5, and a list holding just 2 gives 1. An empty list starts
    // at 1 because 0 is never handed out.
    for (const Case& c : {Case{{}, 1}, Case{{1, 2, 4}, 3}, Case{{2}, 1}}) {
        std::vector<VoxelSegmentData> rows;
        for (std::uint16_t id : c.present)
            rows.push_back(Segment(id));
        Load(rows);
        VoxelSegmentData data;
        palette.CreateNewSegment(data);
        EXPECT_EQ(data.id, c.expected);
    }
}

TEST_F(SegmentPalette, ListTextsFollowTheRows)
{
    // One row for each display type: 0 is shown as V, 1 as S and 2 as X. The second row has
    // opacity type 1 and opacity 40, which makes S(40); the first has opacity type 0 and shows no
    // number.
    Load({Segment(7, 0, 0), Segment(12, 1, 1, 40, L"liver"), Segment(3, 2, 1)});
    CColorListCtrl& list = palette.GetColorListCtrl();
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), L"00007");
    EXPECT_EQ(list.GetItemText(0, 1), L"V");
    EXPECT_EQ(list.GetItemText(1, 1), L"S(40)");
    EXPECT_EQ(list.GetItemText(2, 1), L"X");
    EXPECT_EQ(list.GetItemText(1, 3), L"liver");
    EXPECT_EQ(list.GetItemText(1, 4), L"Lock");
    EXPECT_EQ(list.GetItemText(1, 2), L"");
    COLORREF colour = 0;
    // Cell colours are looked up by segment id, here 12, while the texts above are looked up by
    // row, here 1.
    ASSERT_TRUE(list.GetCellColor(12, 2, colour));
    EXPECT_EQ(colour, RGB(12, 0, 0));
    EXPECT_EQ(palette.GetSegmentData(99), nullptr);
    VoxelSegmentData untouched = Segment(55);
    // Row 3 is one past the last of three rows; the call must leave the caller's data as it was,
    // so the id stays 55.
    palette.GetSegmentFromItemNo(3, untouched);
    EXPECT_EQ(untouched.id, 55);
}

TEST_F(SegmentPalette, DeletingWithNothingSelectedStillTellsTheListeners)
{
    Load({Segment(1), Segment(2)});
    palette.DeleteSegment();
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{1, 2}));
    // The empty selection produces one notice with an empty list: no row goes, but the listeners
    // still hear of the command.
    ASSERT_EQ(recorder->deleted.size(), 1u);
    EXPECT_TRUE(recorder->deleted[0].empty());
    Select({1});
    palette.DeleteSegment();
    EXPECT_EQ(Ids(), std::vector<std::uint16_t>{1});
    EXPECT_EQ(recorder->deleted.back(), std::vector<std::uint16_t>{2});
    // The lock array is indexed by segment id, not by row. Deleting segment 2 clears its entry,
    // and segment 1 stays locked.
    EXPECT_FALSE(palette.GetSegmentLockAry()[2]);
    EXPECT_TRUE(palette.GetSegmentLockAry()[1]);
}

// A preset may list one id twice (the later row colours the label): Delete
// removes the row the user selected, not the first row with its id.
TEST_F(SegmentPalette, DeleteRemovesTheSelectedRowOfARepeatedId)
{
    Load({Segment(1), Segment(7, 1, 1, 100, L"first"), Segment(2), Segment(7, 1, 1, 100, L"second")});
    // Row 3 is the second row with id 7. A search by id would find row 1 first and remove the
    // wrong name.
    Select({3});
    palette.DeleteSegment();
    std::vector<VoxelSegmentData> rows;
    palette.GetSegmentItems(rows);
    ASSERT_EQ(Ids(), (std::vector<std::uint16_t>{1, 7, 2}));
    EXPECT_EQ(rows[1].name, L"first");
    EXPECT_TRUE(palette.GetSegmentLockAry()[7]) << "the row left with id 7 is locked";
    EXPECT_EQ(recorder->deleted.back(), std::vector<std::uint16_t>{7});
}

TEST_F(SegmentPalette, HeaderClicksSortStablyAndKeepTheSelection)
{
    // The display column compares the display type first and then the opacity type: segment 5 (0,
    // 0) comes before 3 (0, 1), and 4 (1, 0) before 2 and 6 (1, 1). Segments 2 and 6 are equal in
    // all these values, so they show whether the sort is stable.
    Load({Segment(1, 2), Segment(2, 1, 1, 50), Segment(3, 0, 1, 20), Segment(4, 1, 0), Segment(5, 0, 0),
          Segment(6, 1, 1, 50)});
    Select({0});   // segment 1
    CColorListCtrl& list = palette.GetColorListCtrl();
    list.ClickColumnHeader(1);
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{5, 3, 4, 2, 6, 1}));
    EXPECT_EQ(list.GetHeaderCtrl().GetSortColumn(), 1);
    EXPECT_TRUE(list.GetHeaderCtrl().IsAscending());
    // Segment 1 went from row 0 to row 5, so the selection has to be carried along by segment and
    // not left at its row number.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 5);   // segment 1 moved, still selected
    list.ClickColumnHeader(1);
    // Turning the ascending result round would give 1, 6, 2, 4, 3, 5. The descending order
    // therefore needs its own stable sort with the comparison reversed.
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{1, 2, 6, 4, 3, 5}));   // equal 2 and 6 keep their order
    EXPECT_FALSE(list.GetHeaderCtrl().IsAscending());
    list.ClickColumnHeader(2);   // colour: nothing moves
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{1, 2, 6, 4, 3, 5}));
    // The last sort was descending; a click on a different sortable column starts ascending again.
    list.ClickColumnHeader(0);
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(list.GetHeaderCtrl().IsAscending());
    // Colours stay with their segments.
    COLORREF colour = 0;
    ASSERT_TRUE(list.GetCellColor(6, 2, colour));
    EXPECT_EQ(colour, RGB(6, 0, 0));
}

TEST_F(SegmentPalette, MergeKeepsTheFirstOfTheEditedSegments)
{
    palette.SetEnableMerge(true);
    Load({Segment(7), Segment(3), Segment(9), Segment(4)});
    // Rows 0 to 2 hold 7, 3 and 9. The topmost selected row, 7, survives although 3 is the smaller
    // id, and the listeners get the ids in row order with the kept one first.
    Select({0, 1, 2});
    backEnd->QueueDialogAnswer(2103);   // Merge
    palette.EditSegment();
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{7, 4}));
    ASSERT_EQ(recorder->merged.size(), 1u);
    EXPECT_EQ(recorder->merged[0], (std::vector<std::uint16_t>{7, 3, 9}));
    // Segment 3 was merged away, so its entry in the lock array must be cleared along with its
    // row.
    EXPECT_FALSE(palette.GetSegmentLockAry()[3]);

    Load({Segment(7), Segment(3), Segment(9)});
    backEnd->QueueDialogAnswer(2103);
    // Ids given from outside are put in ascending order first. Neither the order of the call (9,
    // 3, 7) nor that of the rows (7, 3, 9) counts: 3 is kept and the listeners get 3, 7, 9.
    EXPECT_TRUE(palette.EditSegmentItemsFromOutside({9, 3, 7}));
    EXPECT_EQ(Ids(), std::vector<std::uint16_t>{3});
    EXPECT_EQ(recorder->merged.back(), (std::vector<std::uint16_t>{3, 7, 9}));
}

// The rows of the merged-away segments go; what moves up into their places
// was not selected and must not be acted on by the next key.
TEST_F(SegmentPalette, AfterAMergeOnlyTheKeptSegmentIsSelected)
{
    palette.SetEnableMerge(true);
    Load({Segment(7), Segment(3), Segment(9), Segment(4), Segment(5)});
    Select({0, 1, 2});
    backEnd->QueueDialogAnswer(2103);   // Merge
    palette.EditSegment();
    ASSERT_EQ(Ids(), (std::vector<std::uint16_t>{7, 4, 5}));
    // Segments 4 and 5 have moved up into rows 1 and 2, which were selected before the merge. A
    // selection kept by row number would now cover them.
    CColorListCtrl& list = palette.GetColorListCtrl();
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    // Deleting right after the merge shows the effect: segment 7 alone goes, while a leftover
    // selection would take 4 and 5 with it.
    palette.DeleteSegment();
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{4, 5}));
    EXPECT_EQ(recorder->deleted.back(), std::vector<std::uint16_t>{7});
}

TEST_F(SegmentPalette, EditsFromOutsideCreateMissingSegmentsWithDefaults)
{
    Load({Segment(5, 0, 0)});
    backEnd->QueueDialogAnswer(IDOK);
    // Segment 5 is listed and 6 is not. Confirming the dialog with nothing ticked still adds 6
    // with the default values checked below.
    EXPECT_TRUE(palette.EditSegmentItemsFromOutside({5, 6}));
    ASSERT_EQ(Ids(), (std::vector<std::uint16_t>{5, 6}));
    const VoxelSegmentData* added = palette.GetSegmentData(6);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->display_type, 1);
    EXPECT_EQ(added->opacity_type, 1);
    EXPECT_EQ(added->opacity, 100);
    EXPECT_EQ(added->color, RGB(255, 255, 255));
    EXPECT_EQ(added->name, L"New");
    EXPECT_TRUE(added->lock);
    EXPECT_EQ(palette.GetSegmentData(5)->display_type, 0);   // nothing ticked: unchanged
    // An empty id list returns false; no dialog answer is queued for this call.
    EXPECT_FALSE(palette.EditSegmentItemsFromOutside({}));
}

TEST_F(SegmentPalette, ACancelledEditFromOutsideLeavesTheSelectionAsItWas)
{
    Load({Segment(1), Segment(2), Segment(3), Segment(4)});
    Select({0, 2});   // the user's own selection
    backEnd->QueueDialogAnswer(IDCANCEL);
    // Ids 2 and 3 are in rows 1 and 2, and 8 has no row. Cancel has to bring back the user's rows
    // 0 and 2 and must not leave a new row for 8.
    EXPECT_FALSE(palette.EditSegmentItemsFromOutside({2, 3, 8}));
    CColorListCtrl& list = palette.GetColorListCtrl();
    std::vector<int> selected;
    // Starting at -1 includes row 0 in the search, and the loop ends when no further selected row
    // is found.
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        selected.push_back(row);
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{1, 2, 3, 4}));
}

TEST_F(SegmentPalette, ADeleteFromOutsideRemovesExactlyTheEditedSegment)
{
    Load({Segment(1), Segment(2), Segment(3)});
    // The selected rows hold segments 1 and 3. A Delete that went by the list's selection would
    // remove these two instead of segment 2.
    Select({0, 2});   // another part of the program's selection
    backEnd->QueueDialogAnswer(2045);   // Delete in the single dialog
    std::uint16_t id = 2;
    // A deletion is reported as false, like a cancelled edit. The last argument, which can receive
    // whether the segment was deleted, may be null.
    EXPECT_FALSE(palette.AddSegmentItemFromOutside(id, false, nullptr));
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(recorder->deleted.back(), std::vector<std::uint16_t>{2});
}

// Points picked in a view may carry segment ids the list does not hold (a
// preset without them, an import that reset the palette): Delete in the
// setting dialog still asks the listeners to delete those segments.
TEST_F(SegmentPalette, ADeleteFromOutsideTellsEveryEditedIdAlsoOnesWithoutARow)
{
    Load({Segment(5), Segment(9)});
    backEnd->QueueDialogAnswer(2045);   // Delete in the multiple dialog
    // Segment 6 has no row and 5 has one. After Delete neither is listed, so no default row for 6
    // stays behind, and the single notice names both ids in ascending order.
    EXPECT_FALSE(palette.EditSegmentItemsFromOutside({6, 5}));
    EXPECT_EQ(Ids(), std::vector<std::uint16_t>{9});
    ASSERT_EQ(recorder->deleted.size(), 1u);
    EXPECT_EQ(recorder->deleted.back(), (std::vector<std::uint16_t>{5, 6}));

    backEnd->QueueDialogAnswer(2045);   // Delete in the single dialog
    std::uint16_t id = 8;
    // Segment 8 was never listed, so the rows stay as they are, but the listeners still get a
    // notice of their own for it.
    EXPECT_FALSE(palette.AddSegmentItemFromOutside(id, false, nullptr));
    EXPECT_EQ(Ids(), std::vector<std::uint16_t>{9});
    ASSERT_EQ(recorder->deleted.size(), 2u);
    EXPECT_EQ(recorder->deleted.back(), std::vector<std::uint16_t>{8});
}

TEST_F(SegmentPalette, ANewSegmentDialogNeverOverwritesAnExistingSegment)
{
    Load({Segment(1, 0, 0, 100, L"bone"), Segment(2)});
    // The user picks the existing segment 1 in the id box and types a name.
    backEnd->QueueDialogAnswer(IDOK, {{VoxelSegmentSingleDialog::IDC_ID, L"00001"},
                                      {VoxelSegmentSingleDialog::IDC_NAME, L"changed"}});
    // The id goes both ways: it enters as 0 and comes back as the id the user chose. The call
    // succeeds with 1, yet the name typed in the dialog is dropped because segment 1 exists.
    std::uint16_t id = 0;
    bool deleted = false;
    EXPECT_TRUE(palette.AddSegmentItemFromOutside(id, true, &deleted));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(palette.GetSegmentData(1)->name, L"bone");
    EXPECT_EQ(Ids(), (std::vector<std::uint16_t>{1, 2}));
    // Confirming the proposed id adds the new segment.
    ClearRemembered();
    // The first dialog set id 1, which is still listed and would be proposed again; with that
    // memory cleared the proposal is 3, the smallest unused id next to 1 and 2.
    backEnd->QueueDialogAnswer(IDOK, {{VoxelSegmentSingleDialog::IDC_NAME, L"kidney"}});
    EXPECT_TRUE(palette.AddSegmentItemFromOutside(id, true, &deleted));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(palette.GetSegmentData(3)->name, L"kidney");
}

// The id box of a new segment proposes the id the dialog last set while that
// segment is still listed, so that points go on into it; a remembered id
// that names no listed segment (deleted since, another volume's, a stored
// number beyond the ids) proposes the new segment, never some other one.
TEST_F(SegmentPalette, ANewSegmentDialogProposesTheNewIdUnlessTheRememberedOneIsListed)
{
    struct Case {
        std::optional<int> remembered;
        std::uint16_t proposed;
    };
    // The large and negative numbers catch a cut to 16 bits before the lookup: 65537 would become
    // 1, the existing bone, and both -1 and 2147483647 would become 65535, which is listed too.
    // All of them must give 3, while a stored 65535 is a real match.
    const Case cases[] = {{std::nullopt, 3}, {7, 3}, {0, 3}, {-1, 3}, {2147483647, 3}, {65536 + 1, 3}, {2, 2}, {65535, 65535}};
    for (const Case& c : cases) {
        // -999 appears in the trace for the case with nothing remembered; it is not stored.
        SCOPED_TRACE(c.remembered.value_or(-999));
        ClearRemembered();
        if (c.remembered)
            Vy::RegistryUtil::Save(L"VoxelSegmentSingleDialog", L"LastSetId", *c.remembered);
        Load({Segment(1, 0, 0, 100, L"bone"), Segment(2), Segment(65535)});
        backEnd->QueueDialogAnswer(IDOK);   // the proposal as it stands
        std::uint16_t id = 0;
        bool deleted = false;
        EXPECT_TRUE(palette.AddSegmentItemFromOutside(id, true, &deleted));
        EXPECT_EQ(id, c.proposed);
        // Three rows are loaded. Accepting the new id 3 adds a fourth; accepting a remembered id
        // goes into an existing segment and adds none.
        EXPECT_EQ(Ids().size(), c.proposed == 3 ? 4u : 3u);
        EXPECT_EQ(palette.GetSegmentData(1)->name, L"bone");
    }
}

TEST_F(SegmentPalette, KeysActOnTheSelectedRowsAndNeverMoveTheSelection)
{
    Load({Segment(1), Segment(2), Segment(3)});
    Select({1});
    palette.GetColorListCtrl().SetFocus();
    // Row 1 holds segment 2. The down key would normally move the selection to row 2, and X and U
    // would then act on segment 3. Here it stays, so X sets display type 2 and U takes off the
    // lock of segment 2.
    for (int key : std::initializer_list<int>{VK_DOWN, 'X', 'U'}) {
        MSG msg{palette.GetColorListCtrl().m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(key), 0};
        // A true result means that the message is used up here and does not go on to the list
        // control's own key handling.
        EXPECT_TRUE(AfxPreTranslateMessage(&msg));
    }
    EXPECT_EQ(palette.GetColorListCtrl().GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(palette.GetSegmentData(2)->display_type, 2);
    EXPECT_FALSE(palette.GetSegmentData(2)->lock);
    EXPECT_EQ(palette.GetSegmentData(1)->display_type, 1);
}

// The letter keys set the lock and the display of the selected rows only
// when pressed alone: Ctrl+S, Ctrl+V or Ctrl+X pressed out of habit (save,
// paste, cut) while the list has the focus must not change or hide segments.
TEST_F(SegmentPalette, LetterKeysWithControlOrAltChangeNoSegment)
{
    // The two rows start with different display types, 1 and 0, so that a key setting either value
    // would change one of them.
    Load({Segment(1), Segment(2, 0)});
    Select({0, 1});
    palette.GetColorListCtrl().SetFocus();
    for (const int modifier : {VK_CONTROL, VK_MENU}) {
        BYTE state[256] = {};
        // The high bit of an entry marks the key as held down, which is how the handler can see
        // Ctrl or Alt without a message for it.
        state[modifier] = 0x80;
        SetKeyboardState(state);
        for (const int key : {'S', 'V', 'X', 'L', 'U'}) {
            MSG msg{palette.GetColorListCtrl().m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(key), 0};
            EXPECT_TRUE(AfxPreTranslateMessage(&msg)) << "the list never sees key-downs";
        }
    }
    const BYTE none[256] = {};
    // The keyboard state belongs to the thread and outlives the test, so a modifier left down
    // would disable the letter keys in later tests.
    SetKeyboardState(none);
    // Checked after all keys of both modifiers: an X that got through would leave display type 2
    // on both rows, and a U would have unlocked them.
    EXPECT_EQ(palette.GetSegmentData(1)->display_type, 1);
    EXPECT_EQ(palette.GetSegmentData(2)->display_type, 0);
    EXPECT_TRUE(palette.GetSegmentData(1)->lock);
    EXPECT_TRUE(palette.GetSegmentData(2)->lock);
}

TEST_F(SegmentPalette, FirstStartSizesTheColumnsToTheirSamples)
{
    const CColorListCtrl& list = palette.GetColorListCtrl();
    ASSERT_EQ(list.GetColumnCount(), 5);
    // Widths are the text width plus 12: 5 * 6 + 12 = 42 here, 8 * 6 + 12 = 60 for seven letters
    // and the mark, and 5 * 12 + 12 = 72 for the wide kana. They hold only with no stored widths,
    // which SetUp clears.
    EXPECT_EQ(list.GetColumnWidth(0), 5 * 6 + 12);          // "88888"
    EXPECT_EQ(list.GetColumnWidth(1), 8 * 6 + 12);          // "Display" and the sort mark
    EXPECT_EQ(list.GetColumnWidth(3), 5 * 12 + 12);         // five kana
    // The lock column has no width at first, although its cells are filled with text.
    EXPECT_EQ(list.GetColumnWidth(4), 0);
    EXPECT_EQ(list.GetColumnHeading(1), L"Display");
}

TEST_F(SegmentPalette, BorderValuesOutsideTheirRangesAreRefused)
{
    palette.SetDlgItemText(SegmentDataDialog::IDC_BORDER_WIDTH, L"11");
    // The value is checked when the edit box loses the focus; the test calls that handler directly
    // with the id of the box.
    palette.OnEnKillfocusEditBorder(SegmentDataDialog::IDC_BORDER_WIDTH);
    DWORD colour = 0;
    int opacity = 0;
    int width = 0;
    palette.GetSegmentBorderInfo(colour, opacity, width);
    // The refused 11 leaves the stored width at 0 and brings up one message.
    EXPECT_EQ(width, 0);
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 1u);
    palette.SetDlgItemText(SegmentDataDialog::IDC_BORDER_WIDTH, L"4");
    palette.OnEnKillfocusEditBorder(SegmentDataDialog::IDC_BORDER_WIDTH);
    palette.GetSegmentBorderInfo(colour, opacity, width);
    EXPECT_EQ(width, 4);
    // The colour was never set in this test, so this is the default border colour, blue.
    EXPECT_EQ(colour, RGB(0, 0, 255));
}

TEST(SegmentDialogs, SingleDialogListsTheIdsAndMarksTheNewOne)
{
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped(backEnd);
    // This test runs without the fixture, so it clears the remembered id itself; otherwise an
    // earlier test could decide which id is chosen.
    Vy::RegistryUtil::Clear(L"VoxelSegmentSingleDialog", L"LastSetId");
    const std::vector<VoxelSegmentData> entries = {Segment(2), Segment(5), Segment(40)};
    // An empty list of entries is refused by the constructor, before any dialog is shown.
    EXPECT_THROW(VoxelSegmentSingleDialog(Segment(5), {}, false, true, nullptr), std::runtime_error);
    backEnd->QueueDialogAnswer(IDCANCEL);
    VoxelSegmentSingleDialog dialog(entries[1], entries, false, true, nullptr);
    dialog.DoModal();
    const UiDialogRequest shown = backEnd->GetDialogs().at(0).request;
    EXPECT_EQ(shown.title, L"Segment setting");
    const auto id = std::find_if(shown.fields.begin(), shown.fields.end(),
                                 [](const UiDialogField& f) { return f.id == VoxelSegmentSingleDialog::IDC_ID; });
    ASSERT_NE(id, shown.fields.end());
    // Ids are padded to five digits. The mark goes to the entry whose id equals that of the
    // segment passed in, here 5, and the same marked text has to be the box's value for it to be
    // chosen.
    EXPECT_EQ(id->choices, (std::vector<std::wstring>{L"00002", L"00005(new)", L"00040"}));
    EXPECT_EQ(id->value, L"00005(new)");
    // Without the lock column its box and label are not offered.
    EXPECT_TRUE(std::none_of(shown.fields.begin(), shown.fields.end(),
                             [](const UiDialogField& f) { return f.id == VoxelSegmentSingleDialog::IDC_LOCK; }));
}

TEST(SegmentDialogs, MultipleDialogShowsIdsByTextAndEnablesWhatIsTicked)
{
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped(backEnd);
    const std::vector<std::uint16_t> ids = {1234, 7};
    // Ticks the opacity box just as the user would; the OK then has to carry the tick into
    // m_bOpacity.
    backEnd->QueueDialogAnswer(IDOK, {{VoxelSegmentMultiDialog::IDC_CHECK_OPACITY, L"checked"}});
    VoxelSegmentMultiDialog dialog(ids, false, true, nullptr);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_bOpacity, 1);
    const UiDialogRequest shown = backEnd->GetDialogs().at(0).request;
    const auto list = std::find_if(shown.fields.begin(), shown.fields.end(),
                                   [](const UiDialogField& f) { return f.id == VoxelSegmentMultiDialog::IDC_IDS; });
    ASSERT_NE(list, shown.fields.end());
    ASSERT_TRUE(list->list);
    // The ids were passed as 1234 and 7 but are listed in ascending order, padded to at least
    // three digits.
    EXPECT_EQ(list->list->rows, (std::vector<std::vector<std::wstring>>{{L"007"}, {L"1234"}}));
    // 2103 is the Merge button, which this dialog, built with false as its second argument, must
    // not offer.
    EXPECT_TRUE(std::none_of(shown.buttons.begin(), shown.buttons.end(), [](const auto& b) { return b.first == 2103; }));
    // The request holds the fields as first shown, the answered copy as they were after the user's
    // changes. The enabling that follows the tick can be seen in the second one alone.
    const UiDialogRequest answered = backEnd->GetDialogs().at(0).answered;
    const auto value = std::find_if(answered.fields.begin(), answered.fields.end(),
                                    [](const UiDialogField& f) { return f.id == VoxelSegmentMultiDialog::IDC_OPACITY; });
    ASSERT_NE(value, answered.fields.end());
    EXPECT_FALSE(value->readOnly);   // "Specify(0-100)" was chosen and Opacity ticked
}

TEST(SegmentDialogs, MultipleDialogListsIdsOfFourDigitsAfterThoseOfThree)
{
    // Padded to three digits, "1000" would sort as text before "999".
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped(backEnd);
    // Given out of order and with three to five digits as shown, so that a sort by number and a
    // sort by text give different lists.
    const std::vector<std::uint16_t> ids = {1000, 65535, 999, 7, 10000};
    backEnd->QueueDialogAnswer(IDCANCEL, {});
    VoxelSegmentMultiDialog dialog(ids, false, true, nullptr);
    dialog.DoModal();
    const UiDialogRequest shown = backEnd->GetDialogs().at(0).request;
    const auto list = std::find_if(shown.fields.begin(), shown.fields.end(),
                                   [](const UiDialogField& f) { return f.id == VoxelSegmentMultiDialog::IDC_IDS; });
    ASSERT_NE(list, shown.fields.end());
    ASSERT_TRUE(list->list);
    EXPECT_EQ(list->list->rows,
              (std::vector<std::vector<std::wstring>>{{L"007"}, {L"999"}, {L"1000"}, {L"10000"}, {L"65535"}}));
}

// A multiple dialog whose window has an input method, open or closed as the
// dialog last remembered it.
class MultiDialogWithInputMethod : public VoxelSegmentMultiDialog {
public:
    using VoxelSegmentMultiDialog::VoxelSegmentMultiDialog;
    // The context is created by this class and so has to be destroyed by it; the base dialog knows
    // nothing of its ownership.
    ~MultiDialogWithInputMethod() override { ImmDestroyContext(m_context); }
    BOOL OnInitDialog() override
    {
        // Associated before the base class runs its own start, so that it already finds an input
        // method on the window when it deals with the remembered state.
        ImmAssociateContext(GetSafeHwnd(), m_context);
        return VoxelSegmentMultiDialog::OnInitDialog();
    }

private:
    // Created by the member initialiser because the inherited constructors offer no other place;
    // it exists before the window does.
    HIMC m_context = ImmCreateContext();
};

// An OK, Delete or Merge refused for a bad opacity value keeps the dialog
// open with the input method as it was and remembers nothing: the state
// stored at the accepted OK is the one the user had.
TEST(SegmentDialogs, ARefusedConfirmationOfTheMultipleDialogStoresNothing)
{
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped(backEnd);
    const std::vector<std::uint16_t> ids = {3, 4};
    struct Case {
        const char* what;
        INT_PTR refusedButton;
    };
    const Case cases[] = {{"OK", IDOK}, {"Delete", VoxelSegmentMultiDialog::IDC_DELETE},
                          {"Merge", VoxelSegmentMultiDialog::IDC_MERGE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored afresh for each button, so every case starts from a remembered open input method
        // whatever the previous case left.
        Vy::RegistryUtil::Save(L"VoxelSegmentMultiDialog", L"ImmOpenStatus", 1);
        // The back end is shared by the three cases and keeps its messages, so each case counts
        // from the number found at its start.
        const size_t messages = backEnd->GetMessageTexts().size();
        // An opacity of 150 is above the limit of 100, so the button is refused and the same
        // dialog takes the next queued answer.
        backEnd->QueueDialogAnswer(c.refusedButton, {{VoxelSegmentMultiDialog::IDC_CHECK_OPACITY, L"checked"},
                                                     {VoxelSegmentMultiDialog::IDC_OPACITY, L"150"}});
        // Corrects the value and confirms with OK, also after a refused Delete or Merge; the
        // opacity tick from the first answer is not given again.
        backEnd->QueueDialogAnswer(IDOK, {{VoxelSegmentMultiDialog::IDC_OPACITY, L"50"}});
        MultiDialogWithInputMethod dialog(ids, true, false, nullptr);
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(backEnd->GetMessageTexts().size(), messages + 1) << "the validation message";
        EXPECT_EQ(dialog.m_nOpacity, 50);
        // A refused Delete or Merge must not leave its mark behind, or the final OK would be taken
        // for that command by the caller.
        EXPECT_FALSE(dialog.m_bDelete);
        EXPECT_FALSE(dialog.m_bMergeMark);
        int open = 0;
        ASSERT_TRUE(Vy::RegistryUtil::Load(L"VoxelSegmentMultiDialog", L"ImmOpenStatus", open));
        // Still 1, as saved at the start: a refusal that had closed the input method or stored a
        // closed state would make the accepted OK end with 0.
        EXPECT_EQ(open, 1);
    }
    // Removes the stored state so that later tests of this dialog start without it.
    Vy::RegistryUtil::Clear(L"VoxelSegmentMultiDialog", L"ImmOpenStatus");
}

} // namespace
