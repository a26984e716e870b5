// Private temporary folders and their removal without following links.
#include "platform/mfc/CString.h"
#include "platform/win32/Process.h"
#include "platform/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder functions take and return wide text; UTF-8 gives the bytes that stat and the
// filesystem library work with here.
fs::path ToPath(const std::wstring& text) { return fs::path(CString(text).ToUtf8()); }

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(TempFolder, IsANewFolderOnlyItsOwnerCanEnter)
{
    const std::wstring folder = CreatePrivateTempFolder(L"orvath-test-");
    ASSERT_FALSE(folder.empty());
    struct stat info{};
    ASSERT_EQ(::stat(CString(folder).ToUtf8().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The same prefix must give a different folder each time.
    EXPECT_NE(CreatePrivateTempFolder(L"orvath-test-"), folder);
    // A prefix with a slash in it could place the folder outside the temporary directory, so it is
    // refused with an empty result.
    EXPECT_TRUE(CreatePrivateTempFolder(L"../escape").empty());
    EXPECT_TRUE(RemoveFolderTree(folder));
    EXPECT_FALSE(fs::exists(ToPath(folder)));
}

// The folder outside holds the file that would vanish if removal followed a link. Links to the
// folder and to the file lie at different depths, so both the walk and its top level meet one.
TEST(TempFolder, RemovalTakesLinksAwayWithoutFollowingThem)
{
    const std::wstring outside = CreatePrivateTempFolder(L"orvath-outside-");
    const std::wstring folder = CreatePrivateTempFolder(L"orvath-test-");
    Touch(ToPath(outside) / "keep.txt");
    fs::create_directories(ToPath(folder) / "a" / "b");
    Touch(ToPath(folder) / "a" / "b" / "file");
    fs::create_directory_symlink(ToPath(outside), ToPath(folder) / "a" / "to-folder");
    fs::create_symlink(ToPath(outside) / "keep.txt", ToPath(folder) / "to-file");
    EXPECT_TRUE(RemoveFolderTree(folder));
    EXPECT_FALSE(fs::exists(ToPath(folder)));
    EXPECT_TRUE(fs::exists(ToPath(outside) / "keep.txt"));

    // A link given as the folder is removed alone.
    const fs::path link = ToPath(outside).parent_path() / ("orvath-link-" + std::to_string(::getpid()));
    // The process id in the link's name keeps runs at the same time apart.
    fs::create_directory_symlink(ToPath(outside), link);
    EXPECT_TRUE(RemoveFolderTree(CString::FromUtf8(link.string()).GetString()));
    // Looks at the link itself; a check that follows it would miss a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(ToPath(outside) / "keep.txt"));
    EXPECT_TRUE(RemoveFolderTree(outside));
    // Removing a folder that does not exist counts as success, so a clean-up may run twice.
    EXPECT_TRUE(RemoveFolderTree(outside));   // gone already
}

TEST(ProcessWait, LooksWithoutWaitingAndReapsOnce)
{
    const wchar_t* argv[] = {L"sh", L"-c", L"sleep 0.2; exit 7", nullptr};
    const std::intptr_t child = _wspawnvp(_P_NOWAIT, L"sh", argv);
    ASSERT_GT(child, 0);
    int code = -1;
    // The child sleeps for 0.2 seconds, so this first look finds it running and must return at
    // once.
    EXPECT_EQ(TryWaitProcess(child, &code), ProcessRunning);
    ProcessWaitResult state = ProcessRunning;
    // At most 500 looks 10 milliseconds apart, about 5 seconds, so a child that does not end fails
    // the test instead of hanging it.
    for (int i = 0; i < 500 && state == ProcessRunning; ++i) {
        ::usleep(10000);
        state = TryWaitProcess(child, &code);
    }
    EXPECT_EQ(state, ProcessEnded);
    EXPECT_EQ(code, 7);
    // The look that returned ProcessEnded already collected the exit status; the system has
    // nothing more to report for this id.
    EXPECT_EQ(TryWaitProcess(child, &code), ProcessWaitFailed);
    EXPECT_EQ(FindProgramOnPath(L"sh").empty(), false);
    EXPECT_TRUE(FindProgramOnPath(L"no-such-program-orvath").empty());
}

} // namespace
