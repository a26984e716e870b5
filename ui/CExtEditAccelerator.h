// CExtEditAccelerator: an edit control that handles the standard clipboard
// keys itself. A key-down message while Control is held, for A (select all),
// C (copy), V (paste), X (cut) or Z (undo), is done by the control and goes
// no further; every other message takes the edit's own way. Copy and cut
// put the selection on the clipboard (platform/win32/Clipboard.h), paste
// replaces the selection with the clipboard's text, undo takes back the last
// cut or paste made with these keys. One thread at a time.
#pragma once

#include "platform/mfc/CExtResizableDialog.h"

namespace VyUI {

class CExtEditAccelerator : public CExtEdit
{
public:
    CExtEditAccelerator();
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void Copy();
    void Cut();
    void Paste();
    void Undo();

private:
    CString Selection() const;
    void RememberForUndo();

    CString m_strUndoText;
    int m_nUndoStart = 0;
    int m_nUndoEnd = 0;
    bool m_bCanUndo = false;
};

} // namespace VyUI
