#pragma once
// DistanceVoxelDialog ("伸縮距離設定", template 211): moves the display
// threshold of a distance volume in distance units while the dilation and
// erosion commands wait for it.
//
// A distance d stands for the volume value -d; the trackbar (1221, positions
// 1..65534) at position p stands for table index 65535 - p. The distance can
// be chosen in [-ValueAt(65534), -ValueAt(1)] of the view's
// DistanceVoxelQuantizer; the edit (1113) takes it within that range
// (1e-8 of slack). While the dialog is open the main voxel palette's
// threshold follows the trackbar and the preview button (1022); a distance
// typed without preview is not applied. OK keeps the last applied threshold,
// Cancel restores the one of the opening distance.
//
// Construction throws std::runtime_error "not distance voxel" when the
// view's drawer holds no DistanceVoxelQuantizer. A failure of a handler
// (such as a missing main frame) is shown in a message box and the dialog
// stays open. Run with DoModelessWait on the caller's stack; user-interface
// thread only.

#include <memory>

#include "core/volumedisplay/VoxelQuantizers.h"
#include "platform/mfc/CSliderCtrl.h"
#include "ui/ModelessWaitDialog.h"

namespace Vy {
class VyvView;
}

class DistanceVoxelDialog : public VyUI::ModelessWaitDialog
{
public:
    enum : int { IDD = 211, IDC_SLIDER = 1221, IDC_DISTANCE = 1113, IDC_PREVIEW = 1022 };

    DistanceVoxelDialog(Vy::VyvView* view, CWnd* parent);
    ~DistanceVoxelDialog() override;

    // DoModelessWait with the template of this module.
    int DoModelessWait();

    double GetDistance() const { return m_dDistance; }
    const ON_Interval& GetRange() const { return m_range; }
    CSliderCtrl& GetSlider() { return m_slider; }

    BOOL OnCmdMsg(UINT nID, int nCode) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

private:
    void OnPreview();
    void ApplyThreshold();
    double ClampToRange(double distance) const;
    int SliderPosOf(double distance) const;

    Vy::VyvView* m_pView;
    std::shared_ptr<const DistanceVoxelQuantizer> m_pQuantizer;
    ON_Interval m_range;
    CSliderCtrl m_slider;
    double m_dOriginalDistance = 0.0;
    double m_dDistance = 0.0;
};
