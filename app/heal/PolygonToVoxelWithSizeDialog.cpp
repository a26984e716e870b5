/*
 * Keeps six range limits in two linked forms, edits in model units and trackbars from 0 to 1000,
 * and clips the view live to the box they enclose. OnControlChange passes a changed control to
 * OnRangeEditKillFocus or OnHScroll; both read the edits, check limits against their partners,
 * bring the other form into line and hand new planes to the view. The arrays of six share one
 * order: i / 2 is the axis and an even i its minimum. SetBoundingBox belongs before opening, since
 * OnInitDialog shows the range it stored. OnOK and OnCancel take the planes off before ending the
 * loop.
 */
#include "app/heal/PolygonToVoxelWithSizeDialog.h"

#include "app/frame/Tarnwick_3DViewBase.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvModelDrawerStatus.h"

#include "core/base/RegistryUtil.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

#include <stdexcept>
#include <string>
#include <utility>

using VyUI::ModelessWaitDialog;
IMPLEMENT_DYNAMIC(PolygonToVoxelWithSizeDialog, ModelessWaitDialog)

namespace {

constexpr const wchar_t* kSection = L"PolygonToVoxelWithSizeDialog";
constexpr const wchar_t* kCountKeys[3] = {L"X_SIZE", L"Y_SIZE", L"Z_SIZE"};
constexpr const wchar_t* kMarginKeys[3] = {L"X_MARGIN", L"Y_MARGIN", L"Z_MARGIN"};
constexpr const wchar_t* kTypeKey = L"TYPE";
constexpr double kPlaneOffset = 1e-5;

bool IsMinimum(int i)
{
    return i % 2 == 0;
}

} // namespace

PolygonToVoxelWithSizeDialog::PolygonToVoxelWithSizeDialog(UINT templateID, Tarnwick_3DViewBase* view, CWnd* parent)
    : ModelessWaitDialog(templateID, parent), m_pView(view)
{
    SetWindowText(L"ボクセル化解像度");
    const wchar_t* const axes[3] = {L"X", L"Y", L"Z"};
    for (int a = 0; a < 3; ++a)
        AddControl(IDC_COUNT[a], std::wstring(L"解像度 ") + axes[a] + L"方向(10-1000)");
    // The labels follow the range order: i = 3 gives axis 3 / 2 = 1 and an odd index, so it
    // becomes the Y maximum.
    for (int i = 0; i < 6; ++i) {
        const std::wstring which = std::wstring(L"範囲 ") + axes[i / 2] + (IsMinimum(i) ? L" 最小値" : L" 最大値");
        AddControl(IDC_RANGE_EDIT[i], which);
        AddControl(IDC_RANGE_TRACK[i], which + L" (0-1000)");
    }
}

PolygonToVoxelWithSizeDialog::~PolygonToVoxelWithSizeDialog()
{
    try {
        RemoveClipPlanes();
    } catch (...) {
        // a destructor reports nothing; the view shows its planes until redrawn
    }
}

// Writes the members and no control. With the dialog already open, the next UpdateData(TRUE) would
// overwrite this range with the old texts of the edits.
void PolygonToVoxelWithSizeDialog::SetBoundingBox(const ON_BoundingBox& box)
{
    const double values[6] = {box.m_min.x, box.m_max.x, box.m_min.y, box.m_max.y, box.m_min.z, box.m_max.z};
    for (int i = 0; i < 6; ++i)
        m_dBounds[i] = m_dRange[i] = values[i];
}

void PolygonToVoxelWithSizeDialog::GetRangeBox(ON_BoundingBox& box) const
{
    box.m_min = ON_3dPoint(m_dRange[0], m_dRange[2], m_dRange[4]);
    box.m_max = ON_3dPoint(m_dRange[1], m_dRange[3], m_dRange[5]);
}

bool PolygonToVoxelWithSizeDialog::ReadTrackPos(int i, int& pos) const
{
    CString text;
    GetDlgItemText(IDC_RANGE_TRACK[i], text);
    try {
        // stoi throws on text without a leading number and on a value too large for int, and pos
        // then keeps the caller's value. Trailing characters are ignored, so "250a" reads as 250.
        pos = std::stoi(std::wstring(text.GetString()));
    } catch (const std::exception&) {
        return false;
    }
    // Clamped so that the position maps into the bounds: 1200 becomes 1000.
    pos = pos < 0 ? 0 : (pos > kTrackMax ? kTrackMax : pos);
    return true;
}

int PolygonToVoxelWithSizeDialog::GetTrackPos(int i) const
{
    int pos = 0;
    // No readable position: the trackbar did not move.
    return ReadTrackPos(i, pos) ? pos : m_nAcceptedPos[i];
}

void PolygonToVoxelWithSizeDialog::SetTrackPos(int i, int pos)
{
    SetDlgItemText(IDC_RANGE_TRACK[i], std::to_wstring(pos).c_str());
}

void PolygonToVoxelWithSizeDialog::LoadRegistry()
{
    int32_t value = 0;
    for (int a = 0; a < 3; ++a) {
        // A failed load leaves the member alone, so a first run starts from the defaults in the
        // class.
        if (Vy::RegistryUtil::Load(kSection, kCountKeys[a], value))
            m_nVoxelCount[a] = value;
        if (Vy::RegistryUtil::Load(kSection, kMarginKeys[a], value))
            m_nMargin[a] = value;
    }
    if (Vy::RegistryUtil::Load(kSection, kTypeKey, value))
        m_nVoxelType = value;
}

BOOL PolygonToVoxelWithSizeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadRegistry();
    // The trackbars start at the full ends, which agrees with the range as SetBoundingBox left it,
    // equal to the bounds.
    for (int i = 0; i < 6; ++i) {
        m_nAcceptedPos[i] = IsMinimum(i) ? 0 : kTrackMax;
        SetTrackPos(i, m_nAcceptedPos[i]);
    }
    // Needed after LoadRegistry: the exchange done by the base class ran before the stored counts
    // were in the members.
    UpdateData(FALSE);
    UpdateClipPlanes();
    return TRUE;
}

void PolygonToVoxelWithSizeDialog::DoDataExchange(CDataExchange* pDX)
{
    ModelessWaitDialog::DoDataExchange(pDX);
    // The counts come before the range, so a count outside 10 to 1000 ends a reading exchange
    // before any range edit is read.
    for (int a = 0; a < 3; ++a) {
        DDX_Text(pDX, IDC_COUNT[a], m_nVoxelCount[a]);
        DDV_MinMaxInt(pDX, m_nVoxelCount[a], 10, 1000);
    }
    for (int i = 0; i < 6; ++i)
        DDX_Text(pDX, IDC_RANGE_EDIT[i], m_dRange[i]);
}

// The index found here is also the range index the handler needs. A changed count matches neither
// table and waits for the next UpdateData(TRUE).
void PolygonToVoxelWithSizeDialog::OnControlChange(int nIDC)
{
    for (int i = 0; i < 6; ++i) {
        if (nIDC == IDC_RANGE_EDIT[i]) {
            OnRangeEditKillFocus();
            return;
        }
        if (nIDC == IDC_RANGE_TRACK[i]) {
            OnHScroll(i);
            return;
        }
    }
}

void PolygonToVoxelWithSizeDialog::OnRangeEditKillFocus()
{
    double previous[6];
    // The copy is taken before UpdateData because the exchange writes straight into m_dRange and
    // may stop after some of the six values.
    std::copy(std::begin(m_dRange), std::end(m_dRange), previous);
    if (!UpdateData(TRUE)) {
        // unreadable text: every value stays as it was
        std::copy(std::begin(previous), std::end(previous), m_dRange);
        m_bRefused = true;
    }
    for (int i = 0; i < 6; ++i) {
        const int a = i / 2;
        const double lo = m_dBounds[2 * a], hi = m_dBounds[2 * a + 1];
        bool refused;
        // Equal ends are accepted here, unlike on the trackbars. With bounds 0 to 50 and a range
        // of 10 to 40, a typed minimum of 40 stays and 45 returns to 10.
        if (IsMinimum(i))
            refused = m_dRange[i] < lo || m_dRange[i] > m_dRange[i + 1];
        else
            refused = m_dRange[i] > hi || m_dRange[i] < m_dRange[i - 1];
        if (refused)
            m_dRange[i] = previous[i];
        // A box without extent along the axis has no trackbar scale.
        const double extent = hi - lo;
        // The cast drops the fraction: in bounds 0 to 50, 12.5 gives position 250, and 12.52 gives
        // 250 as well.
        if (extent > 0.0)
            SetTrackPos(i, static_cast<int>((m_dRange[i] - lo) * kTrackMax / extent));
    }
    UpdateData(FALSE);
    UpdateClipPlanes();
}

void PolygonToVoxelWithSizeDialog::OnHScroll(int track)
{
    if (!UpdateData(TRUE))
        m_bRefused = true;
    int readable = 0;
    // The index test comes first, so -1 never reaches the arrays and leads just to the exchange
    // and redraw below.
    if (track >= 0 && track < 6 && !ReadTrackPos(track, readable)) {
        SetTrackPos(track, m_nAcceptedPos[track]);
        m_bRefused = true;
    } else if (track >= 0 && track < 6) {
        const int a = track / 2;
        const int minTrack = 2 * a, maxTrack = 2 * a + 1;
        const int pos = GetTrackPos(track);
        // Two ends must stay at least two positions apart: with the maximum at 500, a minimum of
        // 498 is taken and 499 is put back. The partner counts where its trackbar stands now,
        // which a typed value may have moved from its accepted position.
        const bool accepted = IsMinimum(track) ? pos + 1 < GetTrackPos(maxTrack) : GetTrackPos(minTrack) + 1 < pos;
        if (accepted) {
            m_nAcceptedPos[track] = pos;
            const double lo = m_dBounds[minTrack], hi = m_dBounds[maxTrack];
            // The inverse of the scaling in OnRangeEditKillFocus: position 250 in bounds 0 to 50
            // gives 12.5.
            m_dRange[track] = lo + (hi - lo) * pos / kTrackMax;
        } else {
            SetTrackPos(track, m_nAcceptedPos[track]);
        }
    }
    UpdateData(FALSE);
    UpdateClipPlanes();
}

std::vector<ON_Plane> PolygonToVoxelWithSizeDialog::MakeClipPlanes() const
{
    std::vector<ON_Plane> planes;
    for (int i = 0; i < 6; ++i) {
        const int a = i / 2;
        ON_3dVector normal(0, 0, 0);
        ON_3dPoint point(0, 0, 0);
        normal[a] = IsMinimum(i) ? 1.0 : -1.0;
        // The offset keeps geometry lying exactly on a limit on the inner side. A range of 0 to 50
        // gives planes at -0.00001 facing up the axis and at 50.00001 facing down it.
        point[a] = IsMinimum(i) ? m_dRange[i] - kPlaneOffset : m_dRange[i] + kPlaneOffset;
        planes.emplace_back(point, normal);
    }
    return planes;
}

void PolygonToVoxelWithSizeDialog::UpdateClipPlanes()
{
    if (!m_pView)
        return;
    m_pView->SetClipPlanes(MakeClipPlanes());
    RefreshView();
}

// Does not redraw, so callers that want the unclipped model on screen call RefreshView afterwards.
void PolygonToVoxelWithSizeDialog::RemoveClipPlanes()
{
    if (!m_pView)
        return;
    m_pView->SetClipPlanes({});
}

void PolygonToVoxelWithSizeDialog::RefreshView()
{
    if (!m_pView)
        return;
    if (Vy::VyvModelDrawer* drawer = m_pView->GetModelDrawer()) {
        // A changed counter makes the drawer's status count as new, so the
        // cached model picture is drawn again.
        const std::shared_ptr<Vy::VyvModelDrawerStatus> status = drawer->CloneStatus();
        ++status->m_nVolumeColorChangedCount;
        drawer->SetStatus(status);
    }
    // RDW_UPDATENOW paints before the call returns, so OnOK and OnCancel show the unclipped model
    // before their loop ends.
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void PolygonToVoxelWithSizeDialog::OnOK()
{
    // The user has seen a value put back: the dialog stays for another look.
    if (std::exchange(m_bRefused, false))
        return;
    if (!UpdateData(TRUE))
        return;
    // The edits were just read again without the handlers' checks, so a pair may be reversed.
    // Swapping here gives GetRangeBox an ordered box: 40 and 10 become 10 and 40.
    for (int a = 0; a < 3; ++a)
        if (m_dRange[2 * a] > m_dRange[2 * a + 1])
            std::swap(m_dRange[2 * a], m_dRange[2 * a + 1]);
    for (int a = 0; a < 3; ++a) {
        Vy::RegistryUtil::Save(kSection, kCountKeys[a], int32_t{m_nVoxelCount[a]});
        Vy::RegistryUtil::Save(kSection, kMarginKeys[a], int32_t{m_nMargin[a]});
    }
    Vy::RegistryUtil::Save(kSection, kTypeKey, int32_t{m_nVoxelType});
    RemoveClipPlanes();
    RefreshView();
    EndModalLoop(IDOK);
}

// Reads and saves nothing, but the members keep what the change handlers took in, so they are not
// restored to their values at opening.
void PolygonToVoxelWithSizeDialog::OnCancel()
{
    RemoveClipPlanes();
    RefreshView();
    EndModalLoop(IDCANCEL);
}
