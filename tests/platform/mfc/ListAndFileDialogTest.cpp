// List controls in dialogs, the file dialog and popup menus, through the
// scripted back end.
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Action = ScriptedUiBackEnd::ListAction;

// A dialog with one sortable multiple-selection list that enables OK while
// two rows are selected and sorts by the clicked column (descending texts).
class ListDialog : public CDialog
{
public:
    ListDialog()
    {
        // Id 10 ties the parts together: the template entry made here, the DDX_Control call that
        // attaches m_list, and the scripted actions of the tests all name the list by it.
        AddListControl(10, L"Items", true);
        // m_single still has its initial false here, because a test can set it only after
        // construction. OnInitDialog therefore applies it again, and that later call is the one
        // that makes a list single-selection.
        m_list.SetSingleSelection(m_single);
    }
    // Both vectors keep the callbacks in the order they came, so a test can check after DoModal
    // which ones ran and how often.
    std::vector<int> changes;
    std::vector<int> clicks;
    bool m_single = false;
    CListCtrl m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 10, m_list); }
    BOOL OnInitDialog() override
    {
        // The base call comes first because it runs the data exchange that attaches m_list to
        // control 10. The columns and rows below need that list.
        CDialog::OnInitDialog();
        m_list.SetSingleSelection(m_single);
        m_list.InsertColumn(0, L"Name");
        m_list.InsertColumn(1, L"Size");
        for (const wchar_t* name : {L"b", L"a", L"c"}) {
            // Inserting at the current count appends, so the rows stand as b, a, c. The returned
            // index then places the same text in column 1.
            const int item = m_list.InsertItem(m_list.GetItemCount(), name);
            m_list.SetItemText(item, 1, name);
        }
        // No row is selected at the start, so OK begins disabled. From then on OnControlChange
        // decides.
        EnableDlgItem(IDOK, FALSE);
        return TRUE;
    }
    void OnControlChange(int nIDC) override
    {
        changes.push_back(nIDC);
        // The state is worked out anew at each change, so falling back from two selected rows to
        // one disables OK again.
        EnableDlgItem(IDOK, m_list.GetSelectedCount() >= 2);
    }
    void OnListColumnClick(int nIDC, int column) override
    {
        clicks.push_back(column);
        // The sort hands the comparison the item data of two rows, not their row numbers. Storing
        // each row's present index (b=0, a=1, c=2) lets Descending look the texts up. It has to be
        // redone before each sort, since the data moves along with its row.
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            m_list.SetItemData(i, static_cast<DWORD_PTR>(i));
        // The comparison is a static function, so the dialog travels as the third argument and is
        // cast back there.
        m_list.SortItems(&ListDialog::Descending, reinterpret_cast<DWORD_PTR>(this));
        (void)nIDC;
    }
    static int Descending(LPARAM a, LPARAM b, LPARAM self)
    {
        const auto* dialog = reinterpret_cast<const ListDialog*>(self);
        // Negating Compare turns the order round: for "b" and "a" Compare is positive, so the
        // result is negative and b goes first. The text is read from column 0 whichever header was
        // clicked, which gives the same order here because both columns hold equal texts. The
        // lookup by index relies on the rows staying in place until the sort has finished.
        return -dialog->m_list.GetItemText(static_cast<int>(a), 0).Compare(dialog->m_list.GetItemText(static_cast<int>(b), 0));
    }
};

struct ScriptedFixture : ::testing::Test
{
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    // Members are built in declaration order and destroyed in reverse, so backEnd must stay above
    // scope: it exists before it is installed and is still held here when the scope ends.
    ScopedUiBackEnd scope{backEnd};
};

using ListControlDialog = ScriptedFixture;

TEST_F(ListControlDialog, ShowsTheListTakesSelectionsAndSortsOnHeaderClicks)
{
    backEnd->QueueDialogAnswer(IDOK);   // OK is disabled: nothing happens
    // The answer to a disabled OK leaves the dialog open, so this second one is taken by the same
    // DoModal. Its actions run in order: the header click sorts the rows to c, b, a, then rows 0
    // and 2 of that new order are selected, which enables OK.
    backEnd->QueueDialogAnswer(IDOK, {}, {Action::ClickColumn(10, 1), Action::Select(10, {0, 2})});
    ListDialog dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const auto dialogs = backEnd->GetDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    const UiDialogList& shown = *dialogs[0].request.fields[0].list;
    EXPECT_EQ(shown.columns, (std::vector<std::wstring>{L"Name", L"Size"}));
    // The first record was taken before the header click, so it still shows the order of
    // insertion.
    EXPECT_EQ(shown.rows, (std::vector<std::vector<std::wstring>>{{L"b", L"b"}, {L"a", L"a"}, {L"c", L"c"}}));
    EXPECT_TRUE(shown.multiSelect && shown.sortable);
    EXPECT_FALSE(dialogs[0].request.okEnabled);
    EXPECT_EQ(dialog.clicks, (std::vector<int>{1}));
    // Selecting two rows in one action reports one change, and the sort reports none.
    EXPECT_EQ(dialog.changes, (std::vector<int>{10}));
    // The answered half of a record holds the state after the actions, so row 0 is already c.
    EXPECT_EQ(dialogs[1].answered.fields[0].list->rows[0][0], L"c");
    // Rows 0 and 2 as shown after the sort: c and a.
    EXPECT_EQ(dialog.m_list.GetItemText(0, 0), L"c");
    EXPECT_TRUE(dialog.m_list.GetItemState(0, LVIS_SELECTED));
    EXPECT_FALSE(dialog.m_list.GetItemState(1, LVIS_SELECTED));
    EXPECT_TRUE(dialog.m_list.GetItemState(2, LVIS_SELECTED));
}

TEST_F(ListControlDialog, ScriptFaultsAreReported)
{
    // The list has rows 0 to 2, so row 5 cannot be selected. The script fault comes out of DoModal
    // as a logic_error instead of being passed over.
    backEnd->QueueDialogAnswer(IDOK, {}, {Action::Select(10, {5})});
    ListDialog dialog;
    EXPECT_THROW(dialog.DoModal(), std::logic_error);
    backEnd->QueueDialogAnswer(IDOK, {}, {Action::Select(10, {0, 1})});
    ListDialog single;
    // This has to be set before DoModal, because OnInitDialog reads it. Two rows chosen in one
    // action are then a fault.
    single.m_single = true;
    EXPECT_THROW(single.DoModal(), std::logic_error);
}

TEST(ListControl, SingleSelectionKeepsOneItemAndSelectedWalksGoInItemOrder)
{
    CListCtrl list;
    list.InsertColumn(0, L"A");
    for (int i = 0; i < 4; ++i)
        list.InsertItem(i, std::to_wstring(i).c_str());
    // Item 3 is selected before item 1 on purpose: the walk below must give 1, 3, not the order of
    // selection.
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> walk;
    // GetNextSelectedItem moves p on to the next selected item and leaves it null after the last,
    // which ends the loop.
    for (POSITION p = list.GetFirstSelectedItemPosition(); p;)
        walk.push_back(list.GetNextSelectedItem(p));
    EXPECT_EQ(walk, (std::vector<int>{1, 3}));
    list.SetSingleSelection(true);
    // Items 1 and 3 are still selected at this point. Selecting 2 in single-selection mode drops
    // both, so the count is 1.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_TRUE(list.GetItemState(2, LVIS_SELECTED));
}

class FileDialogTest : public ScriptedFixture
{
protected:
    FileDialogTest() : m_folder(CreatePrivateTempFolder(L"orvath-filedialog-")) {}
    // The fixture is destroyed after a failed assertion too, so the folder does not outlive its
    // test.
    ~FileDialogTest() override { RemoveFolderTree(m_folder); }
    std::wstring m_folder;
};

TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing)
{
    // The filter is a run of label and pattern pairs split by bars and closed by two bars. This
    // one holds two pairs, and the second half of the first is "*.raw".
    const std::wstring filter = L"Raw Files (*.raw)|*.raw|All Files (*.*)|*.*||";
    CFileDialog save(FALSE, L"raw", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
    // The structure holds a bare pointer, so the string must outlive the dialog. m_folder does, as
    // a member of the fixture.
    save.m_ofn.lpstrInitialDir = m_folder.c_str();
    save.m_ofn.lpstrTitle = L"Save Raw file";
    // The typed name has no extension, so "raw" is added to give out.raw. No such file exists yet,
    // so no question is asked and no message box answer needs queuing.
    backEnd->QueueFileAnswer(IDOK, L"out");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), m_folder + L"/out.raw");
    const auto request = backEnd->GetFileDialogs().back().request;
    EXPECT_EQ(request.title, L"Save Raw file");
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].second, L"*.raw");

    // The dialog only picks a name and writes nothing, so the test creates out.raw itself to bring
    // up the replace question. Answering No asks for a file again, and other.raw does not exist,
    // so the second choice passes with one message in all.
    std::ofstream(CString(m_folder + L"/out.raw").ToUtf8()) << "x";
    backEnd->QueueFileAnswer(IDOK, L"out.raw");
    backEnd->QueueMessageBoxAnswer(IDNO);
    backEnd->QueueFileAnswer(IDOK, L"other.raw");
    CFileDialog again(FALSE, L"raw", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
    again.m_ofn.lpstrInitialDir = m_folder.c_str();
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.GetFileName(), L"other.raw");
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 1u);
}

TEST_F(FileDialogTest, OpenNeedsAnExistingFileAndCancelGivesCancel)
{
    std::ofstream(CString(m_folder + L"/in.raw").ToUtf8()) << "x";
    CFileDialog open(TRUE, L"raw");
    open.m_ofn.lpstrInitialDir = m_folder.c_str();
    backEnd->QueueFileAnswer(IDOK, L"missing.raw");
    // A full path is accepted as well as a bare name, and "in" gains the default extension before
    // the check for existence. The missing.raw answer before it costs the one message.
    backEnd->QueueFileAnswer(IDOK, m_folder + L"/in");
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.GetPathName(), m_folder + L"/in.raw");
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 1u);
    CFileDialog cancelled(TRUE, L"raw");
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);   // nothing queued
}

// Several files of one folder are walked in the order chosen and written
// into the caller's buffer in the system's form; a file that is missing,
// a second folder, or a selection longer than the buffer asks again.
TEST_F(FileDialogTest, MultipleSelectionWalksTheFilesInOrderAndFitsTheBuffer)
{
    std::filesystem::create_directory(CString(m_folder + L"/sub").ToUtf8());
    for (const wchar_t* name : {L"/b.ply", L"/a.stl", L"/sub/c.obj"})
        std::ofstream(CString(m_folder + name).ToUtf8()) << "x";
    // GetNextPathName takes the position by reference and sets it to null after the last file. The
    // paths are copied into plain wide strings so that whole lists can be compared.
    const auto walk = [](const CFileDialog& dialog) {
        std::vector<std::wstring> paths;
        for (POSITION pos = dialog.GetStartPosition(); pos;)
            paths.push_back(dialog.GetNextPathName(pos).GetString());
        return paths;
    };

    std::vector<wchar_t> buffer(64, L'\0');
    CFileDialog open(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
    EXPECT_EQ(open.GetStartPosition(), nullptr) << "nothing chosen yet";
    open.GetOFN().lpstrInitialDir = m_folder.c_str();
    open.GetOFN().lpstrFile = buffer.data();
    // nMaxFile counts characters, not bytes, and the dialog writes into the caller's buffer, so
    // the vector must stay alive and keep its size until DoModal returns.
    open.GetOFN().nMaxFile = static_cast<DWORD>(buffer.size());
    // One DoModal uses up all three answers: the first names a missing file, the second mixes two
    // folders, and the third is accepted. That makes two messages.
    backEnd->QueueFileAnswers({L"b.ply", L"missing.ply"});
    backEnd->QueueFileAnswers({L"b.ply", L"sub/c.obj"});
    backEnd->QueueFileAnswers({L"b.ply", L"a.stl"});
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(walk(open), (std::vector<std::wstring>{m_folder + L"/b.ply", m_folder + L"/a.stl"}));
    EXPECT_EQ(open.GetPathName(), m_folder + L"/b.ply");
    // The system's form is the folder, a null, each name with its null, and one more null. The
    // length 14 (1 + 5 + 1 + 5 + 2) is given explicitly because a string built from the bare
    // literal would stop at its leading null.
    const std::wstring expected = m_folder + std::wstring(L"\0b.ply\0a.stl\0\0", 14);
    EXPECT_EQ(std::wstring(buffer.data(), expected.size()), expected);
    const auto messages = backEnd->GetMessageTexts();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find(L"ファイルが見つかりません。"), std::wstring::npos);
    // The user reads the program's language.
    EXPECT_EQ(messages[1], L"選択するファイルはすべて同じフォルダーに置いてください。");
    EXPECT_TRUE(backEnd->GetFileDialogs().back().request.multipleSelection);

    // One file: its path; too long for the buffer: asked again.
    std::vector<wchar_t> small(m_folder.size() + 8, L'\0');
    CFileDialog one(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
    one.GetOFN().lpstrInitialDir = m_folder.c_str();
    one.GetOFN().lpstrFile = small.data();
    one.GetOFN().nMaxFile = static_cast<DWORD>(small.size());
    // The buffer has room for the folder plus 8 characters. Two files need 14 beyond the folder
    // and are turned down, while "/a.stl" with its null needs 7 and fits.
    backEnd->QueueFileAnswers({L"b.ply", L"a.stl"});
    backEnd->QueueFileAnswers({L"a.stl"});
    ASSERT_EQ(one.DoModal(), IDOK);
    EXPECT_EQ(walk(one), std::vector<std::wstring>{m_folder + L"/a.stl"});
    // A single file is written as one full path ending in a null, without the split between folder
    // and names, so it reads as an ordinary string.
    EXPECT_EQ(std::wstring(small.data()), m_folder + L"/a.stl");
    EXPECT_EQ(backEnd->GetMessageTexts().back(), L"The selection is too long for the file name buffer.");

    // A dialog of one file takes no second file; a cancelled dialog has none.
    CFileDialog single(TRUE);
    // Without OFN_ALLOWMULTISELECT two files in one answer are a fault of the script, so DoModal
    // throws instead of asking again.
    backEnd->QueueFileAnswers({m_folder + L"/a.stl", m_folder + L"/b.ply"});
    EXPECT_THROW(single.DoModal(), std::logic_error);
    // The same dialog object is run once more after the exception, and a cancel leaves it with no
    // start position.
    backEnd->QueueFileAnswer(IDCANCEL);
    EXPECT_EQ(single.DoModal(), IDCANCEL);
    EXPECT_EQ(single.GetStartPosition(), nullptr);
}

// A save dialog with a check box of its own (a child template on Windows)
// that refuses names starting with "bad".
class CheckedSaveDialog : public CFileDialog
{
public:
    // The control offers two texts, and DDX_Check links them to the member: TRUE shows as "Yes",
    // and the answer "No" comes back as FALSE.
    CheckedSaveDialog() : CFileDialog(FALSE, L"txt") { AddControl(20, L"Binary", {L"No", L"Yes"}); }
    BOOL m_bBinary = TRUE;
    // Counts the initialisations, to show that asking again after a refused name does not
    // initialise the dialog a second time.
    int m_nInits = 0;
    std::vector<std::wstring> m_confirmed;

protected:
    BOOL OnInitDialog() override
    {
        ++m_nInits;
        return CFileDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 20, m_bBinary); }
    BOOL OnFileNameOK() override
    {
        // The controls' values are fetched before the name is judged, so m_bBinary is up to date
        // when this check runs.
        UpdateData(TRUE);
        m_confirmed.push_back(GetFileName().GetString());
        // A nonzero result refuses the name and sends the user back to the file choice. The
        // default extension is already in place by now, so the recorded name is "bad.txt".
        return m_confirmed.back().starts_with(L"bad");
    }
};

// The added controls are asked for after the file, show the members'
// values, and a refused name asks for the file again; Cancel on the
// controls cancels the whole dialog.
TEST_F(FileDialogTest, AddedControlsFollowTheFileAndTheNameCheckDecides)
{
    CheckedSaveDialog dialog;
    dialog.m_ofn.lpstrInitialDir = m_folder.c_str();
    dialog.m_ofn.lpstrTitle = L"Export";
    // Each round takes one file answer and then one dialog answer. "bad" goes through both before
    // OnFileNameOK refuses it, so "good" needs a second pair.
    backEnd->QueueFileAnswer(IDOK, L"bad");
    backEnd->QueueDialogAnswer(IDOK);
    backEnd->QueueFileAnswer(IDOK, L"good");
    backEnd->QueueDialogAnswer(IDOK, {{20, L"No"}});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nInits, 1);
    EXPECT_EQ(dialog.m_confirmed, (std::vector<std::wstring>{L"bad.txt", L"good.txt"}));
    EXPECT_EQ(dialog.GetPathName(), m_folder + L"/good.txt");
    EXPECT_FALSE(dialog.m_bBinary);
    const auto pages = backEnd->GetDialogs();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].request.title, L"Export");
    EXPECT_EQ(pages[0].request.fields.at(0).value, L"Yes") << "the member's value is shown";
    EXPECT_EQ(backEnd->GetFileDialogs().size(), 2u);

    CheckedSaveDialog cancelled;
    cancelled.m_ofn.lpstrInitialDir = m_folder.c_str();
    backEnd->QueueFileAnswer(IDOK, L"good");
    backEnd->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // A cancel on the controls ends the dialog before OnFileNameOK is reached, and the file
    // already chosen is not kept.
    EXPECT_TRUE(cancelled.m_confirmed.empty());
    EXPECT_TRUE(cancelled.GetPathName().IsEmpty());
}

using PopupMenu = ScriptedFixture;

TEST_F(PopupMenu, TrackingReturnsTheChosenCommandOfASubmenu)
{
    CMenu sub;
    sub.AppendMenu(MF_STRING, 7, L"deep");
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 3, L"top");
    // With MF_POPUP the id argument carries the handle of the submenu, so sub has to stay alive as
    // long as menu is tracked.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.m_hMenu), L"folder");
    // The answer is the path of item texts from the top menu down to a command. TPM_RETURNCMD
    // makes the call return that command's id, here 7.
    backEnd->QueueMenuAnswer({L"folder", L"deep"});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 7);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 0);   // nothing queued: none chosen
    const auto menus = backEnd->GetMenus();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_TRUE(menus[0].items[1].popup);
    EXPECT_EQ(menus[0].items[1].subItems[0].id, 7u);
    // The path stops at an item that opens a submenu and has no command to return, so the script
    // is at fault.
    backEnd->QueueMenuAnswer({L"folder"});
    EXPECT_THROW(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), std::logic_error);
}

} // namespace
