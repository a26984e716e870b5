// The folder dialog and the file menu of the user-interface library.
#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/TempFolder.h"
#include "ui/CFileMenu.h"
#include "ui/CFolderDialog.h"
#include "ui/UIResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class UiFolderFixture : public ::testing::Test
{
protected:
    UiFolderFixture() : m_folder(CreatePrivateTempFolder(L"orvath-ui-")) {}
    ~UiFolderFixture() override { RemoveFolderTree(m_folder); }
    fs::path Path(const std::string& name) const { return fs::path(CString(m_folder).ToUtf8()) / name; }
    std::wstring Wide(const std::string& name) const { return CString::FromUtf8(Path(name).string()).GetString(); }
    void Touch(const std::string& name) const
    {
        fs::create_directories(Path(name).parent_path());
        std::ofstream(Path(name)) << "x";
    }

    std::wstring m_folder;
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{backEnd};
};

using FolderDialog = UiFolderFixture;

TEST_F(FolderDialog, ReturnsAnExistingFolderAndOpensWhereTheLastInitialFolderWas)
{
    VyUI::CFolderDialog first(L"Pick", m_folder.c_str(), nullptr, true);
    backEnd->QueueFolderAnswer(IDOK, m_folder);
    ASSERT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(std::wstring(first.GetFolderName()), m_folder);
    VyUI::CFolderDialog second(L"Pick again", nullptr, nullptr, false);
    EXPECT_EQ(second.DoModal(), IDCANCEL);   // nothing queued
    const auto records = backEnd->GetFolderDialogs();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].request.newFolderButton);
    EXPECT_EQ(records[1].request.folder, m_folder);
    EXPECT_EQ(records[1].request.title, L"Pick again");
}

TEST_F(FolderDialog, MakesATypedFolderWithItsParentsAfterOneConfirmation)
{
    const std::wstring typed = Wide("new/deeper/deepest");
    backEnd->QueueFolderAnswer(IDOK, typed);
    backEnd->QueueMessageBoxAnswer(IDOK);
    backEnd->QueueFolderAnswer(IDOK, typed);   // the user confirms the folder made
    VyUI::CFolderDialog dialog(L"Pick", nullptr, nullptr, false);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(fs::is_directory(Path("new/deeper/deepest")));
    EXPECT_EQ(std::wstring(dialog.GetFolderName()), typed);
    EXPECT_EQ(backEnd->GetMessageTexts(), (std::vector<std::wstring>{Vy::LoadResourceString(VyUI::IDS_MAKE_FOLDER)}));
    EXPECT_EQ(backEnd->GetFolderDialogs()[1].request.status, typed);

    // Declined, then cancelled: nothing is made.
    backEnd->QueueFolderAnswer(IDOK, Wide("declined"));
    backEnd->QueueMessageBoxAnswer(IDCANCEL);
    VyUI::CFolderDialog declined(L"Pick", nullptr, nullptr, false);
    EXPECT_EQ(declined.DoModal(), IDCANCEL);
    EXPECT_FALSE(fs::exists(Path("declined")));
}

TEST_F(FolderDialog, AFolderThatCannotBeMadeIsReported)
{
    Touch("file");
    backEnd->QueueFolderAnswer(IDOK, Wide("file/sub"));
    backEnd->QueueMessageBoxAnswer(IDOK);
    VyUI::CFolderDialog dialog(L"Pick", nullptr, nullptr, false);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(backEnd->GetMessageTexts().back(), Vy::LoadResourceString(VyUI::IDS_MAKE_FOLDER_FAILED));
}

// A typed path is taken as the folder it names once its steps back are
// resolved, as the system's browser does: a step back through a folder that
// does not exist is no reason to refuse the folder just made.
TEST_F(FolderDialog, APathWithAStepBackIsMadeAndAcceptedAsTheFolderItNames)
{
    const std::wstring typed = Wide("missing/../made");
    backEnd->QueueFolderAnswer(IDOK, typed);
    backEnd->QueueMessageBoxAnswer(IDOK);
    backEnd->QueueFolderAnswer(IDOK, typed);
    VyUI::CFolderDialog dialog(L"Pick", nullptr, nullptr, false);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(fs::is_directory(Path("made")));
    EXPECT_FALSE(fs::exists(Path("missing")));
    EXPECT_EQ(std::wstring(dialog.GetFolderName()), Wide("made"));
    EXPECT_EQ(backEnd->GetMessageTexts(), (std::vector<std::wstring>{Vy::LoadResourceString(VyUI::IDS_MAKE_FOLDER)}));
}

// A folder whose name is not UTF-8 (a Shift-JIS name unpacked from an
// archive) comes from the browser as the program's other paths carry such
// names, one escaped character per byte; it is the folder chosen, not a
// reason to make another one.
TEST_F(FolderDialog, AFolderWhoseNameIsNotUtf8IsChosenAsItIs)
{
    const std::string sjis = "\x83\x65\x83\x58\x83\x67";   // テスト in Shift-JIS
    fs::create_directory(Path(sjis));
    const std::wstring answer = CString::FromNativePath(Path(sjis).string()).GetString();
    backEnd->QueueFolderAnswer(IDOK, answer);
    backEnd->QueueMessageBoxAnswer(IDOK);
    VyUI::CFolderDialog dialog(L"Pick", nullptr, nullptr, false);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::wstring(dialog.GetFolderName()), answer);
    EXPECT_TRUE(backEnd->GetMessageTexts().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("")), fs::directory_iterator()), 1) << "no other folder made";

    // A new folder typed inside it is made there.
    const std::wstring inside = answer + L"/new";
    backEnd->QueueFolderAnswer(IDOK, inside);
    backEnd->QueueMessageBoxAnswer(IDOK);
    backEnd->QueueFolderAnswer(IDOK, inside);
    VyUI::CFolderDialog typed(L"Pick", nullptr, nullptr, false);
    ASSERT_EQ(typed.DoModal(), IDOK);
    EXPECT_EQ(std::wstring(typed.GetFolderName()), inside);
    EXPECT_TRUE(fs::is_directory(Path(sjis + "/new")));
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("")), fs::directory_iterator()), 1) << "no other folder made";
}

using FileMenu = UiFolderFixture;

TEST_F(FileMenu, ListsFilesByExtensionWithASubmenuPerFolder)
{
    Touch("scan.raw");
    Touch("notes.RAW");
    Touch("noext");
    Touch("set.v2/inner.raw");
    VyUI::CFileMenu menu(m_folder.c_str(), L"raw");
    backEnd->QueueMenuAnswer({L"set", L"inner"});
    EXPECT_EQ(menu.TrackPopupMenu(CPoint(0, 0)), CString(Wide("set.v2/inner.raw")));
    const auto items = backEnd->GetMenus().front().items;
    std::vector<std::wstring> texts;
    for (const UiMenuItem& item : items)
        texts.push_back(item.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"scan", L"set"}));

    // A second tracking numbers its commands after the first's.
    backEnd->QueueMenuAnswer({L"scan"});
    EXPECT_EQ(menu.TrackPopupMenu(CPoint(0, 0)), CString(Wide("scan.raw")));
    EXPECT_EQ(menu.GetPaths().size(), 4u);
    EXPECT_EQ(menu.TrackPopupMenu(nullptr), CString());

    VyUI::CFileMenu all(m_folder.c_str(), nullptr);
    all.TrackPopupMenu(CPoint(0, 0));
    EXPECT_EQ(all.GetPaths().size(), 4u);   // every file, the one without extension too
}

// Names that are not UTF-8 (Shift-JIS names unpacked from an archive) are
// listed with paths that still name their files, byte for byte.
TEST_F(FileMenu, FilesWhoseNamesAreNotUtf8AreListedWithPathsThatOpen)
{
    Touch("\x83\x65\x83\x58\x83\x67.raw");   // テスト.raw in Shift-JIS
    Touch("scan\xff.raw");
    Touch("\x91\xab/inner.raw");                 // 足/ in Shift-JIS
    VyUI::CFileMenu menu(m_folder.c_str(), L"raw");
    menu.TrackPopupMenu(CPoint(0, 0));
    ASSERT_EQ(menu.GetPaths().size(), 3u);
    for (const CString& path : menu.GetPaths())
        EXPECT_TRUE(fs::is_regular_file(fs::path(path.ToNativePath()))) << path.ToUtf8();
}

// Paths far beyond the 260 characters of a fixed buffer: the folder dialog
// hands them back whole and the file menu lists their files.
TEST_F(FileMenu, FoldersAndFilesDeeperThanAnyFixedBufferAreHandledWhole)
{
    std::string deep;
    for (int level = 0; level < 12; ++level)
        deep.append(30, static_cast<char>('a' + level)).append(1, '/');
    Touch(deep + "model.stl");
    ASSERT_GT(Wide(deep).size(), 300u);

    backEnd->QueueFolderAnswer(IDOK, Wide(deep.substr(0, deep.size() - 1)));
    VyUI::CFolderDialog dialog(L"Pick", nullptr, nullptr, false);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::wstring(dialog.GetFolderName()), Wide(deep.substr(0, deep.size() - 1)));

    VyUI::CFileMenu menu(m_folder.c_str(), L"stl");
    std::vector<std::wstring> choice;
    for (int level = 0; level < 12; ++level)
        choice.push_back(std::wstring(30, static_cast<wchar_t>(L'a' + level)));
    choice.push_back(L"model");
    backEnd->QueueMenuAnswer(choice);
    EXPECT_EQ(menu.TrackPopupMenu(CPoint(0, 0)), CString(Wide(deep + "model.stl")));
}

// A link back to a parent folder would make the menu endless: links to
// folders are not entered, links to files are listed like files.
TEST_F(FileMenu, LinksToFoldersAreNotFollowed)
{
    Touch("top/inner/scan.raw");
    fs::create_directory_symlink(Path("top"), Path("top/inner/back"));
    fs::create_symlink(Path("top/inner/scan.raw"), Path("top/alias.raw"));
    VyUI::CFileMenu menu(m_folder.c_str(), L"raw");
    menu.TrackPopupMenu(CPoint(0, 0));
    std::vector<std::wstring> paths;
    for (const CString& path : menu.GetPaths())
        paths.push_back(path.GetString());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::wstring>{Wide("top/alias.raw"), Wide("top/inner/scan.raw")}));
    const auto items = backEnd->GetMenus().front().items;
    ASSERT_EQ(items.size(), 1u);
    for (const UiMenuItem& item : items.front().subItems) {
        if (item.text == L"inner") {
            EXPECT_EQ(item.subItems.size(), 1u) << "scan only, no submenu for the link";
        }
    }
}

} // namespace
