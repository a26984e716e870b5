// The folder dialog and the file menu of the user-interface library.
#include "core/framework/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/TempFolder.h"
#include "ui/CFileMenu.h"
#include "ui/CFolderDialog.h"
#include "ui/UIResource.h"

#include <gtest/gtest.h>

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

} // namespace
