/*
 * Exercises the zip writer and reader wrappers on real files in a temporary folder, with minizip's
 * own calls doing the entry work on the handles the wrappers hand out. A typical test opens a
 * writer, passes its handle to AddEntry, closes the writer or lets it go out of scope, then opens
 * a reader on the same path and collects everything through ReadArchive. The order matters: an
 * archive must be finished before a reader can open it, and the sharing test uses exactly that to
 * find out whether somebody still holds it. Other tests damage, truncate or misplace files to see
 * how opening fails.
 */
#include "core/base/PKZipReader.h"
#include "core/base/PKZipWriter.h"

#include "platform/mfc/CString.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using VyTest::ReadBytes;
using VyTest::TempFolder;
using VyTest::WriteBytes;

std::wstring Wide(const std::string& utf8Path)
{
    return CString(utf8Path.c_str()).GetString();
}

// A failed ASSERT in here returns from this helper only; the calling test records the failure but
// goes on. Passing 0 as the method stores the bytes uncompressed, which the damage test relies on
// to find them in the file.
void AddEntry(void* zip, const std::string& name, const std::string& content, int method = Z_DEFLATED)
{
    // The zeroed info holds no date and no attributes, so the archive's bytes do not depend on
    // when the test runs.
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    // Folder entries and empty files have nothing to write; opening and closing the entry is
    // enough to record it with length zero.
    if (!content.empty())
    {
        ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
    }
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
}

// Entries are keyed by name, so their order in the archive does not matter to a comparison, and a
// repeated name would keep only the last content.
struct ArchiveContents
{
    std::map<std::string, std::string> entries;
    std::string comment;
    bool intact = true;   // every entry read without error and with its checksum
};

ArchiveContents ReadArchive(void* unz)
{
    ArchiveContents contents;
    // The zip format holds the comment's length in 16 bits, at most 65535 bytes, so this buffer
    // takes any comment whole.
    char comment[70000];
    const int commentLength = unzGetGlobalComment(unz, comment, sizeof comment);
    // Zero means no comment and a negative value is a minizip error; both leave the text empty.
    if (commentLength > 0)
        contents.comment.assign(comment, static_cast<std::size_t>(commentLength));
    for (int status = unzGoToFirstFile(unz); status == UNZ_OK; status = unzGoToNextFile(unz))
    {
        unz_file_info64 info{};
        char name[1024];
        // An entry that cannot be described or opened ends the walk; those gathered before it stay
        // in the result.
        if (unzGetCurrentFileInfo64(unz, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(unz) != UNZ_OK)
        {
            contents.intact = false;
            break;
        }
        std::string data;
        char buffer[4096];
        int count = 0;
        // Each call gives at most 4096 bytes; zero marks the end of the entry and a negative count
        // an error, so the sign must survive until the check after the loop.
        while ((count = unzReadCurrentFile(unz, buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<std::size_t>(count));
        // minizip compares the checksum when the entry is closed, so a damaged stored entry can
        // read without error and fail only here. The size is compared with the one in the
        // directory as well.
        if (count < 0 || unzCloseCurrentFile(unz) != UNZ_OK || data.size() != info.uncompressed_size)
            contents.intact = false;
        contents.entries[name] = data;
    }
    return contents;
}

// The fixed seed gives the same bytes on every run. They hardly compress, so a deflated entry made
// of them stays about as long as its input.
std::string RandomBytes(std::size_t count)
{
    std::mt19937 engine(11);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

// GoogleTest builds a new fixture object for each test, so no two tests share a folder object.
class PKZipTest : public ::testing::Test
{
protected:
    TempFolder folder;
};

TEST_F(PKZipTest, WritesAndReadsAnArchiveOfSeveralEntriesFoldersAndEmptyFiles)
{
    const std::string path = folder.File("new/sub folder/\xE9\x83\xA8\xE5\x93\x81.zip");   // 部品.zip
    // The 200 KiB entry takes 50 reads of 4096 bytes in ReadArchive, so joining the pieces is
    // tested too. The name with a trailing slash is a folder entry without data.
    const std::map<std::string, std::string> expected = {
        {"readme.txt", "Orvath archive\r\n"},
        {"folder/", ""},
        {"folder/data.bin", RandomBytes(200 * 1024)},
        {"empty.txt", ""},
        {"\xE6\x97\xA5\xE6\x9C\xAC/\xE5\x90\x8D\xE5\x89\x8D.txt", "\xE5\x90\x8D"},   // 日本/名前.txt
    };
    {
        Vy::PKZipWriter writer;
        EXPECT_EQ(writer.GetHandle(), nullptr);
        void* handle = writer.OpenZip(Wide(path));   // the folders do not exist yet
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(writer.GetHandle(), handle);
        for (const auto& [name, content] : expected)
            AddEntry(handle, name, content);
        // Set after the entries were written and still expected in the file, so the comment has to
        // be taken when the archive is closed, not when it is opened.
        writer.SetComment("global comment");
        EXPECT_TRUE(writer.CloseZip());
        EXPECT_EQ(writer.GetHandle(), nullptr);
        EXPECT_TRUE(writer.CloseZip());   // closing again does nothing
    }

    Vy::PKZipReader reader;
    void* handle = reader.OpenZip(Wide(path));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(reader.GetHandle(), handle);
    const ArchiveContents contents = ReadArchive(handle);
    EXPECT_TRUE(contents.intact);
    EXPECT_EQ(contents.entries, expected);
    EXPECT_EQ(contents.comment, "global comment");
    EXPECT_TRUE(reader.CloseZip());
    EXPECT_EQ(reader.GetHandle(), nullptr);
}

TEST_F(PKZipTest, DestructorAndReopeningFinishTheOpenArchive)
{
    const std::string first = folder.File("first.zip");
    const std::string second = folder.File("second.zip");
    {
        Vy::PKZipWriter writer;
        // Set before any archive is open; both archives below must carry it, so neither opening
        // nor finishing one may clear it.
        writer.SetComment("kept across opens");
        AddEntry(writer.OpenZip(Wide(first)), "a.txt", "A");
        AddEntry(writer.OpenZip(Wide(second)), "b.txt", "B");   // finishes first.zip
    }   // the destructor finishes second.zip

    // Neither archive was closed explicitly, so being readable with exactly its own entry shows
    // that the reopening and the destructor each finished one.
    for (const auto& [path, name] : {std::pair{first, "a.txt"}, std::pair{second, "b.txt"}})
    {
        Vy::PKZipReader reader;
        ASSERT_NE(reader.OpenZip(Wide(path)), nullptr) << path;
        const ArchiveContents contents = ReadArchive(reader.GetHandle());
        EXPECT_TRUE(contents.intact);
        EXPECT_EQ(contents.entries.size(), 1u);
        EXPECT_EQ(contents.entries.count(name), 1u);
        EXPECT_EQ(contents.comment, "kept across opens");
    }
}

// An archive is readable only once its writer has finished it (central
// directory written).
bool Finished(const std::string& path)
{
    // Looks from outside, through a separate reader, so the answer does not depend on what the
    // writer says about itself.
    Vy::PKZipReader probe;
    return probe.OpenZip(Wide(path)) != nullptr;
}

TEST_F(PKZipTest, WriterCopiesShareTheArchiveAndTheLastOneFinishesItWithItsComment)
{
    const std::string path = folder.File("shared.zip");
    const std::string other = folder.File("other.zip");
    // Declared outside the block so that it outlives the other two writers and ends up as the only
    // holder.
    Vy::PKZipWriter last;
    {
        Vy::PKZipWriter original;
        original.SetComment("original's");
        ASSERT_NE(original.OpenZip(Wide(path)), nullptr);
        AddEntry(original.GetHandle(), "first.txt", "1");

        Vy::PKZipWriter copy(original);
        EXPECT_EQ(copy.GetHandle(), original.GetHandle());
        // Gives this writer an archive of its own first, so that the assignment below has
        // something to finish before it takes the shared one.
        AddEntry(last.OpenZip(Wide(other)), "own.txt", "own");
        last = copy;   // finishes other.zip, which only `last` held
        EXPECT_TRUE(Finished(other));
        EXPECT_EQ(last.GetHandle(), original.GetHandle());
        // The archive was opened under another comment; this later one, set through a different
        // holder, is what the file must end with.
        last.SetComment("last's");
        EXPECT_TRUE(original.CloseZip());   // gives up its share only
        EXPECT_EQ(original.GetHandle(), nullptr);
    }   // the copy lets go too
    // Two of the three holders are gone by now, one by closing and one by its destructor, yet the
    // directory must not have been written.
    EXPECT_FALSE(Finished(path));
    AddEntry(last.GetHandle(), "second.txt", "2");   // still open and usable
    EXPECT_TRUE(last.CloseZip());
    EXPECT_EQ(last.GetHandle(), nullptr);

    Vy::PKZipReader reader;
    ASSERT_NE(reader.OpenZip(Wide(path)), nullptr);
    const ArchiveContents contents = ReadArchive(reader.GetHandle());
    EXPECT_TRUE(contents.intact);
    // The first entry was added through the original and the second through the last holder; both
    // must be in the one archive.
    EXPECT_EQ(contents.entries, (std::map<std::string, std::string>{{"first.txt", "1"}, {"second.txt", "2"}}));
    EXPECT_EQ(contents.comment, "last's");
}

TEST_F(PKZipTest, ReaderCopiesShareTheArchiveUntilTheLastLetsGo)
{
    const std::string path = folder.File("read.zip");
    {
        // The block ends the writer's life before any reader opens the file; without that the
        // archive would not be finished.
        Vy::PKZipWriter writer;
        AddEntry(writer.OpenZip(Wide(path)), "entry.txt", "content");
    }
    Vy::PKZipReader kept;
    {
        Vy::PKZipReader original;
        ASSERT_NE(original.OpenZip(Wide(path)), nullptr);
        Vy::PKZipReader copy(original);
        EXPECT_EQ(copy.GetHandle(), original.GetHandle());
        kept = copy;
        const Vy::PKZipReader& alias = kept;
        kept = alias;   // self-assignment keeps the share
        EXPECT_EQ(kept.GetHandle(), original.GetHandle());
    }
    // The original and the copy have been destroyed here, so the handle is kept alive by this
    // reader alone.
    ASSERT_NE(kept.GetHandle(), nullptr);
    const ArchiveContents contents = ReadArchive(kept.GetHandle());
    EXPECT_TRUE(contents.intact);
    EXPECT_EQ(contents.entries, (std::map<std::string, std::string>{{"entry.txt", "content"}}));
    EXPECT_TRUE(kept.CloseZip());
}

TEST_F(PKZipTest, ReaderReopeningSwitchesArchives)
{
    for (const char* name : {"x.zip", "y.zip"})
    {
        Vy::PKZipWriter writer;
        // Each archive's one entry bears the archive's own name, so the entry found later tells
        // which file is really open.
        AddEntry(writer.OpenZip(Wide(folder.File(name))), name, name);
        ASSERT_TRUE(writer.CloseZip());
    }
    Vy::PKZipReader reader;
    ASSERT_NE(reader.OpenZip(Wide(folder.File("x.zip"))), nullptr);
    ASSERT_NE(reader.OpenZip(Wide(folder.File("y.zip"))), nullptr);
    EXPECT_EQ(ReadArchive(reader.GetHandle()).entries.count("y.zip"), 1u);
    // A failed opening does not fall back to the archive that was open: the reader has let go of
    // y.zip and holds nothing.
    EXPECT_EQ(reader.OpenZip(Wide(folder.File("missing.zip"))), nullptr);
    EXPECT_EQ(reader.GetHandle(), nullptr);
}

TEST_F(PKZipTest, WriterWithoutFolderPartCreatesInTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is put back before the test ends and
    // its temporary folder goes away.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    {
        Vy::PKZipWriter writer;
        // EXPECT lets the test run on to the line that restores the current folder; an ASSERT
        // would return early and leave later tests in this one.
        EXPECT_NE(writer.OpenZip(L"plain.zip"), nullptr);
        EXPECT_TRUE(writer.CloseZip());
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "plain.zip"));
}

TEST_F(PKZipTest, WriterThatCannotCreateItsFolderOrFileStaysClosed)
{
    // A plain file now stands where the path below needs a folder, so creating that folder must
    // fail.
    WriteBytes(folder.File("a file"), "not a folder");
    Vy::PKZipWriter writer;
    EXPECT_EQ(writer.OpenZip(Wide(folder.File("a file/inner/x.zip"))), nullptr);
    EXPECT_EQ(writer.GetHandle(), nullptr);
    EXPECT_EQ(writer.OpenZip(Wide(folder.Path().string())), nullptr);   // an existing folder as file
    EXPECT_EQ(writer.OpenZip(L""), nullptr);
    // The path has a zero character inside, as in "x.zip", zero, "y". Cut at the zero it would
    // name x.zip, and the next check makes sure no such file was created.
    EXPECT_EQ(writer.OpenZip(Wide(folder.File("x.zip")) + std::wstring(1, L'\0') + L"y"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.zip")));
    EXPECT_TRUE(writer.CloseZip());
}

TEST_F(PKZipTest, CommentsTheReaderCouldNotFindItsWayPastAreRefused)
{
    Vy::PKZipWriter writer;
    writer.SetComment("first");
    EXPECT_THROW(writer.SetComment(std::string(Vy::PKZipWriter::kMaxCommentBytes + 1, 'c')), std::invalid_argument);
    // 65535 is the most the format's 16-bit length can express, and it is refused too, so the
    // writer's limit lies below the format's.
    EXPECT_THROW(writer.SetComment(std::string(65535, 'c')), std::invalid_argument);
    // The explicit length of 3 keeps the zero inside the string; without it the text would end
    // after "a".
    EXPECT_THROW(writer.SetComment(std::string("a\0b", 3)), std::invalid_argument);

    // Writes an archive of one entry with the writer's comment and reads the
    // comment back.
    const std::string path = folder.File("c.zip");
    // Every call overwrites the same file and uses whatever comment the writer holds at that time.
    // EXPECT is used because ASSERT works only in functions that return void. An archive that
    // cannot be opened gives a marker text, so it cannot be mistaken for one with an empty
    // comment.
    auto roundTrip = [&]() -> std::string {
        void* zip = writer.OpenZip(Wide(path));
        EXPECT_NE(zip, nullptr);
        AddEntry(zip, "e.txt", "e");
        EXPECT_TRUE(writer.CloseZip());
        Vy::PKZipReader reader;
        if (!reader.OpenZip(Wide(path)))
            return "<not readable>";
        return ReadArchive(reader.GetHandle()).comment;
    };
    EXPECT_EQ(roundTrip(), "first");   // the refused comments changed nothing

    // Exactly the limit must be accepted by the writer and still be found by the reader; one byte
    // more was refused above.
    const std::string longest(Vy::PKZipWriter::kMaxCommentBytes, 'L');
    writer.SetComment(longest);
    EXPECT_EQ(roundTrip(), longest);
}

TEST_F(PKZipTest, ArchiveWithoutEntriesIsWrittenButMinizipCannotOpenIt)
{
    const std::string path = folder.File("empty.zip");
    Vy::PKZipWriter writer;
    // This text is 14 bytes long, which is the 0x0e in the expected bytes, low byte first. The end
    // record is 4 bytes of signature, 16 zero bytes for counts, size and offset, and 2 of comment
    // length: 22 bytes, then the comment, 36 in all.
    writer.SetComment("nothing inside");
    ASSERT_NE(writer.OpenZip(Wide(path)), nullptr);
    ASSERT_TRUE(writer.CloseZip());
    // A valid archive: the end record alone, with the comment.
    EXPECT_EQ(ReadBytes(path), std::string("PK\x05\x06", 4) + std::string(16, '\0') + "\x0e" + std::string(1, '\0') +
                                   "nothing inside");
    Vy::PKZipReader reader;
    EXPECT_EQ(reader.OpenZip(Wide(path)), nullptr);
}

TEST_F(PKZipTest, DamagedArchivesAreRefusedOrFailTheirChecks)
{
    const std::string path = folder.File("good.zip");
    // Stored without compression, this text appears literally in the file, so the test can search
    // for it to learn where the entry's data lies.
    const std::string stored = "stored entry content that the test damages";
    {
        Vy::PKZipWriter writer;
        void* zip = writer.OpenZip(Wide(path));
        ASSERT_NE(zip, nullptr);
        AddEntry(zip, "stored.txt", stored, 0);
        // The random half cannot shrink, so the packed data is well over 30000 bytes long and the
        // second damage position below falls inside it.
        AddEntry(zip, "packed.bin", RandomBytes(50000) + std::string(50000, 'z'));
        ASSERT_TRUE(writer.CloseZip());
    }
    const std::string good = ReadBytes(path);

    // Without its directory the archive cannot be opened.
    for (const std::string& bytes : {good.substr(0, good.size() - 10), good.substr(0, good.size() / 2),
                                     std::string("PK\x03\x04 not really"), std::string()})
    {
        // The cases are an end record that lost 10 of its 22 bytes, a file cut in the middle of
        // the packed entry, a bare entry signature with other text, and an empty file.
        WriteBytes(folder.File("bad.zip"), bytes);
        Vy::PKZipReader reader;
        EXPECT_EQ(reader.OpenZip(Wide(folder.File("bad.zip"))), nullptr) << bytes.size();
    }

    // Damaged entry data opens, but its reading fails.
    for (const std::size_t index : {good.find(stored) + 5, good.find(stored) + stored.size() + 30000})
    {
        std::string bytes = good;
        // XOR with a nonzero value always changes the byte, whatever it was. The first position is
        // the sixth byte of the stored text, the second lies in the packed entry.
        bytes[index] = static_cast<char>(bytes[index] ^ 0x21);
        WriteBytes(folder.File("bad.zip"), bytes);
        Vy::PKZipReader reader;
        // The directory at the end is untouched, so opening succeeds and the damage shows only
        // when the entries are read.
        ASSERT_NE(reader.OpenZip(Wide(folder.File("bad.zip"))), nullptr);
        EXPECT_FALSE(ReadArchive(reader.GetHandle()).intact) << index;
    }
}

} // namespace
