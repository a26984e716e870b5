// The raw and VG commands as the program runs them: a view's model, the file
// dialog with its remembered folder, the enabling of the export items, and
// errors shown in message boxes.
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/ExportOctreeCommand.h"
#include "volume/import/ExportRawCommand.h"
#include "volume/import/ImportRawCommand.h"
#include "volume/import/ImportVGCommand.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"

#include <gtest/gtest.h>

using namespace VyDicom;
using VolumeTest::Folder;

namespace {

// A view whose model is given.
class ModelView : public Vy::VyvView
{
public:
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
struct RawExport : ExportRawCommand
{
    using ExportRawCommand::ExportRawCommand;
    using ExportRawCommand::OnCommand;
    using ExportRawCommand::OnUpdateCommand;
    using IORawCommand::GetRawFileName;
};
struct VgImport : ImportVGCommand
{
    using ImportVGCommand::ImportVGCommand;
    using ImportVGCommand::OnCommand;
};

struct VolumeCommands : ::testing::Test
{
    VolumeTest::ScopedRegistryHome registry;
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{backEnd};
    Folder folder;
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    ModelView view{model};

    std::vector<std::wstring> InstanceNames() const
    {
        std::vector<std::wstring> names;
        for (const auto& child : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
            names.push_back(child->GetName());
        return names;
    }
};

TEST_F(VolumeCommands, RawExportAsksForTheFileRemembersItsFolderAndImportReadsItBack)
{
    const auto raster = VolumeTest::MakeRaster<float>(model, 2, 2, 2, [](size_t x, size_t y, size_t z) {
        return static_cast<float>(x + 2 * y + 4 * z) / 2.0f;
    });
    PlaceVoxelInstance(model, raster, 0);

    CCmdUI item;
    RawExport exporter(&view, nullptr);
    exporter.OnUpdateCommand(&item);
    EXPECT_TRUE(item.IsEnabled());
    backEnd->QueueFileAnswer(IDOK, folder.Wide("out"));
    exporter.OnCommand();
    EXPECT_EQ(folder.Read("out.raw").size(), 8u * 4);
    EXPECT_TRUE(folder.Exists("out.tsv"));
    // The next dialog opens in the folder of the last one.
    EXPECT_TRUE(RawExport::GetRawFileName(1).empty());   // nothing queued: cancelled
    EXPECT_EQ(backEnd->GetFileDialogs().back().request.folder, folder.Wide() + L"/");
    EXPECT_EQ(backEnd->GetFileDialogs().back().request.title, L"Choose Raw file");

    RawImport importer(&view, nullptr);
    importer.m_strPath = folder.Wide("out.raw");
    importer.m_nReplaceMode = 2;   // keep what the model holds
    importer.OnCommand();
    EXPECT_EQ(InstanceNames(), (std::vector<std::wstring>{L"Work body", L"voxel", L"voxel"}));
    EXPECT_TRUE(backEnd->GetMessageTexts().empty());

    // Two voxel shapes: the export does nothing and its item is disabled.
    RawExport ambiguous(&view, nullptr);
    ambiguous.OnUpdateCommand(&item);
    EXPECT_FALSE(item.IsEnabled());
}

TEST_F(VolumeCommands, ImportErrorsAreShownAndLeaveTheModelAlone)
{
    folder.Write("vol-int16-2x2x2-1.raw", std::string(16, '\0'));
    RawImport importer(&view, nullptr);
    importer.m_strPath = folder.Wide("vol-int16-2x2x2-1.raw");
    importer.OnCommand();
    EXPECT_EQ(backEnd->GetMessageTexts(), (std::vector<std::wstring>{L"cannot dicide voxel type from file name"}));
    EXPECT_EQ(InstanceNames(), (std::vector<std::wstring>{L"Work body"}));

    VgImport vg(&view);
    vg.m_strPath = folder.Wide("missing.vgi").c_str();
    vg.OnCommand();
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 2u);
    EXPECT_EQ(InstanceNames(), (std::vector<std::wstring>{L"Work body"}));
}

TEST_F(VolumeCommands, OctreeExportOfARasterWritesNothingButThePreset)
{
    const auto raster = VolumeTest::MakeRaster<unsigned char>(model, 2, 2, 2, [](size_t, size_t, size_t) { return 1; });
    IORawCommand::Option all;
    ExportOctreeCommand::ExportOctree(folder.Wide("r.oct"), raster, all, nullptr);
    EXPECT_FALSE(folder.Exists("r.oct"));
    EXPECT_FALSE(folder.Exists("r.octseg"));
}

} // namespace
