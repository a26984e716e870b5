/*
 * Lets the user choose one of a fixed set of voxel resolutions, shows the precision that choice
 * gives for the model's box, and derives the voxel counts from it. The remembered index is loaded
 * when the dialog opens, read back from the combo box on a change, and saved on OK.
 * PolygonHealCommand calls the same CalcHealVoxelCounts, so preview and heal use the same counts
 * for the same box and resolution.
 */
#include "app/heal/PolygonHealDialog.h"

#include "app/heal/PolygonHealer.h"
#include "core/base/RegistryUtil.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

#include <cmath>

IMPLEMENT_DYNAMIC(PolygonHealDialog, CDialog)

namespace {

constexpr const wchar_t* kSection = L"PolygonHealDialog";
constexpr const wchar_t* kResolutionKey = L"Resolution";
// The registry holds a position in this table, not the resolution itself: reordering or inserting
// entries changes what a remembered index means.
constexpr int kResolutions[] = {50, 100, 200, 500, 1000};

bool IsChoice(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kResolutions));
}

int ResolutionOfIndex(int index)
{
    return IsChoice(index) ? kResolutions[index] : kResolutions[0];
}

} // namespace

PolygonHealDialog::PolygonHealDialog(const ON_BoundingBox& box, CWnd* pParent)
    : CDialog(IDD, pParent), m_box(box)
{
    SetWindowText(L"オルヴァス");
    // Built from the table in its order, so the combo box index can index kResolutions directly.
    std::vector<std::wstring> choices;
    for (int resolution : kResolutions)
        choices.push_back(std::to_wstring(resolution));
    AddControl(IDC_RESOLUTION, L"解像度", std::move(choices));
    AddControl(IDC_PRECISION, L"精度");
    SetControlReadOnly(IDC_PRECISION);
    AddButton(IDC_ABOUT, L"バージョン情報...");
}

BOOL PolygonHealDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (nID == IDC_ABOUT && nCode == static_cast<int>(BN_CLICKED)) {
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(WM_COMMAND, ID_APP_ABOUT);
        return TRUE;
    }
    return CDialog::OnCmdMsg(nID, nCode);
}

PolygonHealDialog::~PolygonHealDialog() = default;

int PolygonHealDialog::GetResolution() const
{
    return ResolutionOfIndex(m_nResolutionIndex);
}

namespace {

// The remembered index: only a value of exactly four bytes is taken; the
// index is not checked here (an unknown index shows no choice and counts as
// 50).
int RememberedIndex(PolygonHealDialog::Source& source)
{
    int32_t stored = 0;
    const bool remembered = Vy::RegistryUtil::Load(kSection, kResolutionKey, stored);
    // A stored index of 7 reports Default as its source, yet 7 itself is returned.
    source = remembered && IsChoice(stored) ? PolygonHealDialog::Source::Remembered : PolygonHealDialog::Source::Default;
    return remembered ? stored : 0;
}

} // namespace

int PolygonHealDialog::RememberedResolution(Source& source)
{
    return ResolutionOfIndex(RememberedIndex(source));
}

BOOL PolygonHealDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_nResolutionIndex = RememberedIndex(m_source);
    m_nInitialIndex = m_nResolutionIndex;
    // Must come before UpdatePrecisionText, which reads the control back and would otherwise
    // overwrite the index just loaded.
    UpdateData(FALSE);
    UpdatePrecisionText();
    return TRUE;
}

void PolygonHealDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_RESOLUTION, m_nResolutionIndex);
}

void PolygonHealDialog::OnControlChange(int nIDC)
{
    if (nIDC != IDC_RESOLUTION)
        return;
    // Also refreshes m_nResolutionIndex from the control, so it has to run before the comparison
    // below. Returning to the initial index does not undo Chosen.
    UpdatePrecisionText();
    if (m_nResolutionIndex != m_nInitialIndex)
        m_source = Source::Chosen;
}

void PolygonHealDialog::UpdatePrecisionText()
{
    UpdateData(TRUE);
    const std::array<int, 3> counts = CalcHealVoxelCounts(GetResolution(), m_box);
    const double precision = CalcHealPrecision(HealerType::PolygonHealerDistanceOffset, m_box, counts);
    CString text;
    text.Format(L"%.6lf", precision);
    SetDlgItemText(IDC_PRECISION, text);
}

void PolygonHealDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    const int32_t index = m_nResolutionIndex;
    // Saved only on OK, so a cancelled dialog leaves the remembered choice alone.
    Vy::RegistryUtil::Save(kSection, kResolutionKey, index);
    EndDialog(IDOK);
}

std::array<int, 3> CalcHealVoxelCounts(int resolution, const ON_BoundingBox& box)
{
    const double extents[3] = {box.m_max.x - box.m_min.x, box.m_max.y - box.m_min.y, box.m_max.z - box.m_min.z};
    double longest = extents[0];
    for (double extent : extents)
        if (extent > longest)
            longest = extent;
    std::array<int, 3> counts{10, 10, 10};
    // A collapsed or empty box has no longest side to divide by; every axis
    // then gets the smallest count.
    if (!(longest > 0.0) || !std::isfinite(longest))
        return counts;
    // The longest axis gets the full resolution, the others their share, but at least 10. Extents
    // 200, 100, 10 at resolution 100 give 100, 50 and 5, and the 5 is raised to 10.
    for (int i = 0; i < 3; ++i) {
        const long n = std::lround(static_cast<double>(resolution) * extents[i] / longest);
        counts[i] = n <= 10 ? 10 : static_cast<int>(n);
    }
    return counts;
}

double CalcHealPrecision(int healerType, const ON_BoundingBox& box, const std::array<int, 3>& counts)
{
    // -1 marks a healer type for which no precision is calculated.
    if (healerType != HealerType::PolygonHealerDistanceOffset)
        return -1.0;
    // A pitch of (1, 2, 2) has length 3 and gives 3.6.
    return 2.0 * 0.6 * CalcHealGrid(box, counts).Pitch().Length();
}
