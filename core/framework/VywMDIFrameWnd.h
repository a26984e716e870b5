// VywMDIFrameWnd: the base of the program's main frame. It counts the
// commands that run, so that nothing else starts meanwhile.
//
// Three counters, all 0 at first and changed in pairs by their callers:
//  - ignore-close: while not 0, WM_CLOSE is ignored (a modal loop runs);
//  - command-running: raised by the command base and the modal pump; while
//    not 0 dropped files are refused (WS_EX_ACCEPTFILES is set exactly when
//    the counter is 0) and the items of all commands are disabled;
//  - command-updating: raised around each command item update.
// The counters are not clamped and are plain integers: the frame and its
// callers live on the user-interface thread.
//
// FindVywMainFrame gives the calling thread's main window when it is a
// VywMDIFrameWnd (or derived), otherwise null; commands and the modal pump
// find the frame this way every time they need it.
#pragma once

#include "platform/mfc/CMDIFrameWnd.h"

#include <cstdint>

namespace Vy {

class VywMDIFrameWnd : public CMDIFrameWnd
{
    DECLARE_DYNCREATE(VywMDIFrameWnd)

public:
    ~VywMDIFrameWnd() override;

    void IgnoreWM_CLOSE(bool ignore);
    void SetCommandIsRunning(bool running);
    bool IsCommandRunning() const { return m_nCommandRunningCount != 0; }
    void SetCommandIsUpdating(bool updating);
    bool IsCommandUpdating() const { return m_nCommandUpdatingCount != 0; }

    // WM_CLOSE: ignored while the ignore-close counter is not 0, otherwise the
    // frame's own close handling (the window is destroyed).
    void OnClose() override;

protected:
    VywMDIFrameWnd();

private:
    int32_t m_nIgnoreCloseCount = 0;
    int32_t m_nCommandRunningCount = 0;
    int32_t m_nCommandUpdatingCount = 0;
};

VywMDIFrameWnd* FindVywMainFrame();

} // namespace Vy
