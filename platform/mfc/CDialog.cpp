#include "platform/mfc/CDialog.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/CListCtrl.h"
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
            if (m_bOKEnabled)   // a disabled OK button does nothing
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
    request.fields = PresentedControls();
    request.attempt = attempt;
    request.okEnabled = m_bOKEnabled;
    request.onChange = [this](UiDialogRequest& shown, int changedId) {
        TakeAnswers(shown.fields, true, changedId);
        shown.fields = PresentedControls();
        shown.okEnabled = m_bOKEnabled;
    };
    request.onColumnClick = [this](UiDialogRequest& shown, int fieldId, int column) {
        TakeAnswers(shown.fields, false, 0);
        OnListColumnClick(fieldId, column);
        shown.fields = PresentedControls();
        shown.okEnabled = m_bOKEnabled;
    };
    const INT_PTR answer = GetUiBackEnd()->RunModalDialog(request);
    if (answer == IDOK)
        TakeAnswers(request.fields, false, 0);
    return answer;
}

std::vector<UiDialogField> CDialog::PresentedControls() const
{
    std::vector<UiDialogField> fields = m_controls;
    for (UiDialogField& field : fields) {
        if (!field.list)
            continue;
        const CListCtrl* control = FindListControl(field.id);
        UiDialogList list;
        list.sortable = field.list->sortable;
        if (control) {
            list.multiSelect = !control->IsSingleSelection();
            for (int c = 0; c < control->GetColumnCount(); ++c)
                list.columns.push_back(control->GetColumnHeading(c).GetString());
            for (int i = 0; i < control->GetItemCount(); ++i) {
                std::vector<std::wstring> row;
                for (int c = 0; c < std::max(control->GetColumnCount(), 1); ++c)
                    row.push_back(control->GetItemText(i, c).GetString());
                list.rows.push_back(std::move(row));
                if (control->GetItemState(i, LVIS_SELECTED))
                    list.selected.push_back(static_cast<size_t>(i));
            }
        }
        field.list = std::move(list);
    }
    return fields;
}

void CDialog::TakeAnswers(const std::vector<UiDialogField>& fields, bool notify, int changedId)
{
    for (const UiDialogField& field : fields) {
        UiDialogField* control = FindControl(field.id);
        if (!control)
            continue;
        if (!control->list) {
            control->value = field.value;
            continue;
        }
        CListCtrl* list = FindListControl(field.id);
        if (!list || !field.list)
            continue;
        list->SetItemState(-1, 0, LVIS_SELECTED);
        for (size_t row : field.list->selected)
            if (row < static_cast<size_t>(list->GetItemCount())) {
                list->SetItemState(static_cast<int>(row), LVIS_SELECTED, LVIS_SELECTED);
                if (list->IsSingleSelection())
                    break;
            }
    }
    if (notify)
        OnControlChange(changedId);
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

void CDialog::OnListColumnClick(int /*nIDC*/, int /*column*/) {}

void CDialog::AddListControl(int nIDC, const std::wstring& label, bool sortable)
{
    AddControl(nIDC, label);
    UiDialogList list;
    list.sortable = sortable;
    FindControl(nIDC)->list = std::move(list);
}

bool CDialog::BindControl(int nIDC, CWnd* pControl)
{
    const UiDialogField* control = FindControl(nIDC);
    if (!control || !pControl || (control->list && !dynamic_cast<CListCtrl*>(pControl)))
        return false;
    for (auto& [id, bound] : m_boundControls)
        if (id == nIDC) {
            bound = pControl;
            return true;
        }
    m_boundControls.emplace_back(nIDC, pControl);
    return true;
}

CListCtrl* CDialog::FindListControl(int nIDC) const
{
    for (const auto& [id, bound] : m_boundControls)
        if (id == nIDC)
            return dynamic_cast<CListCtrl*>(bound);
    return nullptr;
}

BOOL CDialog::EnableDlgItem(int nID, BOOL bEnable)
{
    if (nID == IDOK) {
        m_bOKEnabled = bEnable != FALSE;
        return TRUE;
    }
    return SetControlReadOnly(nID, !bEnable) ? TRUE : FALSE;
}

BOOL CDialog::IsDlgItemEnabled(int nID) const
{
    if (nID == IDOK)
        return m_bOKEnabled ? TRUE : FALSE;
    const UiDialogField* control = FindControl(nID);
    return control && !control->readOnly ? TRUE : FALSE;
}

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
