// VywMDIChildWnd: the base of the program's child frames, which must not
// close while a command runs.
//
// The close button is disabled after construction: the window's Close item
// (SC_CLOSE) is greyed when the window is created, and SC_CLOSE is ignored
// without a word. With EnableCloseButton(true) SC_CLOSE closes the frame,
// except while the main frame counts a running command: then the user is told
// "Cannot close. Command is runnning." (string 7037) and the frame stays.
// The flag is read when the window is created (system menu) and at every
// close command. Destroying the frame destroys its active view first.
// User-interface thread only.
#pragma once

#include "platform/mfc/CMDIChildWnd.h"

namespace Vy {

class VywMDIChildWnd : public CMDIChildWnd
{
    DECLARE_DYNCREATE(VywMDIChildWnd)

public:
    ~VywMDIChildWnd() override;

    void EnableCloseButton(bool enable) { m_bEnableCloseButton = enable; }
    bool IsCloseButtonEnabled() const { return m_bEnableCloseButton; }

    BOOL DestroyWindow() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;

protected:
    VywMDIChildWnd();

private:
    bool m_bEnableCloseButton = false;
};

} // namespace Vy
