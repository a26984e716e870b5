/*
 * Checks that what is written through ReplacingFile or ReplacingFileStream reaches its target
 * whole or not at all. Writes go to a temporary file beside the target, Commit puts that file in
 * the target's place, and destruction without Commit removes it. The tests watch this from
 * outside, through the target's contents and the folder's listing. They also cover refused
 * targets, failing writes, the leftovers of dead writers, and a stop of the process that removes
 * the temporary files of both ReplacingFile and MakeTemporaryFile.
 */
#include "platform/win32/ReplacingFile.h"
#include "platform/win32/TemporaryFiles.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;

struct Folder
{
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "replacing-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    // Dot files are listed too, which is what makes a forgotten temporary file visible. The
    // iterator gives names in no fixed order, so an exact comparison holds only while at most one
    // entry is expected.
    std::string Entries() const
    {
        std::string names;
        for (const auto& entry : fs::directory_iterator(path))
            names += entry.path().filename().string() + ";";
        return names;
    }
    fs::path path;
};

// A path that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same here.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& path, const std::string& text)
{
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and
    // closed before the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ReplacingFileTest, TheTargetChangesOnlyWhenCommitSucceeds)
{
    Folder folder;
    const fs::path target = folder.path / "out.stl";
    Put(target, "old");
    {
        // The inner scope destroys the writer before the folder is listed, so the listing also
        // covers what its destructor does after a commit.
        ReplacingFile file(target.string());
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Write("new contents"));
        EXPECT_EQ(Contents(target), "old") << "nothing reaches the target before Commit";
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(Contents(target), "new contents");
    EXPECT_EQ(folder.Entries(), "out.stl;");

    {
        ReplacingFile abandoned(target.string());
        EXPECT_TRUE(abandoned.Write("half"));
    }
    EXPECT_EQ(Contents(target), "new contents") << "destroyed without Commit";
    EXPECT_EQ(folder.Entries(), "out.stl;") << "no temporary file stays behind";

    // The umask belongs to the whole process, so it is set to a known value and put back right
    // after the commit. A new file then gets 0666 without 022, which is 0644, and not the 0600
    // mkstemp gives a temporary file. Nothing is written here: a commit alone creates the file.
    const mode_t mask = ::umask(022);
    ReplacingFile fresh((folder.path / "fresh").string());
    EXPECT_TRUE(fresh.Commit());
    ::umask(mask);
    struct stat info{};
    ASSERT_EQ(::stat((folder.path / "fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Only a dead writer's temporary file of the target goes: the name this
// class gives it, a regular file with one name, nobody holding its lock, its
// first bytes the signature or a beginning of it.
TEST(ReplacingFileTest, OnlyTheLeftoversOfDeadWritersOfTheTargetAreRemoved)
{
    Folder folder;
    const fs::path target = folder.path / "out.stl";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool removed;
    };
    // A name counts when it is a dot, the target's file name, another dot and six letters or
    // digits. "Ab-12C" has the length but fails on its hyphen. The bytes are compared only as far
    // as they go, so "SIGN" and the empty file still pass as beginnings of the signature.
    const Case cases[] = {
        {".out.stl.Ab12Cd", "SIGNATURE and the rest", true},
        {".out.stl.Empty0", "", true},             // killed before its first write
        {".out.stl.Half01", "SIGN", true},         // killed inside the signature
        {".out.stl.Other1", "a user's own notes", false},
        {".out.stl.SIGNATURE", "SIGNATURE", false},   // not six characters
        {".out.stl.Ab-12C", "SIGNATURE", false},
        {".out.stl.", "SIGNATURE", false},
        {"out.stl.Ab12Cd", "SIGNATURE", false},
        {".other.stl.Ab12Cd", "SIGNATURE", false},
    };
    for (const Case& c : cases)
        Put(folder.path / c.name, c.bytes);
    // The next two entries fit by name and by the bytes they lead to. The first stays because it
    // is a symbolic link, the second because its file has two names.
    Put(folder.path / "elsewhere", "SIGNATURE");
    fs::create_symlink(folder.path / "elsewhere", folder.path / ".out.stl.Link01");
    Put(folder.path / "linked", "SIGNATURE");
    fs::create_hard_link(folder.path / "linked", folder.path / ".out.stl.Hard01");
    // The temporary file of this writer fits the name and the signature, so the lock is what keeps
    // it. The lock has to count within one process too, as the writer and the removal run in the
    // same one here.
    ReplacingFile running(target.string());   // a writer that still runs
    ASSERT_TRUE(running.IsOpen());
    ASSERT_TRUE(running.Write("SIGNATURE"));

    // The result is the number of files removed: Ab12Cd, Empty0 and Half01.
    EXPECT_EQ(3, ReplacingFile::RemoveAbandoned(target.string(), "SIGNATURE"));
    for (const Case& c : cases)
        EXPECT_EQ(!c.removed, fs::exists(folder.path / c.name)) << c.name;
    // symlink_status asks about the link itself, so the check does not depend on where the link
    // leads.
    for (const char* kept : {".out.stl.Link01", ".out.stl.Hard01", "elsewhere", "linked"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder.path / kept))) << kept;
    EXPECT_TRUE(running.Commit()) << "the running writer's file is still there";
    EXPECT_EQ(Contents(target), "SIGNATURE");
}

TEST(ReplacingFileTest, LinksAndFifosAtTheNameAreReplacedNotWrittenThrough)
{
    Folder folder;
    const fs::path linked = folder.path / "kept.txt";
    Put(linked, "precious");
    const fs::path link = folder.path / "link.stl";
    fs::create_symlink(linked, link);
    const fs::path fifo = folder.path / "pipe.stl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    // Opening either name for writing would go wrong in its own way: the link would lead to
    // kept.txt, and the FIFO would wait for a reader. Replacing the name touches neither.
    for (const fs::path& target : {link, fifo})
    {
        ReplacingFile file(target.string());
        ASSERT_TRUE(file.IsOpen()) << target;
        file.Write("healed");
        EXPECT_TRUE(file.Commit()) << target;
        // Following the link would find the regular file kept.txt and pass even with the link
        // still in place, so the name itself is examined.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << target;
        EXPECT_EQ(Contents(target), "healed");
    }
    EXPECT_EQ(Contents(linked), "precious");
}

TEST(ReplacingFileTest, RefusedTargetsOpenNothing)
{
    Folder folder;
    fs::create_directory(folder.path / "sub");
    // An empty name and one that ends in a slash name no file and give EINVAL. The other errors
    // tell a missing folder, a folder and a device apart.
    const std::pair<std::string, int> targets[] = {{std::string(), EINVAL},
                                                   {(folder.path / "missing" / "x").string(), ENOENT},
                                                   {(folder.path / "sub").string(), EISDIR},
                                                   {std::string("/dev/null"), EEXIST},
                                                   {(folder.path / "trailing/").string(), EINVAL}};
    for (const auto& [target, error] : targets)
    {
        ReplacingFile file(target);
        EXPECT_FALSE(file.IsOpen()) << target;
        EXPECT_EQ(file.Error(), error) << target;
        // A refused writer can still be called: both calls report failure, so a caller that checks
        // only Commit learns of it too.
        EXPECT_FALSE(file.Write("x"));
        EXPECT_FALSE(file.Commit());
    }
    // A user with rights to /dev could really put a file in the place of the device, so the test
    // looks whether the device is still there.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(folder.Entries(), "sub;");
}

TEST(ReplacingFileTest, AFailedWriteFailsTheCommitAndKeepsTheTarget)
{
    Folder folder;
    const fs::path target = folder.path / "big.stl";
    Put(target, "old");
    // The results are kept outside the block so that the checks, and whatever they print, run
    // after the limit's scope has ended.
    bool wrote = true;
    bool committed = true;
    int error = 0;
    {
        Vy::Test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        ReplacingFile file(target.string());
        // The block of 10000 bytes cannot fit under the limit of 4096, so at most its beginning
        // gets written.
        const std::string block(10000, 'x');
        wrote = file.Write(block);
        committed = file.Commit();
        // Read after Commit: the reason of the failed write has to outlast the failed commit.
        error = file.Error();
    }
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(committed);
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(folder.Entries(), "big.stl;");
}

} // namespace

namespace {

// The stream form: text lands only with a successful commit, and a write
// that fails on the way (a file-size limit, as a full disk) fails the commit
// and keeps what stood there.
TEST(ReplacingFileStreamTest, CommitsWholeTextOrKeepsTheTarget)
{
    Folder folder;
    const fs::path target = folder.path / "out.txt";
    {
        std::ofstream(target) << "old";
    }
    {
        ReplacingFileStream stream;
        EXPECT_TRUE(stream.bad()) << "nothing to write to before Open";
        ASSERT_TRUE(stream.Open(target.string()));
        stream << "new " << 42;
        EXPECT_EQ(Contents(target), "old") << "not before the commit";
        ASSERT_TRUE(stream.Commit());
    }
    EXPECT_EQ(Contents(target), "new 42");
    {
        ReplacingFileStream stream;
        ASSERT_TRUE(stream.Open(target.string()));
        stream << "abandoned";
    }
    EXPECT_EQ(Contents(target), "new 42") << "destroyed without a commit";
    {
        Vy::Test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        ReplacingFileStream stream;
        ASSERT_TRUE(stream.Open(target.string()));
        // 200 blocks of 1000 bytes make 200000, far beyond the limit of 4096. The inserts are not
        // checked one by one; Commit has to answer for any that failed.
        const std::string block(1000, 'x');
        for (int i = 0; i < 200; ++i)
            stream << block;
        EXPECT_FALSE(stream.Commit());
    }
    EXPECT_EQ(Contents(target), "new 42");
    EXPECT_EQ(folder.Entries(), "out.txt;") << "no temporary file is left";
    // After a refused Open there is nothing to put in place, so Commit fails as well.
    ReplacingFileStream device;
    EXPECT_FALSE(device.Open("/dev/null"));
    EXPECT_FALSE(device.Commit());
}

} // namespace

namespace {

// A process that is stopping removes every temporary file left, the
// registry's store as ReplacingFile's, and makes and renames none after: a
// file being written when the stop comes is neither left behind nor put in
// place. (In a child process: the stop is for good.)
TEST(TemporaryFilesDeathTest, AStopRemovesEveryTemporaryFileAndMakesNoneAfter)
{
    Folder folder;
    const fs::path target = folder.path / "out.stl";
    Put(target, "old");
    // The child can report only through its exit code, so the conditions are folded into one flag.
    // The three files removed belong to first, second and store. Before the stop the listing is
    // compared by length, because its order and the random endings are not known. _Exit runs no
    // destructors, so the child neither deletes the folder it shares with the parent nor tidies up
    // files the stop should have taken.
    EXPECT_EXIT(
        {
            ReplacingFile first(target.string());
            ReplacingFile second((folder.path / "other.stl").string());
            std::string pattern = (folder.path / "store.XXXXXX").string();
            const int store = MakeTemporaryFile(pattern, 0);
            const bool made = first.Write("new") && second.IsOpen() && store >= 0 &&
                              folder.Entries().size() > std::string("out.stl;").size();
            const int removed = RemoveAllTemporaryFiles();
            const bool committed = first.Commit();
            const int error = first.Error();
            ReplacingFile late((folder.path / "late.stl").string());
            std::string latePattern = (folder.path / "late.XXXXXX").string();
            const bool ok = made && removed == 3 && !committed && error == ECANCELED && !late.IsOpen() &&
                            late.Error() == ECANCELED && MakeTemporaryFile(latePattern, 0) < 0 &&
                            folder.Entries() == "out.stl;" && Contents(target) == "old";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Checked again in the parent, where the folder still exists because the child's copy of the
    // Folder object was not destroyed.
    EXPECT_EQ(folder.Entries(), "out.stl;");
}

} // namespace
