/*
 * Puts disk files and memory files through the same operations: reading, writing, seeking,
 * changing the length and closing. Failures come in two ways: Open returns FALSE and fills an
 * exception object if one is passed, while the constructor and the other operations throw. The
 * object carries a current position, so many checks ask for it after a step that should or should
 * not move it. The disk tests work in a folder that is made empty before each test and removed
 * after it.
 */
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class CFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        m_dir = fs::temp_directory_path() /
                ("orvath-cfile-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    CString PathOf(const std::string& utf8Name) const { return CString::FromUtf8((m_dir / utf8Name).string()); }

    // Needs a file opened for reading. It rewinds first, since the position may be anywhere,
    // shrinks the string to the bytes really read, and leaves the position at the end.
    static std::string ReadAll(CFile& f)
    {
        std::string s(static_cast<size_t>(f.GetLength()), '\0');
        f.SeekToBegin();
        s.resize(f.Read(s.data(), static_cast<UINT>(s.size())));
        return s;
    }

    fs::path m_dir;
};

TEST_F(CFileTest, WriteReadSeekAndLengthOnADiskFile)
{
    CFile f;
    ASSERT_TRUE(f.Open(PathOf("data.bin"), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
    f.Write("0123456789", 10);
    EXPECT_EQ(f.GetLength(), 10u);
    EXPECT_EQ(f.GetPosition(), 10u);

    char buf[8] = {};
    // Four back from the end of ten is offset 6, so only four of the eight bytes asked for are
    // left.
    EXPECT_EQ(f.Seek(-4, CFile::end), 6u);
    EXPECT_EQ(f.Read(buf, 8), 4u);   // short only at the end
    EXPECT_EQ(std::string(buf, 4), "6789");
    // At the end of the file a read gives 0 and does not throw.
    EXPECT_EQ(f.Read(buf, 8), 0u);

    f.SeekToBegin();
    EXPECT_EQ(f.Seek(3, CFile::current), 3u);
    EXPECT_EQ(f.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "34");

    // Cuts off the second half; the bytes up to offset 5 stay.
    f.SetLength(5);
    EXPECT_EQ(f.GetLength(), 5u);
    EXPECT_EQ(f.SeekToEnd(), 5u);
    f.Flush();
    f.Close();
    // Asks the file system by path after Close, so the length is checked independently of the
    // object.
    EXPECT_EQ(fs::file_size(m_dir / "data.bin"), 5u);
}

TEST_F(CFileTest, SeekBeforeTheStartThrowsBadSeekAndKeepsPosition)
{
    CFile f(PathOf("seek.bin"), CFile::modeCreate | CFile::modeReadWrite);
    f.Write("abc", 3);
    try
    {
        // From position 3 this would lead to -1. The refused seek must not move the position,
        // which is checked after the catch.
        f.Seek(-4, CFile::current);
        FAIL() << "no exception";
    }
    catch (const CFileException& e)
    {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    EXPECT_EQ(f.GetPosition(), 3u);
    EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
}

TEST_F(CFileTest, OpenFailureReportsCauseErrnoAndName)
{
    CFileException error;
    CFile f;
    const CString missing = PathOf("missing.bin");
    EXPECT_FALSE(f.Open(missing, CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_EQ(error.m_strFileName, missing);
    EXPECT_NE(std::string(error.what()).find("missing.bin"), std::string::npos);

    // modeCreate makes the file but not the missing folder, so the cause is again fileNotFound.
    // The same error object is refilled by each failed Open.
    EXPECT_FALSE(f.Open(PathOf("no-dir/x.bin"), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);

    // POSIX lets a directory be opened for reading, so the refusal cannot be left to the system's
    // open call.
    EXPECT_FALSE(f.Open(CString::FromUtf8(m_dir.string()), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);   // a directory is not a file

    EXPECT_FALSE(f.Open(L"", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
}

TEST_F(CFileTest, ConstructorThrowsWhenTheFileCannotBeOpened)
{
    try
    {
        CFile f(PathOf("missing.bin"), CFile::modeRead);
        FAIL() << "no exception";
    }
    catch (const CFileException& e)
    {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST_F(CFileTest, CreateTruncatesUnlessNoTruncate)
{
    {
        // The block closes the file before the next open. The truncating open has to come last,
        // because it destroys the contents the second one checks.
        CFile f(PathOf("t.bin"), CFile::modeCreate | CFile::modeWrite);
        f.Write("abcdef", 6);
    }
    {
        CFile f(PathOf("t.bin"), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(ReadAll(f), "abcdef");
    }
    CFile f(PathOf("t.bin"), CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST_F(CFileTest, WriteToAFullDeviceThrowsDiskFull)
{
    CFile f;
    // This Linux device opens normally but answers writes with ENOSPC, which gives a full disk
    // without filling one.
    if (!f.Open(L"/dev/full", CFile::modeWrite))
        GTEST_SKIP() << "/dev/full is not available";
    try
    {
        // The error has to surface in Write itself, not later in Flush or Close.
        f.Write("x", 1);
        FAIL() << "a write to a full device reported success";
    }
    catch (const CFileException& e)
    {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.m_lOsError, ENOSPC);
    }
}

TEST_F(CFileTest, WrongAccessAndClosedFileThrow)
{
    {
        CFile f(PathOf("r.bin"), CFile::modeCreate | CFile::modeWrite);
        char c;
        // The file was opened for writing only; the block also creates the file that is opened
        // read-only next.
        EXPECT_THROW(f.Read(&c, 1), CFileException);
    }
    CFile f(PathOf("r.bin"), CFile::modeRead);
    try
    {
        f.Write("x", 1);
        FAIL() << "write to a read-only file succeeded";
    }
    catch (const CFileException& e)
    {
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    }
    f.Close();
    f.Close();   // closing twice is harmless
    try
    {
        // A closed file has to throw here, because a length of 0 would look like an empty file.
        f.GetLength();
        FAIL() << "closed file answered";
    }
    catch (const CFileException& e)
    {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
}

TEST_F(CFileTest, Utf8PathAndAbsoluteFilePath)
{
    const std::string name = "STL\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.bin";
    CFile f(PathOf(name), CFile::modeCreate | CFile::modeWrite);
    f.Write("z", 1);
    f.Close();
    EXPECT_TRUE(fs::exists(m_dir / name));
    // The path stays available after Close.
    EXPECT_EQ(f.GetFilePath().ToUtf8(), (m_dir / name).string());

    // A relative name is reported as an absolute path.
    fs::create_directory(m_dir / "sub");
    const fs::path oldCwd = fs::current_path();
    // The current directory belongs to the whole process, so it is put back right after the open.
    // The path is asked for only then, which shows that it was made absolute against the directory
    // in force at the open.
    fs::current_path(m_dir);
    // "sub" has to exist for the system to follow this name; the reported path has the detour
    // removed.
    CFile g(L"./sub/../rel.bin", CFile::modeCreate | CFile::modeWrite);
    fs::current_path(oldCwd);
    EXPECT_EQ(g.GetFilePath().ToUtf8(), (m_dir / "rel.bin").string());
}

TEST_F(CFileTest, NamesThatAreNotUtf8AreOpenedByTheirBytes)
{
    const std::string name = "L\xE4nge-\xFF.bin";   // Latin-1, not UTF-8
    // FromNativePath and ToNativePath have to be used as a pair for such names: they carry bytes
    // that are not valid UTF-8 through the wide string and back unchanged. The byte 0xFF never
    // occurs in UTF-8.
    CFile f(CString::FromNativePath((m_dir / name).string()), CFile::modeCreate | CFile::modeWrite);
    f.Write("z", 1);
    f.Close();
    EXPECT_TRUE(fs::exists(m_dir / name));
    EXPECT_EQ(f.GetFilePath().ToNativePath(), (m_dir / name).string());
}

TEST_F(CFileTest, RegularFileOnlyRefusesEverythingElseWithoutWaiting)
{
    std::ofstream(m_dir / "plain.bin") << "x";
    ASSERT_EQ(0, ::mkfifo((m_dir / "fifo").c_str(), 0600));   // no writer: a plain open would wait
    fs::create_symlink("/dev/zero", m_dir / "zero");
    // Links are judged by what they lead to: this one is refused like the FIFO itself, while the
    // link to the plain file opens.
    fs::create_symlink("fifo", m_dir / "link-to-fifo");
    fs::create_symlink("plain.bin", m_dir / "link-to-plain");
    const UINT flags = CFile::modeRead | CFile::regularFileOnly;
    for (const char* name : {"fifo", "zero", "link-to-fifo"}) {
        CFile f;
        CFileException error;
        EXPECT_FALSE(f.Open(PathOf(name), flags, &error)) << name;
        EXPECT_EQ(error.m_lOsError, ENXIO) << name;
    }
    CFileException error;
    CFile folder;
    // The empty name makes PathOf give the test folder itself, which is told apart from devices
    // and FIFOs by EISDIR.
    EXPECT_FALSE(folder.Open(PathOf(""), flags, &error));
    EXPECT_EQ(error.m_lOsError, EISDIR);
    for (const char* name : {"plain.bin", "link-to-plain"}) {
        CFile f;
        ASSERT_TRUE(f.Open(PathOf(name), flags)) << name;
        char c = 0;
        EXPECT_EQ(f.Read(&c, 1), 1u);   // blocking reads again
        EXPECT_EQ(c, 'x');
    }
}

TEST(CMemFileTest, GrowsReadsAndSeeksLikeAFile)
{
    CMemFile f;
    f.Write("abc", 3);
    // Two beyond the length of 3 is offset 5. The write then fills offsets 3 and 4 with zeros and
    // makes the length 6.
    EXPECT_EQ(f.Seek(2, CFile::end), 5u);   // beyond the end is allowed
    f.Write("Z", 1);                        // the gap is zero-filled
    EXPECT_EQ(f.GetData(), (std::vector<BYTE>{'a', 'b', 'c', 0, 0, 'Z'}));

    f.SeekToBegin();
    char buf[10] = {};
    EXPECT_EQ(f.Read(buf, 10), 6u);
    EXPECT_EQ(f.Read(buf, 10), 0u);
    // Seven back from the end of six would be -1, so the seek throws and the position stays at 6.
    EXPECT_THROW(f.Seek(-7, CFile::end), CFileException);
    EXPECT_EQ(f.GetPosition(), 6u);

    f.SetLength(2);
    // The position was 6, beyond the new end, so shortening pulls it back to 2.
    EXPECT_EQ(f.GetPosition(), 2u);
    EXPECT_EQ(f.GetLength(), 2u);
    f.Close();
    // Close drops the bytes, so GetData has to be called before it.
    EXPECT_TRUE(f.GetData().empty());
}

TEST(CMemFileTest, StartsAtTheBeginningOfCopiedBytes)
{
    const BYTE bytes[] = {1, 2, 3};
    // Bytes given at construction are ready to read from position 0; writing them instead would
    // leave the position at 3 and need a rewind.
    CMemFile f(bytes, 3);
    BYTE out[3] = {};
    EXPECT_EQ(f.Read(out, 3), 3u);
    EXPECT_EQ(out[2], 3);
    CMemFile g(std::vector<BYTE>{9, 8});
    EXPECT_EQ(g.GetPosition(), 0u);
    EXPECT_EQ(g.GetLength(), 2u);
    EXPECT_TRUE(g.GetFilePath().IsEmpty());
}

} // namespace
