/*
 * Moves values between dialog controls and the caller's variables, in the direction set by
 * m_bSaveAndValidate. Text goes through ControlText and SetControlText; indexes go through
 * ExchangeIndex, which tries a real child control first and then the dialog's list of choices.
 * Numbers are parsed into a local and assigned only on success, so refused text leaves the
 * caller's variable as it was. A refusal shows a prompt and throws, which ends the exchange, while
 * a control the dialog lacks raises std::logic_error.
 */
#include "platform/mfc/DataExchange.h"

#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CException.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The prompts in the program's language, as the framework's Japanese
// resources give them to a Japanese program.
constexpr const wchar_t* kEnterInteger = L"整数を入力してください。";
constexpr const wchar_t* kEnterPositiveInteger = L"正の整数を入力してください。";
constexpr const wchar_t* kEnterNumber = L"数値を入力してください。";

// Reads the control's text and records nIDC as the last control, so a refusal that follows is
// about this one. The existence test comes first, so an unknown identifier throws before that
// record changes.
CString ControlText(CDataExchange* pDX, int nIDC)
{
    if (!pDX->m_pDlgWnd->HasControl(nIDC))
        throw std::logic_error("dialog data exchange: the dialog has no control " + std::to_string(nIDC));
    pDX->PrepareCtrl(nIDC);
    CString text;
    pDX->m_pDlgWnd->GetDlgItemText(nIDC, text);
    return text;
}

void SetControlText(CDataExchange* pDX, int nIDC, const CString& text)
{
    if (!pDX->m_pDlgWnd->SetDlgItemText(nIDC, text))
        throw std::logic_error("dialog data exchange: the dialog has no control " + std::to_string(nIDC));
    pDX->PrepareCtrl(nIDC);
}

// Callers rely on this never returning: they assign the parsed value right after it, without an
// else. The message box comes first because Fail leaves by an exception.
[[noreturn]] void Refuse(CDataExchange* pDX, const CString& prompt)
{
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    pDX->Fail();
}

// The trimmed text as a whole number of type T, or false.
template <class T>
bool ParseWhole(const CString& text, T& value)
{
    CString trimmed = text;
    trimmed.Trim();
    std::string s = trimmed.ToUtf8();
    // std::from_chars takes a minus sign but no plus sign, so one leading plus is dropped: "+12"
    // is read as 12, and a lone "+" becomes empty and is refused below.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    if (s.empty())
        return false;
    long long parsed = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // The whole text must be consumed: "12a" stops at the letter and is refused, as is a number
    // too large for long long.
    if (error != std::errc() || end != s.data() + s.size())
        return false;
    // Parsing as long long lets the range of T be tested before narrowing. For UINT, 4294967295
    // passes, while 4294967296 and -1 are refused rather than wrapped.
    if (parsed < static_cast<long long>(std::numeric_limits<T>::min()) ||
        parsed > static_cast<long long>(std::numeric_limits<T>::max()))
        return false;
    value = static_cast<T>(parsed);
    return true;
}

bool ParseDouble(const CString& text, double& value)
{
    CString trimmed = text;
    trimmed.Trim();
    std::string s = trimmed.ToUtf8();
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    if (s.empty())
        return false;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // from_chars accepts the words inf and nan, so the finite test is what refuses them.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

CString FormatDouble(double value)
{
    CString text;
    text.Format(L"%.15g", value);
    return text;
}

// The index of a child control: a combo box's selection, a check box's
// state, the checked button of a radio group (-1: none). False when the
// dialog has no such child control.
bool ExchangeControlIndex(CDataExchange* pDX, int nIDC, int& index)
{
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (!control)
        return false;
    pDX->PrepareCtrl(nIDC);
    if (auto* combo = dynamic_cast<CComboBox*>(control)) {
        if (pDX->m_bSaveAndValidate)
            index = combo->GetCurSel();
        else
            combo->SetCurSel(index);
        return true;
    }
    auto* button = dynamic_cast<CButton*>(control);
    if (!button)
        throw std::logic_error("dialog data exchange: control " + std::to_string(nIDC) + " has no index");
    const UINT style = button->GetButtonStyle();
    if (style != BS_RADIOBUTTON && style != BS_AUTORADIOBUTTON) {
        if (pDX->m_bSaveAndValidate)
            index = button->GetCheck();
        else
            button->SetCheck(index);
        return true;
    }
    std::vector<CButton*> group;
    // nIDC has to be the group's first button: the walk runs forward through the sibling windows
    // and stops at the next one with WS_GROUP. The first button normally carries that style
    // itself, hence the exception for the starting control.
    for (CWnd* w = control; w; w = w->GetWindow(GW_HWNDNEXT)) {
        if (w != control && (w->GetStyle() & WS_GROUP))
            break;
        auto* b = dynamic_cast<CButton*>(w);
        if (b && (b->GetButtonStyle() == BS_RADIOBUTTON || b->GetButtonStyle() == BS_AUTORADIOBUTTON))
            group.push_back(b);
    }
    if (pDX->m_bSaveAndValidate) {
        index = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->GetCheck() == BST_CHECKED) {
                index = static_cast<int>(i);
                break;
            }
    } else {
        // Each button is set, so at most one ends up checked: index 1 among three buttons checks
        // the second and clears the others, and -1 or an index past the end clears them all.
        for (size_t i = 0; i < group.size(); ++i)
            group[i]->SetCheck(static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED);
    }
    return true;
}

void ExchangeIndex(CDataExchange* pDX, int nIDC, int& index)
{
    if (ExchangeControlIndex(pDX, nIDC, index))
        return;
    const std::vector<std::wstring>* choices = pDX->m_pDlgWnd->GetControlChoices(nIDC);
    if (!choices)
        throw std::logic_error("dialog data exchange: the dialog has no control " + std::to_string(nIDC));
    if (pDX->m_bSaveAndValidate) {
        const CString text = ControlText(pDX, nIDC);
        // The match is exact and takes the first of equal entries. With the choices A, B and C,
        // the text B gives 1 and unlisted text gives -1.
        auto it = std::find(choices->begin(), choices->end(), std::wstring(text.GetString()));
        index = it == choices->end() ? -1 : static_cast<int>(it - choices->begin());
    } else {
        const bool inRange = index >= 0 && static_cast<size_t>(index) < choices->size();
        SetControlText(pDX, nIDC, inRange ? CString((*choices)[static_cast<size_t>(index)]) : CString());
    }
}

} // namespace

CDataExchange::CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

void CDataExchange::Fail() { AfxThrowUserException(); }

// Ignores the exchange direction. When the dialog has a child window for nIDC, the object is
// attached to that window; otherwise the dialog is asked to bind it.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    pDX->PrepareCtrl(nIDC);
    if (pDX->m_pDlgWnd->GetDlgItem(nIDC)) {
        if (!rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd))
            throw std::logic_error("dialog data exchange: control " + std::to_string(nIDC) +
                                   " cannot be bound to that object");
        return;
    }
    if (!pDX->m_pDlgWnd->BindControl(nIDC, &rControl))
        throw std::logic_error("dialog data exchange: control " + std::to_string(nIDC) +
                               " cannot be bound to that object");
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    if (pDX->m_bSaveAndValidate)
        value = ControlText(pDX, nIDC);
    else
        SetControlText(pDX, nIDC, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX->m_bSaveAndValidate) {
        SetControlText(pDX, nIDC, CString(std::to_wstring(value)));
        return;
    }
    int parsed = 0;
    if (!ParseWhole(ControlText(pDX, nIDC), parsed))
        Refuse(pDX, kEnterInteger);
    value = parsed;
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    if (!pDX->m_bSaveAndValidate) {
        SetControlText(pDX, nIDC, CString(std::to_wstring(value)));
        return;
    }
    UINT parsed = 0;
    if (!ParseWhole(ControlText(pDX, nIDC), parsed))
        Refuse(pDX, kEnterPositiveInteger);
    value = parsed;
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    if (!pDX->m_bSaveAndValidate) {
        SetControlText(pDX, nIDC, FormatDouble(value));
        return;
    }
    double parsed = 0.0;
    if (!ParseDouble(ControlText(pDX, nIDC), parsed))
        Refuse(pDX, kEnterNumber);
    value = parsed;
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) { ExchangeIndex(pDX, nIDC, index); }
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) { ExchangeIndex(pDX, nIDC, value); }
void DDX_Check(CDataExchange* pDX, int nIDC, int& value) { ExchangeIndex(pDX, nIDC, value); }

// Both limits are accepted: with 1 to 10, the value 10 passes and 11 is refused. It has to follow
// the DDX_ call for the same value, because a failure is about the control last named by
// PrepareCtrl.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString prompt;
    prompt.Format(L"%d から %d までの整数を入力してください。", minVal, maxVal);
    Refuse(pDX, prompt);
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString prompt;
    prompt.Format(L"%u から %u までの整数を入力してください。", minVal, maxVal);
    Refuse(pDX, prompt);
}

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    Refuse(pDX, FormatDouble(minVal) + L" から " + FormatDouble(maxVal) + L" までの数値を入力してください。");
}
