/*
 * Decodes the button set and default button from a box's type, and forwards the showing of boxes
 * to the current back end, replacing null strings with empty ones.
 */
#include "platform/win32/MessageBox.h"

#include "platform/mfc/CWinApp.h"
#include "platform/win32/UiBackEnd.h"

std::vector<int> MessageBoxButtons(UINT nType)
{
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
    }
}

int MessageBoxDefaultAnswer(UINT nType)
{
    const std::vector<int> buttons = MessageBoxButtons(nType);
    // The default button's number is stored from bit 8 up, counted from 0: MB_YESNO with
    // MB_DEFBUTTON2 gives index 1, IDNO, while MB_DEFBUTTON3 gives 2, past the end, and falls back
    // to IDYES.
    const size_t index = (nType & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT)
{
    return GetUiBackEnd()->MessageBox(lpszText ? lpszText : L"", AfxGetAppName(), nType);
}

int MessageBox(HWND, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType)
{
    return GetUiBackEnd()->MessageBox(lpText ? lpText : L"", lpCaption ? lpCaption : L"", uType);
}
