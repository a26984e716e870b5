/*
 * Implements buttons, static controls and single-line edit fields on top of CWnd, and registers a
 * factory for each under its window class name. Mouse and space-key input to a button ends in
 * Click, which settles the check state by style and then notifies the parent. Owner-drawn painting
 * goes to the parent as WM_DRAWITEM, and OnChildNotify turns that message into a DrawItem call.
 * Typing, pasting, cutting and clearing in an edit field all pass through Change, which applies
 * the length limit, places the caret, records one undo step and sends EN_CHANGE.
 */
#include "platform/mfc/CButton.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/Clipboard.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)

namespace {

constexpr UINT BST_PUSHED = 0x0004;

// The initialiser runs for its side effect, registering the factories during static
// initialisation; the bool only gives it something to initialise.
[[maybe_unused]] const bool g_registered = [] {
    RegisterControlClass(L"Button", [] { return std::make_unique<CButton>(); });
    RegisterControlClass(L"Static", [] { return std::make_unique<CStatic>(); });
    RegisterControlClass(L"Edit", [] { return std::make_unique<CEdit>(); });
    return true;
}();

bool IsAutoRadio(const CWnd* w)
{
    // The cast yields null for a sibling of another class, so labels and edit fields inside a
    // radio group are passed over.
    const auto* b = dynamic_cast<const CButton*>(w);
    return b && b->GetButtonStyle() == BS_AUTORADIOBUTTON;
}

} // namespace

CButton::CButton() = default;
CButton::~CButton() = default;

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

void CButton::SetCheck(int nCheck)
{
    // Sends no notification, so clearing the other radio buttons of a group does not look like
    // clicks on them.
    if (m_nCheck != nCheck) {
        m_nCheck = nCheck;
        Invalidate();
    }
}

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw)
{
    ModifyStyle(BS_TYPEMASK, nStyle & BS_TYPEMASK);
    if (bRedraw)
        Invalidate();
}

UINT CButton::GetState() const
{
    // The check value (0 to 2) and the pushed bit do not overlap: checked and pushed gives 1 | 4 =
    // 5.
    return static_cast<UINT>(m_nCheck) | (m_bPushed ? BST_PUSHED : 0u);
}

void CButton::SetState(BOOL bHighlight)
{
    m_bPushed = bHighlight != FALSE;
    Invalidate();
}

void CButton::Click()
{
    if (!m_hWnd || !IsWindowEnabled())
        return;
    switch (GetButtonStyle()) {
    case BS_AUTOCHECKBOX:
        SetCheck(m_nCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        // Cycles unchecked, checked, indeterminate (0, 1, 2) and back to 0.
        SetCheck((m_nCheck + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        if (GetParent()) {
            // The group: back to the first member (WS_GROUP), then forward
            // to the next group's start.
            CWnd* first = this;
            while (!(first->GetStyle() & WS_GROUP)) {
                CWnd* prev = first->GetWindow(GW_HWNDPREV);
                if (!prev)
                    break;
                first = prev;
            }
            for (CWnd* w = first; w; w = w->GetWindow(GW_HWNDNEXT)) {
                // The first member is exempt because it normally carries WS_GROUP itself, which
                // would end the walk at once.
                if (w != first && (w->GetStyle() & WS_GROUP))
                    break;
                if (w != this && IsAutoRadio(w))
                    static_cast<CButton*>(w)->SetCheck(BST_UNCHECKED);
            }
        }
        SetCheck(BST_CHECKED);
        break;
    default:
        break;
    }
    // Comes after the check state is settled, so the parent's handler reads the new value. Styles
    // without a case above only notify.
    NotifyParentCommand(BN_CLICKED);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

void CButton::OnLButtonDown(UINT, CPoint)
{
    if (!IsWindowEnabled())
        return;
    SetFocus();
    // Capture brings the button-up message here even when the pointer has left the button, so the
    // pushed state gets cleared.
    SetCapture();
    m_bPushed = true;
}

void CButton::OnLButtonUp(UINT, CPoint point)
{
    // Saved and cleared before Click, so a handler run from there sees the button released. A
    // release without an earlier press does not click.
    const bool pushed = m_bPushed;
    m_bPushed = false;
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
    CRect client;
    GetClientRect(&client);
    // Releasing outside the client area cancels the click; in an area 80 wide, x = 79 counts and x
    // = 80 does not.
    if (pushed && point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom)
        Click();
}

void CButton::OnKeyUp(UINT nChar, UINT, UINT)
{
    if (nChar == static_cast<UINT>(VK_SPACE))
        Click();
}

void CButton::PaintInto(CDC* pDC)
{
    if (!pDC || GetButtonStyle() != BS_OWNERDRAW || !GetParent())
        return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = GetDlgCtrlID();
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (m_bPushed ? ODS_SELECTED : 0u) | (IsWindowEnabled() ? 0u : ODS_DISABLED) |
                    (CWnd::GetFocus() == this ? ODS_FOCUS : 0u);
    dis.hwndItem = m_hWnd;
    dis.hDC = pDC->m_hDC;
    GetClientRect(&dis.rcItem);
    // The structure is a local, which works because SendMessage returns only after the message has
    // been handled.
    GetParent()->SendMessage(WM_DRAWITEM, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&dis));
}

void CButton::OnPrintClient(CDC* pDC) { PaintInto(pDC); }

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

HICON CStatic::SetIcon(HICON hIcon)
{
    // The icon is swapped, not destroyed: the old handle goes back to the caller.
    const HICON previous = m_hIcon;
    m_hIcon = hIcon;
    if (m_hWnd)
        Invalidate();
    return previous;
}

void CStatic::OnPrintClient(CDC* pDC)
{
    if (pDC && m_hIcon && (GetStyle() & 0x001F) == SS_ICON)
        pDC->DrawIcon(0, 0, m_hIcon);
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"Static", lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"Edit", L"", dwStyle, rect, pParentWnd, nID);
}

// A negative start drops the selection and puts the caret at the end; a negative end means the end
// of the text. Reversed ends are put in order: with 5 characters, (4, 2) selects 2 to 4 and (0,
// -1) selects 0 to 5.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL)
{
    const int length = GetWindowTextLength();
    if (nStartChar < 0) {
        m_nSelStart = m_nSelEnd = length;
        return;
    }
    if (nEndChar < 0 || nEndChar > length)
        nEndChar = length;
    m_nSelStart = std::clamp(std::min(nStartChar, nEndChar), 0, length);
    m_nSelEnd = std::clamp(std::max(nStartChar, nEndChar), 0, length);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    nStartChar = m_nSelStart;
    nEndChar = m_nSelEnd;
}

bool CEdit::ContinuesTyping() const
{
    // A moved caret, a selection or text set by other means ends the run, so the next key starts a
    // new undo step.
    return m_bTyping && m_bCanUndo && m_nSelStart == m_nSelEnd && m_nSelStart == m_nChangedSel &&
           Text() == m_strChangedText;
}

std::wstring CEdit::Text() const
{
    CString text;
    GetWindowText(text);
    return text.GetString();
}

std::pair<size_t, size_t> CEdit::SelectionIn(const std::wstring& text) const
{
    // Fits the stored positions to the given text, so callers can use them in replace and substr:
    // 8 to 10 in a text of 5 characters becomes 5 to 5.
    const size_t start = std::min<size_t>(static_cast<size_t>(m_nSelStart), text.size());
    return {start, std::clamp<size_t>(static_cast<size_t>(m_nSelEnd), start, text.size())};
}

bool CEdit::Change(const std::wstring& inserted, bool undoable, bool typing, bool joinsRun)
{
    std::wstring s = Text();
    const int oldStart = m_nSelStart;
    const int oldEnd = m_nSelEnd;
    const std::wstring before = s;
    const auto [start, end] = SelectionIn(s);
    s.replace(start, end - start, inserted);
    // Tested on the local copy, so a refused change leaves the control's text, selection and undo
    // state alone. A limit of 0 means none.
    if (m_nLimit && s.size() > m_nLimit)
        return false;
    SetWindowText(s.c_str());
    m_nSelStart = m_nSelEnd = static_cast<int>(start + inserted.size());
    if (undoable) {
        // A joined change keeps the undo text from before the run's first key, so "abc" typed into
        // an empty field is undone in one step.
        if (!joinsRun) {
            m_strUndoText = before;
            m_nUndoStart = oldStart;
            m_nUndoEnd = oldEnd;
        }
        m_strChangedText = s;
        m_nChangedSel = m_nSelStart;
    }
    m_bCanUndo = undoable;
    m_bTyping = typing;
    // Sent last, so the parent's handler sees the new text, caret and undo state.
    NotifyParentCommand(EN_CHANGE);
    return true;
}

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo)
{
    // Null text counts as empty and deletes the selection. ES_READONLY is not consulted here,
    // unlike in the user's edits; passing FALSE for bCanUndo also drops any earlier undo step.
    Change(lpszNewText ? lpszNewText : L"", bCanUndo != FALSE, false, false);
}

void CEdit::Copy()
{
    const std::wstring text = Text();
    const auto [start, end] = SelectionIn(text);
    if (start < end)
        SetClipboardText(text.substr(start, end - start));
}

void CEdit::Cut()
{
    if (m_nSelStart == m_nSelEnd || (GetStyle() & ES_READONLY))
        return;
    // Must come before Change, which removes the selection that Copy reads.
    Copy();
    Change(L"", true, false, false);
}

void CEdit::Paste()
{
    const auto text = GetClipboardText();
    if (!text || (GetStyle() & ES_READONLY))
        return;
    // The edits here are single-line: the clipboard's first line goes in,
    // without its break, and of it what fits under the limit, as the
    // system's edit control pastes.
    std::wstring line = text->substr(0, text->find(L'\n'));
    // The size test shows that a line break was found, so "ab\r\ncd" gives "ab" while a final '\r'
    // without '\n' is kept.
    if (line.size() < text->size() && !line.empty() && line.back() == L'\r')
        line.pop_back();
    if (m_nLimit) {
        const std::wstring current = Text();
        const auto [start, end] = SelectionIn(current);
        // What stays once the selection is replaced: with a limit of 10, 8 characters and 3
        // selected, 5 stay and 5 more fit.
        const size_t kept = current.size() - (end - start);
        line.resize(kept < m_nLimit ? std::min<size_t>(line.size(), m_nLimit - kept) : 0);
    }
    // With a selection, an empty line still goes on and deletes it.
    if (line.empty() && m_nSelStart == m_nSelEnd)
        return;
    Change(line, true, false, false);
}

void CEdit::Clear()
{
    if (m_nSelStart == m_nSelEnd || (GetStyle() & ES_READONLY))
        return;
    Change(L"", true, false, false);
}

// The comparison withdraws undo once the text no longer matches what the last recorded change
// left.
BOOL CEdit::CanUndo() const { return m_bCanUndo && Text() == m_strChangedText; }

BOOL CEdit::Undo()
{
    if (!CanUndo() || (GetStyle() & ES_READONLY))
        return FALSE;
    // The change and its undo trade places, so undoing again redoes.
    const std::wstring current = Text();
    const int start = m_nSelStart;
    const int end = m_nSelEnd;
    SetWindowText(m_strUndoText.c_str());
    // Follows SetWindowText because SetSel clamps against the length of the current text.
    SetSel(m_nUndoStart, m_nUndoEnd);
    // Recording the restored text as the latest change keeps CanUndo true for the redo: after "ab"
    // became "abc", undo shows "ab" and holds "abc".
    m_strChangedText = m_strUndoText;
    m_nChangedSel = m_nSelEnd;
    m_strUndoText = current;
    m_nUndoStart = start;
    m_nUndoEnd = end;
    m_bTyping = false;
    NotifyParentCommand(EN_CHANGE);
    return TRUE;
}

void CEdit::SetReadOnly(BOOL bReadOnly)
{
    if (bReadOnly)
        ModifyStyle(0, ES_READONLY);
    else
        ModifyStyle(ES_READONLY, 0);
}

void CEdit::OnSetFocus(CWnd*)
{
    SetSel(0, -1);
    NotifyParentCommand(EN_SETFOCUS);
}

void CEdit::OnKillFocus(CWnd*) { NotifyParentCommand(EN_KILLFOCUS); }

void CEdit::OnLButtonDown(UINT, CPoint)
{
    if (IsWindowEnabled())
        SetFocus();
}

void CEdit::OnChar(UINT nChar, UINT, UINT)
{
    if (GetStyle() & ES_READONLY)
        return;
    if (nChar == static_cast<UINT>(VK_BACK)) {
        // A backspace right after typing belongs to the same run.
        if (m_nSelStart == m_nSelEnd && m_nSelStart == 0)
            return;   // nothing before the caret
        // Asked before the selection start moves, since a run continues only from an empty
        // selection at the recorded caret.
        const bool continues = ContinuesTyping();
        // Without a selection, the character before the caret becomes one: caret 3 turns into 2 to
        // 3, which Change then deletes.
        if (m_nSelStart == m_nSelEnd)
            --m_nSelStart;
        Change(L"", true, true, continues);
        return;
    }
    // Drops the remaining control codes, such as Tab, Enter and Escape.
    if (nChar < 0x20)
        return;
    // ES_NUMBER filters typed characters only; Paste and ReplaceSel do not test it.
    if ((GetStyle() & ES_NUMBER) && (nChar < L'0' || nChar > L'9'))
        return;
    Change(std::wstring(1, static_cast<wchar_t>(nChar)), true, true, ContinuesTyping());
}
