/*
 * Checks that a document survives saving and reopening, and that a save which fails leaves the old
 * file untouched and no temporary behind. A small document passes one integer through an archive
 * and can be told to throw after writing it, which places a failure in the middle of a save. The
 * tests work in a temporary folder whose entry count reveals leftovers, and read the messages from
 * a scripted back end. Failed saves and opens return FALSE and show one message, except that a
 * user cancel shows none.
 */
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A document of one number; it can be told to fail while it is written.
class NumberDocument : public CDocument {
public:
    int m_nValue = 0;
    bool m_bFail = false;     // an archive error after the number is written
    bool m_bCancel = false;   // the user stops after the number is written

    void Serialize(CArchive& ar) override
    {
        // One method serves both directions, so the order of the values written and read has to
        // stay the same in both branches.
        if (ar.IsStoring()) {
            ar << m_nValue;
            if (m_bCancel)
                AfxThrowUserException();
            if (m_bFail) {
                // Pushes the number out of the archive's buffer first, so the failure strikes when
                // output has already begun.
                ar.Flush();
                AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
            }
        } else {
            ar >> m_nValue;
        }
    }
};

class CDocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("orvath-doc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Entries left by an interrupted run would spoil FileCount; remove_all accepts a folder
        // that does not exist.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::wstring PathOf(const char* name) const { return CString::FromUtf8((m_dir / name).string()).GetString(); }
    std::string Bytes(const char* name) const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        // These iterators hand over raw bytes without skipping white space. A file that cannot be
        // opened gives an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts entries of every kind, links and FIFOs included, but does not look into subfolders.
    size_t FileCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {})); }

    fs::path m_dir;
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
};

} // namespace

TEST_F(CDocumentFileTest, SaveAndOpenRoundTripAndClearTheModifiedFlag)
{
    NumberDocument saved;
    // Four different bytes make the byte order visible: the file has to hold 04 03 02 01, lowest
    // byte first.
    saved.m_nValue = 0x01020304;
    saved.SetModifiedFlag();
    ASSERT_TRUE(saved.OnSaveDocument(PathOf("n.doc").c_str()));
    EXPECT_FALSE(saved.IsModified());
    EXPECT_EQ(Bytes("n.doc"), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(FileCount(), 1u) << "no temporary file is left";

    NumberDocument opened;
    ASSERT_TRUE(opened.OnOpenDocument(PathOf("n.doc").c_str()));
    EXPECT_EQ(opened.m_nValue, 0x01020304);
    EXPECT_FALSE(opened.IsModified());
    EXPECT_TRUE(ui->GetMessages().empty());
}

TEST_F(CDocumentFileTest, AFailedSaveLeavesThePreviousFileAsItWas)
{
    {
        // The unnamed stream closes at the end of the statement, so the old contents are on disk
        // before the save begins.
        std::ofstream(m_dir / "n.doc", std::ios::binary) << "previous contents";
    }
    NumberDocument failing;
    failing.m_nValue = 7;
    failing.m_bFail = true;
    failing.SetModifiedFlag();
    EXPECT_FALSE(failing.OnSaveDocument(PathOf("n.doc").c_str()));
    // The flag has to survive, because the changes still exist only in memory.
    EXPECT_TRUE(failing.IsModified());
    EXPECT_EQ(Bytes("n.doc"), "previous contents");
    EXPECT_EQ(FileCount(), 1u);
    ASSERT_EQ(ui->GetMessageTexts().size(), 1u);
    // rfind with position 0 tests for a prefix: only the operation's prompt and the cause are
    // fixed here, and whatever follows is left open.
    EXPECT_EQ(ui->GetMessageTexts()[0].rfind(L"ドキュメントを保存できませんでした。\nアーカイブ: 原因のわからないエラーです", 0), 0u);
    EXPECT_EQ(ui->GetMessages()[0].type, MB_ICONEXCLAMATION);
}

TEST_F(CDocumentFileTest, AUserCancelIsSilentAndKeepsTheFile)
{
    {
        std::ofstream(m_dir / "n.doc", std::ios::binary) << "old";
    }
    NumberDocument cancelled;
    cancelled.m_bCancel = true;
    EXPECT_FALSE(cancelled.OnSaveDocument(PathOf("n.doc").c_str()));
    // FALSE without a message is what sets a cancel apart from a failed save.
    EXPECT_TRUE(ui->GetMessages().empty());
    EXPECT_EQ(Bytes("n.doc"), "old");
    EXPECT_EQ(FileCount(), 1u);
}

TEST_F(CDocumentFileTest, FilesThatCannotBeOpenedOrCreatedAreReportedWithTheirPrompt)
{
    NumberDocument document;
    EXPECT_FALSE(document.OnOpenDocument(PathOf("missing.doc").c_str()));
    // The missing folder gives the same cause as the missing file above, but a save that cannot
    // create its file gets the prompt about a bad file name.
    EXPECT_FALSE(document.OnSaveDocument(PathOf("no-such-folder/n.doc").c_str()));
    const auto texts = ui->GetMessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind(L"ドキュメントを開けませんでした。\nファイル: 見つかりません", 0), 0u) << CString(texts[0]).ToUtf8();
    EXPECT_EQ(texts[1].rfind(L"ファイル名が正しくありません。\nファイル: 見つかりません", 0), 0u) << CString(texts[1]).ToUtf8();
}

TEST_F(CDocumentFileTest, ATruncatedFileFailsToOpenWithTheArchivesReason)
{
    {
        // Two bytes where the integer needs four, so the archive runs out in the middle of the
        // value.
        std::ofstream(m_dir / "short.doc", std::ios::binary) << "ab";
    }
    NumberDocument document;
    EXPECT_FALSE(document.OnOpenDocument(PathOf("short.doc").c_str()));
    ASSERT_EQ(ui->GetMessageTexts().size(), 1u);
    EXPECT_EQ(ui->GetMessageTexts()[0].rfind(L"ドキュメントを開けませんでした。\nアーカイブ: 値の途中でデータが終わっています", 0), 0u);
    EXPECT_TRUE(document.IsModified()) << "a failed open does not clear the flag it set";
}

// The longest names the file system takes save like any other: the
// temporary beside the file cannot then carry the whole name.
TEST_F(CDocumentFileTest, NamesAsLongAsTheFileSystemAllowsSave)
{
    std::string japanese;
    for (int i = 0; i < 83; ++i)
        japanese += "日"; // 249 bytes
    std::vector<std::string> names(3);
    // With ".doc" the three names are 255, 253 and 246 bytes long, against the usual limit of 255.
    // The last leaves nine bytes spare, so the name itself fits while a longer temporary suffix
    // would not.
    names[0].assign(251, 'a');
    names[1] = japanese;
    names[2].assign(242, 'b');
    for (std::string& name : names) {
        name += ".doc";
        SCOPED_TRACE(name.size());
        NumberDocument saved;
        saved.m_nValue = 42;
        ASSERT_TRUE(saved.OnSaveDocument(PathOf(name.c_str()).c_str()));
        NumberDocument opened;
        ASSERT_TRUE(opened.OnOpenDocument(PathOf(name.c_str()).c_str()));
        EXPECT_EQ(opened.m_nValue, 42);
        // Removed before counting, so anything still in the folder would be a forgotten temporary.
        fs::remove(m_dir / name);
        EXPECT_EQ(FileCount(), 0u) << "no temporary file is left";
    }
    EXPECT_TRUE(ui->GetMessages().empty());
}

// Saving through a link writes the file the link names and keeps the link;
// saving onto a FIFO writes into it (a reader gets the document) and keeps
// it a FIFO, and with no reader fails at once, saying so, instead of
// putting a regular file in its place.
TEST_F(CDocumentFileTest, ALinkOrAFifoAtTheNameIsWrittenThroughNotReplaced)
{
    {
        std::ofstream(m_dir / "real.doc", std::ios::binary) << "old";
    }
    // A relative target is resolved from the link's own folder, not from the current directory.
    fs::create_symlink("real.doc", m_dir / "link.doc");
    NumberDocument document;
    document.m_nValue = 0x01020304;
    ASSERT_TRUE(document.OnSaveDocument(PathOf("link.doc").c_str()));
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.doc"));
    EXPECT_EQ(Bytes("real.doc"), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(FileCount(), 2u);

    ASSERT_EQ(::mkfifo((m_dir / "fifo.doc").c_str(), 0600), 0);
    EXPECT_FALSE(document.OnSaveDocument(PathOf("fifo.doc").c_str())) << "no reader";
    EXPECT_EQ(ui->GetMessageTexts().size(), 1u);
    EXPECT_TRUE(fs::is_fifo(m_dir / "fifo.doc"));
    // O_NONBLOCK lets the reading end open before there is a writer; a blocking open would hang
    // here, as the save comes later in the same thread. The four bytes fit into the pipe, so the
    // save can finish before they are read.
    const int reader = ::open((m_dir / "fifo.doc").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(document.OnSaveDocument(PathOf("fifo.doc").c_str()));
    char bytes[8] = {};
    // There is room for eight bytes, so anything sent beyond the document's four would show.
    EXPECT_EQ(::read(reader, bytes, sizeof bytes), 4);
    ::close(reader);
    EXPECT_EQ(std::string(bytes, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_TRUE(fs::is_fifo(m_dir / "fifo.doc"));
    // The target, the link and the FIFO, with no temporary among them.
    EXPECT_EQ(FileCount(), 3u);
}
