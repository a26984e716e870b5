// Raw volume file sets: import, export and octree export, and the typed
// array access they are built on.
#include "core/base/FileWriteFailure.h"
#include "core/base/StringUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/voxel/VymOctree.h"
#include "core/voxel/VyaOctreeVoxel.h"
#include "platform/mfc/CString.h"
#include "tests/support/ExpectErrors.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/ExportOctreeCommand.h"
#include "volume/import/ExportRawCommand.h"
#include "volume/import/ImportRawCommand.h"
#include "volume/import/VolumeHeader.h"
#include "volume/import/VoxelArrayAccess.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace VyDicom;
using VolumeTest::EightLeaves;
using VolumeTest::Folder;
using Vy::Test::RuntimeErrorText;

namespace {

// Exercises the path between a raster or octree in memory and its files on disk, in both
// directions. Most tests build a small model or file set in a test folder, run one command on it,
// then check byte counts, single values or a full re-import. Voxel blocks are written with the
// first index fastest, so the place of an element in a file can be worked out by hand. Other tests
// hand broken or odd sets to the importer, which must throw before it gives the raster a shape, or
// make writers fail part way to see that the old file survives.
std::string Bytes(const std::vector<uint16_t>& values)
{
    // Two bytes per value in the machine's own byte order: on a little-endian machine {1, 2}
    // becomes 01 00 02 00.
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 2);
}

TEST(TypedVoxelArrays, NewArraysAreStoredFirstIndexFastest)
{
    const auto model = Vy::VymModel::CreateModel();
    const auto raster = model->Create<Vy::VymRasterImage3D>();
    // The empty arrays of a new raster keep their order when resized in place.
    auto& defaults = boost::any_cast<boost::multi_array<unsigned short, 3>&>(raster->GetModifiableAnyVolumes());
    defaults.resize(boost::extents[3][2][2]);
    EXPECT_TRUE(IsFileOrdered(defaults));
    // any_cast to a reference throws when the held type differs, so the two casts also pin what a
    // new raster holds: 16-bit voxels and 8-bit labels.
    auto& labels = boost::any_cast<boost::multi_array<unsigned char, 3>&>(raster->GetModifiableAnySegments());
    labels.resize(boost::extents[3][2][2]);
    EXPECT_TRUE(IsFileOrdered(labels));

    AllocateVoxelArray<unsigned short>(raster, {3, 2, 1});
    const auto& volume = VolumeTest::Volume<unsigned short>(*raster);
    EXPECT_EQ(volume.num_elements(), 6u);
    EXPECT_EQ(&volume[2][1][0] - volume.data(), 2 + 3 * 1);
    // The sevens are a marker: asking for float on an unsigned short raster must return false and
    // leave them in place, so a caller can keep a default shape through a failed try.
    std::array<size_t, 3> shape{7, 7, 7};
    EXPECT_FALSE(TryGetVoxelShape<float>(raster, shape));
    EXPECT_EQ(shape, (std::array<size_t, 3>{7, 7, 7}));
    EXPECT_TRUE(TryGetVoxelShape<unsigned short>(raster, shape));
    EXPECT_EQ(shape, (std::array<size_t, 3>{3, 2, 1}));
}

TEST(RawVolumeExport, ExportThenImportGivesTheSameVoxelsLabelsAndPlacement)
{
    Folder folder;
    const auto model = Vy::VymModel::CreateModel();
    // Each voxel gets a value of its own, such as 1201 for x = 1, y = 2, z = 1, so swapped axes or
    // a shifted block cannot compare equal.
    const auto raster = VolumeTest::MakeRaster<unsigned short>(model, 4, 3, 2, [](size_t x, size_t y, size_t z) {
        return static_cast<unsigned short>(1000 * z + 100 * y + x);
    });
    auto labels = Vy::MakeVoxelArray<unsigned char>({4, 3, 2});
    // The label sits in the last voxel of the 4 x 3 x 2 block, so a label file cut short or read
    // with wrong strides would lose it.
    labels[3][2][1] = 7;
    raster->GetModifiableAnySegments() = labels;
    raster->SetOffset(32768);
    raster->SetOrigin(ON_3dPoint(1.5, -2.0, 0.25));
    raster->SetVectors(ON_3dVector(4.0, 0.0, 0.0), ON_3dVector(0.0, 1.5, 0.0), ON_3dVector(0.0, 0.0, 0.7));

    IORawCommand::Option all;
    ExportRawCommand::ExportRaw(folder.Wide("vol.raw"), raster, all, nullptr);
    // 24 voxels of two bytes give 48 bytes, and the labels below one byte each, 24. The sizes
    // match exactly, so neither file has room for a header; shape and placement have to travel in
    // the .tsv file.
    EXPECT_EQ(folder.Read("vol.raw").size(), 4u * 3 * 2 * 2);
    EXPECT_EQ(folder.Read("vol.seg").size(), 4u * 3 * 2);
    EXPECT_TRUE(folder.Exists("vol.tsv"));

    const auto imported = model->Create<Vy::VymRasterImage3D>();
    // A fresh option is passed, and after the import its flags agree with what the set holds:
    // voxels and labels, but no palette.
    IORawCommand::Option option;
    ImportRawCommand::ImportRaw(imported, folder.Wide("vol.raw"), option, nullptr);
    EXPECT_TRUE(option.bVolume);
    EXPECT_TRUE(option.bSegment);
    EXPECT_FALSE(option.bPreset);   // no palette
    // multi_array compares shape and elements by index, so this holds whatever the storage order
    // of the two arrays.
    EXPECT_EQ(VolumeTest::Volume<unsigned short>(*imported), VolumeTest::Volume<unsigned short>(*raster));
    using Labels8 = boost::multi_array<unsigned char, 3>;
    EXPECT_EQ(boost::any_cast<const Labels8&>(imported->GetAnySegments())[3][2][1], 7);
    EXPECT_EQ(imported->GetOffset(), 32768);
    EXPECT_DOUBLE_EQ(imported->GetOrigin().x, 1.5);
    // 0.7 has no exact binary form and passes through a text header, so the comparison allows a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(imported->GetVectorZ().z, 0.7);
}

// The set's readers find its element block as stem + ".raw" beside the
// header: whatever name was chosen (another extension, an upper-case one,
// none), the written set reads back through its header.
TEST(RawVolumeExport, TheSetReadsBackWhateverNameWasChosen)
{
    for (const char* name : {"vol.raw", "vol.data", "vol.RAW", "vol"}) {
        SCOPED_TRACE(name);
        Folder folder;
        const auto model = Vy::VymModel::CreateModel();
        const auto raster = VolumeTest::MakeRaster<unsigned short>(model, 4, 3, 2, [](size_t x, size_t y, size_t z) {
            return static_cast<unsigned short>(1000 * z + 100 * y + x);
        });
        IORawCommand::Option all;
        ExportRawCommand::ExportRaw(folder.Wide(name), raster, all, nullptr);
        // The chosen name only supplies the stem: "vol.data", "vol.RAW" and a bare "vol" all put
        // the element block into "vol.raw".
        EXPECT_EQ(folder.Read("vol.raw").size(), 4u * 3 * 2 * 2);
        const auto imported = model->Create<Vy::VymRasterImage3D>();
        IORawCommand::Option option;
        // Opening the header instead of the data file makes the importer find the block by itself,
        // which is the step that a badly named block would break.
        ImportRawCommand::ImportRaw(imported, folder.Wide("vol.tsv"), option, nullptr);
        EXPECT_EQ(VolumeTest::Volume<unsigned short>(*imported), VolumeTest::Volume<unsigned short>(*raster));
    }
}

// An array stored in another order (C order here) is written in file order.
TEST(RawVolumeExport, BlocksFollowTheFileOrderWhateverTheArraysStorage)
{
    Folder folder;
    // Extents without a storage order give boost's default, C order, where the last index runs
    // fastest. In memory the four values therefore lie as 1, 3, 2, 4.
    boost::multi_array<unsigned short, 3> cOrder(boost::extents[2][2][1]);
    cOrder[0][0][0] = 1;
    cOrder[1][0][0] = 2;
    cOrder[0][1][0] = 3;
    cOrder[1][1][0] = 4;
    WriteRawArray(cOrder, folder.Wide("c.raw"));
    // The first index runs fastest in the file, so [1][0][0] = 2 comes second although memory
    // holds 3 there. Copying the array's memory straight out would fail here.
    EXPECT_EQ(folder.Read("c.raw"), Bytes({1, 2, 3, 4}));
}

TEST(RawVolumeImport, ChecksEveryFileBeforeAllocatingAndLeavesTheModelAlone)
{
    Folder folder;
    // The third line is the shape, 4 x 3 x 2, followed by the origin and the three axis vectors.
    // With two bytes per voxel the data file needs 48 bytes.
    folder.Write("vol.tsv", "1\n0\n4\t3\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
    folder.Write("vol.raw", std::string(4 * 3 * 2 * 2 - 1, '\0'));   // one byte short
    const auto model = Vy::VymModel::CreateModel();
    auto raster = model->Create<Vy::VymRasterImage3D>();
    IORawCommand::Option option;
    EXPECT_EQ(RuntimeErrorText([&] { ImportRawCommand::ImportRaw(raster, folder.Wide("vol.raw"), option, nullptr); }),
              kVolumeFileTooShort);
    // A shape of zeros shows that the length was checked before the raster got its arrays; the
    // same raster is then used for the next attempts.
    EXPECT_EQ(raster->VoxelShape(), (std::array<size_t, 3>{0, 0, 0}));

    folder.Write("vol.raw", std::string(4 * 3 * 2 * 2 + 10, '\0'));   // longer is fine
    // 25 bytes are neither 24 labels of one byte nor 24 of two. Unlike the voxel file, the label
    // file gets no allowance for extra bytes, because its length is what decides the label width.
    folder.Write("vol.seg", std::string(4 * 3 * 2 + 1, '\0'));
    EXPECT_EQ(RuntimeErrorText([&] { ImportRawCommand::ImportRaw(raster, folder.Wide("vol.raw"), option, nullptr); }),
              kInvalidSegmentSize);
    // 48 bytes for 24 voxels select 16-bit labels. Both bytes of a label are 1, so it reads as
    // 0x0101 in either byte order.
    folder.Write("vol.seg", std::string(2 * 4 * 3 * 2, '\1'));
    ImportRawCommand::ImportRaw(raster, folder.Wide("vol.raw"), option, nullptr);
    EXPECT_TRUE(raster->IsSegmentType<unsigned short>());
    using Labels16 = boost::multi_array<unsigned short, 3>;
    EXPECT_EQ(boost::any_cast<const Labels16&>(raster->GetAnySegments())[3][2][1], 0x0101);
}

TEST(RawVolumeImport, HonoursTheHeaderSizeOfAMetaImageSet)
{
    Folder folder;
    const std::vector<uint16_t> values = {11, 12, 13, 14, 15, 16, 17, 18};
    // 100 filler bytes precede eight 16-bit values, so the file has 116 bytes and the data starts
    // at offset 100.
    folder.Write("v.raw", std::string(100, 'x') + Bytes(values));
    folder.Write("v.mhdi", "NDims = 3\nDimSize = 2 2 2\nElementType = MET_USHORT\nHeaderSize = 100\n"
                           "ElementDataFile = v.raw\n");
    // In MetaImage a header size of -1 means that the data is the tail of the file. The start is
    // then 116 - 16 = 100, the same as the explicit size in the first header, so both must give
    // the same voxels.
    folder.Write("w.mhdi", "NDims = 3\nDimSize = 2 2 2\nElementType = MET_USHORT\nHeaderSize = -1\n"
                           "ElementDataFile = v.raw\n");
    for (const char* header : {"v.mhdi", "w.mhdi"}) {
        SCOPED_TRACE(header);
        const auto model = Vy::VymModel::CreateModel();
        auto raster = model->Create<Vy::VymRasterImage3D>();
        IORawCommand::Option option;
        ImportRawCommand::ImportRaw(raster, folder.Wide(header), option, nullptr);
        const auto& volume = VolumeTest::Volume<unsigned short>(*raster);
        // The first and last values together catch a wrong start: one voxel too early would read
        // filler bytes here, one too late would move 12 into this place.
        EXPECT_EQ(volume[0][0][0], 11);
        EXPECT_EQ(volume[1][1][1], 18);
    }
}

TEST(OctreeExport, WritesTheStoredFormThatTheOctreeStoreReadsBack)
{
    Folder folder;
    const auto model = Vy::VymModel::CreateModel();
    const auto octree = model->Create<Vy::VymOctree>();
    Vy::Stored::OctreeParamter parameter;
    // Distinct values in separate fields of the record show, after the round trip, that each field
    // is written at its own place.
    parameter.words[0] = 7;
    parameter.words[2] = 9;
    parameter.pitch = 0.5f;
    std::vector<Vy::Stored::Octant> octants = EightLeaves({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f});
    // The list has nine entries for eight leaves, so index 8 is the last one. INT32_MIN is only
    // the sign bit set, which marks a blank instead of a leaf value.
    octants[8] = Vy::Stored::Octant(INT32_MIN);   // a blank
    octree->SetOctreeVoxel(parameter, octants);

    IORawCommand::Option all;
    ExportOctreeCommand::ExportOctree(folder.Wide("tree.oct"), octree, all, nullptr);
    const std::string bytes = folder.Read("tree.oct");
    // 16 bytes of parameters, 4 of count and 9 octants of 4 bytes make 56. Checking this first
    // also keeps the copies below within the buffer.
    ASSERT_EQ(bytes.size(), 16u + 4 + 9 * 4);
    EXPECT_FALSE(folder.Exists("tree.octseg"));   // base leaves carry no labels

    // Read back: the parameter record, the count and the octants.
    Vy::Stored::OctreeParamter readParameter;
    // The record is copied out because the string's bytes are not objects of these types and need
    // not be aligned for them.
    std::memcpy(&readParameter, bytes.data(), 16);
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 16, 4);
    std::vector<Vy::Stored::Octant> readOctants(static_cast<size_t>(count));
    // The octants start after the parameters and the count, at 16 + 4 = 20.
    std::memcpy(readOctants.data(), bytes.data() + 20, static_cast<size_t>(count) * 4);
    EXPECT_EQ(readOctants[8].value, INT32_MIN);
    const auto copy = model->Create<Vy::VymOctree>();
    copy->SetOctreeVoxel(readParameter, readOctants);
    boost::multi_array<float, 3> original = Vy::MakeVoxelArray<float>({0, 0, 0});
    boost::multi_array<float, 3> roundTrip = Vy::MakeVoxelArray<float>({0, 0, 0});
    octree->GetOctreeVoxel()->ConvertVolume(original, boost::none);
    copy->GetOctreeVoxel()->ConvertVolume(roundTrip, boost::none);
    // Comparing the expanded volumes covers more than the bytes: the octants read back must build
    // a tree that a fresh octree accepts and that gives the same values everywhere.
    EXPECT_EQ(original, roundTrip);
    EXPECT_EQ(copy->GetOctreeVoxel()->GetParamter().words[2], 9u);
    // 0.5 is exact in binary, so plain equality is enough for the pitch.
    EXPECT_EQ(copy->GetOctreeVoxel()->GetParamter().pitch, 0.5f);
}

TEST(OctreeExport, RefusesLeafValuesWithTheSignBitSetBeforeWriting)
{
    Folder folder;
    const auto model = Vy::VymModel::CreateModel();
    // -0.0f compares equal to zero, so a test for "less than zero" would let it pass. The rule
    // concerns the sign bit itself, since the stored form uses that bit for entries that are not
    // leaf values.
    for (float bad : {-1.0f, -0.0f}) {
        SCOPED_TRACE(bad);
        const auto octree = model->Create<Vy::VymOctree>();
        // Stored leaves cannot carry the sign bit; a store built in memory can.
        octree->SetOctreeVoxel(Vy::Stored::OctreeParamter{}, EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
        auto store = octree->GetModifiableOctreeVoxel(true, false);
        // GetLeaves hands out a const reference, so the cast is needed to change a leaf in place.
        // The any_cast names the leaf type without labels and throws if the store holds another.
        auto& leaves = boost::any_cast<std::vector<Vy::OctreeLeafBaseType>&>(
            const_cast<boost::any&>(store->GetLeaves()));
        leaves[3].value = bad;
        IORawCommand::Option all;
        EXPECT_EQ(RuntimeErrorText([&] { ExportOctreeCommand::ExportOctree(folder.Wide("neg.oct"), octree, all, nullptr); }),
                  kNegativeOctreeLeaf);
        // The refusal must leave nothing under the chosen name, not even a file that stops at the
        // bad leaf.
        EXPECT_FALSE(folder.Exists("neg.oct"));
    }
}

TEST(OctreeExport, WritesOneLabelPerLeafForLabelledLeaves)
{
    Folder folder;
    const auto model = Vy::VymModel::CreateModel();
    const auto octree = model->Create<Vy::VymOctree>();
    octree->SetOctreeVoxel(Vy::Stored::OctreeParamter{}, EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<Vy::Stored::OctantSegment> labels;
    // Labels run from 100 to 107, one value per leaf, so a wrong order or a skipped entry changes
    // what is read at a given offset.
    for (unsigned short i = 0; i < 8; ++i)
        labels.emplace_back(static_cast<unsigned short>(100 + i));
    octree->GetModifiableOctreeVoxel(false, true)->SetSegments(labels);
    IORawCommand::Option all;
    ExportOctreeCommand::ExportOctree(folder.Wide("seg.oct"), octree, all, nullptr);
    // The side file takes the stem of the chosen name: "seg.oct" gives "seg.octseg".
    const std::string bytes = folder.Read("seg.octseg");
    // Eight labels of two bytes and nothing else: this file has no count or header of its own.
    ASSERT_EQ(bytes.size(), 16u);
    uint16_t third = 0;
    // Offset 4 skips two labels, so this is the third, 100 + 2 = 102.
    std::memcpy(&third, bytes.data() + 4, 2);
    EXPECT_EQ(third, 102);
}

// A side file whose name would be the octree file's own (letter case aside)
// takes the whole name plus its extension, so neither is written over.
TEST(OctreeExport, SideFilesNeverLandOnTheOctreeFile)
{
    const auto model = Vy::VymModel::CreateModel();
    // The second name differs from the side extension only in letter case; on a file system that
    // ignores case both would still be one file.
    for (const char* name : {"x.octseg", "x.OctSeg"}) {
        SCOPED_TRACE(name);
        Folder folder;
        const auto octree = model->Create<Vy::VymOctree>();
        octree->SetOctreeVoxel(Vy::Stored::OctreeParamter{}, EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
        std::vector<Vy::Stored::OctantSegment> labels(8, Vy::Stored::OctantSegment(5));
        octree->GetModifiableOctreeVoxel(false, true)->SetSegments(labels);
        IORawCommand::Option all;
        ExportOctreeCommand::ExportOctree(folder.Wide(name), octree, all, nullptr);
        // 56 bytes are the whole octree file and 16 the eight labels. If the label file had taken
        // the chosen name, the size here would be 16.
        EXPECT_EQ(folder.Read(name).size(), 16u + 4 + 9 * 4);
        EXPECT_EQ(folder.Read(std::string(name) + ".octseg").size(), 16u);
    }
    // The side extension replaces the old one unless that would give the octree's own path, letter
    // case ignored; then it is appended. "/d/x.VOP" with ".vop" would become "/d/x.vop", so it
    // turns into "/d/x.VOP.vop". The last row has a dot only in its folder name, which must not
    // count as an extension: "/d.vop/x" simply gains ".vop".
    const struct {
        const wchar_t* path;
        const wchar_t* extension;
        const wchar_t* side;
    } cases[] = {
        {L"/d/x.oct", L".vop", L"/d/x.vop"},
        {L"/d/x.oct", L".octseg", L"/d/x.octseg"},
        {L"/d/x.vop", L".vop", L"/d/x.vop.vop"},
        {L"/d/x.VOP", L".vop", L"/d/x.VOP.vop"},
        {L"/d/x.vop", L".octseg", L"/d/x.octseg"},
        {L"/d/x.octseg", L".octseg", L"/d/x.octseg.octseg"},
        {L"/d.vop/x", L".vop", L"/d.vop/x.vop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OctreeSideFilePath(c.path, c.extension), c.side) << c.path << " " << c.extension;
}

// Every volume file is written all or nothing: a write that fails part way
// (a full disk) reports the file and leaves what stood there, and no
// temporary file stays behind.
TEST(VolumeFileWriters, AFailedWriteReportsTheFileAndKeepsWhatStoodThere)
{
    Folder folder;
    const auto model = Vy::VymModel::CreateModel();
    const auto octree = model->Create<Vy::VymOctree>();
    octree->SetOctreeVoxel(Vy::Stored::OctreeParamter{}, EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<Vy::Stored::OctantSegment> labels(8, Vy::Stored::OctantSegment(5));
    octree->GetModifiableOctreeVoxel(false, true)->SetSegments(labels);
    const Vy::VyaOctreeVoxel& store = *octree->GetOctreeVoxel();
    // 512 floats make 2048 bytes, far beyond the limit set below.
    const boost::multi_array<float, 3> block = Vy::MakeVoxelArray<float>({8, 8, 8});
    VolumeHeader header;
    header.type = 2;
    header.shape = {8, 8, 8};

    struct Case
    {
        const char* name;
        // Each writer is wrapped as a function of the path alone, so that the same call can run
        // once under the limit and once without it.
        std::function<void(const std::wstring&)> write;
    };
    const Case cases[] = {
        {"block.raw", [&](const std::wstring& path) { WriteRawArray(block, path); }},
        {"header.tsv", [&](const std::wstring& path) { WriteTsvVolumeHeader(header, path); }},
        {"tree.oct", [&](const std::wstring& path) { WriteOctreeFile(store, path); }},
        {"tree.octseg", [&](const std::wstring& path) { WriteOctreeSegmentFile(store, path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is written before the limit applies, so there is something to preserve
        // when the write fails.
        const std::wstring path = folder.Write(c.name, "old");
        {
            // Ten bytes stop each of the writers part way; even the label file needs 16. The limit
            // is confined to this block, because the second write below has to run free of it.
            Vy::Test::FileSizeLimit limit(10);
            // Without a limit in force the write would succeed and the checks after it would mean
            // nothing, so the test stops here.
            ASSERT_TRUE(limit.Ok());
            // The message must carry both the path and the cause; EFBIG is the system's error for
            // a write past the allowed file size.
            EXPECT_EQ(RuntimeErrorText([&] { c.write(path); }),
                      Vy::CreateMBSString(Vy::FileNotWrittenText(kCannotWriteVolumeFile, path, EFBIG)));
        }
        EXPECT_EQ(folder.Read(c.name), "old");
        c.write(path);   // without the limit the same write succeeds
        EXPECT_NE(folder.Read(c.name), "old");
        // The folder is shared by the cases and each adds one file, so the first case expects one
        // entry and the third expects three. A leftover temporary file would raise the count. The
        // index comes from the address of c, which works only because the loop takes c by
        // reference into the array.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), &c - cases + 1);
    }
}

TEST(RawVolumeImport, ReplaceModesPlaceTheVolumeAsTheLastInstanceNamedVoxel)
{
    const auto model = Vy::VymModel::CreateModel();
    const auto assembly = model->GetRootInstance()->GetChildAssembly();
    // The three names differ by case or by one added character, which shows that the match is on
    // the exact name and not on a prefix or on letters regardless of case.
    for (const wchar_t* name : {L"voxel", L"Voxel", L"voxel2"}) {
        const auto instance = model->Create<Vy::VymInstance>();
        instance->SetName(name);
        assembly->AddChildInstance(instance, false);
    }
    // Mode 1 removes only the child named exactly "voxel" and appends the new one, so the order
    // changes: "voxel" stood before "Voxel" and now comes last.
    PlaceVoxelInstance(model, model->Create<Vy::VymRasterImage3D>(), 1);
    std::vector<std::wstring> names;
    for (const auto& child : assembly->GetChildInstances())
        names.push_back(child->GetName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Work body", L"Voxel", L"voxel2", L"voxel"}));
    // Mode 0 clears the other children too, "Voxel" and "voxel2" included, and keeps just "Work
    // body" in front of the new instance.
    PlaceVoxelInstance(model, model->Create<Vy::VymRasterImage3D>(), 0);
    names.clear();
    for (const auto& child : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
        names.push_back(child->GetName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Work body", L"voxel"}));
}

} // namespace

namespace {

// Hostile and unusual file sets: each ends with an error that names what was
// wrong, at once, and leaves the raster empty; none gives an all-zero volume
// or reads a FIFO or device.
TEST(RawVolumeImport, HostileSetsFailWithTheirCauseAndReadNothing)
{
    struct Case {
        const char* what;
        std::function<void(const Folder&)> make;
        const char* chosen;
        std::string error;   // the start of the message
    };
    // A valid header for 2 x 2 x 2 voxels. The 16 bytes below match it exactly, so a case that
    // uses both fails through its own defect and not through a wrong length.
    const std::string tsv = "1\n0\n2\t2\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
    const std::string voxels(16, '\1');
    // A plain open of a FIFO for reading waits until a writer appears, and none does here, so the
    // importer has to notice the kind of file first. The assertion returns from this helper only,
    // not from the test.
    const auto fifo = [](const Folder& f, const char* name) {
        ASSERT_EQ(::mkfifo(f.Path(name).c_str(), 0600), 0);
    };
    // Some rows hold values that a plain parse lets through. "nan" and "inf" are numbers to the
    // standard parsers, so finiteness needs its own check. 18446744073709551615 is the largest
    // unsigned 64-bit value: adding the 16 data bytes would wrap to 15, which is less than the
    // file's size. The endless line is 2 MiB of digits without a line break, and 99999999999 is
    // beyond the int maximum of 2147483647.
    const std::vector<Case> cases = {
        {"a header without its data file", [&](const Folder& f) { f.Write("vol.tsv", tsv); }, "vol.tsv",
         std::string(kVolumePathMissing) + " "},
        {"a FIFO as header", [&](const Folder& f) { fifo(f, "vol.tsv"); f.Write("vol.raw", voxels); }, "vol.raw",
         "volume header: cannot read"},
        {"a FIFO as data file", [&](const Folder& f) { f.Write("vol.tsv", tsv); fifo(f, "vol.raw"); }, "vol.tsv",
         "cannot read the size of"},
        {"an endless header line", [&](const Folder& f) { f.Write("vol.tsv", std::string(2 << 20, '7')); f.Write("vol.raw", voxels); },
         "vol.tsv", "volume header: cannot read"},
        {"a NaN axis", [&](const Folder& f) { f.Write("vol.tsv", "1\n0\n2\t2\t2\n0 0 0\nnan 0 0\n0 1 0\n0 0 1\n"); f.Write("vol.raw", voxels); },
         "vol.tsv", ""},
        {"MetaImage sizes beyond int", [&](const Folder& f) { f.Write("v.mhdi", "NDims = 3\nDimSize = 99999999999 2 2\nElementType = MET_USHORT\nElementDataFile = v.raw\n"); f.Write("v.raw", voxels); },
         "v.mhdi", std::string(kInvalidVolumeSize) + ": DimSize 99999999999 ("},
        {"MetaImage spacing not a number", [&](const Folder& f) { f.Write("v.mhdi", "NDims = 3\nDimSize = 2 2 2\nElementType = MET_USHORT\nElementSpacing = 1 nan 1\nElementDataFile = v.raw\n"); f.Write("v.raw", voxels); },
         "v.mhdi", std::string(kInvalidHeaderNumber) + ": ElementSpacing nan ("},
        {"MetaImage matrix infinite", [&](const Folder& f) { f.Write("v.mhdi", "NDims = 3\nDimSize = 2 2 2\nElementType = MET_USHORT\nTransformMatrix = 1 0 0 0 inf 0 0 0 1\nElementDataFile = v.raw\n"); f.Write("v.raw", voxels); },
         "v.mhdi", std::string(kInvalidHeaderNumber) + ": TransformMatrix inf ("},
        {"a FIFO as MetaImage header", [&](const Folder& f) { fifo(f, "v.mhdi"); }, "v.mhdi", kCannotReadMhdi},
        {"a skip beyond 64 bits", [&](const Folder& f) { f.Write("v.vgi", "{volume1}\n[file1]\nFileFormat = raw\nDatatype = unsigned integer\nBitsPerElement = 16\nSize = 2 2 2\nSkipHeader = 18446744073709551615\nName = v.raw\ndatarange = 0 1\n{volumeprimitive1}\n[geometry]\nresolution = 1 1 1\n"); f.Write("v.raw", voxels); },
         "v.vgi", std::string(kInvalidHeaderNumber) + ": SkipHeader 18446744073709551615"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the files of one set from completing the next, as
        // several use the same names.
        Folder folder;
        c.make(folder);
        const auto model = Vy::VymModel::CreateModel();
        auto raster = model->Create<Vy::VymRasterImage3D>();
        IORawCommand::Option option;
        // The steady clock does not jump when the system time is set, so the measured span is the
        // import's own.
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        try {
            ImportRawCommand::ImportRaw(raster, folder.Wide(c.chosen), option, nullptr);
        } catch (const std::exception& e) {
            error = e.what();
            // An empty string stands for success below, so an exception without text gets a
            // substitute and still counts as a failure.
            if (error.empty())
                error = "(empty)";
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_FALSE(error.empty()) << "imported with success";
        // rfind with position 0 can match only at the start, so this tests a prefix; the rest of a
        // message may hold paths that change with the folder.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(raster->VoxelShape(), (std::array<size_t, 3>{0, 0, 0}));
    }
}

// A data file chosen with an upper-case extension is read as named, not as
// its lower-case sibling.
TEST(RawVolumeImport, AnUpperCaseRawExtensionIsReadAsNamed)
{
    Folder folder;
    // No header is written, so the voxel type and the shape have to come from the name itself,
    // here in upper case: UINT16 and 2X2X2 need 8 * 2 = 16 bytes.
    folder.Write("V-UINT16-2X2X2-1.RAW", std::string(16, '\2'));
    const auto model = Vy::VymModel::CreateModel();
    auto raster = model->Create<Vy::VymRasterImage3D>();
    IORawCommand::Option option;
    ImportRawCommand::ImportRaw(raster, folder.Wide("V-UINT16-2X2X2-1.RAW"), option, nullptr);
    EXPECT_EQ(raster->VoxelShape(), (std::array<size_t, 3>{2, 2, 2}));
    using Volume16 = boost::multi_array<unsigned short, 3>;
    // Two equal bytes make 0x0202 in either byte order, and the index is that of the last voxel.
    EXPECT_EQ(boost::any_cast<const Volume16&>(raster->GetAnyVolumes())[1][1][1], 0x0202);
}

} // namespace

namespace {

// A set whose name is not UTF-8 (the byte 0xE9) is found and read by the
// bytes of its names.
TEST(RawVolumeImport, NamesThatAreNotUtf8AreReadByTheirBytes)
{
    Folder folder;
    // In UTF-8, 0xE9 must be followed by two continuation bytes, and a full stop is none, so the
    // name is invalid as UTF-8.
    folder.Write("vol\xE9.tsv", "1\n0\n2\t2\t2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
    folder.Write("vol\xE9.raw", std::string(16, '\3'));
    const auto model = Vy::VymModel::CreateModel();
    auto raster = model->Create<Vy::VymRasterImage3D>();
    IORawCommand::Option option;
    // The wide path is made from the native bytes by CString, and the importer must get the same
    // bytes back from it, both for this file and for the header that it finds beside it.
    ImportRawCommand::ImportRaw(raster, CString::FromNativePath(folder.Path("vol\xE9.raw")).GetString(), option,
                                nullptr);
    EXPECT_EQ(raster->VoxelShape(), (std::array<size_t, 3>{2, 2, 2}));
    using Volume16 = boost::multi_array<unsigned short, 3>;
    EXPECT_EQ(boost::any_cast<const Volume16&>(raster->GetAnyVolumes())[0][1][1], 0x0303);
}

} // namespace
