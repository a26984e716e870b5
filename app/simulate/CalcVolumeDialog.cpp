#include "app/simulate/CalcVolumeDialog.h"

#include "core/base/RegistryUtil.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr const wchar_t* kSection = L"CalcVolumeDialog";

} // namespace

CalcVolumeDialog::CalcVolumeDialog(const wchar_t* title, const wchar_t* label, const ON_Interval& range,
                                   CWnd* parent)
    : CDialog(IDD, parent), m_strTitle(title ? title : L""), m_strLabel(label ? label : L""), m_range(range)
{
    m_strLabel.AppendFormat(L"[%lf\uFF5E%lf]", m_range.Min(), m_range.Max());
    SetWindowText(L"体積→Z");
    AddControl(IDC_LABEL, L"変数名");
    SetControlReadOnly(IDC_LABEL);
    AddControl(IDC_VALUE, m_strLabel.GetString());
}

CalcVolumeDialog::~CalcVolumeDialog() = default;

BOOL CalcVolumeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    double stored = 0.0;
    if (Vy::RegistryUtil::Load(kSection, m_strTitle.GetString(), stored))
        m_dValue = stored;
    if (m_dValue < m_range.Min())
        m_dValue = m_range.Min();
    if (m_dValue > m_range.Max())
        m_dValue = m_range.Max();
    UpdateData(FALSE);
    return TRUE;
}

void CalcVolumeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LABEL, m_strLabel);
    DDX_Text(pDX, IDC_VALUE, m_dValue);
    DDV_MinMaxDouble(pDX, m_dValue, m_range.Min(), m_range.Max());
}

void CalcVolumeDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    Vy::RegistryUtil::Save(kSection, m_strTitle.GetString(), m_dValue);
    EndDialog(IDOK);
}
