#include "app/voxel/DistanceVoxelDialog.h"

#include "app/frame/VoxelCommandUtil.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/model/VymBody.h"
#include "platform/mfc/CButton.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/voxel/VoxelTestImages.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using VoxelTest::MakeFilledImage;
using VoxelTest::OnFace;

namespace {

// A view showing a distance volume whose values run over [-4, 4] (faces -4,
// inside 4): index i stands for the value -4 + 8 i / 65535.
class DistanceDialog : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        view = Open<CTarnwickView>(true);
        document.GetVymModel()->GetWorkBody()->AddShape(MakeFilledImage<float>(
            document.GetVymModel(), {4, 4, 4}, [](size_t x, size_t y, size_t z) { return OnFace(x, y, z, 4) ? -4.0f : 4.0f; }));
        UpdateVoxelDisplay(view, true, true);
        quantizer = std::dynamic_pointer_cast<const DistanceVoxelQuantizer>(view->GetModelDrawer()->GetVoxelQuantizer());
        ASSERT_NE(quantizer, nullptr);
    }
    int Threshold()
    {
        VyUI::VoxelDialog::PresetData preset;
        frame.GetVoxelPalette().GetParameter(preset);
        return preset.nV;
    }

    CTarnwickView* view = nullptr;
    std::shared_ptr<const DistanceVoxelQuantizer> quantizer;
};

} // namespace

// The threshold follows a preview; a distance typed and confirmed without
// preview is not applied; Cancel restores the opening threshold.
TEST_F(DistanceDialog, PreviewAppliesAndCancelRestores)
{
    const int opening = Threshold();
    ASSERT_EQ(opening, static_cast<int>(quantizer->Quantize(0.0)));
    {
        ui->QueueDialogAnswer(DistanceVoxelDialog::IDC_PREVIEW, {{DistanceVoxelDialog::IDC_DISTANCE, L"0.5"}});
        ui->QueueDialogAnswer(IDOK, {{DistanceVoxelDialog::IDC_DISTANCE, L"0.25"}});
        DistanceVoxelDialog dialog(view, nullptr);
        EXPECT_EQ(dialog.DoModelessWait(), IDOK);
        EXPECT_EQ(Threshold(), static_cast<int>(quantizer->Quantize(-0.5)));
        EXPECT_DOUBLE_EQ(dialog.GetDistance(), 0.25);
    }
    {
        ui->QueueDialogAnswer(DistanceVoxelDialog::IDC_PREVIEW, {{DistanceVoxelDialog::IDC_DISTANCE, L"-1"}});
        ui->QueueDialogAnswer(IDCANCEL);
        DistanceVoxelDialog dialog(view, nullptr);
        EXPECT_EQ(dialog.DoModelessWait(), IDCANCEL);
        EXPECT_EQ(Threshold(), static_cast<int>(quantizer->Quantize(-0.5)));
    }
    const auto dialogs = ui->GetDialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().request.title, L"伸縮距離設定");
}

// Moving the trackbar to its end shows the largest distance at once; Cancel
// goes back to the distance of the opening.
TEST_F(DistanceDialog, TheTrackbarMovesTheThresholdUntilCancel)
{
    const int opening = Threshold();
    DistanceVoxelDialog dialog(view, nullptr);
    {
        Vy::ResourceHandleSwapper swapper(GetVoxelCommandsInstanceHandle());
        ASSERT_TRUE(dialog.Create(DistanceVoxelDialog::IDD, nullptr));
    }
    EXPECT_EQ(dialog.GetSlider().GetRangeMin(), 1);
    EXPECT_EQ(dialog.GetSlider().GetRangeMax(), 65534);
    EXPECT_EQ(dialog.GetSlider().GetPos(), 65535 - opening);
    dialog.GetSlider().SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(Threshold(), 1);
    EXPECT_DOUBLE_EQ(dialog.GetDistance(), dialog.GetRange().Max());
    EXPECT_NEAR(dialog.GetRange().Max(), 4.0 - 8.0 / 65535, 1e-12);
    dialog.OnCmdMsg(IDCANCEL, BN_CLICKED);
    EXPECT_EQ(Threshold(), opening);
}

// Only a view showing a distance volume has distances to choose.
TEST_F(DistanceDialog, OtherQuantizersAreRefused)
{
    view->GetModelDrawer()->SetVoxelQuantizer(std::make_shared<const BinarizeVectorVoxelQuantizer>());
    try {
        DistanceVoxelDialog dialog(view, nullptr);
        ADD_FAILURE() << "made";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "not distance voxel");
    }
}
