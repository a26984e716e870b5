#include "ui/CExtEditAccelerator.h"

#include "platform/win32/Clipboard.h"
#include "platform/win32/WinUser.h"

namespace VyUI {

CExtEditAccelerator::CExtEditAccelerator() = default;

CString CExtEditAccelerator::Selection() const
{
    int start = 0, end = 0;
    GetSel(start, end);
    CString text;
    GetWindowText(text);
    return start < end ? text.Mid(start, end - start) : CString();
}

void CExtEditAccelerator::RememberForUndo()
{
    GetWindowText(m_strUndoText);
    GetSel(m_nUndoStart, m_nUndoEnd);
    m_bCanUndo = true;
}

void CExtEditAccelerator::Copy()
{
    const CString selection = Selection();
    if (!selection.IsEmpty()) {
        SetClipboardText(selection.GetString());
    }
}

void CExtEditAccelerator::Cut()
{
    if (Selection().IsEmpty() || (GetStyle() & ES_READONLY)) {
        return;
    }
    Copy();
    RememberForUndo();
    ReplaceSel(L"", TRUE);
}

void CExtEditAccelerator::Paste()
{
    const auto text = GetClipboardText();
    if (!text || (GetStyle() & ES_READONLY)) {
        return;
    }
    RememberForUndo();
    ReplaceSel(text->c_str(), TRUE);
}

void CExtEditAccelerator::Undo()
{
    if (!m_bCanUndo || (GetStyle() & ES_READONLY)) {
        return;
    }
    // Undoing twice redoes, as the system's edit control does.
    CString current;
    GetWindowText(current);
    int start = 0, end = 0;
    GetSel(start, end);
    SetWindowText(m_strUndoText);
    SetSel(m_nUndoStart, m_nUndoEnd);
    NotifyParentCommand(EN_CHANGE);
    m_strUndoText = current;
    m_nUndoStart = start;
    m_nUndoEnd = end;
}

BOOL CExtEditAccelerator::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg && pMsg->message == WM_KEYDOWN && (::GetKeyState(VK_CONTROL) & 0x8000)) {
        switch (static_cast<int>(pMsg->wParam)) {
        case 'A':
            SetSel(0, -1);
            return TRUE;
        case 'C':
            Copy();
            return TRUE;
        case 'V':
            Paste();
            return TRUE;
        case 'X':
            Cut();
            return TRUE;
        case 'Z':
            Undo();
            return TRUE;
        default:
            break;
        }
    }
    return CExtEdit::PreTranslateMessage(pMsg);
}

} // namespace VyUI
