/*
 * Runs the palette that sets how voxel values and segments are coloured, and hands the results to
 * the drawers of the open 3-D views. An edit goes from the controls through DoDataExchange into
 * the members; UpdateView then keeps one ViewUpdater per drawer, has it build and set the
 * requested tables, and redraws its views. Members and sliders hold internal values from 0 to
 * 65535, while edits and spins show them less m_nOffset. Presets carry the whole state through
 * SetParameter and GetParameter. The segment list palette has to be linked before segment tables
 * are built, segment calls forwarded or presets collected; otherwise these throw std::logic_error.
 */
#include "ui/VoxelDialog.h"

#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CMDIChildWnd.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "ui/PaletteResources.h"
#include "ui/PresetArchive.h"
#include "ui/SegmentDataDialog.h"
#include "ui/UILibrary.h"
#include "ui/VoxelColorTables.h"

#include <boost/make_shared.hpp>
#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <stdexcept>

namespace VyUI {

IMPLEMENT_DYNAMIC(VoxelDialog, CExtResizableDialog)

// ---- Listeners ------------------------------------------------------------------------------

void VoxelDialog::AddListener(boost::shared_ptr<EventListener> listener) { m_listeners.Add(std::move(listener)); }

void VoxelDialog::RemoveListener(const EventListener* listener) { m_listeners.Remove(listener); }

// ---- View updater --------------------------------------------------------------------------

VoxelDialog::ViewUpdater::ViewUpdater(Vy::VyvView* view)
    : m_pDrawer(view ? view->GetModelDrawer() : nullptr), m_arrayView{view}
{
}
VoxelDialog::ViewUpdater::ViewUpdater(const ViewUpdater&) = default;
VoxelDialog::ViewUpdater& VoxelDialog::ViewUpdater::operator=(const ViewUpdater&) = default;
VoxelDialog::ViewUpdater::~ViewUpdater() = default;

// Copies the palette's state into a plain parameter block, so that the table code needs no
// knowledge of controls. m_pPalette has to be set first, which UpdateView and SetViewUpdater both
// do. The true result asks UpdateView for a redraw.
bool VoxelDialog::ViewUpdater::OnUpdateVolumeColor()
{
    const VoxelDialog& p = *m_pPalette;
    VolumeColorParameters parameters;
    parameters.threshold = p.m_bCheckV != 0;
    parameters.thresholdValue = p.m_nV;
    parameters.thresholdColor = p.m_colorThreshold.m_clrSelected;
    parameters.invert = p.m_bReverse != 0;
    parameters.rangeLower = p.m_range[0];
    parameters.rangeUpper = p.m_range[1];
    parameters.brightness = p.m_nBrightness;
    for (int i = 0; i < 2; ++i) {
        VolumeColorRegion& region = parameters.regions[i];
        region.on = p.m_bCheck[i] != 0;
        region.lower = p.m_nS[i];
        region.upper = p.m_nE[i];
        // The colour buttons are stored as region 1 lower, region 1 upper, region 2 lower, region
        // 2 upper, hence 2 * i and 2 * i + 1, while the values and opacities are indexed by
        // region.
        region.lowerColor = p.m_colorRegion[2 * i].m_clrSelected;
        region.upperColor = p.m_colorRegion[2 * i + 1].m_clrSelected;
        region.lowerAlpha = p.m_nAlphaS[i];
        region.upperAlpha = p.m_nAlphaE[i];
    }
    // Allocated on the heap because 65536 colours are a large object for a stack frame.
    auto table = std::make_unique<ColorTable65536>();
    BuildVolumeColorTable(parameters, *table);
    m_pDrawer->SetVolumeColorTable(*table);
    return true;
}

// Reads the segment rows and selection flags afresh from the segment list palette on each call, so
// nothing here has to be kept in step with it. A missing link throws, and the exception passes out
// through UpdateView to whoever asked for the segment table.
bool VoxelDialog::ViewUpdater::OnUpdateSegmentColor()
{
    SegmentDataDialog* segments = m_pPalette->m_pSegmentDialog;
    if (!segments)
        throw std::logic_error("the segment list palette is not linked to the voxel display palette");
    std::vector<VoxelSegmentData> rows;
    segments->GetSegmentItems(rows);
    auto selected = std::make_unique<boost::array<bool, 65536>>();
    segments->GetSegmentSelectedAry(*selected);
    auto table = std::make_unique<ColorTable65536>();
    BuildSegmentColorTable(rows, m_pPalette->m_colorPick[1].m_clrSelected, selected->data(), *table);
    m_pDrawer->SetSegmentColorTable(*table);
    return true;
}

// Width, colour and opacity come from the segment list palette, not from this dialog. The opacity
// travels as the alpha of the colour, since the colour value itself supplies only red, green and
// blue.
bool VoxelDialog::ViewUpdater::OnUpdateSegmentBorder()
{
    SegmentDataDialog* segments = m_pPalette->m_pSegmentDialog;
    if (!segments)
        throw std::logic_error("the segment list palette is not linked to the voxel display palette");
    DWORD colour = 0;
    int opacity = 0;
    int width = 0;
    segments->GetSegmentBorderInfo(colour, opacity, width);
    m_pDrawer->SetVoxelSegmentBorderWidth(static_cast<double>(width));
    m_pDrawer->SetVoxelSegmentBorderColor(ON_Color(GetRValue(colour), GetGValue(colour), GetBValue(colour), opacity));
    return true;
}

// ---- Construction -----------------------------------------------------------------------------

VoxelDialog::VoxelDialog(const wchar_t* presetFilePath, CWnd* pParent)
    : CExtResizableDialog(IDD_VOXEL_DIALOG, pParent), m_strPresetFilePath(presetFilePath ? presetFilePath : L"")
{
}

VoxelDialog::~VoxelDialog() = default;

BOOL VoxelDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // Makes the base class look up the dialog template in the UI library's module, so the swapper
    // has to stay alive across the call below.
    Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
    return CExtResizableDialog::Create(nIDTemplate, pParentWnd);
}

// ---- Data exchange -------------------------------------------------------------------------------

void VoxelDialog::DDX_TextOffset(CDataExchange* pDX, int nIDC, int& value)
{
    // The member stays internal and only the text is shifted: with offset 1024, a stored 1500
    // shows as 476, and a typed -24 is stored as 1000. Text that is not a number ends the exchange
    // inside ::DDX_Text, before value is written.
    int shown = value - static_cast<int>(m_nOffset);
    ::DDX_Text(pDX, nIDC, shown);
    if (pDX->m_bSaveAndValidate)
        value = shown + static_cast<int>(m_nOffset);
}

void VoxelDialog::DDV_MinMaxIntOffset(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // Shifting value and limits together leaves the outcome of the check unchanged, but the
    // message then quotes limits on the scale the user sees: with offset 1024, 0 to 65534 reads as
    // -1024 to 64510.
    const int offset = static_cast<int>(m_nOffset);
    ::DDV_MinMaxInt(pDX, value - offset, minVal - offset, maxVal - offset);
}

// Serves both directions, and the order counts when reading. The range edits come before the
// threshold and region values because those are checked against m_range, which must already hold
// the new limits. Each check directly follows the transfer of its own control, so that a failure
// puts the focus there. A failed check leaves the rejected number in the member and the later
// controls unread, which is why callers save the old value first.
void VoxelDialog::DoDataExchange(CDataExchange* pDX)
{
    CExtResizableDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PRESET_COMBO, m_comboPreset);
    DDX_Control(pDX, IDC_BRIGHTNESS_SPIN, m_spinBrightness);
    DDX_Control(pDX, IDC_RANGE_MIN_SPIN, m_spinRange[0]);
    DDX_Control(pDX, IDC_RANGE_MAX_SPIN, m_spinRange[1]);
    DDX_Control(pDX, IDC_THRESHOLD_SPIN, m_spinThreshold);
    // The loops here count on consecutive control ids, in the order region 1 lower, region 1
    // upper, region 2 lower, region 2 upper.
    for (int i = 0; i < 4; ++i) {
        DDX_Control(pDX, IDC_REGION1_MIN_SPIN + i, m_spinRegion[i]);
        DDX_Control(pDX, IDC_REGION1_MIN_SLIDER + i, m_sliderRegion[i]);
        DDX_Control(pDX, IDC_REGION1_MIN_COLOR + i, m_colorRegion[i]);
    }
    DDX_Control(pDX, IDC_THRESHOLD_SLIDER, m_sliderThreshold);
    DDX_Control(pDX, IDC_THRESHOLD_COLOR, m_colorThreshold);
    DDX_Control(pDX, IDC_HIT_COLOR, m_colorPick[0]);
    DDX_Control(pDX, IDC_PICKED_COLOR, m_colorPick[1]);

    DDX_Text(pDX, IDC_BRIGHTNESS, m_nBrightness);
    DDV_MinMaxInt(pDX, m_nBrightness, 1, 5);
    DDX_TextOffset(pDX, IDC_RANGE_MIN, m_range[0]);
    DDV_MinMaxIntOffset(pDX, m_range[0], 0, 65534);
    DDX_TextOffset(pDX, IDC_RANGE_MAX, m_range[1]);
    DDV_MinMaxIntOffset(pDX, m_range[1], 1, 65535);
    DDX_Check(pDX, IDC_CHECK_THRESHOLD, m_bCheckV);
    DDX_Check(pDX, IDC_CHECK_REVERSE, m_bReverse);
    DDX_TextOffset(pDX, IDC_THRESHOLD, m_nV);
    // The check is off while a range edit is being read, because the stored values may lie outside
    // the new range until UpdateSliderRange clamps them.
    if (m_bValueCheck)
        DDV_MinMaxIntOffset(pDX, m_nV, m_range[0], m_range[1]);
    for (int i = 0; i < 2; ++i) {
        DDX_Check(pDX, IDC_CHECK_REGION1 + i, m_bCheck[i]);
        DDX_TextOffset(pDX, IDC_REGION1_MIN + 2 * i, m_nS[i]);
        if (m_bValueCheck)
            DDV_MinMaxIntOffset(pDX, m_nS[i], m_range[0], m_range[1]);
        DDX_TextOffset(pDX, IDC_REGION1_MAX + 2 * i, m_nE[i]);
        if (m_bValueCheck)
            DDV_MinMaxIntOffset(pDX, m_nE[i], m_range[0], m_range[1]);
        DDX_Text(pDX, IDC_REGION1_MIN_ALPHA + 2 * i, m_nAlphaS[i]);
        DDV_MinMaxInt(pDX, m_nAlphaS[i], 0, 255);
        DDX_Text(pDX, IDC_REGION1_MAX_ALPHA + 2 * i, m_nAlphaE[i]);
        DDV_MinMaxInt(pDX, m_nAlphaE[i], 0, 255);
    }
    {
        // The spin buttons step from what their edits show.
        const int offset = static_cast<int>(m_nOffset);
        // Only the spins are positioned here. The sliders follow through SyncSliderPosToEditBox,
        // which callers run themselves after a value has changed.
        m_spinBrightness.SetPos32(m_nBrightness);
        m_spinRange[0].SetPos32(m_range[0] - offset);
        m_spinRange[1].SetPos32(m_range[1] - offset);
        m_spinThreshold.SetPos32(m_nV - offset);
        for (int i = 0; i < 2; ++i) {
            m_spinRegion[2 * i].SetPos32(m_nS[i] - offset);
            m_spinRegion[2 * i + 1].SetPos32(m_nE[i] - offset);
        }
    }
}

// Reads the controls and undoes a rejected edit. The exchange stores a number before checking it,
// so a brightness of 9 sits in m_nBrightness although 1 to 5 is allowed; saved, taken by the
// caller beforehand, is put back before Refresh. Callers pass null when a check box was clicked
// and there is no number to restore. On false they must stop without updating the views.
bool VoxelDialog::ReadControls(int* member, int saved)
{
    if (UpdateData(TRUE))
        return true;
    if (member)
        *member = saved;
    Refresh();
    return false;
}

// Called after an edit, since the settings no longer match the named preset. GetParameter takes
// the preset name from this combo box, so the name has to be entered or picked again before
// registering.
void VoxelDialog::ClearPresetSelection() { m_comboPreset.SetCurSel(-1); }

// Lets one handler serve many edits: it saves the value behind the edit and restores exactly that
// one if reading fails. Null means that the id belongs to none of these edits, and callers then
// restore nothing.
int* VoxelDialog::MemberOfEdit(UINT id)
{
    switch (static_cast<int>(id)) {
    case IDC_BRIGHTNESS: return &m_nBrightness;
    case IDC_RANGE_MIN: return &m_range[0];
    case IDC_RANGE_MAX: return &m_range[1];
    case IDC_THRESHOLD: return &m_nV;
    case IDC_REGION1_MIN: return &m_nS[0];
    case IDC_REGION1_MAX: return &m_nE[0];
    case IDC_REGION2_MIN: return &m_nS[1];
    case IDC_REGION2_MAX: return &m_nE[1];
    case IDC_REGION1_MIN_ALPHA: return &m_nAlphaS[0];
    case IDC_REGION1_MAX_ALPHA: return &m_nAlphaE[0];
    case IDC_REGION2_MIN_ALPHA: return &m_nAlphaS[1];
    case IDC_REGION2_MAX_ALPHA: return &m_nAlphaE[1];
    default: return nullptr;
    }
}

// ---- Parameters ------------------------------------------------------------------------------------

void VoxelDialog::SetParameter(const PresetData& p)
{
    // Loads a whole preset. The members are filled first, then the range is repaired and the
    // values clamped into it, then the sliders and enabled states follow, and the views come last,
    // so they see only the corrected values.
    m_range[0] = p.range[0];
    m_range[1] = p.range[1];
    m_bReverse = p.bReverse;
    m_bCheckV = p.bCheckV;
    m_colorThreshold.m_clrSelected = p.colorV;
    // The colour is assigned straight to the button's field, so the repaint has to be requested
    // separately.
    m_colorThreshold.CWnd::Invalidate();
    m_nV = p.nV;
    for (int i = 0; i < 2; ++i) {
        m_bCheck[i] = p.bCheck[i];
        m_colorRegion[2 * i].m_clrSelected = p.colorS[i];
        m_colorRegion[2 * i + 1].m_clrSelected = p.colorE[i];
        m_colorRegion[2 * i].CWnd::Invalidate();
        m_colorRegion[2 * i + 1].CWnd::Invalidate();
        m_nAlphaS[i] = p.nAlphaS[i];
        m_nAlphaE[i] = p.nAlphaE[i];
        m_nS[i] = p.nS[i];
        m_nE[i] = p.nE[i];
    }
    for (int i = 0; i < 2; ++i) {
        m_colorPick[i].m_clrSelected = p.colorP[i];
        m_colorPick[i].CWnd::Invalidate();
    }
    m_nBrightness = p.brightness;
    // The ranges have to be set before the positions, because a slider limits a position to the
    // range it has at that moment; a new value beyond the old range would otherwise be cut off.
    UpdateSliderRange();
    SyncSliderPosToEditBox();
    UpdateEnable(false);
    // The segment list palette takes its part before UpdateView, because the segment and border
    // updates read their data back from it.
    if (m_pSegmentDialog)
        m_pSegmentDialog->SetParameter(p);
    UpdateView({.volume = true, .segment = true, .border = true});
}

void VoxelDialog::GetParameter(PresetData& p)
{
    // Collects the members, not the text in the edits, so the Register and Export handlers run
    // UpdateData(TRUE) first to pick up numbers still being typed.
    CString name;
    m_comboPreset.GetWindowText(name);
    p.sName = name.GetString();
    p.bCheckV = m_bCheckV;
    p.bReverse = m_bReverse;
    p.nV = m_nV;
    for (int i = 0; i < 2; ++i) {
        p.bCheck[i] = m_bCheck[i];
        p.nS[i] = m_nS[i];
        p.nE[i] = m_nE[i];
        p.nAlphaS[i] = m_nAlphaS[i];
        p.nAlphaE[i] = m_nAlphaE[i];
        p.colorS[i] = m_colorRegion[2 * i].m_clrSelected;
        p.colorE[i] = m_colorRegion[2 * i + 1].m_clrSelected;
        p.colorP[i] = m_colorPick[i].m_clrSelected;
        p.range[i] = m_range[i];
    }
    p.colorV = m_colorThreshold.m_clrSelected;
    p.brightness = m_nBrightness;
    // Checked only after the volume settings have been copied, so when this throws, p is already
    // partly filled and should be discarded.
    if (!m_pSegmentDialog)
        throw std::logic_error("the segment list palette is not linked to the voxel display palette");
    m_pSegmentDialog->GetParameter(p);
}

// Returns false while the region display is active, leaving *threshold untouched. The result is on
// the displayed scale, not the internal one: with offset 1024, an m_nV of 1224 is returned as 200.
// Null is accepted when only the mode is of interest.
bool VoxelDialog::GetThreshold(int* threshold) const
{
    if (!m_bCheckV)
        return false;
    if (threshold)
        *threshold = m_nV - static_cast<int>(m_nOffset);
    return true;
}

void VoxelDialog::SetOffset(unsigned short offset)
{
    // The stored values stay as they are; the offset changes only how they are shown and typed. An
    // offset of 1024 makes the range caption run from -1024 to 64511.
    m_nOffset = offset;
    CString text;
    text.Format(Vy::LoadResourceString(IDS_VOXEL_RANGE_FORMAT).c_str(), -static_cast<int>(offset),
                65535 - static_cast<int>(offset));
    SetDlgItemText(IDC_RANGE_GROUP, text);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Keeps the threshold and region displays exclusive, with at least one box ticked. After a click
// on a region box the regions decide, so clearing the last one turns the threshold on. Otherwise
// the threshold decides: ticked, it clears both regions; cleared with no region ticked, it turns
// region 1 on. Only then are the controls of each group enabled or disabled to match.
void VoxelDialog::UpdateEnable(bool regionClicked)
{
    if (regionClicked) {
        m_bCheckV = (!m_bCheck[0] && !m_bCheck[1]) ? 1 : 0;
    } else if (m_bCheckV) {
        m_bCheck[0] = m_bCheck[1] = 0;
    } else if (!m_bCheck[0] && !m_bCheck[1]) {
        m_bCheck[0] = 1;
    }
    Refresh();
    const auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (CWnd* control = GetDlgItem(id))
                control->EnableWindow(on);
    };
    enable({IDC_THRESHOLD, IDC_THRESHOLD_SLIDER, IDC_THRESHOLD_COLOR, IDC_CHECK_REVERSE}, m_bCheckV != 0);
    enable({IDC_REGION1_MIN, IDC_REGION1_MAX, IDC_REGION1_MIN_SLIDER, IDC_REGION1_MAX_SLIDER, IDC_REGION1_MIN_COLOR,
            IDC_REGION1_MAX_COLOR, IDC_REGION1_MIN_ALPHA, IDC_REGION1_MAX_ALPHA},
           m_bCheck[0] != 0);
    enable({IDC_REGION2_MIN, IDC_REGION2_MAX, IDC_REGION2_MIN_SLIDER, IDC_REGION2_MAX_SLIDER, IDC_REGION2_MIN_COLOR,
            IDC_REGION2_MAX_COLOR, IDC_REGION2_MIN_ALPHA, IDC_REGION2_MAX_ALPHA},
           m_bCheck[1] != 0);
}

// Makes the range valid and brings everything that depends on it into line: values, sliders, spins
// and listeners. Callers follow it with SyncSliderPosToEditBox to place the slider thumbs.
void VoxelDialog::UpdateSliderRange()
{
    // The upper limit gives way, so 500 to 300 becomes 500 to 501. The dialog accepts at most
    // 65534 as lower limit, which leaves room for the added 1.
    if (m_range[0] >= m_range[1])
        m_range[1] = m_range[0] + 1;
    const auto clamp = [this](int& v) { v = v > m_range[1] ? m_range[1] : v < m_range[0] ? m_range[0] : v; };
    clamp(m_nV);
    for (int i = 0; i < 2; ++i) {
        clamp(m_nS[i]);
        clamp(m_nE[i]);
    }
    Refresh();
    // Sliders work in internal values, whereas the spins below get the displayed ones because they
    // step the numbers in the edits.
    m_sliderThreshold.SetRange(m_range[0], m_range[1], TRUE);
    for (CSliderCtrl& slider : m_sliderRegion)
        slider.SetRange(m_range[0], m_range[1], TRUE);
    const int offset = static_cast<int>(m_nOffset);
    m_spinRange[0].SetRange32(-offset, 65534 - offset);
    m_spinRange[1].SetRange32(1 - offset, 65535 - offset);
    m_spinThreshold.SetRange32(m_range[0] - offset, m_range[1] - offset);
    for (CSpinButtonCtrl& spin : m_spinRegion)
        spin.SetRange32(m_range[0] - offset, m_range[1] - offset);
    // numeric_cast throws if a limit does not fit in 16 bits, so listeners cannot receive a
    // wrapped value. They are notified on each call, even when the range has not changed.
    const auto lower = boost::numeric_cast<unsigned short>(m_range[0]);
    const auto upper = boost::numeric_cast<unsigned short>(m_range[1]);
    m_listeners.Notify([lower, upper](EventListener& l) { l.OnValueRangeChanged(lower, upper); });
}

void VoxelDialog::SyncSliderPosToEditBox()
{
    m_sliderRegion[0].SetPos(m_nS[0]);
    m_sliderRegion[1].SetPos(m_nE[0]);
    m_sliderRegion[2].SetPos(m_nS[1]);
    m_sliderRegion[3].SetPos(m_nE[1]);
    m_sliderThreshold.SetPos(m_nV);
    m_sliderThreshold.CWnd::Invalidate();
    for (CSliderCtrl& slider : m_sliderRegion)
        slider.CWnd::Invalidate();
}

// ---- Initialisation ----------------------------------------------------------------------------------

BOOL VoxelDialog::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches the control members to their
    // windows, so it has to come before anything that touches a control.
    CExtResizableDialog::OnInitDialog();
    // Goes through the same path as a preset, which includes updating views that are already open.
    SetParameter(PresetData());
    m_spinBrightness.SetRange32(1, 5);
    m_spinBrightness.SetPos32(m_nBrightness);
    SyncSliderPosToEditBox();
    // Buddies: each spin moves the number in the edit before it.
    const std::pair<int, int> buddies[] = {{IDC_BRIGHTNESS_SPIN, IDC_BRIGHTNESS}, {IDC_RANGE_MIN_SPIN, IDC_RANGE_MIN},
                                           {IDC_RANGE_MAX_SPIN, IDC_RANGE_MAX}, {IDC_THRESHOLD_SPIN, IDC_THRESHOLD}};
    for (const auto& [spin, edit] : buddies)
        static_cast<CSpinButtonCtrl*>(GetDlgItem(spin))->SetBuddy(GetDlgItem(edit));
    // Relies on the four region edits having consecutive ids in the same order as m_spinRegion.
    for (int i = 0; i < 4; ++i)
        m_spinRegion[i].SetBuddy(GetDlgItem(IDC_REGION1_MIN + i));

    // The first group widens with the dialog at constant height; the second keeps its size and its
    // distance from the right edge.
    const CSize stretch(100, 0);
    for (int id : std::initializer_list<int>{3100, 3101, 3102, 3103, 3104, 3105, 3106, IDC_PRESET_COMBO, 3400, 3401, 3402,
                                              3403, 3404})
        AddAnchor(id, __RDA_LT, stretch);
    for (int id : std::initializer_list<int>{IDC_REGISTER, IDC_DELETE, IDC_IMPORT, IDC_EXPORT, 3010, IDC_RANGE_MAX, IDC_RANGE_MAX_SPIN,
                   IDC_CHECK_REVERSE, 3005, 3006, 3007, 3008, 3208, 3209, 3210, 3211, 3013, IDC_PICKED_COLOR})
        AddAnchor(id, __RDA_RT);
    ShowSizeGrip(FALSE);

    // The default colours offered by the buttons come from the same PresetData defaults that
    // SetParameter applied above.
    const PresetData defaults;
    m_colorThreshold.m_clrDefault = defaults.colorV;
    for (int i = 0; i < 2; ++i) {
        m_colorRegion[2 * i].m_clrDefault = defaults.colorS[i];
        m_colorRegion[2 * i + 1].m_clrDefault = defaults.colorE[i];
        m_colorPick[i].m_clrDefault = defaults.colorP[i];
    }
    // The result is not needed: after a failed load, the list is filled with whatever m_presets
    // holds. Presets without a name stay in the map but get no line in the combo box.
    LoadPreset();
    for (const auto& [name, preset] : m_presets)
        if (!name.empty())
            m_comboPreset.AddString(name.c_str());
    Refresh();
    UpdateEnable(false);
    SetOffset(m_nOffset);
    return TRUE;
}

// ---- Presets --------------------------------------------------------------------------------------------

bool VoxelDialog::SavePreset()
{
    // Writes the complete map, not just the latest change, and turns a failure into false so that
    // the caller can report it. Of the button handlers only Register calls this; import, export
    // and delete change the map in memory.
    try {
        WriteVoxelPresetList(m_strPresetFilePath, m_presets);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool VoxelDialog::LoadPreset()
{
    // Tells an absent file from one that exists but cannot be read. Both return false, but only
    // the second has contents worth keeping.
    bool missing = false;
    try {
        ReadVoxelPresetList(m_strPresetFilePath, m_presets, &missing);
        return true;
    } catch (const std::exception&) {
        // Register writes the presets that could be read over the file.
        if (!missing)
            KeepDamagedPresetFile(m_strPresetFilePath);
        return false;
    }
}

void VoxelDialog::SelectNameAfterStore(const std::wstring& name)
{
    if (name.empty()) {
        m_comboPreset.SetCurSel(-1);
        return;
    }
    // A current selection means the name is already in the list, so no line is added. Otherwise
    // the index returned by AddString is selected, since in a sorted list the new line need not be
    // the last.
    if (m_comboPreset.GetCurSel() < 0)
        m_comboPreset.SetCurSel(m_comboPreset.AddString(name.c_str()));
}

void VoxelDialog::OnCbnSelchangePresetCombo()
{
    const int selected = m_comboPreset.GetCurSel();
    if (selected < 0)
        return;
    CString name;
    // The text is read from the list by index because, while a selection change is being reported,
    // the combo box's own text may still be the previous one.
    m_comboPreset.GetLBText(selected, name);
    const auto it = m_presets.find(name.GetString());
    if (it != m_presets.end())
        SetParameter(it->second);
}

void VoxelDialog::OnBnClickedRegisterButton()
{
    if (!UpdateData(TRUE))
        return;
    PresetData preset;
    GetParameter(preset);
    // A preset of the same name is replaced without asking. The entry stays in the map even if the
    // file cannot be written, so it remains usable in this session.
    m_presets[preset.sName] = preset;
    SelectNameAfterStore(preset.sName);
    if (!SavePreset())
        ReportPresetFileNotSaved(m_strPresetFilePath);
    Refresh();
}

void VoxelDialog::OnBnClickedDeleteButton()
{
    if (!UpdateData(TRUE))
        return;
    const int selected = m_comboPreset.GetCurSel();
    if (selected < 0)
        return;
    CString name;
    m_comboPreset.GetLBText(selected, name);
    // The line leaves the list only if the map held the preset, which keeps the two in step. The
    // current settings and the views are left alone.
    if (m_presets.erase(name.GetString())) {
        m_comboPreset.DeleteString(static_cast<UINT>(selected));
        m_comboPreset.SetCurSel(-1);
    }
    Refresh();
}

std::wstring VoxelDialog::AskPresetFile(bool open)
{
    std::wstring folder;
    Vy::RegistryUtil::Load(L"VoxelDialog", L"OldFolder", folder);
    const std::wstring filter =
        Vy::LoadResourceString(IDS_VOXEL_PRESET_FILTER) + L" (*.vop)|*.vop|All Files (*.*)|*.*||";
    CFileDialog dialog(open ? TRUE : FALSE, L"vop", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(),
                       nullptr, 0, TRUE);
    const std::wstring title = Vy::LoadResourceString(IDS_VOXEL_PRESET_TITLE);
    // The dialog structure stores bare pointers, so title and folder have to remain alive until
    // DoModal has returned.
    dialog.m_ofn.lpstrTitle = title.c_str();
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    // An empty result tells the callers that the user cancelled; the remembered folder is updated
    // only after a confirmed choice.
    if (dialog.DoModal() != IDOK)
        return std::wstring();
    const std::wstring path = dialog.GetPathName().GetString();
    std::wstring dir;
    std::wstring name;
    Vy::SplitFileName(path, dir, name);
    Vy::RegistryUtil::Save(L"VoxelDialog", L"OldFolder", dir);
    return path;
}

void VoxelDialog::OnBnClickedImportButton()
{
    if (!UpdateData(TRUE))
        return;
    const std::wstring path = AskPresetFile(true);
    if (!path.empty())
        ImportPreset(path.c_str());
}

void VoxelDialog::OnBnClickedExportButton()
{
    if (!UpdateData(TRUE))
        return;
    const std::wstring path = AskPresetFile(false);
    if (!path.empty())
        ExportPreset(path.c_str());
}

namespace {

void ShowError(const std::exception& error)
{
    std::wstring text;
    Vy::ConvertMBS2Unicode(error.what(), text);
    AfxMessageBox(text.c_str(), MB_OK);
}

} // namespace

bool VoxelDialog::ExportPreset(const wchar_t* path)
{
    // Collected outside the try block, so a missing link to the segment list palette reaches the
    // caller as an exception, while file errors are shown to the user and return false. The map
    // and the list change only once the file has been written.
    PresetData preset;
    GetParameter(preset);
    try {
        WriteVoxelPresetFile(path ? path : L"", preset);
    } catch (const std::exception& error) {
        ShowError(error);
        return false;
    }
    m_presets[preset.sName] = preset;
    SelectNameAfterStore(preset.sName);
    Refresh();
    return true;
}

bool VoxelDialog::ImportPreset(const wchar_t* path)
{
    // The file is read into a local first, so a failed import leaves the map, the controls and the
    // views as they were.
    PresetData preset;
    try {
        preset = ReadVoxelPresetFile(path ? path : L"");
    } catch (const std::exception& error) {
        ShowError(error);
        return false;
    }
    m_presets[preset.sName] = preset;
    SetParameter(preset);
    if (preset.sName.empty()) {
        m_comboPreset.SetCurSel(-1);
    } else {
        // The current selection may belong to another preset, so the name itself is looked up; -1
        // searches from the top of the list. A name already listed reuses its line.
        int index = m_comboPreset.FindStringExact(-1, preset.sName.c_str());
        if (index < 0)
            index = m_comboPreset.AddString(preset.sName.c_str());
        m_comboPreset.SetCurSel(index);
    }
    Refresh();
    return true;
}

// ---- Segment forwarding --------------------------------------------------------------------------------

namespace {

// Gives the forwarding methods below one common check, so that a missing link ends in an exception
// instead of a null dereference.
SegmentDataDialog& Linked(SegmentDataDialog* dialog)
{
    if (!dialog)
        throw std::logic_error("the segment list palette is not linked to the voxel display palette");
    return *dialog;
}

} // namespace

bool VoxelDialog::AddSegmentItemFromOutside(unsigned short& id, bool createNew, bool* deleted)
{
    return Linked(m_pSegmentDialog).AddSegmentItemFromOutside(id, createNew, deleted);
}

bool VoxelDialog::EditSegmentItemsFromOutside(std::vector<unsigned short>& ids)
{
    return Linked(m_pSegmentDialog).EditSegmentItemsFromOutside(ids);
}

const VoxelDialog::SegmentData* VoxelDialog::GetSegmentData(unsigned short id) const
{
    return Linked(m_pSegmentDialog).GetSegmentData(id);
}

const boost::array<bool, 65536>& VoxelDialog::GetSegmentLockAry() const
{
    return Linked(m_pSegmentDialog).GetSegmentLockAry();
}

void VoxelDialog::SetSelectedSegmentAry(const boost::array<bool, 65536>& selected)
{
    Linked(m_pSegmentDialog).SetSelectedSegmentAry(selected);
}

// ---- Views ----------------------------------------------------------------------------------------------

void VoxelDialog::UpdateView(VoxelViewTables tables)
{
    // The 3-D views in the order the main frame lists its child frames.
    auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!frame)
        return;
    std::vector<Vy::VyvView*> views;
    for (CWnd* child = frame->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        if (!dynamic_cast<CMDIChildWnd*>(child))
            continue;
        if (auto* view = dynamic_cast<Vy::VyvView*>(child->GetWindow(GW_CHILD)))
            views.push_back(view);
    }
    if (views.empty())
        return;
    // Compares addresses without dereferencing them, so it can also be asked about a view that has
    // since been closed.
    const auto collected = [&views](Vy::VyvView* v) { return std::find(views.begin(), views.end(), v) != views.end(); };
    for (Vy::VyvView* view : views) {
        Vy::VyvModelDrawer* drawer = view->GetModelDrawer();
        if (!drawer)
            continue;   // not updated yet: no drawer to take the tables (the next update reaches it)
        // Views that share a drawer share one updater, so the tables are built once per drawer
        // however many views show it.
        auto it = std::find_if(m_viewUpdaters.begin(), m_viewUpdaters.end(),
                               [drawer](const auto& u) { return u->m_pDrawer == drawer; });
        if (it == m_viewUpdaters.end()) {
            auto updater = boost::make_shared<ViewUpdater>(view);
            updater->m_pPalette = this;
            m_viewUpdaters.push_back(updater);
        } else if (std::find((*it)->m_arrayView.begin(), (*it)->m_arrayView.end(), view) == (*it)->m_arrayView.end()) {
            (*it)->m_arrayView.push_back(view);
        }
    }
    // Views that are no longer open are dropped first, then the updaters left without a view, so
    // that the loop below does not reach them.
    for (const auto& updater : m_viewUpdaters)
        std::erase_if(updater->m_arrayView, [&collected](Vy::VyvView* v) { return !collected(v); });
    std::erase_if(m_viewUpdaters, [](const auto& u) { return u->m_arrayView.empty(); });

    // Listeners and repaints run inside the loop and might change m_viewUpdaters. The copy keeps
    // the iteration valid and the updaters alive until it ends.
    const std::vector<boost::shared_ptr<ViewUpdater>> updaters = m_viewUpdaters;
    for (const auto& updater : updaters) {
        bool redraw = false;
        if (tables.volume && updater->OnUpdateVolumeColor()) {
            redraw = true;
            // Listeners get the table as the drawer now holds it, copied into the array type of
            // their interface. They are called once per drawer, not once per view.
            auto table = std::make_unique<boost::array<ON_Color, 65536>>();
            const auto& held = updater->m_pDrawer->GetVolumeColorTable();
            std::copy(held.begin(), held.end(), table->begin());
            m_listeners.Notify([&table](EventListener& l) { l.OnVolumeColorTableUpdated(*table); });
        }
        if (tables.segment && updater->OnUpdateSegmentColor())
            redraw = true;
        if (tables.border && updater->OnUpdateSegmentBorder())
            redraw = true;
        // One redraw covers all the tables that changed. RDW_UPDATENOW paints before returning, so
        // the picture keeps up while a slider is being dragged.
        if (redraw)
            for (Vy::VyvView* view : updater->m_arrayView)
                view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

void VoxelDialog::OnEdited(VoxelViewTables tables)
{
    ClearPresetSelection();
    UpdateView(tables);
}

// Installs an updater in place of the one with the same drawer and takes over that one's views.
// Only the front view of the new updater is compared to prevent a duplicate: an old list of A and
// B with a new updater for B gives B, A. No table is built here; that waits for the next
// UpdateView.
void VoxelDialog::SetViewUpdater(boost::shared_ptr<ViewUpdater> updater)
{
    auto it = std::find_if(m_viewUpdaters.begin(), m_viewUpdaters.end(),
                           [&updater](const auto& u) { return u->m_pDrawer == updater->m_pDrawer; });
    if (it != m_viewUpdaters.end()) {
        const Vy::VyvView* first = updater->m_arrayView.empty() ? nullptr : updater->m_arrayView.front();
        for (Vy::VyvView* view : (*it)->m_arrayView)
            if (view != first)
                updater->m_arrayView.push_back(view);
        m_viewUpdaters.erase(it);
    }
    updater->m_pPalette = this;
    m_viewUpdaters.push_back(std::move(updater));
}

// Starts the drawer's updater afresh with this view in front; the other views of the same drawer
// are carried over.
void VoxelDialog::ClearViewUpdater(Vy::VyvView* view) { SetViewUpdater(boost::make_shared<ViewUpdater>(view)); }

// ---- Messages -----------------------------------------------------------------------------------------------

BOOL VoxelDialog::PreTranslateMessage(MSG* pMsg)
{
    // Enter would otherwise go to the dialog's default button. In a number edit it applies the
    // number just as leaving the edit does, and TRUE keeps the key from being processed further.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == static_cast<WPARAM>(VK_RETURN)) {
        CWnd* focus = CWnd::GetFocus();
        // Only direct children of the dialog count. An edit nested inside another control, such as
        // that of a combo box, gives 0 and takes the normal route.
        const int id = focus && focus->GetParent() == this ? static_cast<int>(focus->GetDlgCtrlID()) : 0;
        if (id == IDC_BRIGHTNESS) {
            OnEnKillfocusEditBrightness(static_cast<UINT>(id));
            return TRUE;
        }
        if (id == IDC_RANGE_MIN || id == IDC_RANGE_MAX) {
            OnEnKillfocusEditRange(static_cast<UINT>(id));
            return TRUE;
        }
        if (id >= IDC_THRESHOLD && id <= IDC_REGION2_MAX_ALPHA) {
            OnEnKillfocusEditVolume(static_cast<UINT>(id));
            return TRUE;
        }
    }
    return CExtResizableDialog::PreTranslateMessage(pMsg);
}

// Routes notifications by control id and code, and passes on whatever it does not handle. The
// interval tests need the ids from IDC_THRESHOLD to IDC_REGION2_MAX_ALPHA to stay contiguous; an
// unrelated control numbered inside it would be treated as a volume edit.
BOOL VoxelDialog::OnCmdMsg(UINT nID, int nCode)
{
    const int id = static_cast<int>(nID);
    if (nCode == static_cast<int>(BN_CLICKED)) {
        switch (id) {
        case IDC_REGISTER: OnBnClickedRegisterButton(); return TRUE;
        case IDC_DELETE: OnBnClickedDeleteButton(); return TRUE;
        case IDC_IMPORT: OnBnClickedImportButton(); return TRUE;
        case IDC_EXPORT: OnBnClickedExportButton(); return TRUE;
        case IDC_CHECK_REVERSE: OnBnClickedCheckReverse(); return TRUE;
        case IDC_CHECK_THRESHOLD:
        case IDC_CHECK_REGION1:
        case IDC_CHECK_REGION2: OnBnClickedCheckColor(nID); return TRUE;
        default: break;
        }
    }
    if (nCode == static_cast<int>(EN_KILLFOCUS)) {
        if (id == IDC_BRIGHTNESS) {
            OnEnKillfocusEditBrightness(nID);
            return TRUE;
        }
        if (id == IDC_RANGE_MIN || id == IDC_RANGE_MAX) {
            OnEnKillfocusEditRange(nID);
            return TRUE;
        }
        if (id >= IDC_THRESHOLD && id <= IDC_REGION2_MAX_ALPHA) {
            OnEnKillfocusEditVolume(nID);
            return TRUE;
        }
    }
    if (id == IDC_PRESET_COMBO && nCode == static_cast<int>(CBN_SELCHANGE)) {
        OnCbnSelchangePresetCombo();
        return TRUE;
    }
    return CExtResizableDialog::OnCmdMsg(nID, nCode);
}

LRESULT VoxelDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message number is held in a variable, so it is compared here and could not be a case
    // label.
    if (message == CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally)
        return OnColorChanged(wParam, lParam);
    return CExtResizableDialog::WindowProc(message, wParam, lParam);
}

void VoxelDialog::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar)
{
    if (pScrollBar) {
        int* member = nullptr;
        switch (static_cast<int>(pScrollBar->GetDlgCtrlID())) {
        case IDC_THRESHOLD_SLIDER: member = &m_nV; break;
        case IDC_REGION1_MIN_SLIDER: member = &m_nS[0]; break;
        case IDC_REGION1_MAX_SLIDER: member = &m_nE[0]; break;
        case IDC_REGION2_MIN_SLIDER: member = &m_nS[1]; break;
        case IDC_REGION2_MAX_SLIDER: member = &m_nE[1]; break;
        default: break;
        }
        // A slider position is already an internal value within m_range, so it goes into the
        // member without offset or validation. Both the member and the class of the control must
        // be known; other scroll messages fall through to the base class.
        if (auto* slider = dynamic_cast<CSliderCtrl*>(pScrollBar); slider && member) {
            *member = slider->GetPos();
            Refresh();
            CExtResizableDialog::OnHScroll(nSBCode, nPos, pScrollBar);
            ClearPresetSelection();
            UpdateView({.volume = true});
            return;
        }
    }
    CExtResizableDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void VoxelDialog::OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar)
{
    const int id = pScrollBar ? static_cast<int>(pScrollBar->GetDlgCtrlID()) : 0;
    // Acting only at the end of a scroll means that holding a spin arrow recolours the views once,
    // on release. By then the spin has changed the number in its edit, which is read from there.
    if (nSBCode == SB_ENDSCROLL) {
        if (id == IDC_BRIGHTNESS_SPIN) {
            const int saved = m_nBrightness;
            if (!ReadControls(&m_nBrightness, saved))
                return;
            ClearPresetSelection();
            UpdateView({.volume = true});
            return;
        }
        if (id == IDC_RANGE_MIN_SPIN || id == IDC_RANGE_MAX_SPIN) {
            // Each of these spins has the id of its edit plus 100, so subtracting 100 lets the
            // edit's own handler do the work.
            OnEnKillfocusEditRange(static_cast<UINT>(id - 100));
            return;
        }
        if (id >= IDC_THRESHOLD_SPIN && id <= IDC_REGION2_MAX_SPIN) {
            OnEnKillfocusEditVolume(static_cast<UINT>(id - 100));
            return;
        }
    }
    CExtResizableDialog::OnVScroll(nSBCode, nPos, pScrollBar);
}

void VoxelDialog::OnEnKillfocusEditBrightness(UINT)
{
    const int saved = m_nBrightness;
    if (!ReadControls(&m_nBrightness, saved))
        return;
    ClearPresetSelection();
    UpdateView({.volume = true});
}

void VoxelDialog::OnEnKillfocusEditRange(UINT id)
{
    int* member = MemberOfEdit(id);
    const int saved = member ? *member : 0;
    // With checks on, narrowing the range could be refused: at threshold 32767, a new maximum of
    // 20000 would fail. With them off it is accepted, and UpdateSliderRange then clamps the
    // threshold to 20000. The flag goes back on at once, before the result is examined, so that no
    // path leaves it off.
    m_bValueCheck = false;
    const bool read = UpdateData(TRUE) != FALSE;
    m_bValueCheck = true;
    if (!read) {
        if (member)
            *member = saved;
        Refresh();
        return;
    }
    UpdateSliderRange();
    SyncSliderPosToEditBox();
    ClearPresetSelection();
    UpdateView({.volume = true});
}

void VoxelDialog::OnEnKillfocusEditVolume(UINT id)
{
    // The old value has to be taken before ReadControls, which overwrites the member even when the
    // number is then refused.
    int* member = MemberOfEdit(id);
    const int saved = member ? *member : 0;
    if (!ReadControls(member, saved))
        return;
    SyncSliderPosToEditBox();
    ClearPresetSelection();
    UpdateView({.volume = true});
}

void VoxelDialog::OnBnClickedCheckColor(UINT id)
{
    if (!ReadControls(nullptr, 0))
        return;
    // Tells UpdateEnable which side was clicked, since that side decides how the other boxes are
    // set. The new box states have to be read in first.
    UpdateEnable(static_cast<int>(id) != IDC_CHECK_THRESHOLD);
    ClearPresetSelection();
    UpdateView({.volume = true});
}

void VoxelDialog::OnBnClickedCheckReverse()
{
    if (!ReadControls(nullptr, 0))
        return;
    ClearPresetSelection();
    UpdateView({.volume = true});
}

LRESULT VoxelDialog::OnColorChanged(WPARAM, LPARAM)
{
    CWnd* focus = CWnd::GetFocus();
    // The message parameters are not used; the button is identified by the keyboard focus. If the
    // focus is on none of the colour buttons, the last branch below updates all three tables.
    const int id = focus ? static_cast<int>(focus->GetDlgCtrlID()) : 0;
    if (id == IDC_HIT_COLOR || id == IDC_PICKED_COLOR) {
        const bool hit = id == IDC_HIT_COLOR;
        const COLORREF colour = m_colorPick[hit ? 0 : 1].m_clrSelected;
        // Index 0 is the hit colour and index 1 the picked one. Of the two, only the picked colour
        // enters the segment table; the hit colour is passed on through the listeners.
        m_listeners.Notify([hit, colour](EventListener& l) { l.OnPickColorChanged(hit, colour); });
    }
    ClearPresetSelection();
    if (id >= IDC_THRESHOLD_COLOR && id <= IDC_REGION2_MAX_COLOR)
        UpdateView({.volume = true});
    else if (id == IDC_HIT_COLOR || id == IDC_PICKED_COLOR)
        UpdateView({.segment = true});
    else
        UpdateView({.volume = true, .segment = true, .border = true});
    return 1;
}

} // namespace VyUI
