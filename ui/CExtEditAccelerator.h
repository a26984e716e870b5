// CExtEditAccelerator: an edit control that handles the standard clipboard
// keys itself. A key-down message while Control is held, for A (select all),
// C (copy), V (paste), X (cut) or Z (undo), is done by the control (the
// edit's own Copy, Paste, Cut and Undo) and goes no further; every other
// message takes the edit's own way. One thread at a time.
#pragma once

#include "platform/mfc/CExtResizableDialog.h"

namespace VyUI {

class CExtEditAccelerator : public CExtEdit
{
public:
    CExtEditAccelerator();
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

} // namespace VyUI
