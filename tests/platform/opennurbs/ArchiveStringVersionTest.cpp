/*
 * Tests how a binary archive stores strings, version numbers and versioned chunks, and how it
 * judges counts before reading. Writers fill a memory archive whose bytes are compared with
 * records built by hand, and readers get such records back, whole or damaged. Strings are read
 * both inside a chunk, where the chunk limits the count, and outside, where the whole store does.
 * Refusals are checked for what they leave behind as well: an untouched string, an empty archive
 * or a usable read position.
 */
#include "ChunkedRecord.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_wString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Reads one string from bytes placed in a chunk.
bool ReadStringInChunk(const Bytes& bytes, ON_wString& s)
{
    MemoryArchive r(ON::read, WrapInChunk(bytes));
    unsigned int typecode = 0;
    int length = 0;
    if (!r.BeginRead3dmChunk(&typecode, &length))
        return false;
    const bool ok = r.ReadString(s);
    // EndRead3dmChunk comes first in the condition so that the chunk is closed even when the
    // string was refused; the other way round, a false ok would skip it.
    return r.EndRead3dmChunk() && ok;
}

// Holds the expected units apart from the wide text, because wchar_t has two bytes on some
// platforms and four on others, where a character outside the basic plane is one wchar_t but two
// units.
struct StringCase {
    const wchar_t* text;
    std::u16string utf16;
};

TEST(ONArchiveString, WritesUtf16UnitsWithTheTerminatorCounted)
{
    const StringCase cases[] = {
        {L"", u""},
        {L"Ab", u"Ab"},
        {L"\u65E5\u672C", u"\u65E5\u672C"},
        // Outside the basic plane: a surrogate pair, two units.
        {L"x\U0001F600", u"x\U0001F600"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.utf16.size());
        bool ok = false;
        MemoryArchive a(ON::write);
        ok = a.WriteString(ON_wString(c.text));
        ASSERT_TRUE(ok);
        EXPECT_EQ(a.Bytes(), Utf16Record(c.utf16));

        // Filled beforehand, so that reading the empty string has to clear it to pass.
        ON_wString back(L"stale");
        ASSERT_TRUE(ReadStringInChunk(a.Bytes(), back));
        EXPECT_EQ(back, ON_wString(c.text));
    }
}

// Malformed text is mended and not refused: an unpaired surrogate becomes U+FFFD, and the last
// counted unit is dropped as the terminator whatever its value, so a count of 2 with 0x41, 0x42
// gives "A".
TEST(ONArchiveString, ReadingRepairsWhatTheFileGotWrong)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"lone high surrogate", OnTest::RecordBytes().U32(3).Append(Units16({0x41, 0xD800, 0})).Get(),
         L"A\uFFFD"},
        {"lone low surrogate", OnTest::RecordBytes().U32(2).Append(Units16({0xDC00, 0})).Get(), L"\uFFFD"},
        {"terminator not zero", OnTest::RecordBytes().U32(2).Append(Units16({0x41, 0x42})).Get(), L"A"},
        {"only the terminator", OnTest::RecordBytes().U32(1).Append(Units16({0})).Get(), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ON_wString s;
        ASSERT_TRUE(ReadStringInChunk(c.bytes, s));
        EXPECT_EQ(s.String(), c.expected);
    }
}

TEST(ONArchiveString, RefusesCountsTheChunkCannotHold)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // A count of 3 needs six bytes where four follow, and 0x7FFFFFFF units need more bytes than a
    // signed 32-bit int can express. The last case has only two bytes, fewer than the count
    // itself.
    const Case cases[] = {
        {"one unit short", OnTest::RecordBytes().U32(3).Append(Units16({0x41, 0})).Get()},
        {"huge count", OnTest::RecordBytes().U32(0x7FFFFFFF).Append(Units16({0x41, 0})).Get()},
        {"count but no units", OnTest::RecordBytes().U32(2).Get()},
        {"no count", Units16({0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused read must leave the caller's string as it was.
        ON_wString s(L"kept");
        MemoryArchive r(ON::read, WrapInChunk(c.bytes));
        unsigned int typecode = 0;
        int length = 0;
        ASSERT_TRUE(r.BeginRead3dmChunk(&typecode, &length));
        EXPECT_FALSE(r.ReadString(s));
        EXPECT_EQ(s, ON_wString(L"kept"));
    }
}

TEST(ONWString, ComparesWithWideTextAndKeepsEmbeddedZeros)
{
    const ON_wString ab(L"Ab");
    EXPECT_TRUE(ab == L"Ab");
    EXPECT_TRUE(ab != L"A");
    // A null pointer counts as the empty string, in comparison as in construction.
    EXPECT_TRUE(ON_wString() == nullptr);
    EXPECT_TRUE(ON_wString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
    // The length is given because a plain literal would end at the embedded zero. Comparison has
    // to look past that zero too, or this would equal "a".
    const ON_wString zero(std::wstring(L"a\0b", 3));
    EXPECT_EQ(zero.Length(), 3);
    EXPECT_NE(zero, ON_wString(L"a"));
    EXPECT_EQ(ab[1], L'b');
    // Indexing at the length gives the terminator, as with a C string.
    EXPECT_EQ(ab[2], L'\0');
}

TEST(ONArchiveString, OutsideAnyChunkTheStoreBoundsTheCount)
{
    // openNURBS gives an archive that is not a 3dm file records outside any
    // chunk (a material's, strings among them): what the store holds is read,
    // a count the store cannot hold is refused before anything is allocated.
    struct Case {
        const char* what;
        Bytes bytes;
        bool read;
        std::wstring expected;
    };
    const Case cases[] = {
        {"one letter", Utf16Record(u"W"), true, L"W"},
        {"Japanese", Utf16Record(u"\u6728\u6750"), true, L"\u6728\u6750"},
        {"followed by more", OnTest::RecordBytes().Append(Utf16Record(u"Ab")).U32(7).Get(), true, L"Ab"},
        {"one unit short", OnTest::RecordBytes().U32(3).Append(Units16({0x41, 0})).Get(), false, L""},
        {"huge count", OnTest::RecordBytes().U32(0x0EFFFFFF).Append(Units16({0x41, 0})).Get(), false, L""},
        {"count but no units", OnTest::RecordBytes().U32(2).Get(), false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryArchive r(ON::read, c.bytes);
        ON_wString s(L"kept");
        ASSERT_EQ(r.ReadString(s), c.read);
        EXPECT_EQ(s.String(), c.read ? c.expected : std::wstring(L"kept"));
        if (c.read) { // the archive stands after the string
            // Four bytes of count, then two for each unit and the terminator: "Ab" ends at 4 + 2 *
            // 3 = 10, before the extra int. The wide length serves as the unit count because no
            // text here needs a surrogate pair.
            EXPECT_EQ(r.CurrentPosition(), 4 + 2 * (c.expected.size() + 1));
        }
    }
}

TEST(ONArchiveVersion, ChunkVersionIsOneByteMajorTimesSixteenPlusMinor)
{
    const struct {
        int major, minor;
        unsigned char byte;
    } cases[] = {{1, 0, 0x10}, {1, 1, 0x11}, {2, 0, 0x20}, {0, 15, 0x0F}, {15, 15, 0xFF}};
    for (const auto& c : cases) {
        MemoryArchive a(ON::write);
        ASSERT_TRUE(a.Write3dmChunkVersion(c.major, c.minor));
        EXPECT_EQ(a.Bytes(), Bytes{c.byte});
        MemoryArchive r(ON::read, a.Bytes());
        // Start at -1 so that a part read as 0 differs from one never written.
        int major = -1, minor = -1;
        ASSERT_TRUE(r.Read3dmChunkVersion(&major, &minor));
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
    MemoryArchive a(ON::write);
    // Each part has four bits, so 15 is the largest that fits. A refused version must not leave a
    // byte behind.
    EXPECT_FALSE(a.Write3dmChunkVersion(16, 0));
    EXPECT_FALSE(a.Write3dmChunkVersion(1, 16));
    EXPECT_FALSE(a.Write3dmChunkVersion(-1, 0));
    EXPECT_TRUE(a.Bytes().empty());
}

TEST(ONArchiveVersion, VersionedChunkStartsWithTwoInts)
{
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 3));
    ASSERT_TRUE(a.WriteInt(77));
    ASSERT_TRUE(a.EndWrite3dmChunk());
    // typecode, length 16 (three ints and the CRC), 1, 3, 77, CRC.
    const Bytes head = OnTest::RecordBytes().U32(TCODE_ANONYMOUS_CHUNK).U32(16).Int(1).Int(3).Int(77).Get();
    // The four bytes of the CRC are counted here, but their value is not compared.
    ASSERT_EQ(a.Bytes().size(), head.size() + 4);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), a.Bytes().begin()));

    MemoryArchive r(ON::read, a.Bytes());
    int major = 0, minor = 0, value = 0;
    // The wrong typecode leaves the archive at the chunk, ready for the
    // right one.
    EXPECT_FALSE(r.BeginRead3dmChunk(TCODE_OPENNURBS_CLASS_DATA, &major, &minor));
    EXPECT_EQ(r.CurrentPosition(), 0u);
    ASSERT_TRUE(r.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 3);
    ASSERT_TRUE(r.ReadInt(&value));
    EXPECT_EQ(value, 77);
    EXPECT_TRUE(r.EndRead3dmChunk());
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONArchiveVersion, VersionedChunkRefusesBadArgumentsAndBadVersions)
{
    MemoryArchive a(ON::write);
    // The major version starts at 1 and the minor at 0. All four calls must fail before writing,
    // since a typecode already in the store could not be taken back.
    EXPECT_FALSE(a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0, 0));
    EXPECT_FALSE(a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, -1));
    EXPECT_FALSE(a.BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, 1, 0)); // short chunk
    EXPECT_FALSE(a.BeginWrite3dmChunk(0u, 1, 0));
    EXPECT_TRUE(a.Bytes().empty());

    // A chunk whose major version is 0, followed by a marker int.
    MemoryArchive w(ON::write);
    // This overload writes no version, so the two ints that follow can stand for version 0.0,
    // which the versioned one refuses to write.
    w.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0);
    w.WriteInt(0);
    w.WriteInt(0);
    w.EndWrite3dmChunk();
    w.WriteInt(99);
    MemoryArchive r(ON::read, w.Bytes());
    int major = 0, minor = 0, marker = 0;
    EXPECT_FALSE(r.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor));
    // The bad chunk was passed over.
    ASSERT_TRUE(r.ReadInt(&marker));
    EXPECT_EQ(marker, 99);
}

TEST(ONArchiveCount, CountFitsInWhatIsLeftOfTheChunk)
{
    MemoryArchive r(ON::read, WrapInChunk(Bytes(20, 0)));
    EXPECT_FALSE(r.CountFitsInChunk(0, 8)); // no chunk open yet
    unsigned int typecode = 0;
    int length = 0;
    ASSERT_TRUE(r.BeginRead3dmChunk(&typecode, &length));
    int skip = 0;
    ASSERT_TRUE(r.ReadInt(&skip)); // 16 data bytes left
    // Two items of eight bytes fill the 16 exactly and fit; three need 24.
    EXPECT_TRUE(r.CountFitsInChunk(2, 8));
    EXPECT_FALSE(r.CountFitsInChunk(3, 8));
    EXPECT_TRUE(r.CountFitsInChunk(16, 1));
    EXPECT_FALSE(r.CountFitsInChunk(-1, 8));
    // Multiplied in 64 bits, this count times 8 would wrap round to -8 and seem to fit, so the
    // check must not rely on the plain product.
    EXPECT_FALSE(r.CountFitsInChunk(0x7FFFFFFFFFFFFFFF, 8));
    // Nothing always fits in an open chunk, while the same count was refused above before one was
    // open.
    EXPECT_TRUE(r.CountFitsInChunk(0, 8));
}

} // namespace
