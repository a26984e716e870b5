#include "app/simulate/CalcVolumeDialog.h"

#include "core/base/RegistryUtil.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr const wchar_t* kSection = L"CalcVolumeDialog";
// How the label shows the range's ends.
constexpr const wchar_t* kLabelNumber = L"%lf";
// How the value field and the range check's message show a number (the data
// exchange's 15 significant digits).
constexpr const wchar_t* kFieldNumber = L"%.15g";

CString Text(const wchar_t* format, double value)
{
    CString text;
    text.Format(format, value);
    return text;
}

// Whether the value reads as the range's end in a text the dialog shows it
// in: the label's six decimals or the field's 15 digits, either of which may
// read back a little outside the range.
bool ReadsAs(double value, double end)
{
    return Text(kLabelNumber, value) == Text(kLabelNumber, end) || Text(kFieldNumber, value) == Text(kFieldNumber, end);
}

// A value just outside the range that reads as its end is that end: what the
// dialog proposes, names in its label and in its refusal is accepted.
double TakeShownEnds(double value, const ON_Interval& range)
{
    if (value < range.Min() && ReadsAs(value, range.Min()))
        return range.Min();
    if (value > range.Max() && ReadsAs(value, range.Max()))
        return range.Max();
    return value;
}

} // namespace

CalcVolumeDialog::CalcVolumeDialog(const wchar_t* title, const wchar_t* label, const ON_Interval& range,
                                   CWnd* parent)
    : CDialog(IDD, parent), m_strTitle(title ? title : L""), m_strLabel(label ? label : L""), m_range(range)
{
    m_strLabel += L"[" + Text(kLabelNumber, m_range.Min()) + L"\uFF5E" + Text(kLabelNumber, m_range.Max()) + L"]";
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
    if (pDX->m_bSaveAndValidate)
        m_dValue = TakeShownEnds(m_dValue, m_range);
    DDV_MinMaxDouble(pDX, m_dValue, m_range.Min(), m_range.Max());
}

void CalcVolumeDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    Vy::RegistryUtil::Save(kSection, m_strTitle.GetString(), m_dValue);
    EndDialog(IDOK);
}
