// ModelessWaitDialog: the base of the dialogs that leave the rest of the
// program usable while they are open (the clipping dialog, the mesh
// reduction dialog, the voxel-size and distance-display dialogs).
//
// The caller waits for the dialog as for a modal one and gets a modal-style
// result, but the dialog is a modeless window and the wait is the core's
// nested message loop (Vy::VywModalMessagePump), which serves every window
// of the thread meanwhile. Derived dialogs are used on the caller's stack:
// construct, DoModelessWait, read their data when the result is IDOK,
// destroy.
//
// The user answers through the user-interface back end: once the loop runs,
// the dialog presents its controls (as a modal dialog does) and takes the
// answer as a press of OK or Cancel; an OK whose values the data exchange
// refuses keeps the dialog open and asks again. Code may end the wait at any
// time with EndModalLoop (also a change handler while the user answers: that
// end stands and the answer's button is ignored), and messages posted to the
// thread before the dialog asks are handled first.
//
// User-interface thread only.
#pragma once

#include "core/framework/VywModalMessagePump.h"
#include "platform/mfc/CDialog.h"

#include <exception>

namespace VyUI {

class ModelessWaitDialog : public CDialog
{
    DECLARE_DYNAMIC(ModelessWaitDialog)

public:
    ModelessWaitDialog(UINT templateID, CWnd* parent);
    // Destroys a window that still exists.
    ~ModelessWaitDialog() override;

    // Shows the dialog and waits: IDOK (1), IDCANCEL (2), or IDABORT (3)
    // when a quit message ended the wait (the quit message stays posted).
    // std::runtime_error "cannot create dialog!" when the window cannot be
    // created (the wait has not started). An exception of a handler of the
    // dialog ends the wait and leaves here, the dialog hidden.
    int DoModelessWait();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Runs the data exchange; when it passes, ends the wait normally and the
    // dialog with IDOK. When it fails, the wait goes on.
    void OnOK() override;
    // Ends the wait by cancel and the dialog with IDCANCEL.
    void OnCancel() override;
    // Ends the wait from code (IDOK: normally, anything else: by cancel) while
    // it runs, then ends the dialog with the result.
    virtual void EndModalLoop(int result);

private:
    // Presents the controls to the user and takes the answer.
    LRESULT AskUser();

    UINT m_nTemplateID;
    Vy::VywModalMessagePump m_pump;
    int m_nAttempt = 0;
    bool m_bWaitEnded = false;   // an end of the running wait was asked for
    std::exception_ptr m_failure;   // the error that ended the running wait
};

} // namespace VyUI
