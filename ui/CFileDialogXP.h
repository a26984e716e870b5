// CFileDialogXP: the older Explorer-style open and save dialog (the Vista
// style off), otherwise the plain file dialog.
#pragma once

#include "platform/mfc/CFileDialog.h"

namespace VyUI {

class CFileDialogXP : public CFileDialog
{
public:
    explicit CFileDialogXP(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                           DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                           CWnd* pParentWnd = nullptr, DWORD dwSize = 0)
        : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd, dwSize, FALSE)
    {
    }
};

} // namespace VyUI
