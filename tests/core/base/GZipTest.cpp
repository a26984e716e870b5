/*
 * Packs and unpacks real files in a temporary folder and compares the resulting bytes, on disk or
 * in a queue, with what went in. The fixture gives each test a folder of its own, so listing its
 * entries shows whether a refused or in-place call left a file behind. Damaged streams are made by
 * packing a payload first and then cutting or altering the packed bytes. Where a call must fail,
 * the destination or the queue holds known content beforehand, so that a partial result would
 * show.
 */
#include "core/base/GZip.h"

#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>

namespace {

using VyTest::ReadBytes;
using VyTest::TempFolder;
using VyTest::WriteBytes;

// Such bytes hardly compress, so the packed file stays about as long as the payload. The C++
// standard fixes the sequence of mt19937 for a given seed, so a seed stands for the same content
// in every run.
std::string RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 engine(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

// Built from the range and not from a C string, so NUL bytes inside the data are kept and count in
// comparisons.
std::string AsString(const std::deque<BYTE>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// GoogleTest makes a new fixture object for each test, so no file of one test is seen by another
// and the exact folder listings hold.
class GZipTest : public ::testing::Test
{
protected:
    TempFolder folder;

    // A gzip file of payload, as the bytes on disk.
    std::string GzipOf(const std::string& payload)
    {
        const std::string plain = folder.File("payload.bin");
        const std::string packed = folder.File("payload.gz");
        WriteBytes(plain, payload);
        // An ASSERT cannot stand here, because it returns without a value and this function
        // returns a string. A failed pack is recorded and the helper goes on.
        EXPECT_TRUE(Vy::GZipCompress(plain, packed, 6));
        // The bytes must be read before the files go. Both scratch files are removed so that tests
        // which list the folder find only their own names.
        std::string bytes = ReadBytes(packed);
        std::filesystem::remove(plain);
        std::filesystem::remove(packed);
        return bytes;
    }
};

TEST_F(GZipTest, RoundTripsEveryContentAtEveryLevel)
{
    const std::string text = "solid part\r\nfacet normal 0 0 1\n";
    std::string repetitive;
    // 20000 times 31 bytes gives 620000 bytes, which the size check at the end relies on.
    for (int i = 0; i < 20000; ++i)
        repetitive += text;
    const std::pair<const char*, std::string> contents[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"Japanese text", "\xE9\x83\xA8\xE5\x93\x81\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D"},   // 部品の名前
        {"random, several blocks", RandomBytes(300 * 1024 + 7, 1)},
        {"repetitive", repetitive},
    };
    // The level is the outer loop, so the last round packs the repetitive text at level 9. The
    // file names stay the same in every round, so a call also has to replace a longer older file:
    // "empty" at level 1 follows 620000 bytes at level 0.
    for (int level : {0, 1, 6, 9})
        for (const auto& [name, payload] : contents)
        {
            SCOPED_TRACE(std::string(name) + ", level " + std::to_string(level));
            const std::string src = folder.File("src.bin");
            const std::string packed = folder.File("src.bin.gz");
            const std::string unpacked = folder.File("unpacked.bin");
            WriteBytes(src, payload);

            ASSERT_TRUE(Vy::GZipCompress(src, packed, level));
            EXPECT_TRUE(Vy::IsGzipCompressedFile(packed));
            ASSERT_TRUE(Vy::GZipDecompress(packed, unpacked));
            EXPECT_EQ(ReadBytes(unpacked), payload);

            // Declared inside the loop because the queue form appends; a shared queue would still
            // hold the earlier payloads.
            std::deque<BYTE> memory;
            ASSERT_TRUE(Vy::GZipDecompress(packed, memory));
            EXPECT_EQ(AsString(memory), payload);
        }
    // Looks at the files the last round left: 620000 bytes must pack into fewer than 31000.
    EXPECT_GT(ReadBytes(folder.File("src.bin")).size(), 20 * ReadBytes(folder.File("src.bin.gz")).size());
}

TEST_F(GZipTest, SamePathIsReplacedByItsGzipFormAndRestored)
{
    const std::string path = folder.File("scene.wrz");
    const std::string payload = "#VRML V2.0 utf8\n" + RandomBytes(100000, 2);
    WriteBytes(path, payload);

    ASSERT_TRUE(Vy::GZipCompress(path, path, 6));
    EXPECT_TRUE(Vy::IsGzipCompressedFile(path));
    // The signature test above looks at the start of the file only; this shows that the content
    // was replaced as well.
    EXPECT_NE(ReadBytes(path), payload);

    ASSERT_TRUE(Vy::GZipDecompress(path, path));
    EXPECT_EQ(ReadBytes(path), payload);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"scene.wrz"});   // no temporary file left
}

TEST_F(GZipTest, WideFormTakesJapanesePaths)
{
    const std::wstring src = folder.Path().wstring() + L"/\u90E8\u54C1.wrl";
    const std::wstring dst = folder.Path().wstring() + L"/\u90E8\u54C1.wrz";
    // These UTF-8 bytes spell the same name as the wide text above, so the wide call finds the
    // file only if it converts its path to UTF-8.
    const std::string narrowSrc = folder.File("\xE9\x83\xA8\xE5\x93\x81.wrl");
    WriteBytes(narrowSrc, "#VRML V2.0 utf8\n");

    ASSERT_TRUE(Vy::GZipCompress(src, dst, 6));
    EXPECT_FALSE(Vy::GZipCompress(src, dst + std::wstring(1, L'\0') + L"x", 6));   // NUL: another name
    std::deque<BYTE> memory;
    // Opened by its narrow UTF-8 name, which shows under what name the wide call created the file.
    ASSERT_TRUE(Vy::GZipDecompress(folder.File("\xE9\x83\xA8\xE5\x93\x81.wrz"), memory));
    EXPECT_EQ(AsString(memory), "#VRML V2.0 utf8\n");
}

TEST_F(GZipTest, LevelOutsideZeroToNineIsRefusedWithoutADestination)
{
    const std::string src = folder.File("a.txt");
    WriteBytes(src, "abc");
    // zlib itself takes -1 as a request for its default level; here it is refused like any other
    // number outside 0 to 9.
    for (int level : {10, -1, 100})
    {
        EXPECT_FALSE(Vy::GZipCompress(src, folder.File("a.gz"), level)) << level;
        EXPECT_FALSE(std::filesystem::exists(folder.File("a.gz"))) << level;
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.txt"});
}

TEST_F(GZipTest, FilesThatCannotBeUsedGiveFalse)
{
    const std::string src = folder.File("a.txt");
    WriteBytes(src, "abc");
    std::deque<BYTE> memory;
    EXPECT_FALSE(Vy::GZipCompress(folder.File("missing.txt"), folder.File("x.gz"), 6));
    EXPECT_FALSE(Vy::GZipCompress(src, folder.File("no/such/folder/x.gz"), 6));
    EXPECT_FALSE(Vy::GZipCompress(folder.Path().string(), folder.File("dir.gz"), 6));   // a folder as source
    // The length is passed so that the string keeps its NUL; as a plain literal it would end after
    // "a".
    EXPECT_FALSE(Vy::GZipCompress(src, std::string("a\0b", 3), 6));
    EXPECT_FALSE(Vy::GZipDecompress(folder.File("missing.gz"), folder.File("x.bin")));
    EXPECT_FALSE(Vy::GZipDecompress(folder.File("missing.gz"), memory));
    EXPECT_TRUE(memory.empty());
    // One listing after all the calls: none of them may have made a destination, nor the missing
    // folders on the way to one.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.txt"});
}

TEST_F(GZipTest, SignatureTest)
{
    // The first two bytes decide, in this order. Two bytes alone pass, although they are no
    // complete gzip file.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"\x1F", false},
        {"\x1F\x8B", true},
        {"\x1F\x8B\x08 and more", true},
        {"\x8B\x1F", false},
        {"plain text", false},
    };
    for (const auto& [bytes, expected] : cases)
    {
        WriteBytes(folder.File("f"), bytes);
        EXPECT_EQ(Vy::IsGzipCompressedFile(folder.File("f")), expected) << bytes.size();
    }
    EXPECT_FALSE(Vy::IsGzipCompressedFile(folder.File("missing")));
}

TEST_F(GZipTest, QueueFormAppendsToWhatTheQueueHolds)
{
    WriteBytes(folder.File("one.gz"), GzipOf("first|"));
    WriteBytes(folder.File("two.gz"), GzipOf("second"));
    std::deque<BYTE> memory;
    ASSERT_TRUE(Vy::GZipDecompress(folder.File("one.gz"), memory));
    ASSERT_TRUE(Vy::GZipDecompress(folder.File("two.gz"), memory));
    // The first file is read a second time to show that each call starts at the head of its file
    // and adds at the end of the queue.
    ASSERT_TRUE(Vy::GZipDecompress(folder.File("one.gz"), memory));
    EXPECT_EQ(AsString(memory), "first|secondfirst|");
}

TEST_F(GZipTest, DataThatIsNotGzipPassesThroughUnchanged)
{
    // zlib's reader is transparent; callers that care ask the signature test.
    WriteBytes(folder.File("plain.wrl"), "#VRML V2.0 utf8\n");
    std::deque<BYTE> memory;
    ASSERT_TRUE(Vy::GZipDecompress(folder.File("plain.wrl"), memory));
    EXPECT_EQ(AsString(memory), "#VRML V2.0 utf8\n");
}

TEST_F(GZipTest, CorruptOrTruncatedStreamsAreRefusedAndLeaveNoPartialResult)
{
    const std::string payload = "header line\n" + RandomBytes(200000, 3);
    const std::string good = GzipOf(payload);
    ASSERT_GT(good.size(), 1000u);

    // XOR with a value other than zero changes the byte whatever it was, so a flipped copy can
    // never equal the good stream.
    auto flipped = [&good](std::size_t index) {
        std::string bytes = good;
        bytes[index] = static_cast<char>(bytes[index] ^ 0x5A);
        return bytes;
    };
    // A gzip stream ends in eight bytes, the CRC-32 and then the payload length, both low byte
    // first. So size - 8 hits the checksum and size - 1 the top byte of the length. Index 2 of the
    // header names the compression method.
    const std::pair<const char*, std::string> cases[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"trailer missing", good.substr(0, good.size() - 8)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 10)},
        {"signature only", good.substr(0, 2)},
        {"wrong checksum", flipped(good.size() - 8)},
        {"wrong length", flipped(good.size() - 1)},
        {"damaged data", flipped(good.size() / 2)},
        {"unknown method", flipped(2)},
    };
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE(name);
        const std::string src = folder.File("bad.gz");
        const std::string dst = folder.File("out.bin");
        WriteBytes(src, bytes);
        WriteBytes(dst, "previous content");

        EXPECT_FALSE(Vy::GZipDecompress(src, dst));
        EXPECT_EQ(ReadBytes(dst), "previous content");

        // On failure the queue must be back at its old content, even if some blocks were inflated
        // before the damage was met.
        std::deque<BYTE> memory = {'k', 'e', 'e', 'p'};
        EXPECT_FALSE(Vy::GZipDecompress(src, memory));
        EXPECT_EQ(AsString(memory), "keep");

        std::vector<std::string> entries = folder.Entries();
        // Sorted so that the comparison does not depend on the order in which the folder lists its
        // files.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"bad.gz", "out.bin"}));
    }
}

TEST_F(GZipTest, InMemoryInflationStopsAtTheCallersBound)
{
    // 8 MiB of zeros pack into a few kilobytes: the shape of a gzip bomb.
    const std::string zeros(8u << 20, '\0');
    WriteBytes(folder.File("bomb.gz"), GzipOf(zeros));
    ASSERT_LT(std::filesystem::file_size(folder.File("bomb.gz")), 64u * 1024u);

    std::deque<BYTE> memory = {'x'};
    EXPECT_FALSE(Vy::GZipDecompress(folder.File("bomb.gz"), memory, 1u << 20));
    EXPECT_EQ(AsString(memory), "x");
    // One byte short of the payload, 8388607 against 8388608, is still refused, and nothing of it
    // stays in the queue.
    EXPECT_FALSE(Vy::GZipDecompress(folder.File("bomb.gz"), memory, zeros.size() - 1));
    EXPECT_EQ(memory.size(), 1u);

    // The bound counts the bytes of this call only, and may be met exactly.
    ASSERT_TRUE(Vy::GZipDecompress(folder.File("bomb.gz"), memory, zeros.size()));
    EXPECT_EQ(memory.size(), zeros.size() + 1);
}

} // namespace
