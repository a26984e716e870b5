// VG Studio volumes: the three-level INI reader, the description, and the
// import with its threaded float to 16-bit conversion.
#include "tests/support/ExpectErrors.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/FloatTo16BitReader.h"
#include "volume/import/ImportVGCommand.h"
#include "volume/import/IniReader3Levels.h"
#include "volume/import/ReadVGIParameter.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace VyDicom;
using boost::property_tree::ptree;
using Vy::Test::RuntimeErrorText;
using VolumeTest::Folder;

namespace {

// Follows a volume description from text to raster. The INI reader turns groups, sections and keys
// into a property tree, ReadVGIParameter checks the needed entries and resolves the data file, and
// ImportVGL uses the result to read voxels. Signed data is shifted into unsigned storage with a
// matching offset, while float data can be mapped to 16 bits chunk by chunk through the declared
// range. Each stage is also given bad input, and the tests pin the error it reports.
ptree ReadIni(const std::string& text)
{
    std::istringstream in(text);
    ptree tree;
    boost::property_tree::ini_parser::read_ini_3levels(in, tree);
    return tree;
}

TEST(IniReader3Levels, ReadsGroupsSectionsAndKeysAndDropsEmptyOnes)
{
    // A line is split at its first '=', so the value keeps the second one, and a '#' inside a
    // value starts no comment. Text after a closing '}' is dropped. "after" follows a group header
    // but no section, so it lands at the root and not under g1.
    const ptree tree = ReadIni("; comment\r\nrootkey = a=b # kept\r\n{ g1 } ignored\r\nafter = group\r\n[ s ]\r\nk = 1\r\n"
                               "{g2}\r\n[s]\r\nk = 2\r\n[empty]\r\n{g3}\r\n   # indented comment\r\n");
    EXPECT_EQ(tree.get<std::string>("rootkey"), "a=b # kept");
    EXPECT_EQ(tree.get<std::string>("after"), "group");
    EXPECT_EQ(tree.get<std::string>("g1.s.k"), "1");
    EXPECT_EQ(tree.get<std::string>("g2.s.k"), "2");
    EXPECT_FALSE(tree.get_child_optional("g2.empty"));
    EXPECT_FALSE(tree.get_child_optional("g3"));
    EXPECT_TRUE(ReadIni("").empty());
    // A byte-order mark, as editors save UTF-8, opens the file, not its first line.
    EXPECT_EQ(ReadIni("\xEF\xBB\xBF{g}\r\n[s]\r\nk = 1\r\n").get<std::string>("g.s.k"), "1");
    EXPECT_EQ(ReadIni("\xEF\xBB\xBFk = 1\n").get<std::string>("k"), "1");
    EXPECT_TRUE(ReadIni("\xEF\xBB\xBF").empty());
}

TEST(IniReader3Levels, ReportsSyntaxErrorsWithTheirLineAndLeavesTheTree)
{
    // Lines count from 1. In the last row only the first byte-order mark is skipped; the second
    // stays in the line, which then no longer starts with '{' and is taken for a key.
    const std::pair<const char*, const char*> cases[] = {
        {"{g\n", "<unspecified file>(1): unmatched '{'"},
        {"[a]\nk=1\n[b\n", "<unspecified file>(3): unmatched '['"},
        {"{g}\n[s]\nk=1\n[s]\n", "<unspecified file>(4): duplicate section name"},
        {"{g}\n[s]\nk=1\n{g}\n", "<unspecified file>(4): duplicate group name"},
        {"[s]\nk=1\nk=2\n", "<unspecified file>(3): duplicate key name"},
        {"[s]\nno equals\n", "<unspecified file>(2): '=' character not found in line"},
        {"[s]\n= value\n", "<unspecified file>(2): key expected"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{g}\n", "<unspecified file>(1): '=' character not found in line"},
    };
    for (const auto& [text, message] : cases) {
        ptree tree;
        // This entry is there before the read, so finding it afterwards shows that a failed read
        // does not touch the caller's tree.
        tree.put("kept", "yes");
        std::istringstream in(text);
        try {
            boost::property_tree::ini_parser::read_ini_3levels(in, tree);
            ADD_FAILURE() << "no error for " << text;
        } catch (const boost::property_tree::ini_parser::ini_parser_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_EQ(tree.get<std::string>("kept"), "yes");
    }
    ptree tree;
    EXPECT_THROW(boost::property_tree::ini_parser::read_ini_3levels(std::string("/nonexistent.vgi"), tree),
                 boost::property_tree::ini_parser::ini_parser_error);
}

// The extra text is inserted at the end of [file1], before the next group opens, so it must hold
// keys of that section and end with a line break. The defaults describe 2 x 2 x 1 voxels.
std::string Description(const std::string& type, const std::string& bits, const std::string& extra = "")
{
    return "{volume1}\n[file1]\nFileFormat = raw\nDatatype = " + type + "\nBitsPerElement = " + bits +
           "\nSize = 2 2 1\nName = data.raw\ndatarange = 0 1000\n" + extra + "{volumeprimitive1}\n[geometry]\n"
           "resolution = 1 2 3\n";
}

TEST(VgiDescription, ChecksTypesSizesAndSkip)
{
    Folder folder;
    // Type names are matched with their case, so "Float" is unknown, while "integer" is known and
    // fails only together with its 32 bits. A size of 0 parses and fails as a size, but -2 already
    // fails as a number. Both size rows also lack the geometry group, so the size is checked
    // before that group is looked up.
    const std::pair<std::string, std::string> cases[] = {
        {Description("integer", "32"), "unsupported vgi\nvolume1.file1.Datatype = integer\nvolume1.file1.BitsPerElement = 32"},
        {Description("Float", "32"), "unsupported vgi\nvolume1.file1.Datatype = Float"},
        {Description("float", "32", "SkipHeader = -1\n"), kInvalidHeaderNumber},
        {"{volume1}\n[file1]\nFileFormat = raw\nDatatype = float\nBitsPerElement = 32\nSize = 2 0 1\nName = d\n"
         "datarange = 0 1\n",
         kInvalidVolumeSize},
        {"{volume1}\n[file1]\nFileFormat = raw\nDatatype = float\nBitsPerElement = 32\nSize = 2 -2 1\nName = d\n"
         "datarange = 0 1\n",
         kInvalidHeaderNumber},
        {"{volume1}\n[file1]\nFileFormat = raw\nDatatype = float\nBitsPerElement = 32\nSize = 2 2 1\nName = d\n"
         "datarange = 0 1\n{other}\n[geometry]\nresolution = 1 1 1\n",
         kVolumePrimitiveNotFound},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const std::wstring path = folder.Write("v.vgi", text);
        EXPECT_EQ(RuntimeErrorText([&] { ReadVGIParameter parameter(path); }), error);
    }
    const ReadVGIParameter parameter(
        folder.Write("sub/v.vgi", "\xEF\xBB\xBF" + Description("unsigned integer", "8", "SkipHeader = 4\n")));
    // The data file's name is taken relative to the description's folder. No such file was written
    // here, so reading the description alone does not need it.
    EXPECT_EQ(parameter.GetFileName(), folder.Path("sub/data.raw"));
    EXPECT_EQ(parameter.GetSkipHeader(), 4u);
    EXPECT_EQ(parameter.GetVoxelType(), ReadVGIParameter::UInt8);
}

TEST(VgImport, SignedDataGetsTheSignBitInvertedSoThatValueMinusOffsetIsTheFileValue)
{
    Folder folder;
    // Inverting the top bit maps the signed range onto the unsigned one in order: -32768 is 0x8000
    // and becomes 0, -1 is 0xFFFF and becomes 0x7FFF = 32767, and 0 becomes 32768. Subtracting the
    // offset of 32768 gives the file's value back.
    folder.WriteValues<int16_t>("data.raw", {-32768, -1, 0, 32767});
    const ReadVGIParameter parameter(folder.Write("v.vgi", Description("integer", "16")));
    const auto model = Vy::VymModel::CreateModel();
    const auto raster = ImportVGCommand::ImportVGL(parameter, model, false);
    EXPECT_EQ(raster->GetOffset(), 32768);
    const auto& v = VolumeTest::Volume<unsigned short>(*raster);
    EXPECT_EQ(v[0][0][0] - 32768, -32768);
    EXPECT_EQ(v[1][0][0] - 32768, -1);
    EXPECT_EQ(v[0][1][0] - 32768, 0);
    EXPECT_EQ(v[1][1][0] - 32768, 32767);
    // The vector spans the whole side and not one voxel: 2 voxels at a resolution of 2 make 4.
    EXPECT_DOUBLE_EQ(raster->GetVectorY().y, 4.0);

    folder.WriteValues<int8_t>("data.raw", {-128, -1, 0, 127});
    const ReadVGIParameter bytes(folder.Write("w.vgi", Description("integer", "8")));
    const auto raster8 = ImportVGCommand::ImportVGL(bytes, model, false);
    EXPECT_EQ(raster8->GetOffset(), 128);
    // The same rule in 8 bits: -1 is 0xFF, stored as 0x7F = 127, and 127 - 128 = -1.
    EXPECT_EQ(VolumeTest::Volume<unsigned char>(*raster8)[1][0][0], 127);
}

TEST(VgImport, AShortDataFileFailsBeforeAllocating)
{
    Folder folder;
    // Four floats need 16 bytes and the file has 15. Both the plain import and the one converting
    // to 16 bits must notice this.
    folder.Write("data.raw", std::string(4 * 4 - 1, '\0'));
    const ReadVGIParameter parameter(folder.Write("v.vgi", Description("float", "32")));
    const auto model = Vy::VymModel::CreateModel();
    EXPECT_EQ(RuntimeErrorText([&] { ImportVGCommand::ImportVGL(parameter, model, false); }), kVolumeFileTooShort);
    EXPECT_EQ(RuntimeErrorText([&] { ImportVGCommand::ImportVGL(parameter, model, true); }), kVolumeFileTooShort);
}

TEST(FloatTo16Bit, MapsThroughTheDataRange)
{
    const FloatDataRange range{0.0, 1000.0};
    EXPECT_EQ(ConvertFloatTo16Bit(0.0f, range), 0);
    EXPECT_EQ(ConvertFloatTo16Bit(-5.0f, range), 0);
    // Half of the range is 0.5 * 65535 = 32767.5, which rounds up.
    EXPECT_EQ(ConvertFloatTo16Bit(500.0f, range), 32768);
    EXPECT_EQ(ConvertFloatTo16Bit(1000.0f, range), 65535);
    EXPECT_EQ(ConvertFloatTo16Bit(2000.0f, range), 65535);
    // NaN fails every ordered comparison, so clamping alone need not catch it, and converting it
    // to an integer is undefined in C++; it gets a fixed result.
    EXPECT_EQ(ConvertFloatTo16Bit(std::nanf(""), range), 0);
}

// Chunks of 5 values over 13 values after a skipped header: three chunks, the
// last one short, converted while the next is read.
TEST(FloatTo16Bit, ConvertsAcrossChunkBoundariesInOrder)
{
    Folder folder;
    std::vector<float> values;
    for (int i = 0; i < 13; ++i)
        values.push_back(static_cast<float>(i * 100));
    folder.Write("f.raw", std::string(8, 'h') +
                              std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
    // The sizes cover one value per chunk, a short last chunk, a chunk of exactly the data and one
    // larger than the data.
    for (size_t chunk : {size_t(1), size_t(5), size_t(13), size_t(64)}) {
        SCOPED_TRACE(chunk);
        std::vector<unsigned short> out;
        ReadFloatsAs16Bit(folder.Path("f.raw"), 8, values.size(), FloatDataRange{0.0, 1200.0},
                          [&] {
                              // The reader asks for its target through this callback. The vector
                              // is sized once and then left alone, because the returned pointer
                              // has to stay valid until the read ends.
                              out.assign(values.size(), 0);
                              return out.data();
                          },
                          chunk);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(out[i], ConvertFloatTo16Bit(values[i], FloatDataRange{0.0, 1200.0})) << i;
    }
    EXPECT_EQ(RuntimeErrorText([&] {
                  // The file has 8 + 13 * 4 = 60 bytes, but skipping 12 would need 64. The error
                  // must come before anything is written through the null pointer.
                  ReadFloatsAs16Bit(folder.Path("f.raw"), 12, values.size(), FloatDataRange{0.0, 1.0},
                                    [] { return static_cast<unsigned short*>(nullptr); }, 5);
              }),
              kVolumeFileTooShort);
    // An exception from the callback has to reach the caller with its type intact, even though
    // reading and converting overlap.
    EXPECT_THROW(ReadFloatsAs16Bit(folder.Path("f.raw"), 8, values.size(), FloatDataRange{0.0, 1.0},
                                   []() -> unsigned short* { throw std::bad_alloc(); }, 5),
                 std::bad_alloc);
}

TEST(VgImport, FloatDataAs16BitNeedsAnIncreasingRange)
{
    Folder folder;
    folder.WriteValues<float>("data.raw", {0.0f, 250.0f, 500.0f, 1000.0f});
    const auto model = Vy::VymModel::CreateModel();
    const auto raster = ImportVGCommand::ImportVGL(ReadVGIParameter(folder.Write("v.vgi", Description("float", "32"))),
                                                   model, true);
    const auto& v = VolumeTest::Volume<unsigned short>(*raster);
    // The third value in the file, 500, is at x = 0, y = 1 because x runs fastest, and half of the
    // range gives 32768.
    EXPECT_EQ(v[0][1][0], 32768);
    EXPECT_EQ(v[1][1][0], 65535);
    // A range from 5 to 5 has no width, so scaling by it would divide by zero. The description
    // still loads; the range is refused only when the conversion needs it.
    const std::string flat = "{volume1}\n[file1]\nFileFormat = raw\nDatatype = float\nBitsPerElement = 32\n"
                             "Size = 2 2 1\nName = data.raw\ndatarange = 5 5\n{volumeprimitive1}\n[geometry]\n"
                             "resolution = 1 1 1\n";
    const ReadVGIParameter parameter(folder.Write("flat.vgi", flat));
    EXPECT_EQ(RuntimeErrorText([&] { ImportVGCommand::ImportVGL(parameter, model, true); }), kInvalidVolumeRange);
}

} // namespace
