#include "platform/mfc/CDialog.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <stdexcept>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
constexpr int kMaxAnswers = 100;
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    m_bEnded = false;
    m_nModalResult = -1;
    CString title;
    GetWindowText(title);
    if (!Create(nullptr, title, 0, RECT{0, 0, 0, 0}, nullptr, m_nIDTemplate))
        return -1;
    struct Destroyer {
        CDialog& dialog;
        ~Destroyer() { dialog.DestroyWindow(); }
    } destroyer{*this};

    OnInitDialog();
    for (int attempt = 0; !m_bEnded; ++attempt) {
        if (attempt == kMaxAnswers)
            throw std::runtime_error("CDialog::DoModal: the dialog refused " + std::to_string(kMaxAnswers) +
                                     " answers");
        const INT_PTR answer = AskBackEnd(attempt);
        if (answer == IDOK) {
            OnOK();
        } else if (answer == IDCANCEL) {
            OnCancel();
        } else {
            EndDialog(-1);
        }
    }
    return m_nModalResult;
}

INT_PTR CDialog::AskBackEnd(int attempt)
{
    CString title;
    GetWindowText(title);
    UiDialogRequest request;
    request.title = title.GetString();
    request.fields = m_controls;
    request.attempt = attempt;
    request.onChange = [this](UiDialogRequest& shown, int changedId) {
        for (const UiDialogField& field : shown.fields)
            if (UiDialogField* control = FindControl(field.id))
                control->value = field.value;
        OnControlChange(changedId);
        for (UiDialogField& field : shown.fields)
            if (const UiDialogField* control = FindControl(field.id))
                field.value = control->value;
    };
    const INT_PTR answer = GetUiBackEnd()->RunModalDialog(request);
    if (answer == IDOK)
        for (const UiDialogField& field : request.fields)
            if (UiDialogField* control = FindControl(field.id))
                control->value = field.value;
    return answer;
}

void CDialog::EndDialog(int nResult)
{
    m_bEnded = true;
    m_nModalResult = nResult;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnControlChange(int /*nIDC*/) {}

bool CDialog::SetControlReadOnly(int nIDC, bool readOnly)
{
    UiDialogField* control = FindControl(nIDC);
    if (!control)
        return false;
    control->readOnly = readOnly;
    return true;
}

void CDialog::AddControl(int nIDC, const std::wstring& label, std::vector<std::wstring> choices)
{
    if (UiDialogField* control = FindControl(nIDC)) {
        control->label = label;
        control->choices = std::move(choices);
        return;
    }
    UiDialogField field;
    field.id = nIDC;
    field.label = label;
    field.choices = std::move(choices);
    m_controls.push_back(std::move(field));
}

bool CDialog::SetControlChoices(int nIDC, std::vector<std::wstring> choices)
{
    UiDialogField* control = FindControl(nIDC);
    if (!control)
        return false;
    control->choices = std::move(choices);
    return true;
}

const std::vector<std::wstring>* CDialog::GetControlChoices(int nIDC) const
{
    const UiDialogField* control = FindControl(nIDC);
    return control ? &control->choices : nullptr;
}

int CDialog::GetDlgItemText(int nID, CString& rString) const
{
    const UiDialogField* control = FindControl(nID);
    rString = control ? CString(control->value) : CString();
    return rString.GetLength();
}

bool CDialog::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    UiDialogField* control = FindControl(nID);
    if (!control)
        return false;
    control->value = lpszString ? lpszString : L"";
    return true;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

UiDialogField* CDialog::FindControl(int nIDC)
{
    auto it = std::find_if(m_controls.begin(), m_controls.end(), [nIDC](const auto& f) { return f.id == nIDC; });
    return it == m_controls.end() ? nullptr : &*it;
}

const UiDialogField* CDialog::FindControl(int nIDC) const { return const_cast<CDialog*>(this)->FindControl(nIDC); }
