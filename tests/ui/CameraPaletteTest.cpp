// The camera palette: its tree on first start, deleting, renaming and
// reordering saved cameras, refused drags and drops, and what reaches the
// preset file when the tree window goes.
#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/TempFolder.h"
#include "ui/CameraDialog.h"
#include "ui/PaletteResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace {

using namespace VyUI;

// Opens the camera palette on a preset file in a private temporary folder and checks the tree, the
// camera list behind it and the file on disk. A typical test writes a preset with SaveCameras,
// lets Open build the window, acts on the tree through its mouse, key or edit calls, and then
// compares the rows (Items) with the list (Names), which have to agree. DestroyWindow makes the
// palette write a changed list, so tests of the file close the window first and read it back
// through a fresh CommonWorkspaceCamera. Message boxes, dialogs and menus go to a scripted back
// end, whose answers are queued before the action that asks for them.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Members are initialised in the order they are declared: path needs folder, native needs path,
// and scoped needs backEnd. GoogleTest builds a new fixture for each test, so no test sees
// another's preset file.
struct PaletteFixture : ::testing::Test {
    std::wstring folder = CreatePrivateTempFolder(L"orvath-camera-palette-");
    std::wstring path = folder + L"/CameraPreset.xml";
    std::filesystem::path native = CString(path).ToNativePath();
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped{backEnd};
    CWnd frame;
    std::unique_ptr<CameraDialog> palette;

    void SetUp() override
    {
        // The language is set outside the fixture and outlives a test, while the tests compare
        // English texts such as "User Setting". One test switches to Japanese, so each test begins
        // by choosing English again.
        Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
        ASSERT_TRUE(frame.Create(nullptr, L"frame", WS_VISIBLE, RECT{0, 0, 800, 800}, nullptr, 0));
    }
    ~PaletteFixture() override
    {
        // Members are destroyed after this body has run, so without the reset the palette would
        // outlive the folder that holds its preset file.
        palette.reset();
        RemoveFolderTree(folder);
    }
    // Must run before Open, so that the palette finds the file when it starts. An ASSERT needs a
    // void function and leaves just this helper: after a failed save the test itself goes on.
    void SaveCameras(std::initializer_list<const wchar_t*> names)
    {
        CommonWorkspaceCamera cameras(path.c_str());
        for (const wchar_t* name : names)
            cameras.AddData(CameraData(1.0, ON_Xform::IdentityTransformation, name));
        ASSERT_TRUE(cameras.Save());
    }
    // The reference belongs to palette and ends with it. The assignment builds the new dialog
    // before it releases the old one, so a test that opens twice calls DestroyWindow in between;
    // otherwise the first list might not be on disk yet. The checks are EXPECTs because an ASSERT
    // cannot stand in a function that returns a value.
    CameraTree& Open()
    {
        palette = std::make_unique<CameraDialog>(path.c_str(), &frame);
        EXPECT_TRUE(palette->Create(IDD_CAMERA_DIALOG, &frame));
        palette->MoveWindow(0, 0, 400, 400);   // every row in view
        return *palette->GetTree();
    }
    // Texts of the saved-camera items with their item data.
    std::vector<std::pair<std::wstring, DWORD_PTR>> Items(const CameraTree& tree) const
    {
        std::vector<std::pair<std::wstring, DWORD_PTR>> items;
        // The user folder is normally the second top-level item, behind "Default". When there is
        // no second one, or it has another text, the first top-level item is taken instead.
        HTREEITEM folder = tree.GetNextSiblingItem(tree.GetRootItem());
        if (!folder || tree.GetItemText(folder) != L"User Setting")
            folder = tree.GetRootItem();
        for (HTREEITEM h = tree.GetChildItem(folder); h; h = tree.GetNextSiblingItem(h))
            items.emplace_back(tree.GetItemText(h).GetString(), tree.GetItemData(h));
        return items;
    }
    // Reads the list behind the tree, not the row labels, so a row moved without its camera shows
    // up as a difference from Items. With names of one letter the joined text is the order itself:
    // "CAB" means C, A, B.
    static std::wstring Names(const CameraTree& tree)
    {
        std::wstring names;
        for (const CameraData& c : tree.GetCameras().GetData())
            names += c.sName;
        return names;
    }
    // Counts from zero below the second top-level item, so both folders must still be there. An
    // index past the last camera gives null, because the walk stops when the siblings run out.
    HTREEITEM Camera(const CameraTree& tree, size_t index) const
    {
        HTREEITEM h = tree.GetChildItem(tree.GetNextSiblingItem(tree.GetRootItem()));
        for (size_t i = 0; h && i < index; ++i)
            h = tree.GetNextSiblingItem(h);
        return h;
    }
    // Presses on the third camera and drags it to the upper edge of the first
    // (rows of 16 pixels: Default, XY, YZ, ZX, XYZ, User Setting, A (96), B,
    // C (128)); returns the point it is held at.
    CPoint DragTheLastCameraToTheUpperEdgeOfTheFirst(CameraTree& tree) const
    {
        const HTREEITEM c = Camera(tree, 2);
        CRect label;
        EXPECT_TRUE(tree.GetItemRect(c, &label, TRUE));
        // y = 136 is the middle of C's row (128 to 143). The next move goes 16 pixels up to 120,
        // into B's row, which is far enough to start the drag.
        tree.OnLButtonDown(MK_LBUTTON, CPoint(label.left + 2, 136));
        tree.OnMouseMove(MK_LBUTTON, CPoint(label.left + 2, 120));   // begins the drag
        EXPECT_EQ(tree.GetDragItem(), c);
        // One pixel below the top of A's row at 96, so the drop position is in front of A and not
        // behind it or inside it.
        const CPoint edge(label.left + 2, 97);
        tree.OnMouseMove(MK_LBUTTON, edge);
        // The button is still down here: the caller has to release it at this point or take the
        // capture away.
        return edge;
    }
};

using CameraPalette = PaletteFixture;

// SaveCameras is not called, so the palette starts without a preset file. The rows are collected
// by walking the siblings, so the vectors check their order as well as their texts and item data.
TEST_F(CameraPalette, FirstStartShowsTheDirectionsAndAnEmptyUserFolderExpanded)
{
    CameraTree& tree = Open();
    const HTREEITEM directions = tree.GetRootItem();
    ASSERT_NE(directions, nullptr);
    EXPECT_EQ(tree.GetItemText(directions), L"Default");
    std::vector<std::wstring> names;
    std::vector<DWORD_PTR> data;
    for (HTREEITEM h = tree.GetChildItem(directions); h; h = tree.GetNextSiblingItem(h)) {
        names.emplace_back(tree.GetItemText(h).GetString());
        data.push_back(tree.GetItemData(h));
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"XY", L"YZ", L"ZX", L"XYZ"}));
    EXPECT_EQ(data, (std::vector<DWORD_PTR>{0, 2, 4, 6}));
    const HTREEITEM user = tree.GetNextSiblingItem(directions);
    EXPECT_EQ(tree.GetItemText(user), L"User Setting");
    EXPECT_EQ(tree.GetChildItem(user), nullptr);
    EXPECT_TRUE(tree.IsExpanded(directions));
    EXPECT_FALSE(tree.IsMultiSelect());
    EXPECT_TRUE(palette->GetDlgItem(IDC_CAMERA_ADD)->IsWindowEnabled());
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL)->GetImageCount(), 9);
}

// The item data of a camera row is its index in the list. With A gone from index 0, B has to go
// from 1 to 0 and C from 2 to 1; a row that kept its old number would point at the wrong camera in
// the next operation.
TEST_F(CameraPalette, DeletingACameraRenumbersTheOthersAndTheList)
{
    SaveCameras({L"A", L"B", L"C"});
    CameraTree& tree = Open();
    // The Delete key acts on the selected item, so the selection has to be set first.
    tree.SelectItem(Camera(tree, 0));
    tree.OnKeyDown(VK_DELETE, 1, 0);
    EXPECT_EQ(Items(tree), (std::vector<std::pair<std::wstring, DWORD_PTR>>{{L"B", 0}, {L"C", 1}}));
    EXPECT_EQ(Names(tree), L"BC");
}

TEST_F(CameraPalette, DraggingTheLastCameraToTheTopReordersTheList)
{
    SaveCameras({L"A", L"B", L"C"});
    CameraTree& tree = Open();
    const CPoint edge = DragTheLastCameraToTheUpperEdgeOfTheFirst(tree);
    EXPECT_TRUE(tree.IsDrawingLine());
    // The mouse is at 97 but the line lies at 96: it follows the edge of the row, not the pointer.
    EXPECT_EQ(tree.GetLineStart().y, 96);
    tree.OnLButtonUp(0, edge);
    EXPECT_EQ(tree.GetDragItem(), nullptr);
    // C goes in front of A, and the rows are numbered again from 0, so A moves from 0 to 1 and B
    // from 1 to 2.
    EXPECT_EQ(Items(tree), (std::vector<std::pair<std::wstring, DWORD_PTR>>{{L"C", 0}, {L"A", 1}, {L"B", 2}}));
    EXPECT_EQ(Names(tree), L"CAB");
}

// A drag whose mouse capture is taken away (a message box, another window)
// ends there: the button is released where the tree never hears it, and a
// later plain click must not drop the old item.
TEST_F(CameraPalette, ADragThatLosesTheMouseEndsWithoutADrop)
{
    SaveCameras({L"A", L"B", L"C"});
    CameraTree& tree = Open();
    const CPoint edge = DragTheLastCameraToTheUpperEdgeOfTheFirst(tree);
    CWnd other;
    ASSERT_TRUE(other.Create(nullptr, L"other", WS_VISIBLE, RECT{0, 0, 10, 10}, nullptr, 0));
    // Giving the capture to another window takes it from the tree, which Windows reports to the
    // old owner with WM_CAPTURECHANGED. ReleaseCapture then frees it from the other window, so
    // that the later click starts with no capture left over.
    other.SetCapture();
    ReleaseCapture();
    EXPECT_EQ(tree.GetDragItem(), nullptr);
    EXPECT_FALSE(tree.IsDrawingLine());
    tree.OnLButtonDown(MK_LBUTTON, edge);   // a plain click on A
    tree.OnLButtonUp(0, edge);
    // A drag that was still alive would have dropped C in front of A at this point and given
    // "CAB".
    EXPECT_EQ(Names(tree), L"ABC");
}

// The drop rules as a table of (item, parent, after) and the answer.
TEST_F(CameraPalette, FoldersAndDirectionsStayWhereTheyAre)
{
    SaveCameras({L"A", L"B"});
    CameraTree& tree = Open();
    const HTREEITEM directions = tree.GetRootItem();
    const HTREEITEM user = tree.GetNextSiblingItem(directions);
    const HTREEITEM a = Camera(tree, 0);
    const HTREEITEM b = Camera(tree, 1);
    // Folders and directions do not start a drag; cameras do.
    for (HTREEITEM item : {directions, tree.GetChildItem(directions), a}) {
        CRect label;
        tree.GetItemRect(item, &label, TRUE);
        // Press and move lie 4 and 12 pixels below the top of the label, so the pointer stays in
        // the same 16-pixel row. The same 8 pixels start a drag for the camera, so a null drag
        // item for the other two comes from the kind of item and not from too short a move.
        tree.OnLButtonDown(MK_LBUTTON, CPoint(label.left + 2, label.top + 4));
        tree.OnMouseMove(MK_LBUTTON, CPoint(label.left + 2, label.top + 12));
        EXPECT_EQ(tree.GetDragItem(), item == a ? a : nullptr);
        // Ends the press before the next item is tried. The camera is let go on its own row, so
        // the order stays A, B.
        tree.OnLButtonUp(0, CPoint(label.left + 2, label.top + 12));
    }
    EXPECT_EQ(Names(tree), L"AB");
    const CameraTree& probe = tree;
    struct Case {
        HTREEITEM parent;
        HTREEITEM after;
        bool allowed;
    };
    // A drop is allowed when it changes the order of the cameras inside the user folder. With A, B
    // in the list, A at the last place gives B, A and is allowed; A at the first place or behind
    // itself would leave A, B and is refused.
    const Case cases[] = {
        {directions, TVI_LAST, false}, // onto "Default"
        {TVI_ROOT, TVI_LAST, false},   // to the top level
        {user, TVI_LAST, true},        // A behind B
        {user, TVI_FIRST, false},      // A is first already
        {user, a, false},              // after itself
        {a, TVI_LAST, false},          // into itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe.CanDrop(a, c.parent, c.after), c.allowed);
    EXPECT_FALSE(probe.CanDrop(b, user, TVI_LAST));   // the last at the last place
}

// Null from EditLabel means that editing was refused, as for the direction "XY". For a camera it
// returns the edit control, whose text is then set as if typed.
TEST_F(CameraPalette, LabelEditingAcceptsCameraNamesOnly)
{
    SaveCameras({L"A"});
    CameraTree& tree = Open();
    EXPECT_EQ(tree.EditLabel(tree.GetChildItem(tree.GetRootItem())), nullptr);   // "XY"
    const HTREEITEM a = Camera(tree, 0);
    ASSERT_NE(tree.EditLabel(a), nullptr);
    tree.GetEditControl()->SetWindowText(L"");
    // FALSE ends the editing by accepting the text, not by cancelling it. The refusal therefore
    // comes from the check for an empty name, which shows the message and leaves the label at "A".
    tree.EndEditLabelNow(FALSE);
    EXPECT_EQ(tree.GetItemText(a), L"A");
    EXPECT_EQ(backEnd->GetMessageTexts(), std::vector<std::wstring>{L"Input a name"});
    tree.EditLabel(a)->SetWindowText(L"Front");
    tree.EndEditLabelNow(FALSE);
    EXPECT_EQ(tree.GetItemText(a), L"Front");
    // The new label has to reach the list as well, since the list is what gets saved.
    EXPECT_EQ(Names(tree), L"Front");
}

TEST_F(CameraPalette, ClosingWritesNamesAndOrder)
{
    SaveCameras({L"A", L"B"});
    CameraTree& tree = Open();
    tree.ResetName(Camera(tree, 1), L"Side");
    // Nothing calls Save here; closing the window is what writes the list. Loading it into a
    // separate object proves that the name is in the file and not just in memory.
    palette->DestroyWindow();
    CommonWorkspaceCamera saved(path.c_str());
    ASSERT_TRUE(saved.Load());
    ASSERT_EQ(saved.GetData().size(), 2u);
    EXPECT_EQ(saved.GetNthData(1).sName, L"Side");
}

// A changed list that cannot be written when the palette closes is told,
// with the file and why, instead of losing the user's cameras unseen.
TEST_F(CameraPalette, ClosingTellsAListThatCannotBeWritten)
{
    SaveCameras({L"A", L"B"});
    CameraTree& tree = Open();
    tree.ResetName(Camera(tree, 1), L"Side");
    // The file has to go first, because a directory cannot be created under a name that a file
    // already has.
    std::filesystem::remove(native);
    std::filesystem::create_directory(native);   // a folder where the list was
    palette->DestroyWindow();
    const std::vector<std::wstring> messages = backEnd->GetMessageTexts();
    // Exactly one message: the failure is told once while the window closes. It has to contain the
    // path as well as the reason.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(path), std::wstring::npos);
    EXPECT_NE(messages[0].find(L"同じ名前のフォルダーがあります"), std::wstring::npos);
}

TEST_F(CameraPalette, DamagedFileIsNotWrittenOverUnlessTheListChanged)
{
    SaveCameras({L"A", L"B"});
    std::string damaged = ReadBytes(native);
    // Cuts the file just before B's name. A is complete, while B has its scale and matrix but no
    // name and no closing tag, so A alone can be recovered.
    damaged.resize(damaged.find("<sName>B"));
    std::ofstream(native, std::ios::binary | std::ios::trunc) << damaged;

    CameraTree& tree = Open();
    EXPECT_EQ(Names(tree), L"A");   // the complete camera only
    palette->DestroyWindow();
    // Closing an unchanged list writes nothing, so the damaged bytes are still there for a repair
    // by hand, and the .bak file holds the same bytes.
    EXPECT_EQ(ReadBytes(native), damaged);
    EXPECT_EQ(ReadBytes(native.string() + ".bak"), damaged);

    // Open replaces palette, so tree refers to a destroyed control from here on.
    CameraTree& again = Open();
    again.AddCamera(CameraData(2.0, ON_Xform::IdentityTransformation, L"New"));
    palette->DestroyWindow();
    CommonWorkspaceCamera saved(path.c_str());
    ASSERT_TRUE(saved.Load());
    // Adding a camera changed the list, and so closing wrote it: the recovered A and "New" make
    // two, and the file loads without an error again.
    EXPECT_EQ(saved.GetData().size(), 2u);
}

// A list that cannot be written back (a folder in the file's place) is
// told, naming the file: the user's cameras would otherwise be gone at the
// next start without a word.
TEST_F(CameraPalette, AListThatCannotBeWrittenIsTold)
{
    CameraTree& tree = Open();
    // The folder is created after Open, so the palette started with a plain missing file. The one
    // message can then come from the writing alone.
    std::filesystem::create_directory(native);
    tree.AddCamera(CameraData(2.0, ON_Xform::IdentityTransformation, L"New"));
    palette->DestroyWindow();
    const auto messages = backEnd->GetMessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(path), std::wstring::npos) << messages[0];
}

// A camera that is not a place (a NaN or infinite number, a scale that is
// not positive) is refused: written out, it would make the list unreadable
// from that camera on at the next start, and applied, it would leave the
// view drawing nothing.
TEST_F(CameraPalette, ACameraThatIsNotAPlaceIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each matrix is the identity with one bad element, at a different place and of a different
    // kind, and is used with a valid scale. A check of the scale alone, or of part of the matrix,
    // would let one of them through.
    ON_Xform moved = ON_Xform::IdentityTransformation;
    moved[0][3] = nan;
    ON_Xform far = ON_Xform::IdentityTransformation;
    far[2][2] = -inf;
    CameraTree& tree = Open();
    EXPECT_TRUE(tree.AddCamera(CameraData(1.0, ON_Xform::IdentityTransformation, L"A")));
    EXPECT_FALSE(tree.AddCamera(CameraData(nan, ON_Xform::IdentityTransformation, L"x")));
    EXPECT_FALSE(tree.AddCamera(CameraData(inf, ON_Xform::IdentityTransformation, L"x")));
    EXPECT_FALSE(tree.AddCamera(CameraData(0.0, ON_Xform::IdentityTransformation, L"x")));
    EXPECT_FALSE(tree.AddCamera(CameraData(-1.0, ON_Xform::IdentityTransformation, L"x")));
    EXPECT_FALSE(tree.AddCamera(CameraData(1.0, moved, L"x")));
    EXPECT_FALSE(tree.AddCamera(CameraData(1.0, far, L"x")));
    // Tiny but still greater than zero: the rule is a strict comparison with zero and not a
    // tolerance.
    EXPECT_TRUE(tree.AddCamera(CameraData(1e-300, ON_Xform::IdentityTransformation, L"B")));
    EXPECT_EQ(Names(tree), L"AB");
    // The refused cameras between A and B took no index, so B is numbered 1.
    EXPECT_EQ(Items(tree), (std::vector<std::pair<std::wstring, DWORD_PTR>>{{L"A", 0}, {L"B", 1}}));
    palette->DestroyWindow();

    CameraTree& again = Open();
    EXPECT_EQ(Names(again), L"AB");
    // A .bak file is left behind when loading fails, so its absence shows that the list was read
    // back without damage.
    EXPECT_FALSE(std::filesystem::exists(native.string() + ".bak"));
}

// Deleting a folder takes away rows, not cameras. The list keeps A, B and C even when the tree is
// empty, and closing must not save an empty list over them.
TEST_F(CameraPalette, DeletingAFolderKeepsTheSavedCameras)
{
    SaveCameras({L"A", L"B", L"C"});
    CameraTree& tree = Open();
    tree.SelectItem(tree.GetRootItem());   // "Default"
    tree.OnKeyDown(VK_DELETE, 1, 0);
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), L"User Setting");
    // With "Default" gone, "User Setting" has become the first top-level item, so the same call
    // now selects the other folder.
    tree.SelectItem(tree.GetRootItem());   // "User Setting"
    tree.OnKeyDown(VK_DELETE, 1, 0);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
    EXPECT_EQ(Names(tree), L"ABC");
    palette->DestroyWindow();
    CommonWorkspaceCamera saved(path.c_str());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetData().size(), 3u);
}

TEST_F(CameraPalette, RenameThroughTheContextMenuAsksForTheName)
{
    SaveCameras({L"A"});
    CameraTree& tree = Open();
    const HTREEITEM a = Camera(tree, 0);
    CRect label;
    tree.GetItemRect(a, &label, TRUE);
    CPoint cursor(label.left + 2, label.top + 4);
    tree.ClientToScreen(&cursor);
    // Puts the cursor at the screen position of the point that the mouse handlers get in client
    // coordinates, so that both ways of finding the clicked row agree.
    SetCursorPos(cursor.x, cursor.y);
    // Both answers must be queued before the click: first the choice in the menu, then the name
    // for the dialog which that choice opens.
    backEnd->QueueMenuAnswer({L"Rename (&N)"});
    backEnd->QueueDialogAnswer(IDOK, {{IDC_CAMERA_NAME, L"Top"}});
    tree.OnRButtonDown(0, CPoint(label.left + 2, label.top + 4));
    tree.OnRButtonUp(0, CPoint(label.left + 2, label.top + 4));
    MSG msg;
    // Messages posted during the click have to be dispatched before the results are checked.
    // PeekMessage does not wait, so the loop ends when the queue is empty.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_EQ(tree.GetItemText(a), L"Top");
    EXPECT_EQ(Names(tree), L"Top");
    ASSERT_EQ(backEnd->GetDialogs().size(), 1u);
    EXPECT_EQ(backEnd->GetDialogs()[0].request.title, L"Set Camera name");
    // The dialog starts with the present name, so the user edits "A" instead of an empty field.
    EXPECT_EQ(backEnd->GetDialogs()[0].request.fields[0].value, L"A");
    ASSERT_EQ(backEnd->GetMenus().size(), 1u);
    EXPECT_EQ(backEnd->GetMenus()[0].items.size(), 2u) << "the menu resource's first submenu";
}

TEST_F(CameraPalette, TheContextMenuFollowsTheResourceLanguageAndShowsOnlyOverCameras)
{
    SaveCameras({L"A"});
    CameraTree& tree = Open();
    EXPECT_NE(tree.GetFont(), nullptr) << "the stock user-interface font";
    // Switched after the window was created, so the menu must take its language at the time of the
    // click.
    Vy::SetResourceLanguage(Vy::ResourceLanguage::Japanese);
    const auto rightClick = [&](HTREEITEM item) {
        CRect label;
        tree.GetItemRect(item, &label, TRUE);
        CPoint cursor(label.left + 2, label.top + 4);
        tree.ClientToScreen(&cursor);
        SetCursorPos(cursor.x, cursor.y);
        tree.OnRButtonDown(0, CPoint(label.left + 2, label.top + 4));
        tree.OnRButtonUp(0, CPoint(label.left + 2, label.top + 4));
    };
    rightClick(tree.GetRootItem());   // a folder: no menu
    rightClick(Camera(tree, 0));
    // Set back before the first ASSERT, which would otherwise leave the test with Japanese still
    // chosen.
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    // Two right clicks but one menu: the click on the folder opened none.
    ASSERT_EQ(backEnd->GetMenus().size(), 1u);
    const std::vector<UiMenuItem> items = backEnd->GetMenus()[0].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, L"\u540d\u79f0\u5909\u66f4(&N)");
    EXPECT_EQ(items[0].id, IDM_CAMERA_RENAME);
    EXPECT_EQ(items[1].text, L"\u524a\u9664(&D)");
    EXPECT_EQ(items[1].id, IDM_CAMERA_DELETE);
}

// Uses no fixture, so it chooses the language and installs the scripted back end itself.
TEST(CameraNameDialog, AnEmptyNameKeepsTheDialogOpen)
{
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped(backEnd);
    // A single DoModal uses up both answers. The first OK has an empty name, which brings the
    // message and keeps the dialog open; the second one closes it with "Camera7".
    backEnd->QueueDialogAnswer(IDOK, {{IDC_CAMERA_NAME, L""}});
    backEnd->QueueDialogAnswer(IDOK, {{IDC_CAMERA_NAME, L"Camera7"}});
    CameraNameDialog dialog;
    dialog.SetName(L"Camera1");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetName(), L"Camera7");
    EXPECT_EQ(backEnd->GetMessageTexts(), std::vector<std::wstring>{L"Input a name"});
}

} // namespace
