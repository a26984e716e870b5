/*
 * Launches real programs such as touch, sh and dd through the Vy launch functions and compares
 * exit codes, output files and peak memory with what those programs are known to do. The functions
 * that take just an argument list report a failed start as kNotStarted. The form with a separate
 * program name throws or returns -1 instead, and its flag chooses between waiting for the exit
 * code and handing back the running process. The tests write their scripts, error files and
 * touched files in the fixture's temporary folder.
 */
#include "core/base/SystemUtil.h"

#include "platform/mfc/CString.h"
#include "platform/win32/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 on this system.
fs::path Utf8Path(const std::wstring& text) { return fs::path(CString(text).ToUtf8()); }

// This is 2^32 - 1, held in 64 bits, so it equals neither -1 nor any exit code from 0 to 255.
constexpr LONGLONG kNotStarted = 4294967295LL;

// Gives each test its own folder, with a random number in the name so that test runs at the same
// time do not share files, and deletes it with its contents afterwards.
class ExternalProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device device;
        m_dir = fs::temp_directory_path() / ("orvath-launch-" + std::to_string(device()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::wstring Wide(const fs::path& path) { return CString::FromUtf8(path.string()).GetString(); }
    // A file that cannot be opened reads as an empty string.
    std::string Read(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path m_dir;
};

// Texts that a shell would split, quote, expand or run.
const std::vector<std::wstring> kAwkwardTexts = {
    L"two words", L"it's \"quoted\"", L"a; touch pwned", L"$HOME and $(id)", L"日本語 ü", L"*", L"back\\slash", L"",
};

TEST_F(ExternalProgramTest, SpawnPassesEveryArgumentVerbatimAndRunsNoShell)
{
    // The list is the whole argv, so its first entry is the program's own name and the paths
    // follow it.
    std::list<std::wstring> arguments = {L"touch"};
    // The empty text is left out because joined to m_dir it would name the folder itself.
    for (const std::wstring& text : kAwkwardTexts)
        if (!text.empty())
            arguments.push_back(Wide(m_dir / Utf8Path(text)));
    EXPECT_EQ(Vy::CallExternalProgram(L"touch", arguments, true), 0);

    for (const std::wstring& text : kAwkwardTexts)
    {
        if (!text.empty())
        {
            EXPECT_TRUE(fs::exists(m_dir / Utf8Path(text))) << Utf8Path(text).string();
        }
    }
    // A shell would have cut "a; touch pwned" at the semicolon and run the second half, leaving
    // this file in the current folder.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(m_dir / "pwned"));
}

TEST_F(ExternalProgramTest, RedirectSendsStandardErrorToTheFileWithTheArgumentsIntact)
{
    // The script prints each of its arguments on its standard error, one a
    // line, and fails; the texts reach it as argv entries, never as shell text.
    std::list<std::wstring> arguments = {L"/bin/sh", L"-c", L"for a; do printf '[%s]\\n' \"$a\" >&2; done; exit 1", L"sh"};
    // The "sh" after the script becomes $0, so the loop starts at the first of these. The prefix
    // lets the empty text be looked for too, as "[orvath-absent-]".
    for (const std::wstring& text : kAwkwardTexts)
        arguments.push_back(L"orvath-absent-" + text);
    const fs::path errors = m_dir / "errors.txt";
    // Earlier content shows whether the launch replaces the file or appends to it.
    std::ofstream(errors) << "old content that must go\n";

    EXPECT_EQ(Vy::CallExternalProgramWithRedirect(arguments, Wide(errors)), 1);

    const std::string text = Read(errors);
    EXPECT_EQ(text.find("old content"), std::string::npos);
    for (const std::wstring& awkward : kAwkwardTexts)
    {
        const std::string name = CString(L"orvath-absent-" + awkward).ToUtf8();
        // The brackets and line end catch splitting: "two words" cut in two would print
        // "[orvath-absent-two]" and "[words]", and neither matches.
        EXPECT_NE(text.find("[" + name + "]\n"), std::string::npos) << name << "\n" << text;
    }
}

TEST_F(ExternalProgramTest, ExitCodesComeBackAsTheProgramGaveThem)
{
    struct Case
    {
        const wchar_t* script;
        LONGLONG code;
    };
    // In the last case the shell kills itself with signal 9, which is expected back as 128 + 9 =
    // 137, the way shells report it.
    const Case cases[] = {{L"exit 0", 0}, {L"exit 7", 7}, {L"exit 255", 255}, {L"kill -9 $$", 128 + 9}};
    for (const Case& c : cases)
    {
        const std::list<std::wstring> arguments = {L"/bin/sh", L"-c", c.script};
        // The list form gives the exit code even with false, where the form with a program name
        // would give the process.
        EXPECT_EQ(Vy::CallExternalProgram(arguments, false), c.code) << CString(c.script).ToUtf8();
        EXPECT_EQ(Vy::CallExternalProgram(L"sh", {L"sh", L"-c", c.script}, true), c.code);
        ULONGLONG peak = 0;
        EXPECT_EQ(Vy::CallExternalProgramWithGetMemoryInfo(arguments, &peak), c.code);
        EXPECT_EQ(Vy::CallExternalProgramWithRedirect(arguments, Wide(m_dir / "e.txt")), c.code);
    }
}

TEST_F(ExternalProgramTest, ProgramsThatCannotStartAreReportedAsSuch)
{
    const fs::path garbage = m_dir / "not-a-program";
    // The file may be executed but has neither a binary header nor a "#!" line, so the system
    // refuses it. A launch by execvp would pass it to a shell and return that shell's exit code.
    std::ofstream(garbage) << "this is no executable format\n";
    fs::permissions(garbage, fs::perms::owner_all);

    const std::vector<std::list<std::wstring>> cases = {
        {},
        {L"orvath-no-such-program-xyz", L"a"},
        {Wide(m_dir / "absent")},
        {Wide(garbage)},
        {Wide(m_dir)},   // a folder
    };
    for (const auto& arguments : cases)
    {
        EXPECT_EQ(Vy::CallExternalProgram(arguments, true), kNotStarted);
        // The marker value shows that a failed start leaves the caller's variable untouched.
        ULONGLONG peak = 123;
        EXPECT_EQ(Vy::CallExternalProgramWithGetMemoryInfo(arguments, &peak), kNotStarted);
        EXPECT_EQ(peak, 123u);
        EXPECT_EQ(Vy::CallExternalProgramWithRedirect(arguments, Wide(m_dir / "e.txt")), kNotStarted);
    }
    // An error file that cannot be made keeps the program from starting.
    EXPECT_EQ(Vy::CallExternalProgramWithRedirect({L"true"}, Wide(m_dir / "no" / "folder.txt")), kNotStarted);
}

TEST_F(ExternalProgramTest, SpawnThrowsWithTheErrorNumberAndTheArguments)
{
    try
    {
        Vy::CallExternalProgram(L"orvath-no-such-program-xyz", {L"orvath-no-such-program-xyz", L"a b", L"日本"}, true);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // Error 2 is ENOENT. Each argument is followed by a space, hence the one at the end.
        EXPECT_EQ(std::string(e.what()), "cannot launch program(errno=2): orvath-no-such-program-xyz a b 日本 ");
    }

    const fs::path garbage = m_dir / "not-a-program";
    std::ofstream(garbage) << "this is no executable format\n";
    fs::permissions(garbage, fs::perms::owner_all);
    try
    {
        Vy::CallExternalProgram(Wide(garbage), {L"x"}, true);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // Error 8 is ENOEXEC. The text lists the arguments alone, so the program's path does not
        // appear in it.
        EXPECT_EQ(std::string(e.what()), "cannot launch program(errno=8): x ");
    }

    // Permission denied is not among the reported numbers: -1.
    const fs::path notExecutable = m_dir / "plain";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Vy::CallExternalProgram(Wide(notExecutable), {L"plain"}, true), -1);
}

TEST_F(ExternalProgramTest, SpawnWithoutWaitingGivesTheProcessToWaitFor)
{
    const LONGLONG process = Vy::CallExternalProgram(L"sh", {L"sh", L"-c", L"exit 5"}, false);
    // Only a positive value can be waited for below, so the test stops here otherwise.
    ASSERT_GT(process, 0);
    int code = -1;
    EXPECT_EQ(_cwait(&code, static_cast<std::intptr_t>(process), _WAIT_CHILD), process);
    EXPECT_EQ(code, 5);
}

TEST_F(ExternalProgramTest, PathLookUpNeverSearchesTheCurrentFolder)
{
    const fs::path probe = m_dir / "orvath-probe";
    std::ofstream(probe) << "#!/bin/sh\nexit 3\n";
    fs::permissions(probe, fs::perms::owner_all);

    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const fs::path oldDir = fs::current_path();
    // The probe now lies in the current folder, so a search through "." or the empty entry between
    // the two colons would find it.
    fs::current_path(m_dir);
    ::setenv("PATH", (".::relative:" + oldPath).c_str(), 1);
    const LONGLONG relative = Vy::CallExternalProgram({L"orvath-probe"}, false);
    ::setenv("PATH", (m_dir.string() + ":" + oldPath).c_str(), 1);
    // The same folder given by its absolute path does find the probe, which shows that the probe
    // itself can run.
    const LONGLONG absolute = Vy::CallExternalProgram({L"orvath-probe"}, false);
    ::setenv("PATH", oldPath.c_str(), 1);
    // The current folder belongs to the whole process, and TearDown is about to delete m_dir, so
    // it is put back first.
    fs::current_path(oldDir);

    EXPECT_EQ(relative, kNotStarted);
    EXPECT_EQ(absolute, 3);
}

TEST_F(ExternalProgramTest, PeakMemoryIsReportedInKiB)
{
    // dd holds one block of 64 MiB in memory.
    ULONGLONG peak = 0;
    EXPECT_EQ(Vy::CallExternalProgramWithGetMemoryInfo({L"dd", L"if=/dev/zero", L"of=/dev/null", L"bs=64M", L"count=1",
                                                         L"status=none"},
                                                        &peak),
              0);
    // 64 MiB is 65536 KiB. A figure in MiB would fall below this, and one in bytes, over 67
    // million, would break the upper limit of 1048576.
    EXPECT_GE(peak, 64u * 1024u);
    // The child's peak counts the memory of the process it was started from
    // until it replaced its image; under the address sanitizer that is the
    // test program's shadow memory, gigabytes of it.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak, 1024u * 1024u);
#endif
    // A null pointer is accepted when the caller wants just the exit code.
    EXPECT_EQ(Vy::CallExternalProgramWithGetMemoryInfo({L"true"}, nullptr), 0);
}

} // namespace
