// The raw, octree and VG commands as the program runs them: a view's model,
// the file dialog with its remembered folder, the enabling of the export
// items, the placement of imported volumes, and errors shown in message
// boxes.
#include "core/base/FileWriteFailure.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/ExportOctreeCommand.h"
#include "volume/import/ExportRawCommand.h"
#include "volume/import/ImportRawCommand.h"
#include "volume/import/ImportVGCommand.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/voxel/VymOctree.h"
#include "core/voxel/VyaOctreeVoxel.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace VyDicom;
using VolumeTest::Folder;

namespace {

// A view whose model is given.
class ModelView : public Vy::VyvView
{
public:
    // The pointer is shared, not the model copied: what a command does through the view shows in
    // the model the test holds, and the model lives at least as long as the view.
    explicit ModelView(boost::intrusive_ptr<Vy::VymModel> model) : m_model(std::move(model)) {}

protected:
    boost::intrusive_ptr<Vy::VymModel> OnGetModel() const override { return m_model; }

private:
    boost::intrusive_ptr<Vy::VymModel> m_model;
};

// The commands' protected parts, for running them without a main frame.
struct RawImport : ImportRawCommand
{
    using ImportRawCommand::ImportRawCommand;
    using ImportRawCommand::OnCommand;
};
// GetRawFileName comes from the common base and is called without an object, so a test can open
// the dialog alone and look at the folder it proposes.
struct RawExport : ExportRawCommand
{
    using ExportRawCommand::ExportRawCommand;
    using ExportRawCommand::OnCommand;
    using ExportRawCommand::OnUpdateCommand;
    using IORawCommand::GetRawFileName;
};
struct OctreeExport : ExportOctreeCommand
{
    using ExportOctreeCommand::ExportOctreeCommand;
    using ExportOctreeCommand::OnCommand;
    using ExportOctreeCommand::OnUpdateCommand;
};
struct VgImport : ImportVGCommand
{
    using ImportVGCommand::ImportVGCommand;
    using ImportVGCommand::OnCommand;
};

// GoogleTest builds a new fixture for each test, so the model, the folder and the recorded dialogs
// and messages start afresh; within one test they pile up, and checks on counts must allow for
// that.
struct VolumeCommands : ::testing::Test
{
    // Members are built in this order and destroyed in reverse. The registry and the scripted back
    // end are thus in place before the model and the view exist, and outlast them.
    VolumeTest::ScopedRegistryHome registry;
    // Kept as a shared pointer because two need it: the scope below that installs it, and the
    // tests, which queue answers and read back what was shown.
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{backEnd};
    Folder folder;
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    // Built from the model, so it must stay declared after it; the other way round it would be
    // given a member not yet constructed.
    ModelView view{model};

    // The last box's text, for a failure's message.
    static std::string LastMessage(const std::vector<ScriptedUiBackEnd::MessageRecord>& messages)
    {
        // The check for an empty list must come first, since back() on an empty vector is
        // undefined and this runs when the number of messages is already wrong.
        return messages.empty() ? std::string() : CString(messages.back().text.c_str()).ToUtf8();
    }

    std::vector<std::wstring> InstanceNames() const
    {
        // Names are listed in the order of the root's child assembly, so comparing them checks the
        // order and the duplicates as well as the presence. A model without volumes gives "Work
        // body" alone.
        std::vector<std::wstring> names;
        for (const auto& child : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
            names.push_back(child->GetName());
        return names;
    }
};

TEST_F(VolumeCommands, RawExportAsksForTheFileRemembersItsFolderAndImportReadsItBack)
{
    // The values are the voxel's running index halved, 0 to 3.5 in steps of 0.5, with x running
    // fastest. No two voxels are equal, and floats hold each value exactly.
    const auto raster = VolumeTest::MakeRaster<float>(model, 2, 2, 2, [](size_t x, size_t y, size_t z) {
        return static_cast<float>(x + 2 * y + 4 * z) / 2.0f;
    });
    PlaceVoxelInstance(model, raster, 0);

    CCmdUI item;
    RawExport exporter(&view, nullptr);
    exporter.OnUpdateCommand(&item);
    EXPECT_TRUE(item.IsEnabled());
    // The answer is a name without extension, yet the export must end up with both "out.raw" and
    // "out.tsv", as checked below.
    backEnd->QueueFileAnswer(IDOK, folder.Wide("out"));
    exporter.OnCommand();
    // Eight voxels of four bytes make 32 bytes: the block holds the values only, and the sizes and
    // type go to the ".tsv" beside it.
    EXPECT_EQ(folder.Read("out.raw").size(), 8u * 4);
    EXPECT_TRUE(folder.Exists("out.tsv"));
    // The next dialog opens in the folder of the last one.
    EXPECT_TRUE(RawExport::GetRawFileName(1).empty());   // nothing queued: cancelled
    // The back end records a request even when the dialog ends in a cancel, so the last record
    // belongs to the call just above. Its folder carries a trailing slash.
    EXPECT_EQ(backEnd->GetFileDialogs().back().request.folder, folder.Wide() + L"/");
    EXPECT_EQ(backEnd->GetFileDialogs().back().request.title, L"Choose Raw file");

    RawImport importer(&view, nullptr);
    // With the path set beforehand no answer has to be queued, and the import runs straight from
    // the file.
    importer.m_strPath = folder.Wide("out.raw");
    importer.m_nReplaceMode = 2;   // keep what the model holds
    importer.OnCommand();
    // The first "voxel" is the raster placed at the start, the second the imported one. An equal
    // name neither blocks the import nor gets changed.
    EXPECT_EQ(InstanceNames(), (std::vector<std::wstring>{L"Work body", L"voxel", L"voxel"}));
    EXPECT_TRUE(backEnd->GetMessageTexts().empty());

    // Two voxel shapes: the export does nothing and its item is disabled.
    RawExport ambiguous(&view, nullptr);
    // The item is the one enabled at the start of the test, so this also shows that the update
    // switches an item off and does not merely leave it as it was.
    ambiguous.OnUpdateCommand(&item);
    EXPECT_FALSE(item.IsEnabled());
}

TEST_F(VolumeCommands, ImportErrorsAreShownAndLeaveTheModelAlone)
{
    // Sixteen bytes are just what 2x2x2 values of two bytes take, so the size gives no cause for
    // refusal. No header stands beside the file, which leaves the type to its name, and "int16" is
    // not accepted there.
    folder.Write("vol-int16-2x2x2-1.raw", std::string(16, '\0'));
    RawImport importer(&view, nullptr);
    importer.m_strPath = folder.Wide("vol-int16-2x2x2-1.raw");
    importer.OnCommand();
    EXPECT_EQ(backEnd->GetMessageTexts(), (std::vector<std::wstring>{L"cannot dicide voxel type from file name"}));
    // The initial instance alone is left: the import failed before it placed anything.
    EXPECT_EQ(InstanceNames(), (std::vector<std::wstring>{L"Work body"}));

    VgImport vg(&view);
    vg.m_strPath = folder.Wide("missing.vgi").c_str();
    vg.OnCommand();
    // The list still holds the raw import's message, so two means that the VG import added exactly
    // one.
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 2u);
    EXPECT_EQ(InstanceNames(), (std::vector<std::wstring>{L"Work body"}));
}

TEST_F(VolumeCommands, OctreeExportOfARasterWritesNothingButThePreset)
{
    const auto raster = VolumeTest::MakeRaster<unsigned char>(model, 2, 2, 2, [](size_t, size_t, size_t) { return 1; });
    IORawCommand::Option all;
    // Called directly, without a view or a dialog. A raster is not converted to an octree: the
    // call returns without throwing, and the checks below find neither the octree file nor its
    // label file.
    ExportOctreeCommand::ExportOctree(folder.Wide("r.oct"), raster, all, nullptr);
    EXPECT_FALSE(folder.Exists("r.oct"));
    EXPECT_FALSE(folder.Exists("r.octseg"));
}

// Both export items are enabled only when the view's model holds exactly one
// voxel shape with an exportable volume (for an octree: at least one leaf).
TEST_F(VolumeCommands, ExportItemsNeedExactlyOneVoxelShapeWithAVolume)
{
    using Model = boost::intrusive_ptr<Vy::VymModel>;
    // Creates the raster in the model without placing it in the tree. The last case relies on
    // this: a shape that merely exists must not enable the export.
    const auto floats = [](const Model& m) {
        return VolumeTest::MakeRaster<float>(m, 2, 2, 2, [](size_t, size_t, size_t) { return 1.0f; });
    };
    // An empty list of octants is allowed here and gives an octree without leaves, for the case
    // that must stay disabled.
    const auto octreeOf = [](const Model& m, const std::vector<Vy::Stored::Octant>& octants) {
        const auto octree = m->Create<Vy::VymOctree>();
        octree->SetOctreeVoxel(Vy::Stored::OctreeParamter{}, octants);
        return octree;
    };
    struct Case
    {
        const char* name;
        std::function<void(const Model&)> fill;
        // One flag serves both commands, since raw and octree export are expected to agree in each
        // case, whichever kind of shape the model holds.
        bool enabled;
    };
    const Case cases[] = {
        {"no voxel shape", [](const Model&) {}, false},
        {"a raster without voxels", [](const Model& m) { PlaceVoxelInstance(m, m->Create<Vy::VymRasterImage3D>(), 2); },
         false},
        {"a float raster", [&](const Model& m) { PlaceVoxelInstance(m, floats(m), 2); }, true},
        {"an octree with leaves",
         [&](const Model& m) { PlaceVoxelInstance(m, octreeOf(m, VolumeTest::EightLeaves({1, 2, 3, 4, 5, 6, 7, 8})), 2); },
         true},
        {"an octree without nodes", [&](const Model& m) { PlaceVoxelInstance(m, octreeOf(m, {}), 2); }, false},
        {"two rasters",
         [&](const Model& m) {
             // Mode 2 keeps the instance already there. If the second call replaced the first, the
             // model would hold a single raster and the items would be enabled.
             PlaceVoxelInstance(m, floats(m), 2);
             PlaceVoxelInstance(m, floats(m), 2);
         },
         false},
        {"a raster not placed in the tree", [&](const Model& m) { floats(m); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own model rather than the fixture's, as shapes left from an earlier
        // case would change the count.
        const Model caseModel = Vy::VymModel::CreateModel();
        c.fill(caseModel);
        ModelView caseView(caseModel);
        CCmdUI rawItem;
        RawExport(&caseView, nullptr).OnUpdateCommand(&rawItem);
        EXPECT_EQ(rawItem.IsEnabled(), c.enabled);
        // A second item keeps the two commands apart; with a shared one, the raw command's result
        // could pass for the octree command's.
        CCmdUI octreeItem;
        OctreeExport(&caseView, nullptr).OnUpdateCommand(&octreeItem);
        EXPECT_EQ(octreeItem.IsEnabled(), c.enabled);
    }
    // A command without a view has no model to look into; its update must cope with the null
    // pointer and leave the item disabled.
    CCmdUI noView;
    RawExport(nullptr, nullptr).OnUpdateCommand(&noView);
    EXPECT_FALSE(noView.IsEnabled());
}

TEST_F(VolumeCommands, OctreeExportAsksForTheFileAndWritesTheOctreeAndItsLabels)
{
    const auto octree = model->Create<Vy::VymOctree>();
    octree->SetOctreeVoxel(Vy::Stored::OctreeParamter{}, VolumeTest::EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
    // One label for each of the eight leaves, all 3. They are set after the octants, because the
    // label list has to match leaves that are already there.
    octree->GetModifiableOctreeVoxel(false, true)->SetSegments(
        std::vector<Vy::Stored::OctantSegment>(8, Vy::Stored::OctantSegment(3)));
    PlaceVoxelInstance(model, octree, 2);

    OctreeExport cancelled(&view, nullptr);
    cancelled.OnCommand();   // nothing queued: the dialog is cancelled
    // The cancelled dialog is counted too, so this proves that the command did ask before it gave
    // up.
    EXPECT_EQ(backEnd->GetFileDialogs().size(), 1u);
    // The braces stand for the end iterator, so the distance is the number of entries in the
    // folder. Zero means that cancelling leaves no file at all, not even an empty one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 0);

    backEnd->QueueFileAnswer(IDOK, folder.Wide("tree.oct"));
    OctreeExport exporter(&view, nullptr);
    exporter.OnCommand();
    // 16 + 4 + 36 = 56 bytes. The exact size is checked, so a field added to or dropped from the
    // file form shows here.
    EXPECT_EQ(folder.Read("tree.oct").size(), 16u + 4 + 9 * 4);
    // Eight labels of two bytes, 16 in all, one for each leaf.
    EXPECT_EQ(folder.Read("tree.octseg").size(), 8u * 2);
    EXPECT_FALSE(folder.Exists("tree.tsv"));   // the octree form has no header file
    EXPECT_TRUE(backEnd->GetMessageTexts().empty());
}

// A file that cannot be written is reported in a message box and what stood
// at its name stays; nothing is half written.
TEST_F(VolumeCommands, AnExportThatCannotWriteShowsTheFileAndKeepsTheOldOne)
{
    // 512 voxels of two bytes make a block of 1024 bytes, well over the limit of 100 set below,
    // while the few short lines of the header stay under it.
    const auto raster = VolumeTest::MakeRaster<unsigned short>(model, 8, 8, 8, [](size_t x, size_t, size_t) {
        return static_cast<unsigned short>(x);
    });
    PlaceVoxelInstance(model, raster, 2);
    // Both names are taken beforehand with text that no export would write, so any replacement of
    // either file can be told from its content.
    folder.Write("out.tsv", "old header");
    folder.Write("out.raw", "old block");
    RawExport exporter(&view, nullptr);
    exporter.m_strPath = folder.Wide("out.raw");
    {
        // The limit lives in its own block, so that it is gone before the checks below run.
        Vy::Test::FileSizeLimit limit(100);   // the header fits, the block does not
        ASSERT_TRUE(limit.Ok());
        exporter.OnCommand();
    }
    // EFBIG is the system's error for a file grown past its limit. The message must name the
    // block, the file that failed, and not the header, which could be written.
    EXPECT_EQ(backEnd->GetMessageTexts(),
              (std::vector<std::wstring>{Vy::FileNotWrittenText(kCannotWriteVolumeFile, folder.Wide("out.raw"), EFBIG)}));
    EXPECT_EQ(folder.Read("out.tsv"), "old header") << "the set is put in place whole or not at all";
    EXPECT_EQ(folder.Read("out.raw"), "old block");
    // Only the two old files are in the folder: whatever was written on the way has been removed
    // again.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

// Replace mode 0 rebuilds the model's tree before each import, 1 erases the
// earlier "voxel" instances only (whole, case-sensitive names), others keep
// everything.
TEST_F(VolumeCommands, RawImportPlacesTheVolumeByItsReplaceMode)
{
    // Eight bytes for 2x2x2 voxels of one byte. There is no header, so type, sizes and spacing are
    // read from the name.
    folder.Write("v-uint8-2x2x2-1.raw", std::string(8, '\1'));
    struct Case
    {
        int mode;
        std::vector<std::wstring> names;
    };
    // Each case starts from "Work body", "voxel", "Voxel", "voxels" and imports twice. Mode 0
    // leaves only the second import. Mode 1 erases the first "voxel", appends one, then erases and
    // appends again, so one stands at the end. Mode 2 appends two to the four, six names in all.
    const Case cases[] = {
        {0, {L"Work body", L"voxel"}},
        {1, {L"Work body", L"Voxel", L"voxels", L"voxel"}},
        {2, {L"Work body", L"voxel", L"Voxel", L"voxels", L"voxel", L"voxel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The cases share the fixture's model, so it is reset before the three named instances are
        // added.
        model->Initialize();
        for (const wchar_t* name : {L"voxel", L"Voxel", L"voxels"}) {
            const auto instance = model->Create<Vy::VymInstance>();
            instance->SetName(name);
            model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        }
        // The second import meets the volume of the first; a single one would not show whether a
        // mode also removes earlier imports.
        for (int i = 0; i < 2; ++i) {
            RawImport importer(&view, nullptr);
            importer.m_strPath = folder.Wide("v-uint8-2x2x2-1.raw");
            importer.m_nReplaceMode = c.mode;
            importer.OnCommand();
        }
        EXPECT_EQ(InstanceNames(), c.names);
    }
    EXPECT_TRUE(backEnd->GetMessageTexts().empty());

    RawImport cancelled(&view, nullptr);   // no file chosen: nothing happens
    cancelled.OnCommand();
    // The model still holds the result of the last case, so the mode 2 entry has to stay at the
    // end of the table.
    EXPECT_EQ(InstanceNames(), cases[2].names);
    EXPECT_TRUE(backEnd->GetMessageTexts().empty());
}

// A header may name its data anywhere: reading it is the import's job, but a
// file outside the header's folder tree is named to the user afterwards
// (absolute and "../" names, links leading out, LIST entries, the VG
// description's name); the usual set, beside or below its header, says
// nothing.
TEST_F(VolumeCommands, AnImportNamesTheFilesItReadFromOutsideTheHeadersFolder)
{
    folder.Write("outside.raw", std::string(8, '\1'));
    folder.Write("labels.seg", std::string(8, '\2'));
    folder.Write("sub/v.raw", std::string(8, '\3'));
    folder.Write("sub/inner/v.raw", std::string(8, '\4'));
    // A relative link is resolved from the folder it stands in, here "sub", so the target is the
    // "outside.raw" one level up.
    std::filesystem::create_symlink("../outside.raw", folder.Path("sub/link.raw"));
    // The message gives paths with links resolved, so the expected ones are resolved as well; the
    // test folder itself may be reached through a link. The files must exist by now, or
    // canonical() throws.
    const auto canonical = [&](const char* name) {
        return std::wstring(CString::FromNativePath(std::filesystem::canonical(folder.Path(name)).string()).GetString());
    };
    const std::wstring outside = canonical("outside.raw");
    const std::wstring labels = canonical("labels.seg");
    // Ends in the middle of the last line, so that each case can append the data file's name, or
    // LIST with one name per line.
    const std::string head = "NDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\nElementDataFile = ";
    const std::wstring notice = kDataFilesOutsideHeader;
    struct Case
    {
        const char* header;
        std::string text;
        std::wstring message;   // empty: none
    };
    // The link case has a name that lies inside "sub" and is still reported, because the resolved
    // target counts. With LIST only the entries outside are named: "v.raw" is left out, and two
    // outside files follow each other in the order of the list.
    const Case cases[] = {
        {"sub/beside.mhdi", head + "v.raw\n", L""},
        {"sub/below.mhdi", head + "inner/v.raw\n", L""},
        {"sub/up.mhdi", head + "../outside.raw\n", notice + L"\n" + outside},
        {"sub/absolute.mhdi", head + folder.Path("outside.raw") + "\n", notice + L"\n" + outside},
        {"sub/link.mhdi", head + "link.raw\n", notice + L"\n" + outside},
        {"sub/list.mhdi", head + "LIST\nv.raw\n../labels.seg\n", notice + L"\n" + labels},
        {"sub/both.mhdi", head + "LIST\n../outside.raw\n../labels.seg\n", notice + L"\n" + outside + L"\n" + labels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // Messages of earlier cases stay in the record, so each case compares with the count taken
        // before its import.
        const size_t before = backEnd->GetMessages().size();
        RawImport importer(&view, nullptr);
        importer.m_strPath = folder.Write(c.header, c.text);
        importer.OnCommand();
        const auto messages = backEnd->GetMessages();
        // An ASSERT, not an EXPECT: the checks below read the last message, which would be an old
        // one or none at all if the count were wrong.
        ASSERT_EQ(messages.size(), before + (c.message.empty() ? 0 : 1)) << LastMessage(messages);
        // A single "voxel" shows that the import went through despite the notice, and that without
        // a mode set the earlier case's volume is replaced.
        EXPECT_EQ(InstanceNames(), (std::vector<std::wstring>{L"Work body", L"voxel"}));
        if (c.message.empty())
            continue;
        EXPECT_EQ(messages.back().text, c.message);
        // The type also carries the button flags, so the icon bits are masked out first. The
        // notice is information, not an error.
        EXPECT_EQ(messages.back().type & MB_ICONMASK, MB_ICONINFORMATION);
    }

    // The text breaks off after "Name = ", and the geometry part follows the name, so both runs
    // differ in the data file alone.
    const std::string description = "{volume1}\n[file1]\nFileFormat = raw\nDatatype = unsigned integer\n"
                                    "BitsPerElement = 8\nSize = 2 2 2\nName = ";
    const std::string geometry = "\ndatarange = 0 255\n{volumeprimitive1}\n[geometry]\nresolution = 1 1 1\n";
    using NameAndMessage = std::pair<std::string, std::wstring>;
    // The outside name is written with a backslash, as in Windows paths, and must be taken as a
    // step to the parent folder here too.
    for (const auto& [name, message] :
         {NameAndMessage{"v.raw", L""}, NameAndMessage{"..\\outside.raw", notice + L"\n" + outside}}) {
        SCOPED_TRACE(name);
        const size_t before = backEnd->GetMessages().size();
        VgImport vg(&view);
        vg.m_strPath = folder.Write("sub/v.vgi", description + name + geometry).c_str();
        vg.OnCommand();
        const auto messages = backEnd->GetMessages();
        ASSERT_EQ(messages.size(), before + (message.empty() ? 0 : 1)) << LastMessage(messages);
        EXPECT_EQ(InstanceNames(), (std::vector<std::wstring>{L"Work body", L"voxel"}));
        if (!message.empty()) {
            EXPECT_EQ(messages.back().text, message);
        }
    }
}

} // namespace
