// Slice stacking of the DICOM import, on tag lists and slices made in the
// test (no converter): ordering, geometry, rescale, the header edits and the
// checks that keep broken tags from making a volume.
#include "tests/support/ExpectErrors.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "volume/import/DicomImporter.h"
#include "volume/import/DicomStrings.h"

#include "core/base/StringUtil.h"
#include "core/voxel/VoxelSampling.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace VyDicom;
using Vy::Test::RuntimeErrorText;

namespace {

// The tag list layout of the raw converter, reduced to the stacking's tags.
const CsvRow kHeader = {L"(0028:0010)", L"(0028:0011)", L"(0028:0030)", L"", L"(0020:0037)", L"", L"", L"", L"", L"",
                        L"(0020:0032)", L"", L"", L"(0028:1052)", L"(0028:1053)", L""};

SdxWrapper::Sheet MakeSheet(double z, std::vector<short> pixels = {1, 2, 3, 4, 5, 6}, std::wstring slope = L"1",
                            std::wstring intercept = L"0", std::wstring spacing0 = L"0.5", std::wstring spacing1 = L"0.8")
{
    SdxWrapper::Sheet sheet;
    sheet.tags = {L"2", L"3", spacing0, spacing1, L"1", L"0", L"0", L"0", L"1", L"0",
                  L"0", L"0", std::to_wstring(z), intercept, slope, L""};
    sheet.pixels = std::move(pixels);
    return sheet;
}

// The layout with the tags of the raw words, padding and thickness too.
const CsvRow kPixelHeader = {L"(0028:0010)", L"(0028:0011)", L"(0028:0030)", L"", L"(0020:0037)", L"", L"", L"", L"",
                             L"", L"(0020:0032)", L"", L"", L"(0028:1052)", L"(0028:1053)", L"(0028:0103)",
                             L"(0028:0120)", L"(0028:0121)", L"(0018:0050)", L""};

SdxWrapper::Sheet WithPixelTags(SdxWrapper::Sheet sheet, std::wstring representation, std::wstring padding = L"",
                                std::wstring paddingLimit = L"", std::wstring thickness = L"")
{
    sheet.tags.insert(sheet.tags.end() - 1, {representation, padding, paddingLimit, thickness});
    return sheet;
}

std::string Text(UINT id) { return ConvertToMultiByte(Vy::LoadResourceString(id)); }

// Records every edit and answers with fixed values.
struct RecordingCallback : DicomImporter::DicomHeaderEditCallback
{
    std::vector<std::wstring> messages;
    double answerGap = 0.0;
    bool EditHeader() override
    {
        messages.push_back(m_strMessage);
        if (answerGap > 0.0)
            m_dSliceGap = answerGap;
        return true;
    }
};

class DicomStacking : public ::testing::Test
{
protected:
    boost::intrusive_ptr<Vy::VymRasterImage3D> Stack(const std::vector<SdxWrapper::Sheet>& sheets,
                                                     DicomImporter::DicomHeaderEditCallback* callback = nullptr,
                                                     const CsvRow& header = kHeader)
    {
        return m_importer.ConvertVoxel(m_model, header, sheets, 32768, callback);
    }
    const boost::multi_array<unsigned short, 3>& Voxels(const boost::intrusive_ptr<Vy::VymRasterImage3D>& volume)
    {
        return VolumeTest::Volume<unsigned short>(*volume);
    }

    boost::intrusive_ptr<Vy::VymModel> m_model = Vy::VymModel::CreateModel();
    DicomImporter m_importer{L"", L"", L""};
};

TEST_F(DicomStacking, OrdersSlicesAlongTheNormalAndRescalesEachWithItsOwnPair)
{
    const auto volume = Stack({MakeSheet(2.0, {1, 1, 1, 1, 1, 1}, L"1", L"-1024"), MakeSheet(0.0, {1, -1, 32767, 0, 1, 1}, L"1", L"-1024"),
                               MakeSheet(1.0, {10, 1, 1, 1, 1, 1}, L"2", L"5")});
    const auto& v = Voxels(volume);
    EXPECT_EQ(volume->VoxelShape(), (std::array<size_t, 3>{3, 2, 3}));
    EXPECT_EQ(v[0][0][0], 31745);   // 1 - 1024 + 32768
    EXPECT_EQ(v[1][0][0], 31743);   // -1
    EXPECT_EQ(v[2][0][0], 64511);   // 32767
    EXPECT_EQ(v[0][1][0], 31744);   // a raw 0 is a value like any other
    EXPECT_EQ(v[0][0][1], 10 * 2 + 5 + 32768);
    EXPECT_DOUBLE_EQ(volume->GetOrigin().z, 0.0);
    // Spacing is DICOM's row \ column: 0.8 along x (columns), 0.5 along y.
    EXPECT_DOUBLE_EQ(volume->GetVectorX().x, 3 * 0.8);
    EXPECT_DOUBLE_EQ(volume->GetVectorY().y, 2 * 0.5);
    EXPECT_DOUBLE_EQ(volume->GetVectorZ().z, 3.0);
}

TEST_F(DicomStacking, ClampsRescaledValuesIntoSixteenBits)
{
    const auto volume = Stack({MakeSheet(0.0, {20000, -20000, 1, 1, 1, 1}, L"2"), MakeSheet(1.0, {1, 1, 1, 1, 1, 1}, L"1e20")});
    const auto& v = Voxels(volume);
    EXPECT_EQ(v[0][0][0], 65535);
    EXPECT_EQ(v[1][0][0], 0);
    EXPECT_EQ(v[0][0][1], 65535);   // 1e20 would not fit an int
    EXPECT_EQ(m_importer.GetClampedVoxelCount(), 2u + 6u);
    Stack({MakeSheet(0.0), MakeSheet(1.0)});
    EXPECT_EQ(m_importer.GetClampedVoxelCount(), 0u);
}

// The raw words are unsigned where the tag list gives the pixel
// representation 0, signed otherwise; pixels the file declares padding (a
// value, or the range up to its limit) are empty, every other pixel (0
// included) is rescaled.
TEST_F(DicomStacking, ReadsRawWordsAsTheirRepresentationAndLeavesOnlyDeclaredPaddingEmpty)
{
    const short bits40000 = static_cast<short>(40000);
    struct Case
    {
        const char* what;
        SdxWrapper::Sheet sheet;
        std::vector<unsigned short> voxels;
    };
    const Case cases[] = {
        {"unsigned words", WithPixelTags(MakeSheet(0.0, {bits40000, 0, 1, 2, 3, 4}, L"1", L"-40000"), L"0"),
         {32768, 0, 0, 0, 0, 0}},
        {"signed words", WithPixelTags(MakeSheet(0.0, {bits40000, 0, 1, 2, 3, 4}, L"1", L"40000"), L"1"),
         {47232, 65535, 65535, 65535, 65535, 65535}},   // -25536 + 40000 + 32768, then beyond the top
        {"no padding: 0 is rescaled", WithPixelTags(MakeSheet(0.0, {0, 1, -1, 2, 3, 4}), L"1"),
         {32768, 32769, 32767, 32770, 32771, 32772}},
        {"padding 0", WithPixelTags(MakeSheet(0.0, {0, 1, -1, 2, 3, 4}), L"1", L"0"),
         {0, 32769, 32767, 32770, 32771, 32772}},
        {"padding -2000 to -1000",
         WithPixelTags(MakeSheet(0.0, {-2000, -1500, -1000, -999, 0, -2001}), L"1", L"-2000", L"-1000"),
         {0, 0, 0, 31769, 32768, 30767}},
        {"padding limit below the value",
         WithPixelTags(MakeSheet(0.0, {-2000, -1500, -1000, -999, 0, -2001}), L"1", L"-1000", L"-2000"),
         {0, 0, 0, 31769, 32768, 30767}},
        {"signed padding read as its unsigned bits",
         WithPixelTags(MakeSheet(0.0, {-2000, 5, 0, 0, 0, 0}), L"1", L"63536"),
         {0, 32773, 32768, 32768, 32768, 32768}},
        {"unsigned padding 65535",
         WithPixelTags(MakeSheet(0.0, {-1, 5, 0, 0, 0, 0}, L"1", L"-32768"), L"0", L"65535"),
         {0, 5, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto volume = Stack({c.sheet}, nullptr, kPixelHeader);
        const auto& v = Voxels(volume);
        std::vector<unsigned short> voxels;
        for (size_t r = 0; r < 2; ++r)
            for (size_t col = 0; col < 3; ++col)
                voxels.push_back(v[col][r][0]);
        EXPECT_EQ(voxels, c.voxels);
    }
}

// Values that cannot make a usable volume (or are no number at all) are
// refused with the tag they came from, even when a callback could be asked: spacings and gaps beyond
// 1 nm to 1 km, positions beyond 1e15 mm, rescaled values beyond 1e30. A
// spacing or gap the user gives is held to the same range.
TEST_F(DicomStacking, RefusesValuesOutOfRangeNamingTheTag)
{
    const auto sheets = [](std::vector<double> zs, std::wstring slope = L"1", std::wstring intercept = L"0",
                           std::wstring spacing0 = L"0.5", std::wstring spacing1 = L"0.8") {
        std::vector<SdxWrapper::Sheet> result;
        for (double z : zs) {
            result.push_back(MakeSheet(z, {1, 2, 3, 4, 5, 6}, slope, intercept, spacing0, spacing1));
            wchar_t position[32];
            std::swprintf(position, 32, L"%.17g", z);
            result.back().tags[12] = position;
        }
        return result;
    };
    auto farPosition = sheets({0, 1});
    farPosition[1].tags[10] = L"1e300";
    const struct {
        const char* what;
        std::vector<SdxWrapper::Sheet> sheets;
        UINT text;
    } cases[] = {
        {"rescale slope 1e300", sheets({0, 1}, L"1e300"), IDS_RESCALE_SLOPE_OUT_OF_RANGE},
        {"rescale slope -1e27", sheets({0, 1}, L"-1e27"), IDS_RESCALE_SLOPE_OUT_OF_RANGE},
        {"rescale intercept 1e31", sheets({0, 1}, L"1", L"1e31"), IDS_RESCALE_INTERCEPT_OUT_OF_RANGE},
        // Given but no number: taking the default slope or intercept would
        // shift every value unseen.
        {"rescale slope nan", sheets({0, 1}, L"nan"), IDS_RESCALE_SLOPE_OUT_OF_RANGE},
        {"rescale slope abc", sheets({0, 1}, L"abc"), IDS_RESCALE_SLOPE_OUT_OF_RANGE},
        {"rescale intercept inf", sheets({0, 1}, L"1", L"inf"), IDS_RESCALE_INTERCEPT_OUT_OF_RANGE},
        {"rescale intercept -Infinity", sheets({0, 1}, L"1", L"-Infinity"), IDS_RESCALE_INTERCEPT_OUT_OF_RANGE},
        {"pixel spacing 1e-300", sheets({0, 1}, L"1", L"0", L"1e-300", L"1e-300"), IDS_PIXEL_SPACING_OUT_OF_RANGE},
        {"pixel spacing 1e7", sheets({0, 1}, L"1", L"0", L"0.5", L"1e7"), IDS_PIXEL_SPACING_OUT_OF_RANGE},
        {"position 1e300", farPosition, IDS_POSITION_OUT_OF_RANGE},
        {"slice gap 1e-9", sheets({0, 1e-9, 2e-9}), IDS_SLICE_GAP_OUT_OF_RANGE},
        {"slice gap 1e7", sheets({0, 1e7}), IDS_SLICE_GAP_OUT_OF_RANGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCallback callback;
        EXPECT_EQ(RuntimeErrorText([&] { Stack(c.sheets, &callback); }), Text(c.text));
        EXPECT_TRUE(callback.messages.empty()) << "refused, not asked";
        EXPECT_EQ(RuntimeErrorText([&] { Stack(c.sheets); }), Text(c.text));
    }
    EXPECT_NE(Text(IDS_PIXEL_SPACING_OUT_OF_RANGE).find("(0028:0030)"), std::string::npos);
    EXPECT_NE(Text(IDS_RESCALE_SLOPE_OUT_OF_RANGE).find("(0028:1053)"), std::string::npos);
    EXPECT_NE(Text(IDS_RESCALE_INTERCEPT_OUT_OF_RANGE).find("(0028:1052)"), std::string::npos);
    EXPECT_NE(Text(IDS_POSITION_OUT_OF_RANGE).find("(0020:0032)"), std::string::npos);
    EXPECT_NE(Text(IDS_SLICE_GAP_OUT_OF_RANGE).find("(0020:0032)"), std::string::npos);

    // Two slices at one position: the gap is asked for, and an answer out of
    // range is refused like a tag.
    RecordingCallback tiny;
    tiny.answerGap = 1e-300;
    EXPECT_EQ(RuntimeErrorText([&] { Stack(sheets({5, 5}), &tiny); }), Text(IDS_INVALID_PIXEL_SIZE));
    EXPECT_EQ(tiny.messages.size(), 1u);
}

TEST_F(DicomStacking, AsksTheCallbackForIrregularOrZeroGapsOnlyBeyondOnePercent)
{
    const auto keys = [&](std::vector<double> zs) {
        std::vector<SdxWrapper::Sheet> sheets;
        for (double z : zs)
            sheets.push_back(MakeSheet(z));
        RecordingCallback callback;
        Stack(sheets, &callback);
        return callback.messages;
    };
    EXPECT_EQ(keys({0, 1, 2, 3.02}), (std::vector<std::wstring>{Vy::LoadResourceString(IDS_IRREGULAR_SLICE_GAPS)}));
    EXPECT_TRUE(keys({0, 1, 2, 3.015}).empty());
    EXPECT_TRUE(keys({3, 2, 1, 0}).empty());
    EXPECT_EQ(keys({5, 5}), (std::vector<std::wstring>{Vy::LoadResourceString(IDS_INVALID_PIXEL_SIZE)}));
}

TEST_F(DicomStacking, MissingPositionsPlaceSlicesAtTheEditedGap)
{
    CsvRow header = kHeader;
    header[10] = L"(9999:9999)";
    RecordingCallback callback;
    callback.answerGap = 2.0;
    const auto volume = Stack({MakeSheet(0.0), MakeSheet(0.0), MakeSheet(0.0)}, &callback, header);
    EXPECT_EQ(callback.messages, (std::vector<std::wstring>{Vy::LoadResourceString(IDS_INVALID_POSITION_TAG)}));
    EXPECT_DOUBLE_EQ(volume->GetVectorZ().z, 6.0);
    EXPECT_EQ(RuntimeErrorText([&] { Stack({MakeSheet(0.0)}, nullptr, header); }), Text(IDS_INVALID_POSITION_TAG));
}

TEST_F(DicomStacking, RefusesTagsThatCannotMakeAVolume)
{
    struct Case
    {
        const char* name;
        std::vector<SdxWrapper::Sheet> sheets;
        std::string error;
    };
    auto rows512 = MakeSheet(1.0);
    rows512.tags[0] = L"512";
    auto zeroRows = MakeSheet(0.0);
    zeroRows.tags[0] = L"0";
    auto nanPosition = MakeSheet(1.0);
    nanPosition.tags[12] = L"nan";
    auto blankPosition = MakeSheet(1.0);
    blankPosition.tags[12] = L" 1";
    auto noOrientation = MakeSheet(0.0);
    std::fill(noOrientation.tags.begin() + 4, noOrientation.tags.begin() + 10, L"0");
    const std::vector<Case> cases = {
        {"rows differ", {MakeSheet(0.0), rows512}, Text(IDS_MISSING_ROWS_TAG)},
        {"no rows", {zeroRows}, Text(IDS_MISSING_ROWS_TAG)},
        {"too few pixels", {MakeSheet(0.0, {1, 2, 3})}, "a DICOM slice holds fewer pixels than its rows and columns"},
        {"position not a number", {MakeSheet(0.0), nanPosition}, Text(IDS_INVALID_POSITION_TAG)},
        {"position with a blank", {MakeSheet(0.0), blankPosition}, Text(IDS_INVALID_POSITION_TAG)},
        {"spacing not positive", {MakeSheet(0.0, {1, 2, 3, 4, 5, 6}, L"1", L"0", L"-1")}, Text(IDS_INVALID_PIXEL_SPACING_TAG)},
        {"no orientation, one slice", {noOrientation}, Text(IDS_INVALID_ORIENTATION_TAG)},
        {"no slices", {}, Text(IDS_MISSING_ROWS_TAG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RuntimeErrorText([&] { Stack(c.sheets); }), c.error);
    }
}

TEST_F(DicomStacking, WithoutOrientationTheDirectionsComeFromThePositions)
{
    std::vector<SdxWrapper::Sheet> sheets;
    for (double z : {0.0, 1.0, 2.0}) {
        sheets.push_back(MakeSheet(z));
        std::fill(sheets.back().tags.begin() + 4, sheets.back().tags.begin() + 10, L"0");
    }
    const auto volume = Stack(sheets);
    const ON_3dVector z = volume->GetVectorZ();
    EXPECT_NEAR(std::fabs(z.z), 3.0, 1e-9);
    EXPECT_NEAR(ON_DotProduct(volume->GetVectorX(), z), 0.0, 1e-9);
}

// A series of one slice gives a volume one slice thick: its file's Slice
// Thickness, or else the gap the import was given, or else the mean of the
// pixel spacing; a world point inside the slice samples its value.
TEST_F(DicomStacking, ASingleSliceHasTheGivenGapOrThePixelSpacingAsItsThickness)
{
    CsvRow noPositions = kHeader;
    noPositions[10] = L"(9999:9999)";
    CsvRow noPositionsWithThickness = kPixelHeader;
    noPositionsWithThickness[10] = L"(9999:9999)";
    struct Case
    {
        const char* name;
        double givenGap;  // the callback's gap before the stacking (0: none, no callback)
        double answerGap; // what the callback answers when asked
        CsvRow header;
        double thickness;
    };
    const Case cases[] = {
        {"complete tags, nothing given", 0.0, 0.0, kHeader, 0.65},
        {"complete tags, a gap given by the import", 2.5, 0.0, kHeader, 2.5},
        {"no positions, the gap answered", 1.0, 2.0, noPositions, 2.0},
        {"the file's thickness before a gap given", 2.5, 0.0, kPixelHeader, 1.75},
        {"the file's thickness, nothing given", 0.0, 0.0, kPixelHeader, 1.75},
        {"no positions, the file's thickness proposed", 1.0, 0.0, noPositionsWithThickness, 1.75},
        {"no positions, another gap answered", 1.0, 2.0, noPositionsWithThickness, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCallback callback;
        callback.m_dSliceGap = c.givenGap;
        callback.answerGap = c.answerGap;
        SdxWrapper::Sheet sheet = MakeSheet(4.0, {1, 2, 3, 4, 5, 6});
        if (c.header.size() == kPixelHeader.size())
            sheet = WithPixelTags(sheet, L"1", L"", L"", L"1.75");
        const auto volume = Stack({sheet}, c.givenGap > 0.0 ? &callback : nullptr, c.header);
        EXPECT_NEAR(volume->GetVectorZ().Length(), c.thickness, 1e-12);
        // The middle of voxel (1, 1, 0): column 1 at x 1.2, row 1 at y 0.75.
        const ON_3dPoint inside = volume->GetOrigin() + ON_3dVector(1.2, 0.75, 0.0) + 0.5 * volume->GetVectorZ();
        double value = 0.0;
        EXPECT_NO_THROW(Vy::CheckVoxelValue(volume, inside, false, Vy::InterpolationType(0), value, boost::none));
        EXPECT_EQ(value, 5 + 32768);
    }
}

TEST_F(DicomStacking, ImportWithParametersCompletesMissingSpacingAndGap)
{
    // The callback of the parameter import accepts every proposal: a given
    // gap of 0 becomes the mean of the spacing.
    CsvRow header = kHeader;
    header[2] = L"(9999:0001)";
    header[10] = L"(9999:0002)";
    DicomImporter::DicomHeaderEditCallback accept;
    accept.m_dPixelSpacing[0] = 0.5;
    accept.m_dPixelSpacing[1] = 0.5;
    const auto volume = Stack({MakeSheet(0.0), MakeSheet(0.0)}, &accept, header);
    EXPECT_DOUBLE_EQ(volume->GetVectorX().x, 1.5);
    EXPECT_DOUBLE_EQ(volume->GetVectorZ().z, 1.0);
}

TEST(DicomTagValues, ParseWholeFieldsOnly)
{
    int i = 0;
    double d = 0.0;
    EXPECT_TRUE(ParseTagInt(L"-42", i));
    EXPECT_EQ(i, -42);
    for (const wchar_t* bad : {L"", L" 1", L"1 ", L"2147483648", L"1.0", L"+"})
        EXPECT_FALSE(ParseTagInt(bad, i)) << CString(bad).ToUtf8();
    EXPECT_TRUE(ParseTagDouble(L"-1.5e-3", d));
    EXPECT_DOUBLE_EQ(d, -1.5e-3);
    for (const wchar_t* bad : {L"", L"nan", L"inf", L"-infinity", L"1e", L"1-", L" 1", L"0x10", L"1e999"})
        EXPECT_FALSE(ParseTagDouble(bad, d)) << CString(bad).ToUtf8();
}

} // namespace
