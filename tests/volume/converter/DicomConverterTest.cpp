// The real converters (SliceDump, SLICEHULL) on DICOM series made at test
// time, through the importer as the program uses it.
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "tests/volume/converter/ConverterTestSupport.h"
#include "tests/volume/converter/DicomSeriesFixture.h"
#include "volume/import/DicomDialogs.h"
#include "volume/import/DicomImporter.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/DicomUtils.h"
#include "volume/import/ExportRawCommand.h"
#include "volume/import/ImportRawCommand.h"
#include "core/base/SystemUtil.h"
#include "tools/common/ConverterCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <list>

using namespace VyDicom;
using DicomFixture::Encoding;
using VolumeTest::Folder;

namespace {

using Volume16 = boost::multi_array<unsigned short, 3>;

const Volume16& Voxels(const boost::intrusive_ptr<Vy::VymRasterImage3D>& volume)
{
    return VolumeTest::Volume<unsigned short>(*volume);
}

// The importer with the converters of the build (and no medcon).
DicomImporter BuiltImporter()
{
    return DicomImporter(L"", ConverterTest::BuiltProgram(L"SliceDump").c_str(),
                         ConverterTest::BuiltProgram(L"SLICEHULL").c_str());
}

// The voxel import of group 1 with the spacing (1, 1) and the gap 1 given;
// the messages shown go to `messages` when given.
boost::intrusive_ptr<Vy::VymRasterImage3D> ImportFolder(const std::string& folder,
                                                        std::vector<std::wstring>* messages = nullptr)
{
    ConverterTest::ScriptedProgress progress;   // the import's progress dialog goes here
    const auto model = Vy::VymModel::CreateModel();
    DicomImporter importer = BuiltImporter();
    auto volume = importer.ImportAsVoxelWithParameter(model, CString::FromUtf8(folder).GetString(), 1, {1.0, 1.0}, 1.0);
    if (messages)
        *messages = progress.backEnd->GetMessageTexts();
    return volume;
}

// The bounding box of the mesh import of the folder: group 1, the rows of
// the acquisition-time dialog picked (none: the group holds one
// acquisition, no such dialog), threshold 0.
ON_BoundingBox MeshBoxOfImport(const Folder& folder, const std::vector<size_t>& picked = {})
{
    VolumeTest::ScopedRegistryHome registry;
    ConverterTest::ScriptedProgress progress;
    using Action = ScriptedUiBackEnd::ListAction;
    progress.backEnd->QueueDialogAnswer(IDOK);   // the group dialog: the first group
    if (!picked.empty())
        progress.backEnd->QueueDialogAnswer(IDOK, {},
                                            {Action::Select(SelectDICOMAcquisitionTimeDialog::IDC_TIME_LIST, picked)});
    progress.backEnd->QueueDialogAnswer(IDOK, {{GenerateFacetOptionDialog::IDC_THRESHOLD, L"0"}});
    const auto model = Vy::VymModel::CreateModel();
    DicomImporter importer = BuiltImporter();
    const auto shape = importer.ImportAsFacet(model, folder.Wide().c_str());
    ON_BoundingBox box;
    EXPECT_TRUE(shape);
    if (!shape || !shape->GetPrimitive())
        return box;
    EXPECT_EQ(progress.backEnd->GetDialogs().size(), picked.empty() ? 2u : 3u);
    for (const ON_3dPoint& p : *shape->GetPrimitive()->GetVertexArray())
        box.Set(p, box.IsValid());
    return box;
}

TEST(DicomConverters, SlicesGivenInDescendingPositionComeOutAscendingWithTheirOwnRescale)
{
    Folder folder;
    std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(3, 0.0, 2.5);
    slices[1].slope = "2";
    slices[2].intercept = "-1000";
    // Files in descending position order.
    DicomFixture::WriteSeries(folder.Path(), {slices[2], slices[1], slices[0]});
    const auto volume = ImportFolder(folder.Path());
    ASSERT_TRUE(volume);
    const Volume16& voxels = Voxels(volume);
    ASSERT_EQ(volume->VoxelShape(), (std::array<size_t, 3>{5, 4, 3}));
    // pixel (r, c) of slice i is 100 i + 10 r + c + 1, stored + 32768.
    EXPECT_EQ(voxels[0][0][0], 1 - 1024 + 32768);
    EXPECT_EQ(voxels[4][3][0], 35 - 1024 + 32768);
    EXPECT_EQ(voxels[2][1][1], 2 * 113 - 1024 + 32768);
    EXPECT_EQ(voxels[2][1][2], 213 - 1000 + 32768);
    EXPECT_DOUBLE_EQ(volume->GetOrigin().z, 0.0);
    EXPECT_DOUBLE_EQ(volume->GetVectorZ().z, 3 * 2.5);
    EXPECT_EQ(volume->GetOffset(), 32768);
}

// A converter that cannot be started or that fails is named with the folder
// in the failure message, with the reason, not only "import failed".
TEST(DicomConverters, AFailedExtractionSaysWhichFolderAndWhy)
{
    Folder folder;
    DicomFixture::WriteSeries(folder.Path("a"), DicomFixture::AxialSeries(2, 0.0, 1.0));
    struct Case
    {
        std::wstring converter;
        std::wstring reason;
    };
    const Case cases[] = {
        {folder.Wide("missing/SliceDump"), folder.Wide("missing/SliceDump")},
        {L"/bin/false", L"1)"},
    };
    for (const Case& c : cases) {
        ConverterTest::ScriptedProgress progress;
        const auto model = Vy::VymModel::CreateModel();
        DicomImporter importer(L"", c.converter.c_str(), L"");
        EXPECT_FALSE(importer.ImportAsVoxelWithParameter(model, folder.Wide("a").c_str(), 1, {1.0, 1.0}, 1.0));
        const auto messages = progress.backEnd->GetMessageTexts();
        ASSERT_EQ(messages.size(), 1u);
        const std::wstring& message = messages[0];
        EXPECT_EQ(message.rfind(Vy::LoadResourceString(IDS_IMPORT_FAILED), 0), 0u);
        EXPECT_NE(message.find(folder.Wide("a")), std::wstring::npos) << ConvertToMultiByte(message);
        EXPECT_NE(message.find(c.reason), std::wstring::npos) << ConvertToMultiByte(message);
        EXPECT_GT(message.size(), Vy::LoadResourceString(IDS_IMPORT_FAILED).size() + folder.Wide("a").size() + 4);
    }
}

TEST(DicomConverters, NonSquarePixelSpacingGivesTheXAndYPitchesInDicomOrder)
{
    Folder folder;
    DicomFixture::Slice base;
    base.pixelSpacing = "0.5\\0.8";   // 0.5 between rows (y), 0.8 between columns (x)
    DicomFixture::WriteSeries(folder.Path(), DicomFixture::AxialSeries(2, 0.0, 1.0, base));
    const auto volume = ImportFolder(folder.Path());
    ASSERT_TRUE(volume);
    EXPECT_DOUBLE_EQ(volume->GetVectorX().x, 5 * 0.8);
    EXPECT_DOUBLE_EQ(volume->GetVectorY().y, 4 * 0.5);
}

TEST(DicomConverters, CompressedSeriesGiveTheSameVoxelsAsTheUncompressedOne)
{
    Folder plain, jpeg, jpegLs, rle;
    DicomFixture::Slice base;
    base.signedPixels = false;
    const auto slices = DicomFixture::AxialSeries(3, 0.0, 1.0, base);
    DicomFixture::WriteSeries(plain.Path(), slices);
    DicomFixture::WriteSeries(jpeg.Path(), slices, Encoding::JpegLossless);
    DicomFixture::WriteSeries(jpegLs.Path(), slices, Encoding::JpegLs);
    DicomFixture::WriteSeries(rle.Path(), slices, Encoding::Rle);
    const auto expected = ImportFolder(plain.Path());
    ASSERT_TRUE(expected);
    for (const Folder* folder : {&jpeg, &jpegLs, &rle}) {
        const auto volume = ImportFolder(folder->Path());
        ASSERT_TRUE(volume);
        EXPECT_EQ(Voxels(volume), Voxels(expected));
    }
}

TEST(DicomConverters, AFolderNamedWithBlanksAQuoteAndDollarParenthesesWorks)
{
    Folder folder;
    const std::string odd = folder.Path("CT series \"a\" $(echo x) `b`");
    std::filesystem::create_directories(odd);
    DicomFixture::WriteSeries(odd, DicomFixture::AxialSeries(2, 0.0, 1.0));
    const auto volume = ImportFolder(odd);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->VoxelShape(), (std::array<size_t, 3>{5, 4, 2}));
}

TEST(DicomConverters, GroupsAreSeriesAndTheDialogsChooseGroupAndSlices)
{
    Folder folder;
    VolumeTest::ScopedRegistryHome registry;
    DicomFixture::Slice other;
    other.seriesUid = "1.2.826.0.1.3680043.2.1125.2";
    other.patientName = "Other";
    DicomFixture::WriteSeries(folder.Path("a"), DicomFixture::AxialSeries(2, 0.0, 1.0, other));
    // Four slices of two acquisitions.
    auto slices = DicomFixture::AxialSeries(4, 0.0, 1.0);
    slices[2].acquisitionTime = slices[3].acquisitionTime = "1017";
    DicomFixture::WriteSeries(folder.Path("b"), slices);

    const std::wstring converter = ConverterTest::BuiltProgram(L"SliceDump");
    CsvRow header;
    std::vector<CsvRow> rows;
    ASSERT_EQ(SdxWrapper::ExtractGroup(converter.c_str(), folder.Wide("a").c_str(), header, rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ConvertToUnicode(DecodePercentHex(ConvertToMultiByte(rows[0][2]))), L"Other");

    // Both series in one folder (the files sort IMG... before OTHER..., so the
    // four slices are group 1): choose group 1, then its slices 3 and 4.
    for (int i = 1; i <= 2; ++i)
        std::filesystem::rename(folder.Path("a/IMG000" + std::to_string(i)), folder.Path("b/OTHER" + std::to_string(i)));
    ConverterTest::ScriptedProgress progress;
    using Action = ScriptedUiBackEnd::ListAction;
    progress.backEnd->QueueDialogAnswer(IDOK, {}, {Action::Select(SelectDicomGroupDialog::IDC_GROUP_LIST, {0})});
    progress.backEnd->QueueDialogAnswer(IDOK, {}, {Action::Select(SelectDICOMAcquisitionTimeDialog::IDC_TIME_LIST, {2, 3})});
    const auto model = Vy::VymModel::CreateModel();
    DicomImporter importer = BuiltImporter();
    const auto volume = importer.ImportAsVoxel(model, folder.Wide("b").c_str(), nullptr);
    ASSERT_TRUE(volume) << (progress.backEnd->GetMessageTexts().empty() ? std::wstring()
                                                                         : progress.backEnd->GetMessageTexts().back());
    EXPECT_EQ(volume->VoxelShape()[2], 2u);
    EXPECT_EQ(Voxels(volume)[0][0][0], 201 - 1024 + 32768);
    // The model now holds "Work body" and "voxel".
    std::vector<std::wstring> names;
    for (const auto& child : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
        names.push_back(child->GetName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Work body", L"voxel"}));
}

// The group list carries the patient's name and the series description as
// UTF-8, whatever the file stored: text without a declared character set in
// the Japanese code page as Japanese equipment writes it, declared sets as
// declared (DICOM's Japanese code extensions included).
TEST(DicomConverters, TheGroupListGivesJapaneseNamesAsTheFileDeclaresThem)
{
    const std::wstring testName = L"\u30C6\u30B9\u30C8";   // テスト
    const std::wstring head = L"\u982D\u90E8";              // 頭部
    struct Case
    {
        const char* what;
        std::string characterSet;
        std::string name;
        std::string description;
        std::wstring expectedName;
        std::wstring expectedDescription;
    };
    const Case cases[] = {
        {"undeclared Shift_JIS", "", "\x83\x65\x83\x58\x83\x67", "\x93\xAA\x95\x94", testName, head},
        {"undeclared UTF-8", "", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "Head", testName, L"Head"},
        {"declared UTF-8", "ISO_IR 192", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "Head", testName, L"Head"},
        {"declared JIS X 0208", "\\ISO 2022 IR 87", "Tesuto=\x1b$B%F%9%H\x1b(B", "\x1b$BF,It\x1b(B",
         L"Tesuto=" + testName, head},
        {"declared Latin-1", "ISO_IR 100", "M\xFCller", "Kopf", L"M\u00FCller", L"Kopf"},
    };
    const std::wstring converter = ConverterTest::BuiltProgram(L"SliceDump");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        DicomFixture::Slice base;
        base.characterSet = c.characterSet;
        base.patientName = c.name;
        base.seriesDescription = c.description;
        DicomFixture::WriteSeries(folder.Path(), DicomFixture::AxialSeries(1, 0.0, 1.0, base));
        CsvRow header;
        std::vector<CsvRow> rows;
        ASSERT_EQ(SdxWrapper::ExtractGroup(converter.c_str(), folder.Wide().c_str(), header, rows), 0);
        ASSERT_EQ(rows.size(), 1u);
        const int name = FindValueColumn(header, L"PatientName");
        const int description = FindValueColumn(header, L"SeriesDescription");
        ASSERT_GE(name, 0);
        ASSERT_GE(description, 0);
        EXPECT_EQ(ConvertToUnicode(DecodePercentHex(ConvertToMultiByte(rows[0][static_cast<size_t>(name)]))),
                  c.expectedName);
        EXPECT_EQ(rows[0][static_cast<size_t>(description)], c.expectedDescription);
    }
}

TEST(DicomConverters, SliceHullMakesAClosedSurfaceInPatientCoordinates)
{
    Folder folder;
    DicomFixture::Slice base;
    base.rows = base.columns = 12;
    base.pixelSpacing = "1\\1";
    std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(10, 100.0, 1.0, base);
    for (size_t i = 0; i < slices.size(); ++i)
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c) {
                const bool inside = r >= 3 && r <= 8 && c >= 3 && c <= 8 && i >= 3 && i <= 6;
                slices[i].pixels[static_cast<size_t>(r * 12 + c)] = inside ? 2024 : 24;   // 1000 HU or -1000 HU
            }
    DicomFixture::WriteSeries(folder.Path(), slices);
    const ON_BoundingBox box = MeshBoxOfImport(folder);
    // The cube of voxels 3..8 x 3..8 x 3..6, cut halfway between -1000 and 1000.
    EXPECT_NEAR(box.m_min.x, 10 + 2.5, 1e-6);
    EXPECT_NEAR(box.m_max.x, 10 + 8.5, 1e-6);
    EXPECT_NEAR(box.m_min.y, -20 + 2.5, 1e-6);
    EXPECT_NEAR(box.m_min.z, 100 + 2.5, 1e-6);
    EXPECT_NEAR(box.m_max.z, 100 + 6.5, 1e-6);
}

// Slices at uneven gaps (a slice missing from the series) keep their places
// in the surface: the stack's even mean gap moved them, so that a block over
// the slices at 1, 3, 4 and 5 of slices at 0, 1, 3, 4, 5 and 7 ended at 0.7
// and 6.3 instead of halfway to its neighbours, 0.5 and 6.
TEST(DicomConverters, SliceHullKeepsSlicesAtUnevenGapsInPlace)
{
    Folder folder;
    DicomFixture::Slice base;
    base.rows = base.columns = 12;
    base.pixelSpacing = "1\\1";
    const std::vector<double> zs{0, 1, 3, 4, 5, 7};
    std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(static_cast<int>(zs.size()), 0.0, 1.0, base);
    for (size_t i = 0; i < slices.size(); ++i) {
        slices[i].position = "10\\-20\\" + std::to_string(zs[i]);
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c) {
                const bool inside = r >= 3 && r <= 8 && c >= 3 && c <= 8 && i >= 1 && i <= 4;
                slices[i].pixels[static_cast<size_t>(r * 12 + c)] = inside ? 2024 : 24;   // 1000 HU or -1000 HU
            }
    }
    DicomFixture::WriteSeries(folder.Path(), slices);
    const ON_BoundingBox box = MeshBoxOfImport(folder);
    EXPECT_NEAR(box.m_min.x, 10 + 2.5, 1e-6);
    EXPECT_NEAR(box.m_max.x, 10 + 8.5, 1e-6);
    EXPECT_NEAR(box.m_min.z, 0.5, 1e-6);
    EXPECT_NEAR(box.m_max.z, 6.0, 1e-6);
}

// A group of two acquisitions: the mesh is made of the slices picked in the
// acquisition-time dialog, as the volume is, not of the whole group.
TEST(DicomConverters, TheMeshImportUsesTheSlicesPickedByAcquisitionTime)
{
    DicomFixture::Slice base;
    base.rows = base.columns = 12;
    base.pixelSpacing = "1\\1";
    // Eight slices at z 0..7, the last four a second acquisition, all solid:
    // the surface closes half a slice beyond the first and the last.
    Folder along;
    std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(8, 0.0, 1.0, base);
    for (size_t i = 0; i < slices.size(); ++i) {
        slices[i].pixels.assign(144, 2024);   // 1000 HU
        slices[i].acquisitionTime = i < 4 ? "101500" : "101700";
    }
    DicomFixture::WriteSeries(along.Path(), slices);
    const ON_BoundingBox first = MeshBoxOfImport(along, {0, 1, 2, 3});
    EXPECT_NEAR(first.m_min.z, -0.5, 1e-6);
    EXPECT_NEAR(first.m_max.z, 3.5, 1e-6);
    const ON_BoundingBox second = MeshBoxOfImport(along, {4, 5, 6, 7});
    EXPECT_NEAR(second.m_min.z, 3.5, 1e-6);
    EXPECT_NEAR(second.m_max.z, 7.5, 1e-6);

    // Two phases at the same four positions: the first solid, the second a
    // block of rows and columns 3..8; picking the second gives the block only.
    Folder phases;
    for (size_t i = 4; i < slices.size(); ++i) {
        slices[i].position = slices[i - 4].position;
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c)
                slices[i].pixels[static_cast<size_t>(r * 12 + c)] = r >= 3 && r <= 8 && c >= 3 && c <= 8 ? 2024 : 24;
    }
    DicomFixture::WriteSeries(phases.Path(), slices);
    const ON_BoundingBox block = MeshBoxOfImport(phases, {4, 5, 6, 7});
    EXPECT_NEAR(block.m_min.x, 10 + 2.5, 1e-6);
    EXPECT_NEAR(block.m_max.x, 10 + 8.5, 1e-6);
    EXPECT_NEAR(block.m_min.z, -0.5, 1e-6);
    EXPECT_NEAR(block.m_max.z, 3.5, 1e-6);
}

// Unsigned 16-bit pixels keep their whole range; what the volume cannot
// hold (rescaled values beyond -32768..32767) is said, not only clamped.
TEST(DicomConverters, UnsignedPixelsKeepTheirWholeRangeAndWhatTheVolumeCannotHoldIsSaid)
{
    struct Case
    {
        const char* what;
        std::string intercept;
        unsigned short voxel;
        bool told;
    };
    const Case cases[] = {
        {"40000 - 40000", "-40000", 32768, false},
        {"40000 + 0 is beyond the volume", "0", 65535, true},
        {"40000 - 7233 is its top", "-7233", 65535, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        DicomFixture::Slice base;
        base.rows = base.columns = 2;
        base.signedPixels = false;
        base.intercept = c.intercept;
        std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(2, 0.0, 1.0, base);
        for (auto& slice : slices)
            slice.pixels.assign(4, static_cast<int16_t>(40000));   // the bits of 40000
        DicomFixture::WriteSeries(folder.Path(), slices);
        std::vector<std::wstring> messages;
        const auto volume = ImportFolder(folder.Path(), &messages);
        ASSERT_TRUE(volume);
        const Volume16& voxels = Voxels(volume);
        EXPECT_EQ(std::count(voxels.data(), voxels.data() + voxels.num_elements(), c.voxel), 8);
        ASSERT_EQ(messages.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_NE(messages[0].find(L"8"), std::wstring::npos) << ConvertToMultiByte(messages[0]);
        }
    }
}

// A raw pixel of 0 is a value like any other (water in CT), rescaled; only
// the pixels the file declares padding (Pixel Padding Value) are empty.
TEST(DicomConverters, RawPixelZeroIsRescaledUnlessTheFileDeclaresItPadding)
{
    struct Case
    {
        const char* what;
        bool signedPixels;
        std::string intercept;
        std::string padding;
        std::vector<int16_t> pixels;
        std::vector<unsigned short> voxels;
    };
    const Case cases[] = {
        {"no padding", true, "0", "", {0, 5, -2000, 1}, {32768, 32773, 30768, 32769}},
        {"padding 0", false, "0", "0", {0, 5, 7, 1}, {0, 32773, 32775, 32769}},
        {"padding -2000", true, "-1024", "-2000", {0, 5, -2000, 1}, {31744, 31749, 0, 31745}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        DicomFixture::Slice base;
        base.rows = base.columns = 2;
        base.signedPixels = c.signedPixels;
        base.intercept = c.intercept;
        base.paddingValue = c.padding;
        std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(2, 0.0, 1.0, base);
        for (auto& slice : slices)
            slice.pixels = c.pixels;
        DicomFixture::WriteSeries(folder.Path(), slices);
        const auto volume = ImportFolder(folder.Path());
        ASSERT_TRUE(volume);
        const Volume16& voxels = Voxels(volume);
        EXPECT_EQ(std::vector<unsigned short>(voxels.data(), voxels.data() + 4), c.voxels);
    }
}

// One slice is as thick as its file says; without a Slice Thickness, as the
// gap the import was given (here 1).
TEST(DicomConverters, OneSliceIsAsThickAsItsSliceThickness)
{
    for (const auto& [thickness, extent] : {std::pair<std::string, double>{"2", 2.0}, {"", 1.0}}) {
        SCOPED_TRACE(thickness);
        Folder folder;
        DicomFixture::Slice base;
        base.pixelSpacing = "0.6\\0.4";
        base.sliceThickness = thickness;
        DicomFixture::WriteSeries(folder.Path(), DicomFixture::AxialSeries(1, 3.0, 1.0, base));
        const auto volume = ImportFolder(folder.Path());
        ASSERT_TRUE(volume);
        EXPECT_DOUBLE_EQ(volume->GetVectorZ().Length(), extent);
    }
}

// Every frame of a multi-frame file is a slice: placed where the file's
// per-frame positions say, else stepped by its Spacing Between Slices from
// its one position, else all at that position, which makes the import ask
// for the gap (the import with parameters takes the one it was given).
TEST(DicomConverters, EveryFrameOfAMultiFrameFileIsASlice)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> framePositions;
        std::string spacingBetweenSlices;
        double originZ;
        double extentZ;
        double extentX;
    };
    const Case cases[] = {
        {"per-frame positions", {"10\\-20\\4", "10\\-20\\6", "10\\-20\\8"}, "", 4.0, 6.0, 5 * 0.4},
        {"per-frame positions in descending order", {"10\\-20\\8", "10\\-20\\6", "10\\-20\\4"}, "", 4.0, 6.0,
         5 * 0.4},
        {"spacing between slices", {}, "3", 5.0, 9.0, 5 * 0.8},
        {"no geometry per frame", {}, "", 5.0, 3.0, 5 * 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        DicomFixture::Slice slice = DicomFixture::AxialSeries(1, 5.0, 1.0)[0];
        slice.frames = 3;
        slice.framePositions = c.framePositions;
        slice.spacingBetweenSlices = c.spacingBetweenSlices;
        slice.sharedPixelSpacing = c.framePositions.empty() ? "" : "0.25\\0.4";
        slice.pixels.clear();
        for (int f = 0; f < 3; ++f)
            for (int p = 0; p < 20; ++p)
                slice.pixels.push_back(static_cast<int16_t>(100 * f + p + 1));
        DicomFixture::WriteSeries(folder.Path(), {slice});
        const auto volume = ImportFolder(folder.Path());
        ASSERT_TRUE(volume);
        ASSERT_EQ(volume->VoxelShape(), (std::array<size_t, 3>{5, 4, 3}));
        EXPECT_DOUBLE_EQ(volume->GetOrigin().z, c.originZ);
        EXPECT_DOUBLE_EQ(volume->GetVectorZ().z, c.extentZ);
        EXPECT_DOUBLE_EQ(volume->GetVectorX().x, c.extentX);
        // The frame at the lowest z first.
        const bool descending = c.framePositions.size() == 3 && c.framePositions[0].back() == '8';
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Voxels(volume)[1][0][k], 100 * (descending ? 2 - k : k) + 2 - 1024 + 32768) << k;
    }

    // The lists count the frames; a surface is made of all of them.
    Folder folder;
    DicomFixture::Slice solid = DicomFixture::AxialSeries(1, 0.0, 1.0)[0];
    solid.rows = solid.columns = 6;
    solid.pixelSpacing = "1\\1";
    solid.frames = 4;
    solid.framePositions = {"0\\0\\0", "0\\0\\2", "0\\0\\4", "0\\0\\6"};
    solid.pixels.assign(4 * 36, 2024);
    DicomFixture::WriteSeries(folder.Path(), {solid});
    const std::wstring converter = ConverterTest::BuiltProgram(L"SliceDump");
    CsvRow header;
    std::vector<CsvRow> rows;
    ASSERT_EQ(SdxWrapper::ExtractGroup(converter.c_str(), folder.Wide().c_str(), header, rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][static_cast<size_t>(FindValueColumn(header, L"NumberOfImages"))], L"4");
    ASSERT_EQ(SdxWrapper::ExtractAcquisitionTime(converter.c_str(), folder.Wide().c_str(), 1, header, rows), 0);
    EXPECT_EQ(rows.size(), 4u);
    const ON_BoundingBox box = MeshBoxOfImport(folder);
    EXPECT_NEAR(box.m_min.z, -1.0, 1e-6);
    EXPECT_NEAR(box.m_max.z, 7.0, 1e-6);
}

// A volume stacked from a series, written as a raw file set and read back,
// is the same volume: voxels, offset and placement (to the six significant
// digits of the header).
TEST(DicomConverters, AStackedVolumeExportedAsRawImportsBackUnchanged)
{
    Folder series;
    std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(3, -12.5, 2.5);
    slices[2].intercept = "-1000";
    DicomFixture::WriteSeries(series.Path(), slices);
    const auto volume = ImportFolder(series.Path());
    ASSERT_TRUE(volume);

    Folder out;
    IORawCommand::Option all;
    ExportRawCommand::ExportRaw(out.Wide("stack.raw"), volume, all, nullptr);
    const auto model = Vy::VymModel::CreateModel();
    const auto back = model->Create<Vy::VymRasterImage3D>();
    IORawCommand::Option option;
    ImportRawCommand::ImportRaw(back, out.Wide("stack.raw"), option, nullptr);
    EXPECT_EQ(Voxels(back), Voxels(volume));
    EXPECT_EQ(back->GetOffset(), 32768);
    const auto near = [](const ON_3dVector& a, const ON_3dVector& b) { return (a - b).Length() < 1e-5 * (1.0 + b.Length()); };
    EXPECT_LT((back->GetOrigin() - volume->GetOrigin()).Length(), 1e-4);
    EXPECT_TRUE(near(back->GetVectorX(), volume->GetVectorX()));
    EXPECT_TRUE(near(back->GetVectorY(), volume->GetVectorY()));
    EXPECT_TRUE(near(back->GetVectorZ(), volume->GetVectorZ()));
    EXPECT_DOUBLE_EQ(back->GetOrigin().z, -12.5);
}

} // namespace

namespace {

// Runs a converter of the build on the folder with its arguments, under an
// address-space limit of 2 GiB where the build allows one (an address
// sanitizer build reserves far more than that for its shadow), so that an
// allocation sized by a header's claim fails instead of taking the machine.
LONGLONG RunConverterLimited(const wchar_t* program, const std::string& folder, std::list<std::wstring> arguments)
{
#if defined(__SANITIZE_ADDRESS__)
    const std::wstring limit = L"exec \"$@\"";
#else
    const std::wstring limit = L"ulimit -v 2097152 && exec \"$@\"";
#endif
    arguments.push_front(CString::FromUtf8(folder + "/*.*").GetString());
    arguments.push_front(ConverterTest::BuiltProgram(program));
    arguments.push_front(L"sh");
    arguments.push_front(limit);
    arguments.push_front(L"-c");
    arguments.push_front(L"/bin/sh");
    return Vy::CallExternalProgram(arguments, false);
}

} // namespace

// Headers that claim more than the file holds, or scales that give an empty,
// collapsed or unreadable surface, end with their own code, never with an
// abort or a success.
TEST(DicomConverters, HostileHeadersEndWithTheirOwnCodeBeforeAnyLargeAllocation)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<DicomFixture::Slice>&)> damage;
        int rawCode;    // SliceDump's raw extraction
        int meshCode;   // SLICEHULL
    };
    const auto huge = [](std::vector<DicomFixture::Slice>& slices) {
        for (auto& slice : slices) {
            slice.pixels.assign(128 * 128, 7);   // 32 KB of pixels under a claim of 65535 x 65535
            slice.rows = slice.columns = 65535;
        }
    };
    const auto each = [](std::function<void(DicomFixture::Slice&)> change) {
        return [change](std::vector<DicomFixture::Slice>& slices) {
            for (auto& slice : slices)
                change(slice);
        };
    };
    const std::vector<Case> cases = {
        {"rows and columns of 65535 over 128 x 128 pixels", huge, Converter::kExitCannotDecode,
         Converter::kExitCannotDecode},
        {"one pixel short", [](auto& slices) { slices[1].pixels.pop_back(); }, Converter::kExitCannotDecode,
         Converter::kExitCannotDecode},
        {"rescale slope 1e300", each([](auto& s) { s.slope = "1e300"; }), 0, Converter::kExitBadScale},
        {"rescale slope not a number", each([](auto& s) { s.slope = "nan"; }), 0, Converter::kExitBadScale},
        {"pixel spacing 1e-300", each([](auto& s) { s.pixelSpacing = "1e-300\\1e-300"; }), 0,
         Converter::kExitBadScale},
        {"pixel spacing infinite", each([](auto& s) { s.pixelSpacing = "inf\\1"; }), 0, Converter::kExitBadScale},
        {"slice gap 1e300",
         [](auto& slices) {
             for (size_t i = 0; i < slices.size(); ++i) {
                 char position[64];
                 std::snprintf(position, sizeof position, "0\\0\\%g", static_cast<double>(i) * 1e300);
                 slices[i].position = position;
             }
         },
         0, Converter::kExitBadScale},
        {"100000 frames claimed over one",
         [](auto& slices) {
             slices[1].frames = 100000;
         },
         Converter::kExitCannotDecode, Converter::kExitCannotDecode},
        {"sound series", [](auto&) {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder series, work;
        DicomFixture::Slice base;
        base.rows = base.columns = 6;
        std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(3, 0.0, 1.0, base);
        for (auto& slice : slices)   // a block in the middle, so that a surface exists
            for (int p : {14, 15, 20, 21})
                slice.pixels[static_cast<size_t>(p)] = 2024;
        c.damage(slices);
        DicomFixture::WriteSeries(series.Path(), slices);
        EXPECT_EQ(RunConverterLimited(L"SliceDump", series.Path(),
                                      {L"-o=" + work.Wide(), L"-group=1", L"-makeTagList=" + work.Wide("tags.txt")}),
                  c.rawCode);
        EXPECT_EQ(RunConverterLimited(L"SLICEHULL", series.Path(),
                                      {L"-o=" + work.Wide("mesh.stl"), L"-t=0", L"-group=1"}),
                  c.meshCode);
    }
}

// A file of the series that cannot be read whole (cut off in its pixel data,
// or in its header after it names its series) fails both converters with
// the decoding code, and the import with them, instead of leaving its slice
// out: the stack then closed the gap, and the volume and the surface came
// out a slice short, reported as success. A file beside the series that is
// no DICOM file at all is still passed over.
TEST(DicomConverters, ADamagedFileOfTheSeriesFailsInsteadOfLeavingItsSliceOut)
{
    const std::string uid = DicomFixture::Slice().seriesUid;
    struct Case {
        const char* what;
        std::function<void(const Folder&)> damage;
        int code;
    };
    const auto cut = [](const std::string& name, std::function<size_t(const std::string&)> keep) {
        return [name, keep](const Folder& series) {
            const std::string bytes = series.Read(name);
            series.Write(name, bytes.substr(0, keep(bytes)));
        };
    };
    const std::vector<Case> cases = {
        {"cut off in its pixel data", cut("IMG0002", [](const std::string& b) { return b.size() - 20; }),
         Converter::kExitCannotDecode},
        {"cut off in its header after its series",
         cut("IMG0002", [uid](const std::string& b) { return b.find(uid) + uid.size() + 8; }),
         Converter::kExitCannotDecode},
        {"a text file beside the series", [](const Folder& series) { series.Write("notes.txt", "not DICOM\n"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder series, work;
        DicomFixture::Slice base;
        base.rows = base.columns = 6;
        std::vector<DicomFixture::Slice> slices = DicomFixture::AxialSeries(5, 0.0, 1.0, base);
        for (auto& slice : slices)   // a block in the middle, so that a surface exists
            for (int p : {14, 15, 20, 21})
                slice.pixels[static_cast<size_t>(p)] = 2024;
        DicomFixture::WriteSeries(series.Path(), slices);
        c.damage(series);
        EXPECT_EQ(RunConverterLimited(L"SliceDump", series.Path(),
                                      {L"-o=" + work.Wide(), L"-group=1", L"-makeTagList=" + work.Wide("tags.txt")}),
                  c.code);
        EXPECT_EQ(RunConverterLimited(L"SLICEHULL", series.Path(),
                                      {L"-o=" + work.Wide("mesh.stl"), L"-t=0", L"-group=1"}),
                  c.code);
        std::vector<std::wstring> messages;
        const auto volume = ImportFolder(series.Path(), &messages);
        EXPECT_EQ(static_cast<bool>(volume), c.code == 0);
        if (volume) {
            EXPECT_EQ(volume->VoxelShape()[2], 5u);
        } else {
            // The message names the damaged file, as the converter says it.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(series.Wide("IMG0002")), std::wstring::npos) << ConvertToMultiByte(messages[0]);
        }
    }
}
