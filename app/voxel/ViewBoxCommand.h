#pragma once
// ViewBoxCommand ("クリッピング(&X)", 33116): cuts the displayed model down to
// an axis-aligned box set with six sliders. A model without voxel shapes gets
// ViewBoxPolygonDialog (a box in model coordinates applied as six clip planes
// of the view, 1e-5 outside the box); otherwise ViewBoxVoxelDialog (a box of
// voxel indices applied as the voxel clip box), which can also crop the
// first raster volume to the box ("Execute Trimming") when the first voxel
// shape is a raster image. A model without voxel shapes that shows nothing
// (empty, or all of it hidden) gets kNothingShown instead of a dialog.
//
// Trimming crops to the box the dialog shows (the view gives its box back
// rounded to the voxels of the reduced copy it may draw). It checks the box
// against the volume first: a box outside the volume is refused with a
// message and the dialog stays open; so is a failure of the cropping.
// Both are shown here because the dialog's message loop would drop them.
// User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"
#include "ui/ViewBoxBaseDialog.h"

namespace Vy {
class VyvView;
}

class Tarnwick_3DViewBase;

namespace ViewBoxCommandText {
// A model without anything shown has no box to clip to.
inline constexpr const wchar_t* kNothingShown = L"表示されている形状がありません";
} // namespace ViewBoxCommandText

class ViewBoxCommand : public TarnwickUninterruptCommand
{
public:
    explicit ViewBoxCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class ViewBoxPolygonDialog : public VyUI::ViewBoxBaseDialog<double>
{
public:
    ViewBoxPolygonDialog(Vy::VyvView* view, CWnd* parent);

protected:
    void OnInitRange() override;
    void OnUpdateClipPlane() override;
    void OnClearClipPlane() override;
};

class ViewBoxVoxelDialog : public VyUI::ViewBoxBaseDialog<int>
{
public:
    ViewBoxVoxelDialog(Vy::VyvView* view, bool trimEnabled, CWnd* parent);

    BOOL OnCmdMsg(UINT nID, int nCode) override;

protected:
    void OnInitRange() override;
    void OnUpdateClipPlane() override;
    void OnClearClipPlane() override;
    void OnTrimVoxel() override;

private:
    // The trim button: the box is checked, the user confirms, the volume is
    // cropped and the dialog closes; a refused box or a failure keeps it open.
    void OnTrimButton();
    // True when the trim was done.
    bool TrimToClipBox();
};
