// ViewBoxBaseDialog<T>: the base of the clip-box dialogs (template 2108 of the
// user-interface library). For each axis a minimum and a maximum are shown
// as a trackbar and an edit box kept in step; every change is applied at once
// as clip planes of the 3-D view, which is redrawn, while the dialog waits
// modelessly so that the user can look at the clipped model.
//
// Instantiated for int (voxel indices) and double (model coordinates).
// Derived dialogs fill the ranges (OnInitRange: per axis a step count n >= 1
// and bounds lo < hi, else the dialog refuses to open with
// std::invalid_argument), apply and remove the clip planes and may trim.
// Index k = 2a is the minimum and k = 2a + 1 the maximum of axis a. The
// minimum trackbar of an axis always stays at least one step below its
// maximum trackbar; a typed value is taken into [lo, hi] (64-bit arithmetic)
// and follows its trackbar's position.
//
// Results: IDOK after "Apply Display Settings" (the clip planes stay),
// IDCANCEL after Cancel or trimming (the clip planes are removed).
// User-interface thread only.
#pragma once

#include "platform/mfc/CSliderCtrl.h"
#include "ui/ModelessWaitDialog.h"

#include <array>

namespace Vy {
class VyvView;
}

namespace VyUI {

inline constexpr UINT IDD_VIEW_BOX = 2108;
inline constexpr int IDC_VIEW_BOX_APPLY = 2109;
inline constexpr int IDC_VIEW_BOX_TRIM = 2107;
// Edit boxes and trackbars of index k = 0 .. 5.
inline constexpr std::array<int, 6> kViewBoxEdits{1125, 1119, 1126, 1120, 1127, 1121};
inline constexpr std::array<int, 6> kViewBoxSliders{1213, 1212, 1215, 1214, 1217, 1216};

template <class T>
class ViewBoxBaseDialog : public ModelessWaitDialog
{
public:
    ViewBoxBaseDialog(Vy::VyvView* view, bool trimEnabled, CWnd* parent);
    ~ViewBoxBaseDialog() override;

    // Creates the dialog from the library's template and waits.
    int DoModelessWait();

    const std::array<T, 6>& GetValues() const { return m_value; }
    const std::array<T, 6>& GetRange() const { return m_range; }
    const std::array<int32_t, 3>& GetSteps() const { return m_nSteps; }
    CSliderCtrl& GetSlider(int k) { return m_slider[static_cast<size_t>(k)]; }

    BOOL OnCmdMsg(UINT nID, int nCode) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;

    void OnBnClickedApplyClipping();
    void OnBnClickedTrimVoxel();

protected:
    // Fill m_nSteps, m_range and m_value.
    virtual void OnInitRange() = 0;
    // Set the view's clip planes from m_value.
    virtual void OnUpdateClipPlane() = 0;
    virtual void OnClearClipPlane() = 0;
    // The trimming; nothing by default.
    virtual void OnTrimVoxel() {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnCancel() override;

    void UpdateClipPlane();
    void ClearClipPlane();
    void RedrawForClipPlane();
    void EditToSlider(int k);
    void SliderToEdit(int k);
    bool OnEnKillfocusEdit(int k);

    std::array<int32_t, 3> m_nSteps{};
    std::array<T, 6> m_range{};
    std::array<T, 6> m_value{};
    std::array<CSliderCtrl, 6> m_slider;
    Vy::VyvView* m_pView;
    bool m_bTrimEnabled;
};

extern template class ViewBoxBaseDialog<int>;
extern template class ViewBoxBaseDialog<double>;

} // namespace VyUI
