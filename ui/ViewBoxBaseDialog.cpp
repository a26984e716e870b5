/*
 * Builds the clip-box dialog's template in two languages and keeps edit boxes, trackbars and the
 * view's clip planes in step. m_value holds numbers in the units of the range, while the trackbars
 * hold whole steps. A typed value passes through EditToSlider and a moved trackbar through
 * SliderToEdit; both paths then write the boxes back and call UpdateClipPlane. Derived classes
 * supply the ranges before the first conversion and do the clipping itself in the virtual hooks.
 * Cancelling clears the planes on the way out, whereas applying goes straight to the base class
 * and leaves them set.
 */
#include "ui/ViewBoxBaseDialog.h"

#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvModelDrawerStatus.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/DataExchange.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"
#include "ui/UILibrary.h"
#include "ui/UIResource.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace VyUI {

namespace {

constexpr DWORD ES_RIGHT = 0x0002;

struct Texts {
    WORD language;
    const wchar_t* caption;
    const wchar_t* apply;
    const wchar_t* cancel;
    const wchar_t* trim;
    const wchar_t* min;
    const wchar_t* max;
};

DialogResource MakeTemplate(const Texts& t)
{
    DialogResource r;
    r.id = IDD_VIEW_BOX;
    r.language = t.language;
    r.caption = t.caption;
    r.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    r.cx = 282;
    r.cy = 189;
    r.controls = {
        {L"Static", -1, t.min, 24, 12, 50, 8, 0, 0, false, {}},
        {L"Static", -1, t.max, 210, 12, 50, 8, 0, 0, false, {}},
    };
    const wchar_t* axes[] = {L"X", L"Y", L"Z"};
    for (int a = 0; a < 3; ++a) {
        // Each axis takes 44 units: for Y (a = 1) the minimum row lies at y = 70 and the maximum
        // row at 87. The minimum has its box left of the upper trackbar, the maximum has its box
        // right of the lower one.
        const int y = 26 + a * 44;
        const DWORD edit = ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP;
        r.controls.push_back({L"Static", -1, axes[a], 8, y + 10, 12, 8, 0, 0, false, {}});
        r.controls.push_back({L"Edit", kViewBoxEdits[2 * a], L"", 24, y, 50, 14, edit, WS_EX_CLIENTEDGE, false, {}});
        r.controls.push_back({L"msctls_trackbar32", kViewBoxSliders[2 * a], L"", 78, y, 128, 15, TBS_NOTICKS | WS_TABSTOP, 0, false, {}});
        r.controls.push_back({L"msctls_trackbar32", kViewBoxSliders[2 * a + 1], L"", 78, y + 17, 128, 15,
                              TBS_NOTICKS | TBS_TOP | WS_TABSTOP, 0, false, {}});
        r.controls.push_back({L"Edit", kViewBoxEdits[2 * a + 1], L"", 210, y + 17, 50, 14, edit, WS_EX_CLIENTEDGE, false, {}});
    }
    r.controls.push_back({L"Button", IDC_VIEW_BOX_APPLY, t.apply, 8, 166, 96, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, false, {}});
    r.controls.push_back({L"Button", IDC_VIEW_BOX_TRIM, t.trim, 110, 166, 80, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}});
    r.controls.push_back({L"Button", IDCANCEL, t.cancel, 196, 166, 78, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}});
    return r;
}

// Both templates go in under the same handle and id, so the language field is what tells them
// apart.
[[maybe_unused]] const bool g_templateRegistered = [] {
    RegisterDialogTemplate(GetVyrenneUIInstanceHandle(),
                           MakeTemplate({LANG_ENGLISH_US, L"Clipping Setting", L"Apply Display Settings", L"Cancel",
                                         L"Execute Trimming", L"Min", L"Max"}));
    RegisterDialogTemplate(GetVyrenneUIInstanceHandle(),
                           MakeTemplate({LANG_JAPANESE_JP, L"\u30AF\u30EA\u30C3\u30D4\u30F3\u30B0\u8A2D\u5B9A",
                                         L"\u8868\u793A\u9069\u7528", L"\u30AD\u30E3\u30F3\u30BB\u30EB",
                                         L"\u30C8\u30EA\u30E0\u5B9F\u884C", L"\u6700\u5C0F\u5024",
                                         L"\u6700\u5927\u5024"}));
    return true;
}();

// The trackbar position of a value of [lo, hi] over n steps, truncated
// toward zero; a value outside is first taken to the nearer bound (NaN to
// lo). Wide arithmetic: (hi - lo) x n does not overflow.
template <class T>
int64_t PositionOf(T& value, T lo, T hi, int32_t n)
{
    if constexpr (std::is_floating_point_v<T>) {
        // value is a reference, so the correction reaches m_value and later the edit box. NaN
        // needs its own test because std::clamp would pass it through, and converting it to an
        // integer is undefined.
        value = std::isnan(value) ? lo : std::clamp(value, lo, hi);
        return static_cast<int64_t>(std::trunc((value - lo) * n / (hi - lo)));
    } else {
        value = std::clamp(value, lo, hi);
        const __int128 span = static_cast<__int128>(hi) - lo;
        // With lo = 0, hi = 100 and n = 10, a value of 37 gives 370 / 100 = 3, and 250 is first
        // cut to 100 and gives 10. The division relies on lo < hi, which OnInitDialog checks.
        return static_cast<int64_t>((static_cast<__int128>(value) - lo) * n / span);
    }
}

// The value of trackbar position p: (lo (n - p) + hi p) / n.
template <class T>
T ValueAt(int64_t p, T lo, T hi, int32_t n)
{
    if constexpr (std::is_floating_point_v<T>) {
        return (lo * static_cast<T>(n - p) + hi * static_cast<T>(p)) / static_cast<T>(n);
    } else {
        const __int128 sum = static_cast<__int128>(lo) * (n - p) + static_cast<__int128>(hi) * p;
        // With lo = 0, hi = 100 and n = 8, position 3 gives 300 / 8 = 37, the fraction dropped.
        // When n equals hi - lo, a step is one unit and the conversion is exact both ways.
        return static_cast<T>(sum / n);
    }
}

} // namespace

template <class T>
ViewBoxBaseDialog<T>::ViewBoxBaseDialog(Vy::VyvView* view, bool trimEnabled, CWnd* parent)
    : ModelessWaitDialog(IDD_VIEW_BOX, parent), m_pView(view), m_bTrimEnabled(trimEnabled)
{
}

template <class T>
ViewBoxBaseDialog<T>::~ViewBoxBaseDialog() = default;

template <class T>
int ViewBoxBaseDialog<T>::DoModelessWait()
{
    // Stays in scope for the whole wait, so that the base class finds the template through this
    // library's handle.
    Vy::ResourceHandleSwapper swapper(GetVyrenneUIInstanceHandle());
    return ModelessWaitDialog::DoModelessWait();
}

template <class T>
void ViewBoxBaseDialog<T>::DoDataExchange(CDataExchange* pDX)
{
    ModelessWaitDialog::DoDataExchange(pDX);
    for (size_t k = 0; k < 6; ++k) {
        // Ties each CSliderCtrl member to its control; the trackbar calls in the other methods
        // depend on it.
        DDX_Control(pDX, kViewBoxSliders[k], m_slider[k]);
    }
    for (size_t k = 0; k < 6; ++k) {
        DDX_Text(pDX, kViewBoxEdits[k], m_value[k]);
    }
}

template <class T>
BOOL ViewBoxBaseDialog<T>::OnInitDialog()
{
    // Comes first because, as in MFC, the base class does the first data exchange here, which
    // attaches the trackbars used below.
    ModelessWaitDialog::OnInitDialog();
    OnInitRange();
    for (int a = 0; a < 3; ++a) {
        // The negated comparison also rejects a NaN bound. Zero steps would make ValueAt divide by
        // zero, and equal bounds would do the same in PositionOf.
        if (m_nSteps[a] < 1 || !(m_range[2 * a] < m_range[2 * a + 1])) {
            throw std::invalid_argument("clipping dialog: every axis needs at least one step and a range with "
                                        "its lower bound below its upper bound");
        }
    }
    // Opens every pair to its full span before a value is placed, because EditToSlider limits a
    // trackbar by its partner's position. With n = 10 and values landing on 4 and 8, the minimum
    // is checked against 0 to 9, then the maximum against 5 to 10.
    for (int k = 0; k < 6; ++k) {
        CSliderCtrl& slider = m_slider[static_cast<size_t>(k)];
        const int32_t n = m_nSteps[k / 2];
        slider.SetRange(0, n, TRUE);
        slider.SetPos(k % 2 == 0 ? 0 : n);
    }
    for (int k = 0; k < 6; ++k) {
        EditToSlider(k);
    }
    if (!m_bTrimEnabled) {
        if (CWnd* trim = GetDlgItem(IDC_VIEW_BOX_TRIM)) {
            trim->ShowWindow(SW_HIDE);
        }
    }
    // Shows the values as corrected by the loop above, then clips the view with those same
    // numbers.
    UpdateData(FALSE);
    UpdateClipPlane();
    return TRUE;
}

template <class T>
void ViewBoxBaseDialog<T>::EditToSlider(int k)
{
    const int a = k / 2;
    const int32_t n = m_nSteps[a];
    const size_t l = static_cast<size_t>(2 * a);
    const size_t u = l + 1;
    const auto index = static_cast<size_t>(k);
    // Also pulls m_value[index] into the range, even when the trackbar position needs no further
    // correction.
    const int64_t position = PositionOf(m_value[index], m_range[l], m_range[u], n);
    // The edited side yields and its partner stays put: with n = 10 and the minimum at 6, a typed
    // maximum landing on 4 moves to 7. The one-step gap between the pair keeps the limits of both
    // clamps in order.
    const int64_t clamped = k % 2 == 1 ? std::clamp<int64_t>(position, m_slider[l].GetPos() + 1, n)
                                       : std::clamp<int64_t>(position, 0, m_slider[u].GetPos() - 1);
    m_slider[index].SetPos(static_cast<int>(clamped));
    m_slider[index].RedrawWindow();
    // The value is recomputed only if the clamp moved the position. Otherwise the typed number
    // stays, even between two steps, such as 37 at position 3 of 10 in 0 to 100.
    if (clamped != position) {
        SliderToEdit(k);
    }
}

template <class T>
void ViewBoxBaseDialog<T>::SliderToEdit(int k)
{
    const int a = k / 2;
    const int32_t n = m_nSteps[a];
    const size_t l = static_cast<size_t>(2 * a);
    const size_t u = l + 1;
    // The minimum stays at least one step below the maximum.
    if (m_slider[l].GetPos() + 1 >= m_slider[u].GetPos()) {
        // The trackbar being moved gives way: with the maximum at 6, a minimum dragged to 9 goes
        // back to 5.
        if (k % 2 == 1) {
            m_slider[u].SetPos(m_slider[l].GetPos() + 1);
        } else {
            m_slider[l].SetPos(m_slider[u].GetPos() - 1);
        }
    }
    const auto index = static_cast<size_t>(k);
    // Read after the correction above, so the value matches the position finally shown.
    m_value[index] = ValueAt<T>(m_slider[index].GetPos(), m_range[l], m_range[u], n);
}

template <class T>
bool ViewBoxBaseDialog<T>::OnEnKillfocusEdit(int k)
{
    // Text that does not convert to T ends the update here, leaving trackbars and clip planes as
    // they were.
    if (!UpdateData(TRUE)) {
        return false;
    }
    EditToSlider(k);
    UpdateData(FALSE);
    UpdateClipPlane();
    return true;
}

template <class T>
void ViewBoxBaseDialog<T>::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar)
{
    // Takes in what is typed in the boxes first, since UpdateData(FALSE) below rewrites all six of
    // them from m_value.
    if (!UpdateData(TRUE)) {
        return;
    }
    for (int k = 0; k < 6; ++k) {
        // Matched by address, so the sender has to be the member object itself. Another scroll bar
        // changes no value but still reaches the base class and the redraw.
        if (pScrollBar == &m_slider[static_cast<size_t>(k)]) {
            SliderToEdit(k);
            break;
        }
    }
    UpdateData(FALSE);
    ModelessWaitDialog::OnHScroll(nSBCode, nPos, pScrollBar);
    UpdateClipPlane();
}

template <class T>
BOOL ViewBoxBaseDialog<T>::OnCmdMsg(UINT nID, int nCode)
{
    // Turns a control id into its index k: box 1126 is k = 2, the minimum of Y. The message counts
    // as handled even if the text did not convert.
    if (nCode == static_cast<int>(EN_KILLFOCUS)) {
        for (int k = 0; k < 6; ++k) {
            if (nID == static_cast<UINT>(kViewBoxEdits[static_cast<size_t>(k)])) {
                OnEnKillfocusEdit(k);
                return TRUE;
            }
        }
    }
    if (nCode == static_cast<int>(BN_CLICKED) && nID == static_cast<UINT>(IDC_VIEW_BOX_APPLY)) {
        OnBnClickedApplyClipping();
        return TRUE;
    }
    if (nCode == static_cast<int>(BN_CLICKED) && nID == static_cast<UINT>(IDC_VIEW_BOX_TRIM)) {
        OnBnClickedTrimVoxel();
        return TRUE;
    }
    return ModelessWaitDialog::OnCmdMsg(nID, nCode);
}

template <class T>
void ViewBoxBaseDialog<T>::OnBnClickedApplyClipping()
{
    ModelessWaitDialog::OnOK();
}

template <class T>
void ViewBoxBaseDialog<T>::OnBnClickedTrimVoxel()
{
    // Hiding the button is not enough, because OnCmdMsg dispatches this id without looking at the
    // flag.
    if (!m_bTrimEnabled) {
        return;
    }
    if (AfxMessageBox(Vy::LoadResourceString(IDS_DATA_WILL_CHANGE).c_str(), MB_OKCANCEL) == IDOK) {
        OnTrimVoxel();
    }
    // Runs after either answer, so declining the question closes the dialog too.
    OnCancel();
}

template <class T>
void ViewBoxBaseDialog<T>::OnCancel()
{
    ClearClipPlane();
    ModelessWaitDialog::OnCancel();
}

template <class T>
void ViewBoxBaseDialog<T>::UpdateClipPlane()
{
    // The planes have to be set before the redraw, which paints at once through RDW_UPDATENOW.
    OnUpdateClipPlane();
    RedrawForClipPlane();
}

template <class T>
void ViewBoxBaseDialog<T>::ClearClipPlane()
{
    OnClearClipPlane();
    RedrawForClipPlane();
}

template <class T>
void ViewBoxBaseDialog<T>::RedrawForClipPlane()
{
    // Without a view the dialog still keeps its values in step; only the drawing is skipped.
    if (!m_pView) {
        return;
    }
    // A new settings stamp makes the view draw the model again instead of
    // copying its cached picture.
    if (Vy::VyvModelDrawer* drawer = m_pView->GetModelDrawer()) {
        // The counter is raised on a copy, which SetStatus then hands to the drawer.
        std::shared_ptr<Vy::VyvModelDrawerStatus> status = drawer->CloneStatus();
        ++status->m_nScreeningChangedCount;
        drawer->SetStatus(status);
    }
    if (m_pView->GetSafeHwnd()) {
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

// The member bodies live in this source file, so another T needs its own line here and a matching
// extern declaration in the header.
template class ViewBoxBaseDialog<int>;
template class ViewBoxBaseDialog<double>;

} // namespace VyUI
