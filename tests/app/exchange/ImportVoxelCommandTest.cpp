// The voxel import: the dialog with its one check box, the display set-up it
// selects, and the dispatch of VG descriptions by a case-blind extension.
#include "app/frame/CustomFileDialog.h"

#include "app/frame/CTarnwickView.h"
#include "core/volumedisplay/VoxelQuantizers.h"
#include "core/base/RegistryUtil.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr UINT kImportVoxel = 33124;

class VoxelImport : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        Vy::RegistryUtil::Clear(L"ImportVoxelCommand");
        view = Open<CTarnwickView>(true);
        model = document.GetVymModel();
    }
    std::vector<std::wstring> RootNames() const
    {
        std::vector<std::wstring> names;
        for (const auto& instance : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
            names.push_back(instance->GetName());
        return names;
    }
    VyTest::TempFolder folder;
    CTarnwickView* view = nullptr;
    boost::intrusive_ptr<Vy::VymModel> model;
};

} // namespace

// A float volume read raw: with the check box ticked it is shown as a
// distance volume, without it as a general one; the radio buttons never
// show; the folder is remembered; the document is marked modified (closing
// asks before the volume read in is lost).
TEST_F(VoxelImport, TheCheckBoxSelectsTheDistanceDisplay)
{
    const std::string path = folder.File("d-float32-2x2x2-1.raw");
    VyTest::WriteBytes(path, std::string(32, '\0'));
    const std::wstring wide(path.begin(), path.end());
    const struct {
        const wchar_t* check;
        bool distance;
    } cases[] = {{L"checked", true}, {L"unchecked", false}};
    for (const auto& c : cases) {
        document.SetModifiedFlag(FALSE);
        ui->QueueFileAnswer(IDOK, wide);
        ui->QueueDialogAnswer(IDOK, {{CustomFileDialog::IDC_OPTION, c.check}});
        EXPECT_TRUE(Run(*view, kImportVoxel).empty());
        EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"voxel"}));
        const auto quantizer = view->GetModelDrawer()->GetVoxelQuantizer();
        ASSERT_TRUE(quantizer);
        EXPECT_EQ(dynamic_cast<const DistanceVoxelQuantizer*>(quantizer.get()) != nullptr, c.distance) << c.check;
        EXPECT_EQ(dynamic_cast<const GeneralVoxelQuantizer*>(quantizer.get()) != nullptr, !c.distance) << c.check;
        EXPECT_TRUE(document.IsModified()) << c.check;
    }
    const auto request = ui->GetDialogs().back().request;
    EXPECT_TRUE(std::none_of(request.fields.begin(), request.fields.end(), [](const auto& f) {
        return f.id == CustomFileDialog::IDC_RADIO0 || f.id == CustomFileDialog::IDC_RADIO1;
    }));
    const auto option = std::find_if(request.fields.begin(), request.fields.end(),
                                     [](const auto& f) { return f.id == CustomFileDialog::IDC_OPTION; });
    ASSERT_NE(option, request.fields.end());
    EXPECT_EQ(option->label, L"PolygonToVoxelの生成結果");
    EXPECT_EQ(ui->GetFileDialogs().back().request.title, L"Choose Voxel file");
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ImportVoxelCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");
}

// "A.VGI" goes to the VG reader (which reports a broken description its
// own way), a name without type and size to the raw reader; either failure leaves
// the model as it was and the document unmodified; a cancelled dialog does
// nothing.
TEST_F(VoxelImport, VgDescriptionsAreRecognisedWhateverTheirCase)
{
    const std::string vg = folder.File("A.VGI");
    VyTest::WriteBytes(vg, "not a description\n");
    const std::string raw = folder.File("untyped.raw");
    VyTest::WriteBytes(raw, std::string(8, '\0'));
    ui->QueueFileAnswer(IDOK, std::wstring(raw.begin(), raw.end()));
    ui->QueueDialogAnswer(IDOK);
    const auto rawMessages = Run(*view, kImportVoxel);
    ASSERT_EQ(rawMessages.size(), 1u);
    EXPECT_EQ(rawMessages[0], L"cannot dicide voxel size from file name");
    ui->QueueFileAnswer(IDOK, std::wstring(vg.begin(), vg.end()));
    ui->QueueDialogAnswer(IDOK);
    const auto vgMessages = Run(*view, kImportVoxel);
    ASSERT_EQ(vgMessages.size(), 1u);
    EXPECT_NE(vgMessages[0], rawMessages[0]);
    EXPECT_EQ(RootNames(), std::vector<std::wstring>{L"Work body"});
    EXPECT_FALSE(document.IsModified());

    ui->QueueFileAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kImportVoxel).empty());
    EXPECT_FALSE(document.IsModified());
}

// The import puts its volume in place of the whole model: a document holding
// unsaved work is asked about first, as New and Open ask. Cancel keeps the
// model and the edit mark, No lets the import replace the model; a document
// without an edit is not asked (the other tests).
TEST_F(VoxelImport, AModifiedDocumentIsAskedAboutBeforeItsModelIsReplaced)
{
    const std::string path = folder.File("v-uint8-2x2x2-1.raw");
    VyTest::WriteBytes(path, std::string(8, '\1'));
    const std::wstring wide(path.begin(), path.end());
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    document.SetModifiedFlag(TRUE);
    const struct {
        int answer;
        std::vector<std::wstring> names;
        size_t workShapes;
    } cases[] = {{IDCANCEL, {L"Work body"}, 1}, {IDNO, {L"Work body", L"voxel"}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ui->QueueFileAnswer(IDOK, wide);
        ui->QueueDialogAnswer(IDOK);
        ui->QueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(Run(*view, kImportVoxel), std::vector<std::wstring>{L"編集中のドキュメントを保存しますか？"});
        EXPECT_EQ(RootNames(), c.names);
        EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), c.workShapes);
        EXPECT_TRUE(document.IsModified());
    }
}
