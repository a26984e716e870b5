/*
 * Lets the user move a distance threshold by slider or edit field and shows the effect at once
 * through the voxel palette. The distance is the negated volume value, and slider position p
 * stands for code 65535 - p. Both inputs meet in m_dDistance, which ApplyThreshold turns back into
 * a code for the palette. Opening the dialog already applies a rounded threshold, and cancelling
 * applies the remembered one.
 */
#include "app/voxel/DistanceVoxelDialog.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/frame/VoxelCommandUtil.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/DataExchange.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"

namespace {

// The distance passes through text in the edit field and may come back rounded just beyond an end
// of the range; without this slack the validation would reject it.
constexpr double kEditSlack = 1e-8;

// The initialiser runs for its side effect, registering the template under the same instance
// handle that DoModelessWait switches to; the bool only gives it something to initialise.
[[maybe_unused]] const bool g_templateRegistered = [] {
    DialogResource r;
    r.id = DistanceVoxelDialog::IDD;
    r.language = LANG_JAPANESE_JP;
    r.caption = L"伸縮距離設定";
    r.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    r.cx = 316;
    r.cy = 51;
    r.controls = {
        {L"msctls_trackbar32", DistanceVoxelDialog::IDC_SLIDER, L"", 7, 7, 253, 15, TBS_NOTICKS | WS_TABSTOP, 0,
         false, {}},
        {L"Edit", DistanceVoxelDialog::IDC_DISTANCE, L"", 269, 7, 40, 14, ES_AUTOHSCROLL | WS_TABSTOP,
         WS_EX_CLIENTEDGE, false, {}},
        {L"Button", IDOK, L"OK", 150, 30, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, false, {}},
        {L"Button", IDCANCEL, L"キャンセル", 204, 30, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}},
        {L"Button", DistanceVoxelDialog::IDC_PREVIEW, L"プレビュー", 259, 30, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0,
         false, {}},
    };
    RegisterDialogTemplate(GetVoxelCommandsInstanceHandle(), std::move(r));
    return true;
}();

} // namespace

// A null view, a missing drawer and a quantizer of another type all leave m_pQuantizer empty and
// end in the same exception, so the other methods use it unchecked.
DistanceVoxelDialog::DistanceVoxelDialog(Vy::VyvView* view, CWnd* parent)
    : ModelessWaitDialog(IDD, parent), m_pView(view)
{
    Vy::VyvModelDrawer* drawer = view ? view->GetModelDrawer() : nullptr;
    if (drawer)
        m_pQuantizer = std::dynamic_pointer_cast<const DistanceVoxelQuantizer>(drawer->GetVoxelQuantizer());
    if (!m_pQuantizer)
        throw std::runtime_error("not distance voxel");
    // Negating swaps the ends, so the higher code comes first: values of -5 at code 1 and 8 at
    // code 65534 would give the range -8 to 5. Codes 0 and 65535 are left out, as on the slider.
    m_range = ON_Interval(-m_pQuantizer->ValueAt(65534), -m_pQuantizer->ValueAt(1));
}

DistanceVoxelDialog::~DistanceVoxelDialog() = default;

int DistanceVoxelDialog::DoModelessWait()
{
    Vy::ResourceHandleSwapper swapper(GetVoxelCommandsInstanceHandle());
    return ModelessWaitDialog::DoModelessWait();
}

void DistanceVoxelDialog::DoDataExchange(CDataExchange* pDX)
{
    ModelessWaitDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SLIDER, m_slider);
    DDX_Text(pDX, IDC_DISTANCE, m_dDistance);
    // Must directly follow the exchange of the edit field, since a failed check refers to the
    // control exchanged last. The failure makes UpdateData return FALSE, on which the handlers
    // give up.
    DDV_MinMaxDouble(pDX, m_dDistance, m_range.Min() - kEditSlack, m_range.Max() + kEditSlack);
}

double DistanceVoxelDialog::ClampToRange(double distance) const
{
    return std::clamp(distance, m_range.Min(), m_range.Max());
}

// Inverse of the mapping in OnHScroll: code 20000 gives position 45535, and 65535 - 45535 is 20000
// again.
int DistanceVoxelDialog::SliderPosOf(double distance) const
{
    return 65535 - static_cast<int>(m_pQuantizer->Quantize(-distance));
}

BOOL DistanceVoxelDialog::OnInitDialog()
{
    ModelessWaitDialog::OnInitDialog();
    m_slider.SetRange(1, 65534);
    try {
        VyUI::VoxelDialog::PresetData preset;
        GetMainVoxelPalette().GetParameter(preset);
        // Clamped before the cast, which would otherwise wrap: 70000 would become 4464 instead of
        // 65535.
        const double value = m_pQuantizer->ValueAt(static_cast<unsigned short>(std::clamp(preset.nV, 0, 65535)));
        // Kept without rounding or clamping, so that OnCancel does not restore a rounded
        // threshold.
        m_dOriginalDistance = -value;
        // Rounds to three decimals, 1.23456 to 1.235. The clamp comes last because rounding can
        // push the value past an end of the range.
        m_dDistance = ClampToRange(std::floor(1000.0 * -value + 0.5) / 1000.0);
        m_slider.SetPos(SliderPosOf(m_dDistance));
        UpdateData(FALSE);
        ApplyThreshold();
    } catch (const std::exception& error) {
        ReportHandlerFailure(error);
    }
    return TRUE;
}

void DistanceVoxelDialog::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar)
{
    // The edit field is read first, so text that fails validation stops the handler before the
    // slider is looked at. Otherwise the slider's value then replaces the typed one.
    if (!UpdateData(TRUE))
        return;
    if (pScrollBar == &m_slider) {
        try {
            m_dDistance = ClampToRange(-m_pQuantizer->ValueAt(static_cast<unsigned short>(65535 - m_slider.GetPos())));
            UpdateData(FALSE);
            ApplyThreshold();
        } catch (const std::exception& error) {
            ReportHandlerFailure(error);
        }
    }
    ModelessWaitDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

BOOL DistanceVoxelDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (nID == static_cast<UINT>(IDC_PREVIEW) && nCode == static_cast<int>(BN_CLICKED)) {
        OnPreview();
        return TRUE;
    }
    return ModelessWaitDialog::OnCmdMsg(nID, nCode);
}

// Goes the other way from OnHScroll: the typed distance moves the slider and is itself kept, not
// snapped to the slider's step.
void DistanceVoxelDialog::OnPreview()
{
    if (!UpdateData(TRUE))
        return;
    try {
        m_slider.SetPos(SliderPosOf(m_dDistance));
        ApplyThreshold();
    } catch (const std::exception& error) {
        ReportHandlerFailure(error);
    }
}

// Does not read the edit field, so invalid text can't hold up the cancel. A failure while
// restoring is reported and the dialog still closes.
void DistanceVoxelDialog::OnCancel()
{
    m_dDistance = m_dOriginalDistance;
    try {
        ApplyThreshold();
    } catch (const std::exception& error) {
        ReportHandlerFailure(error);
    }
    ModelessWaitDialog::OnCancel();
}

void DistanceVoxelDialog::ApplyThreshold()
{
    RedrawWindow();
    VyUI::VoxelDialog& palette = GetMainVoxelPalette();
    VyUI::VoxelDialog::PresetData preset;
    // The whole preset is read first so that writing it back changes nV alone. The view is redrawn
    // last, after the palette has the new threshold.
    palette.GetParameter(preset);
    preset.nV = static_cast<int>(m_pQuantizer->Quantize(-m_dDistance));
    palette.SetParameter(preset);
    if (m_pView)
        m_pView->RedrawWindow();
}
