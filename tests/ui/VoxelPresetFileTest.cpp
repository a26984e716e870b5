// Voxel display presets: the single-preset and list files, older versions,
// counts and values outside what the palette can hold, and the segment
// record's equality and colour encoding.
#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/TempFolder.h"
#include "ui/VoxelPresetFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace VyUI;

// Reads in binary mode so that the CR LF line ends the tests compare and edit arrive unchanged. A
// file that cannot be opened gives an empty string.
std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(CString(path).ToNativePath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// test reads it back.
void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream(CString(path).ToNativePath(), std::ios::binary | std::ios::trunc) << bytes;
}

// Changes the first match only, so a caller's pattern must be specific enough to hit the intended
// element first. A missing pattern fails the test, but ASSERT_NE leaves just this function: the
// calling test goes on with the text unchanged.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Removes the element with the given start tag, through its end tag and line end.
void RemoveElement(std::string& text, const std::string& name)
{
    // The name is matched as a prefix, so a start tag with attributes is found too; a longer tag
    // name with the same beginning would also match if it came first.
    const size_t start = text.find("<" + name);
    ASSERT_NE(start, std::string::npos) << name;
    // Takes the tabs before the tag as well. With no line end before it, rfind gives npos and
    // adding 1 wraps to 0, the start of the text.
    const size_t lineStart = text.rfind('\n', start) + 1;
    const std::string end = "</" + name + ">\r\n";
    const size_t stop = text.find(end, start);
    ASSERT_NE(stop, std::string::npos) << name;
    text.erase(lineStart, stop + end.size() - lineStart);
}

// Compares field by field with EXPECT, so one run can report several differing fields by name.
// Segments are compared through their own operator==.
void ExpectSamePreset(const VoxelPresetData& a, const VoxelPresetData& b)
{
    EXPECT_EQ(a.sName, b.sName);
    EXPECT_EQ(a.bCheckV, b.bCheckV);
    EXPECT_EQ(a.bReverse, b.bReverse);
    EXPECT_EQ(a.nV, b.nV);
    EXPECT_EQ(a.nAlphaB, b.nAlphaB);
    EXPECT_EQ(a.colorV, b.colorV);
    EXPECT_EQ(a.colorB, b.colorB);
    EXPECT_EQ(a.nWidthB, b.nWidthB);
    EXPECT_EQ(a.brightness, b.brightness);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a.bCheck[i], b.bCheck[i]);
        EXPECT_EQ(a.nS[i], b.nS[i]);
        EXPECT_EQ(a.nE[i], b.nE[i]);
        EXPECT_EQ(a.nAlphaS[i], b.nAlphaS[i]);
        EXPECT_EQ(a.nAlphaE[i], b.nAlphaE[i]);
        EXPECT_EQ(a.colorS[i], b.colorS[i]);
        EXPECT_EQ(a.colorE[i], b.colorE[i]);
        EXPECT_EQ(a.colorP[i], b.colorP[i]);
        EXPECT_EQ(a.range[i], b.range[i]);
    }
    EXPECT_EQ(a.segments, b.segments);
}

struct PresetFileFixture : ::testing::Test {
    // Members are initialised in this order, and both paths are built from the folder, so it must
    // stay first. Each test gets a new fixture and therefore its own folder, which the destructor
    // removes.
    std::wstring folder = CreatePrivateTempFolder(L"orvath-voxel-preset-");
    std::wstring file = folder + L"/one.vop";
    std::wstring list = folder + L"/VoxelPreset.xml";
    void SetUp() override { Vy::SetResourceLanguage(Vy::ResourceLanguage::English); }
    ~PresetFileFixture() override { RemoveFolderTree(folder); }

    // A preset with markup characters in its name, to exercise escaping. Several tests edit its
    // written text by pattern, so changing nWidthB or the first segment's values here breaks those
    // replacements.
    VoxelPresetData WithSegments() const
    {
        VoxelPresetData p;
        p.sName = L"bone <&>";
        p.bCheckV = 0;
        p.bCheck[0] = 1;
        p.nS[0] = 100;
        p.nE[0] = 2000;
        p.colorP[1] = RGB(1, 2, 3);
        p.nWidthB = 2;
        VoxelSegmentData s;
        s.id = 7;
        s.display_type = 0;
        s.opacity_type = 1;
        s.opacity = 40;
        s.color = RGB(10, 20, 30);
        s.name = L"liver";
        s.lock = false;
        p.segments = {s, VoxelSegmentData()};
        return p;
    }
};

using VoxelPresetFile = PresetFileFixture;

// Fixes the whole file byte for byte: element order, tabs, CR LF line ends and class numbers.
// Arrays carry their count, an empty segment list still states its item version, and colours are
// decimal with red in the lowest byte: colorB 16711680 is 0xFF0000, which is RGB(0, 0, 255).
TEST_F(VoxelPresetFile, DefaultPresetIsWrittenAsTheArchiveAndReadBackEqual)
{
    WriteVoxelPresetFile(file, VoxelPresetData());
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
        "<!DOCTYPE boost_serialization>\r\n"
        "<boost_serialization signature=\"serialization::archive\" version=\"14\">\r\n"
        "<data class_id=\"0\" tracking_level=\"0\" version=\"3\">\r\n"
        "\t<sName></sName>\r\n"
        "\t<bCheckV>1</bCheckV>\r\n"
        "\t<bCheck>\r\n\t\t<count>2</count>\r\n\t\t<item>0</item>\r\n\t\t<item>0</item>\r\n\t</bCheck>\r\n"
        "\t<bReverse>0</bReverse>\r\n"
        "\t<nV>32767</nV>\r\n"
        "\t<nS>\r\n\t\t<count>2</count>\r\n\t\t<item>0</item>\r\n\t\t<item>0</item>\r\n\t</nS>\r\n"
        "\t<nE>\r\n\t\t<count>2</count>\r\n\t\t<item>65535</item>\r\n\t\t<item>65535</item>\r\n\t</nE>\r\n"
        "\t<nAlphaS>\r\n\t\t<count>2</count>\r\n\t\t<item>0</item>\r\n\t\t<item>0</item>\r\n\t</nAlphaS>\r\n"
        "\t<nAlphaE>\r\n\t\t<count>2</count>\r\n\t\t<item>255</item>\r\n\t\t<item>255</item>\r\n\t</nAlphaE>\r\n"
        "\t<colorV>10025880</colorV>\r\n"
        "\t<colorS>\r\n\t\t<count>2</count>\r\n\t\t<item>0</item>\r\n\t\t<item>0</item>\r\n\t</colorS>\r\n"
        "\t<colorE>\r\n\t\t<count>2</count>\r\n\t\t<item>16777215</item>\r\n\t\t<item>16777215</item>\r\n\t</colorE>\r\n"
        "\t<range>\r\n\t\t<count>2</count>\r\n\t\t<item>0</item>\r\n\t\t<item>65535</item>\r\n\t</range>\r\n"
        "\t<brightness>1</brightness>\r\n"
        "\t<segments class_id=\"1\" tracking_level=\"0\" version=\"0\">\r\n"
        "\t\t<count>0</count>\r\n"
        "\t\t<item_version>2</item_version>\r\n"
        "\t</segments>\r\n"
        "\t<nWidthB>0</nWidthB>\r\n"
        "\t<colorB>16711680</colorB>\r\n"
        "\t<nAlphaB>255</nAlphaB>\r\n"
        "\t<colorP>\r\n\t\t<count>2</count>\r\n\t\t<item>16711935</item>\r\n\t\t<item>255</item>\r\n\t</colorP>\r\n"
        "</data>\r\n"
        "</boost_serialization>\r\n";
    EXPECT_EQ(ReadBytes(file), expected);
    ExpectSamePreset(ReadVoxelPresetFile(file), VoxelPresetData());
}

TEST_F(VoxelPresetFile, SegmentsRoundTripWithTheirClassNumbers)
{
    const VoxelPresetData preset = WithSegments();
    WriteVoxelPresetFile(file, preset);
    const std::string single = ReadBytes(file);
    // Class numbers are handed out in order of first appearance: the preset is 0, the segment list
    // 1, the segment 2. In the list file below the map and its pair come first, which moves these
    // to 2, 3 and 4.
    EXPECT_NE(single.find("<item class_id=\"2\" tracking_level=\"0\" version=\"2\">"), std::string::npos);
    EXPECT_NE(single.find("<sName>bone &lt;&amp;&gt;</sName>"), std::string::npos);
    ExpectSamePreset(ReadVoxelPresetFile(file), preset);

    VoxelPresetMap presets;
    VoxelPresetData b = preset;
    b.sName = L"b";
    VoxelPresetData a = preset;
    a.sName = L"B";
    presets[L"b"] = b;
    presets[L"B"] = a;
    presets[L"a"] = VoxelPresetData();
    WriteVoxelPresetList(list, presets);
    const std::string text = ReadBytes(list);
    // Ascending code-unit order: "B" < "a" < "b".
    EXPECT_LT(text.find("<first>B</first>"), text.find("<first>a</first>"));
    EXPECT_LT(text.find("<first>a</first>"), text.find("<first>b</first>"));
    EXPECT_NE(text.find("<m_presets class_id=\"0\" tracking_level=\"0\" version=\"0\">"), std::string::npos);
    EXPECT_NE(text.find("<item class_id=\"1\" tracking_level=\"0\" version=\"0\">"), std::string::npos);
    const size_t firstSecond = text.find("<second class_id=\"2\" tracking_level=\"0\" version=\"3\">");
    EXPECT_NE(firstSecond, std::string::npos);
    // Only the first preset carries its class attributes. The tag's opening has 8 characters and
    // the class_id attribute 12, so adding 20 starts the search just past the match itself.
    EXPECT_EQ(text.find("class_id=\"2\"", firstSecond + 20), std::string::npos);
    EXPECT_NE(text.find("<segments class_id=\"3\" tracking_level=\"0\" version=\"0\">"), std::string::npos);
    EXPECT_NE(text.find("<item class_id=\"4\" tracking_level=\"0\" version=\"2\">"), std::string::npos);

    VoxelPresetMap loaded;
    ReadVoxelPresetList(list, loaded);
    // Stops here on a wrong size, because operator[] below would insert a default preset for a
    // missing key.
    ASSERT_EQ(loaded.size(), 3u);
    ExpectSamePreset(loaded[L"b"], b);
    ExpectSamePreset(loaded[L"B"], a);
}

TEST_F(VoxelPresetFile, OlderVersionsReadAsTheyWereWritten)
{
    // The writer produces the current version, so older files are made by editing its output: the
    // version number changes, and elements that version lacked are replaced or removed.
    WriteVoxelPresetFile(file, WithSegments());
    const std::string current = ReadBytes(file);

    // Version 1: a real border width, no pick colours.
    std::string v1 = current;
    Replace(v1, "<data class_id=\"0\" tracking_level=\"0\" version=\"3\">",
            "<data class_id=\"0\" tracking_level=\"0\" version=\"1\">");
    Replace(v1, "<nWidthB>2</nWidthB>", "<dWidthB>2.5</dWidthB>");
    RemoveElement(v1, "colorP");
    WriteBytes(file, v1);
    VoxelPresetData read = ReadVoxelPresetFile(file);
    // 2.5 becomes 3, so the fraction is not simply cut off. The pick colours are the defaults; the
    // written preset had RGB(1, 2, 3) in colorP[1], which went with the removed element.
    EXPECT_EQ(read.nWidthB, 3);
    EXPECT_EQ(read.colorP[0], RGB(255, 0, 255));
    EXPECT_EQ(read.colorP[1], RGB(255, 0, 0));

    // Version 0: a second "bReverse" after "nV" wins; no border elements.
    std::string v0 = current;
    Replace(v0, "<data class_id=\"0\" tracking_level=\"0\" version=\"3\">",
            "<data class_id=\"0\" tracking_level=\"0\" version=\"0\">");
    // The first bReverse, before nV, is still 0 in this text, so reading 1 proves that the second
    // one was used.
    Replace(v0, "<nV>32767</nV>\r\n", "<nV>32767</nV>\r\n\t<bReverse>1</bReverse>\r\n");
    for (const char* gone : {"nWidthB", "colorB", "nAlphaB", "colorP"})
        RemoveElement(v0, gone);
    WriteBytes(file, v0);
    read = ReadVoxelPresetFile(file);
    EXPECT_EQ(read.bReverse, 1);
    EXPECT_EQ(read.nWidthB, 0);
    EXPECT_EQ(read.colorB, RGB(0, 0, 255));

    // Segment version 0: one "type", no "lock".
    const auto segmentV0 = [&current](const std::string& type) {
        std::string text = current;
        Replace(text, "<item class_id=\"2\" tracking_level=\"0\" version=\"2\">",
                "<item class_id=\"2\" tracking_level=\"0\" version=\"0\">");
        for (int i = 0; i < 2; ++i) {
            // Each pass finds the first display_type still left, because the pass before turned
            // its own into type. The span from there through the end of opacity gives way to the
            // single type element.
            const size_t start = text.find("<display_type>");
            const size_t stop = text.find("</opacity>", start) + std::string("</opacity>").size();
            text.replace(start, stop - start, "<type>" + type + "</type>");
            RemoveElement(text, "lock");
        }
        return text;
    };
    WriteBytes(file, segmentV0("2"));
    read = ReadVoxelPresetFile(file);
    ASSERT_EQ(read.segments.size(), 2u);
    // The old type 2 maps to display type 1 and opacity type 1 with opacity 100. The written
    // segment had lock false and opacity 40, so neither was carried over: an absent lock reads as
    // true.
    EXPECT_EQ(read.segments[0].display_type, 1);
    EXPECT_EQ(read.segments[0].opacity_type, 1);
    EXPECT_EQ(read.segments[0].opacity, 100);
    EXPECT_TRUE(read.segments[0].lock);
    WriteBytes(file, segmentV0("4"));
    try {
        ReadVoxelPresetFile(file);
        ADD_FAILURE() << "type 4 was read";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "invalid segment display type");
    }
}

TEST_F(VoxelPresetFile, ArrayCountsAboveTwoFailAndSmallerOnesChangeTheLeadingElements)
{
    WriteVoxelPresetFile(file, VoxelPresetData());
    std::string text = ReadBytes(file);
    std::string three = text;
    // The array gets a real third item (65535, 1, 65535), so the count agrees with the items and
    // the failure comes from the array holding just two.
    Replace(three, "<nE>\r\n\t\t<count>2</count>\r\n\t\t<item>65535</item>",
            "<nE>\r\n\t\t<count>3</count>\r\n\t\t<item>65535</item>\r\n\t\t<item>1</item>");
    WriteBytes(file, three);
    EXPECT_THROW(ReadVoxelPresetFile(file), std::exception);
    std::string one = text;
    Replace(one, "<nE>\r\n\t\t<count>2</count>\r\n\t\t<item>65535</item>\r\n\t\t<item>65535</item>",
            "<nE>\r\n\t\t<count>1</count>\r\n\t\t<item>500</item>");
    WriteBytes(file, one);
    const VoxelPresetData read = ReadVoxelPresetFile(file);
    EXPECT_EQ(read.nE[0], 500);
    EXPECT_EQ(read.nE[1], 65535);
}

// Files whose values the palette cannot hold: refused whole when imported,
// left out of the list when they are one entry of it.
TEST_F(VoxelPresetFile, HostileFilesAreRefusedAndBadListEntriesSkipped)
{
    WriteVoxelPresetFile(file, WithSegments());
    const std::string good = ReadBytes(file);
    struct Case {
        const char* what;
        std::string from;
        std::string to;
    };
    // Patterns include neighbouring text where a value alone is ambiguous: item_version picks the
    // segment count rather than an array's count of 2. A range with equal ends, 70 and 70, is
    // refused too. Cut to 8 bits, -216 would become 40 and 256 would become 0, both accepted
    // values.
    const Case cases[] = {
        {"brightness 9", "<brightness>1</brightness>", "<brightness>9</brightness>"},
        {"brightness 0", "<brightness>1</brightness>", "<brightness>0</brightness>"},
        {"range upside down", "<item>0</item>\r\n\t\t<item>65535</item>\r\n\t</range>",
         "<item>70</item>\r\n\t\t<item>70</item>\r\n\t</range>"},
        {"range beyond 65535", "<item>65535</item>\r\n\t</range>", "<item>65536</item>\r\n\t</range>"},
        {"opacity 300", "<nAlphaB>255</nAlphaB>", "<nAlphaB>300</nAlphaB>"},
        {"border width 11", "<nWidthB>2</nWidthB>", "<nWidthB>11</nWidthB>"},
        {"display type 3", "<display_type>0</display_type>", "<display_type>3</display_type>"},
        {"segment opacity 101", "<opacity>40</opacity>", "<opacity>101</opacity>"},
        // Past the 8- and 16-bit fields' types: not cut down to a value that
        // passes (300 is not 44, 257 not 1, -1 not 65535).
        {"segment opacity 300", "<opacity>40</opacity>", "<opacity>300</opacity>"},
        {"segment opacity -216", "<opacity>40</opacity>", "<opacity>-216</opacity>"},
        {"display type 256", "<display_type>0</display_type>", "<display_type>256</display_type>"},
        {"opacity type 257", "<opacity_type>1</opacity_type>", "<opacity_type>257</opacity_type>"},
        {"segment id -1", "<id>7</id>", "<id>-1</id>"},
        {"segment id 65536", "<id>7</id>", "<id>65536</id>"},
        {"70000 segments", "<count>2</count>\r\n\t\t<item_version>2</item_version>",
         "<count>70000</count>\r\n\t\t<item_version>2</item_version>"},
        {"segments beyond the file", "<count>2</count>\r\n\t\t<item_version>2</item_version>",
         "<count>900</count>\r\n\t\t<item_version>2</item_version>"},
        {"not a number", "<nV>32767</nV>", "<nV>many</nV>"},
    };
    for (const Case& c : cases) {
        std::string text = good;
        Replace(text, c.from, c.to);
        WriteBytes(file, text);
        EXPECT_THROW(ReadVoxelPresetFile(file), std::exception) << c.what;
    }

    // In the list, the bad entry goes and the good ones stay.
    VoxelPresetMap presets;
    presets[L"good"] = WithSegments();
    VoxelPresetData bad = WithSegments();
    // Brightness 2 is itself valid and differs from the good entry's 1, so the replacement below
    // can hit only this entry.
    bad.brightness = 2;
    presets[L"bad"] = bad;
    WriteVoxelPresetList(list, presets);
    std::string text = ReadBytes(list);
    Replace(text, "<brightness>2</brightness>", "<brightness>7</brightness>");
    WriteBytes(list, text);
    VoxelPresetMap loaded;
    ReadVoxelPresetList(list, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.begin()->first, L"good");

    // So does one whose segment number is past its field's type, and the
    // presets after it are read as well.
    presets[L"a"] = bad;
    // Opacity 41 occurs in no other entry, so the edit lands in this one. Its key sorts before the
    // other two, so both must still be read after the failed one; the entry skipped earlier is
    // valid again because its brightness 7 was only put in the file's text.
    presets[L"a"].segments[0].opacity = 41;
    WriteVoxelPresetList(list, presets);
    text = ReadBytes(list);
    Replace(text, "<opacity>41</opacity>", "<opacity>300</opacity>");
    WriteBytes(list, text);
    ASSERT_NO_THROW(ReadVoxelPresetList(list, loaded));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.count(L"bad"), 1u);
    EXPECT_EQ(loaded.count(L"good"), 1u);
}

// A preset file that cannot be written says which file and why in the
// program's language (the palette shows the text): a folder at its name.
TEST_F(VoxelPresetFile, AFileThatCannotBeWrittenIsNamedWithItsReason)
{
    std::filesystem::create_directory(std::filesystem::path(file));
    try {
        WriteVoxelPresetFile(file, VoxelPresetData());
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        const std::wstring text = Vy::CreateUnicodeString(e.what());
        EXPECT_NE(text.find(file), std::wstring::npos) << e.what();
        EXPECT_NE(text.find(L"同じ名前のフォルダーがあります"), std::wstring::npos) << e.what();
    }
}

TEST_F(VoxelPresetFile, MissingListLeavesNoPresets)
{
    // Starts with one entry, so that the empty map at the end shows the reader cleared it. The
    // list file does not exist, because the fixture's folder is new and nothing was written.
    VoxelPresetMap loaded{{L"x", VoxelPresetData()}};
    bool missing = false;
    EXPECT_THROW(ReadVoxelPresetList(list, loaded, &missing), std::exception);
    EXPECT_TRUE(missing);
    EXPECT_TRUE(loaded.empty());
}

TEST(VoxelSegmentData, EqualityIsExactAndColoursEncodeTheDisplayMode)
{
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    VoxelSegmentData a;
    EXPECT_EQ(a.name, L"New");
    VoxelSegmentData b = a;
    EXPECT_TRUE(a == b);
    b.name = L"new";
    EXPECT_FALSE(a == b);

    struct Case {
        int display;
        int opacityType;
        int opacity;
        int alpha;
    };
    // The expected alphas fit a base of 40 for display type 0 and 150 for type 1, plus the opacity
    // when the opacity type is 1 (40 + 30 = 70, 150 + 100 = 250) or 101 when it is 0 (141 and
    // 251). Display type 2 gives 40 here.
    const Case cases[] = {{1, 1, 100, 250}, {0, 0, 100, 141}, {2, 0, 100, 40}, {0, 1, 30, 70}, {1, 0, 5, 251}};
    for (const Case& c : cases) {
        VoxelSegmentData s;
        s.display_type = static_cast<std::uint8_t>(c.display);
        s.opacity_type = static_cast<std::uint8_t>(c.opacityType);
        s.opacity = static_cast<std::uint8_t>(c.opacity);
        const ON_Color color = s.EncodeColor();
        EXPECT_EQ(color.Alpha(), c.alpha) << c.display << " " << c.opacityType;
        EXPECT_EQ(color.Red(), 255);
    }
    VoxelSegmentData broken;
    // Types 0 to 2 are encoded above; 3 is the first value past them. The field itself accepts it,
    // and the check comes when encoding.
    broken.display_type = 3;
    EXPECT_THROW(broken.EncodeColor(), std::runtime_error);
}

} // namespace
