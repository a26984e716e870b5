// Volume headers: the ".tsv" form, the MetaImage and VG Studio forms, and
// the sizes in a file name, with the checks that keep a hostile header from
// allocating or reading what is not there.
#include "tests/support/ExpectErrors.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/IOPathManager.h"
#include "volume/import/MHDReader.h"
#include "volume/import/VolumeHeader.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <gtest/gtest.h>

#include <ios>

using namespace VyDicom;
using VolumeTest::Folder;
using Vy::Test::RuntimeErrorText;

namespace {

// A complete header: type 1, data offset 1024, sizes 4, 3 and 2, the origin, then one line for
// each axis. Tabs part the values and each line ends in CR LF, the form the writer produces.
const char kGoodTsv[] = "1\r\n1024\r\n4\t3\t2\r\n0.5\t0\t-2.5\r\n2\t0\t0\r\n0\t3\t0\r\n0\t0\t4\r\n";

TEST(TsvVolumeHeader, WritesSevenCrLfLinesWhoseNumbersReadBackExactly)
{
    Folder folder;
    VolumeHeader header;
    // Type, offset and the three sizes take the first three lines; the origin and the axis vectors
    // follow, one line each, which makes seven.
    header.type = 5;
    header.offset = 1024;
    header.shape = {512, 512, 300};
    // 0.123456789 has no exact binary form, so it reads back equal only if enough digits are
    // written. The text must still be the short one, not a tail of seventeen digits.
    header.origin = ON_3dPoint(0.123456789, 0.0, -2.5);
    // Small numbers switch to an exponent: 1e-7 is written as "1e-07".
    header.vectorX = ON_3dVector(179.2, 0.0, 1e-7);
    header.vectorY = ON_3dVector(0.0, 123456789.0, 0.0);
    header.vectorZ = ON_3dVector(0.0, 0.0, 105.0);
    WriteTsvVolumeHeader(header, folder.Wide("vol.tsv"));
    EXPECT_EQ(folder.Read("vol.tsv"), "5\r\n1024\r\n512\t512\t300\r\n0.123456789\t0\t-2.5\r\n179.2\t0\t1e-07\r\n"
                                      "0\t123456789\t0\r\n0\t0\t105\r\n");
    // A second, empty record, so that no value can match merely by being left over from writing.
    VolumeHeader read;
    ReadTsvVolumeHeader(read, folder.Path("vol.tsv"));
    EXPECT_EQ(read.type, 5u);
    EXPECT_EQ(read.offset, 1024);
    EXPECT_EQ(read.shape, (std::array<uint64_t, 3>{512, 512, 300}));
    // Compared for equality without tolerance: writing and reading must give back the very same
    // doubles.
    EXPECT_EQ(read.origin, header.origin);
    EXPECT_EQ(read.vectorX, header.vectorX);
    EXPECT_EQ(read.vectorY, header.vectorY);
}

TEST(TsvVolumeHeader, ReadsLfLinesAndIgnoresTrailingValues)
{
    Folder folder;
    // Three lines carry more than they need: a fourth size, a fourth origin value and a word after
    // the last axis. The first three values are taken and the rest is not even checked for being a
    // number.
    folder.Write("a.tsv", "0\n7\n4 3 2 99\n1 2 3 4\n2 0 0\n0 3 0\n0 0 4 extra\n");
    VolumeHeader header;
    ReadTsvVolumeHeader(header, folder.Path("a.tsv"));
    EXPECT_EQ(header.offset, 7);
    EXPECT_EQ(header.shape, (std::array<uint64_t, 3>{4, 3, 2}));
    // The origin line is "1 2 3 4", so z is its third value and the 4 is dropped.
    EXPECT_DOUBLE_EQ(header.origin.z, 3.0);
}

// Sizes and offsets that must not reach an allocation: each is refused, and
// the record keeps what it held.
TEST(TsvVolumeHeader, RefusesNegativeHugeAndOverflowingFields)
{
    struct Case
    {
        const char* name;
        const char* text;
        // Two kinds of failure are told apart: a number that is readable but out of range gives a
        // runtime error with a fixed text, while a missing or unreadable one gives a stream
        // failure.
        const char* error;   // null: the stream failure
    };
    // The overflow case multiplies 2^32 by 2^32 by 2, which is 2^65 and wraps to 0 in 64 bits, so
    // a plain product would look like a tiny volume. The size beyond 64 bits is above the largest
    // value, about 1.8e19. An offset may be at most 65535.
    const Case cases[] = {
        {"negative size", "0\n0\n-1\t3\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", kInvalidHeaderNumber},
        {"zero size", "0\n0\n0\t3\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", kInvalidVolumeSize},
        {"size beyond 64 bits", "0\n0\n99999999999999999999\t3\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", kInvalidHeaderNumber},
        {"product overflows", "1\n0\n4294967296\t4294967296\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", kInvalidVolumeSize},
        {"negative offset", "0\n-1\n4\t3\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", kInvalidHeaderNumber},
        {"offset above 65535", "0\n65536\n4\t3\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", kInvalidHeaderNumber},
        {"negative type", "-1\n0\n4\t3\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", kInvalidHeaderNumber},
        {"two sizes", "0\n0\n4\t3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", nullptr},
        {"missing line", "0\n0\n4\t3\t2\n0 0 0\n1 0 0\n0 1 0\n", nullptr},
        {"word for a number", "0\n0\n4\t3\t2\n0 zero 0\n1 0 0\n0 1 0\n0 0 1\n", nullptr},
    };
    Folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("bad.tsv", c.text);
        VolumeHeader header;
        header.shape = {9, 9, 9};
        if (c.error) {
            EXPECT_EQ(RuntimeErrorText([&] { ReadTsvVolumeHeader(header, folder.Path("bad.tsv")); }), c.error);
        } else {
            EXPECT_THROW(ReadTsvVolumeHeader(header, folder.Path("bad.tsv")), std::ios_base::failure);
        }
        EXPECT_EQ(header.shape, (std::array<uint64_t, 3>{9, 9, 9}));
    }
    VolumeHeader header;
    // A file that does not exist fails in the same way as one that breaks off, so callers need a
    // single handler for both.
    EXPECT_THROW(ReadTsvVolumeHeader(header, folder.Path("missing.tsv")), std::ios_base::failure);
}

// A header that lacks a line or holds no number where one should be names
// the file and the line, never the stream's own words.
TEST(TsvVolumeHeader, AMissingLineOrNumberNamesTheFileAndTheLine)
{
    const struct
    {
        const char* name;
        const char* text;
        // Lines are counted from 1. The name of the file comes from the loop, because the folder
        // differs from run to run.
        const char* where; // in the message, after the path
    } cases[] = {
        {"NaN axis", "0\n0\n4\t3\t2\n0 0 0\nnan 0 0\n0 1 0\n0 0 1\n", ", line 5: \"nan\" is not a number"},
        {"infinite origin", "0\n0\n4\t3\t2\n0 inf 0\n1 0 0\n0 1 0\n0 0 1\n", ", line 4: \"inf\" is not a number"},
        {"missing line", "0\n0\n4\t3\t2\n0 0 0\n1 0 0\n0 1 0\n", ", line 7: the line is missing"},
        {"empty file", "", ", line 1: the line is missing"},
        {"two sizes", "0\n0\n4\t3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n", ", line 3: 2 values where 3 are needed"},
        {"blank axis", "0\n0\n4 3 2\r\n0 0 0\r\n\r\n0 1 0\r\n0 0 1\r\n", ", line 5: 0 values where 3 are needed"},
    };
    Folder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("bad.tsv", c.text);
        VolumeHeader header;
        try {
            ReadTsvVolumeHeader(header, folder.Path("bad.tsv"));
            // Reached only when no exception came; without it a header that is wrongly accepted
            // would pass the test unnoticed.
            ADD_FAILURE() << "read";
        } catch (const std::ios_base::failure& failure) {
            const std::string text = failure.what();
            // Searched for rather than compared whole, since the library may add its own error
            // text to what() of a stream failure.
            EXPECT_NE(text.find("volume header " + folder.Path("bad.tsv") + c.where), std::string::npos) << text;
            // This is how the standard library's own wording begins when a stream throws by
            // itself; it would tell the user nothing about the header.
            EXPECT_EQ(text.find("basic_ios"), std::string::npos) << text;
        }
    }
}

TEST(RawFileNameConvention, ReadsTypeSizesAndSpacingFromThreeConsecutiveParts)
{
    struct Case
    {
        const char* name;
        uint32_t type;
        std::array<uint64_t, 3> shape;
        double pitch;
        // Null for a name that must be accepted; type, sizes and pitch are looked at only then.
        const char* error;
    };
    // The name is split at '-', and the type is looked for after a leading part, so
    // "uint8-64x64x64-1.raw" fails on the type. A doubled '-' also shifts the parts. Without a
    // spacing part the name is refused, while "raw" or 0 in its place counts as spacing 1. The
    // last sizes multiply to 8e27, past 64 bits.
    const Case cases[] = {
        {"knee-uint16-512x512x300-0.35.raw", VolumeUInt16, {512, 512, 300}, 0.35, nullptr},
        {"knee-UINT16-512x512x300-0.35.raw", VolumeUInt16, {512, 512, 300}, 0.35, nullptr},
        {"vol-float-10x20x30-raw.raw", VolumeFloat, {10, 20, 30}, 1.0, nullptr},
        {"vol-double-2x2x2-0.raw", VolumeDouble, {2, 2, 2}, 1.0, nullptr},
        {"vol-uint8-64x64x64.raw", 0, {}, 0, kSizeFromFileName},
        {"vol-int16-64x64x64-1.raw", 0, {}, 0, kTypeFromFileName},
        {"uint8-64x64x64-1.raw", 0, {}, 0, kTypeFromFileName},
        {"vol-uint8-0x64x64-1.raw", 0, {}, 0, kInvalidVolumeSize},
        {"vol-uint8--5x64x64-1.raw", 0, {}, 0, kTypeFromFileName},
        {"vol-double-2000000000x2000000000x2000000000-1.raw", 0, {}, 0, kInvalidVolumeSize},
    };
    Folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A '-' in the folder's name does not disturb the parse.
        const IOPathManager paths(folder.Wide("with-dash/") + CString::FromUtf8(c.name).GetString());
        // None of these files is written to the folder: the result comes from the name alone.
        VolumeHeader header;
        if (c.error) {
            EXPECT_EQ(RuntimeErrorText([&] { ParseRawFileNameConvention(header, paths); }), c.error);
            continue;
        }
        ParseRawFileNameConvention(header, paths);
        EXPECT_EQ(header.type, c.type);
        EXPECT_EQ(header.shape, c.shape);
        // An axis is the number of voxels times the spacing, as long as the whole volume and not
        // one voxel: 512 x 0.35 = 179.2 along x, and 300 x 0.35 = 105 along z.
        EXPECT_DOUBLE_EQ(header.vectorX.x, c.shape[0] * c.pitch);
        EXPECT_DOUBLE_EQ(header.vectorZ.z, c.shape[2] * c.pitch);
    }
}

TEST(MhdiVolumeHeader, TransformMatrixColumnsGiveTheAxesAndHeaderSizeIsKept)
{
    Folder folder;
    // Sizes may be parted by commas, and the '=' may stand without blanks. The matrix turns the
    // volume about z, so that rows and columns give different signs and a mix-up cannot go unseen.
    const std::wstring path = folder.Write("vol.mhdi", "NDims = 3\nDimSize=10,20,30\nElementType = MET_USHORT\n"
                                                       "ElementSpacing = 1 1 1\nOffset = 5 6 7\n"
                                                       "TransformMatrix = 0 1 0 -1 0 0 0 0 1\nHeaderSize = 512\n"
                                                       "ElementDataFile = vol data.raw\n");
    VolumeHeader header;
    ReadMhdiVolumeHeader(header, path);
    EXPECT_EQ(header.type, VolumeUInt16);
    EXPECT_EQ(header.shape, (std::array<uint64_t, 3>{10, 20, 30}));
    // The matrix rows are (0 1 0), (-1 0 0) and (0 0 1). Its first column is (0 -1 0), times 10
    // voxels gives y = -10; taking the first row instead would give +10. The second column, (1 0
    // 0) times 20, gives x = 20 below.
    EXPECT_DOUBLE_EQ(header.vectorX.y, -10.0);
    EXPECT_DOUBLE_EQ(header.vectorY.x, 20.0);
    EXPECT_DOUBLE_EQ(header.vectorZ.z, 30.0);
    EXPECT_DOUBLE_EQ(header.origin.y, 6.0);
    // HeaderSize goes to dataOffset, a field apart from the offset that the ".tsv" form fills.
    EXPECT_EQ(header.dataOffset, 512);
    // The data file is named with a blank and is found beside the header,
    // not in the current folder.
    EXPECT_EQ(mhd::CreateMHDReader(folder.Path("vol.mhdi"))->GetElementDataFile(), folder.Path("vol data.raw"));
    // A byte-order mark, as editors save UTF-8, does not hide the first key.
    const std::wstring marked = folder.Write("marked.mhdi", "\xEF\xBB\xBF" "DimSize = 4 5 6\r\nElementType = MET_UCHAR\r\n"
                                                            "ElementSpacing = 1 1 1\r\nElementDataFile = m.raw\r\n");
    VolumeHeader markedHeader;
    ReadMhdiVolumeHeader(markedHeader, marked);
    // DimSize stands directly after the mark, so these sizes arrive only if the mark is skipped.
    EXPECT_EQ(markedHeader.shape, (std::array<uint64_t, 3>{4, 5, 6}));
    EXPECT_EQ(markedHeader.type, VolumeUInt8);
}

TEST(MhdiVolumeHeader, RefusesWhatTheVolumeCannotHold)
{
    Folder folder;
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Each text gives just the keys needed to reach its error. NDims may be missing, but "03" is
    // refused although it equals 3. Two sizes instead of three count as an unsupported header, a
    // negative size as an invalid one, and so does a header without any DimSize.
    const Case cases[] = {
        {"NDims = 2\n", kUnsupportedMhd},
        {"NDims = 03\n", kUnsupportedMhd},
        {"NDims = 3\nElementType = MET_DOUBLE\n", kUnsupportedMhd},
        {"NDims = 3\nDimSize = 4 4\n", kUnsupportedMhd},
        {"NDims = 3\nDimSize = 4 -1 4\n", kInvalidVolumeSize},
        {"DimSize = 4 4 4\nElementType = MET_SHORT\n", kUnsupportedVoxelTypeDot},
        {"ElementType = MET_UCHAR\n", kInvalidVolumeSize},
        {"DimSize = 4 4 4\nElementType = MET_UCHAR\nHeaderSize = -2\n", kInvalidHeaderNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::wstring path = folder.Write("bad.mhdi", c.text);
        VolumeHeader header;
        EXPECT_EQ(RuntimeErrorText([&] { ReadMhdiVolumeHeader(header, path); }), c.error);
    }
    VolumeHeader header;
    // A header that cannot be opened has its own text, so the user can tell it from one with
    // unsupported content.
    EXPECT_EQ(RuntimeErrorText([&] { ReadMhdiVolumeHeader(header, folder.Wide("none.mhdi")); }), kCannotReadMhdi);
}

// Headers other programs write whose data block is not the host-order, one
// value per voxel, uncompressed block the import reads: taking them would
// give every voxel a wrong value without a word.
TEST(MhdiVolumeHeader, RefusesDataBlocksOfAnotherByteOrderCompressionOrChannelCount)
{
    Folder folder;
    struct Case
    {
        const char* keys;
        const char* type;
        // Refused means an error that starts with the unsupported-header text; otherwise the
        // header must be read without any exception.
        bool refused;
    };
    // "True", "true" and 1 all count as yes. The False and single-channel entries show that the
    // mere presence of a key is no reason to refuse; its value decides.
    const Case cases[] = {
        {"BinaryDataByteOrderMSB = True\n", "MET_USHORT", true},
        {"ElementByteOrderMSB = True\n", "MET_FLOAT", true},
        {"BinaryDataByteOrderMSB = true\n", "MET_USHORT", true},
        {"BinaryDataByteOrderMSB = 1\n", "MET_USHORT", true},
        {"CompressedData = True\nCompressedDataSize = 17\n", "MET_UCHAR", true},
        {"ElementNumberOfChannels = 3\n", "MET_UCHAR", true},
        // One byte per value has no byte order.
        {"BinaryDataByteOrderMSB = True\n", "MET_UCHAR", false},
        {"BinaryDataByteOrderMSB = False\nElementByteOrderMSB = False\n", "MET_USHORT", false},
        {"CompressedData = False\nElementNumberOfChannels = 1\n", "MET_FLOAT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + c.type);
        // The keys both before and after the element type, as writers
        // order them differently.
        for (const bool keysFirst : {true, false}) {
            // Whether a byte order matters depends on the element type. With the keys first, the
            // order is known before the type, so the decision can only fall once both have been
            // read.
            const std::string type = std::string("ElementType = ") + c.type + "\n";
            const std::string text = std::string("ObjectType = Image\nNDims = 3\n") + (keysFirst ? c.keys : "") +
                                     "DimSize = 2 2 2\n" + type + (keysFirst ? "" : c.keys) +
                                     "ElementDataFile = vol.raw\n";
            const std::wstring path = folder.Write("vol.mhdi", text);
            VolumeHeader header;
            if (c.refused) {
                const std::string error = RuntimeErrorText([&] { ReadMhdiVolumeHeader(header, path); });
                // rfind with position 0 looks at the start of the text only, so this is a prefix
                // check: the message may go on after the common words.
                EXPECT_EQ(error.rfind(kUnsupportedMhd, 0), 0u) << error;
            } else {
                // No "vol.raw" exists in the folder, so reading the header must not depend on the
                // data file being there.
                EXPECT_NO_THROW(ReadMhdiVolumeHeader(header, path));
            }
        }
    }
}

TEST(MhdiVolumeHeader, ListEntriesBecomeCanonicalPathsOfExistingFiles)
{
    Folder folder;
    // The files may be empty, as only their existence matters here: a listed file that does not
    // exist is left out.
    folder.Write("set/data.raw", "");
    folder.Write("set/labels.seg", "");
    // Names in the list are relative to the header's folder "set", not to the current one, and
    // come back as full paths.
    const std::wstring path = folder.Write("set/vol.mhdi", "DimSize = 2 2 2\nElementDataFile = LIST\ndata.raw\n"
                                                           "labels.seg\nnotes.txt\nmissing.vop\n");
    const IOPathManager paths(path);
    EXPECT_EQ(paths.GetHeaderFileType(), IOPathManager::MHDI);
    EXPECT_EQ(*paths.RawPath(), folder.Wide("set/data.raw"));
    EXPECT_EQ(*paths.SegmentPath(), folder.Wide("set/labels.seg"));
    // "missing.vop" is listed but was never written, so there is no preset, and the set can be
    // used without it.
    EXPECT_FALSE(paths.PresetPath());
}

TEST(VgiVolumeHeader, ReadsSizesResolutionAndSkipOfUnsignedData)
{
    Folder folder;
    // The section names carry a number, 1 and 12 here, and must be recognised with one digit or
    // two.
    const std::wstring path =
        folder.Write("v.vgi", "{volume1}\n[file1]\nFileFormat = raw\nDatatype = unsigned integer\nBitsPerElement = 16\n"
                              "Size = 4 3 2\nSkipHeader = 1024\nName = v.raw\ndatarange = 0 1\n"
                              "{volumeprimitive12}\n[geometry]\nresolution = 0.5 0.25 2\n");
    VolumeHeader header;
    ReadVgiVolumeHeader(header, path);
    EXPECT_EQ(header.type, VolumeUInt16);
    // Size times resolution on each axis: 4 x 0.5 = 2, 3 x 0.25 = 0.75 and 2 x 2 = 4.
    EXPECT_DOUBLE_EQ(header.vectorX.x, 2.0);
    EXPECT_DOUBLE_EQ(header.vectorY.y, 0.75);
    EXPECT_DOUBLE_EQ(header.vectorZ.z, 4.0);
    // SkipHeader lands in the same field as HeaderSize of the MetaImage form.
    EXPECT_EQ(header.dataOffset, 1024);
}

TEST(IOPathManager, FindsTheMembersOfASetByItsHeaderType)
{
    Folder folder;
    // The members are found by name, so empty files will do.
    folder.Write("vol.raw", "");
    folder.Write("vol.tsv", kGoodTsv);
    folder.Write("vol_segment.raw", "");
    folder.Write("vol.vop", "");
    const IOPathManager fromRaw(folder.Wide("vol.raw"));
    // Starting from the data file, the header is found as the ".tsv" with the same stem; the type
    // tells which form was found.
    EXPECT_EQ(fromRaw.GetHeaderFileType(), IOPathManager::TSV);
    EXPECT_EQ(*fromRaw.HeaderPath(), folder.Wide("vol.tsv"));
    EXPECT_EQ(*fromRaw.SegmentPath(), folder.Wide("vol_segment.raw"));
    EXPECT_EQ(*fromRaw.PresetPath(), folder.Wide("vol.vop"));
    // No name file was written, and its path stays empty instead of pointing to a file that is not
    // there.
    EXPECT_FALSE(fromRaw.NamePath());
    // "vol_segment.raw" is still in the folder, so the check below shows that ".seg" wins when
    // both exist. It also starts from the header instead of the data file and reaches the same
    // set.
    folder.Write("vol.seg", "");
    EXPECT_EQ(*IOPathManager(folder.Wide("vol.tsv")).SegmentPath(), folder.Wide("vol.seg"));
    // Extensions are compared exactly.
    folder.Write("VOL.RAW", "");
    EXPECT_EQ(IOPathManager(folder.Wide("VOL.RAW")).GetHeaderFileType(), IOPathManager::NoHeader);
    EXPECT_EQ(IOPathManager::WithExtension(L"/data/vol", L".tsv"), L"/data/vol.tsv");
    // The dot belongs to the folder's name. Only a dot after the last slash starts an extension;
    // cutting at the last dot of the whole path would give "/da.tsv".
    EXPECT_EQ(IOPathManager::WithExtension(L"/da.ta/vol", L".tsv"), L"/da.ta/vol.tsv");
}

} // namespace
