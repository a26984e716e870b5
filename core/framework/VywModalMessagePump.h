// VywModalMessagePump: a nested message loop that runs until the code that
// started it ends it, so that a command can wait for the user (a pick in a
// view) without returning.
//
// DoModal marks the main frame (FindVywMainFrame) as running a command and
// as ignoring WM_CLOSE for the time of the loop, and runs it: idle processing
// (the application's OnIdle) while no message waits, then one message at a
// time. A handler inside the loop ends it with EndNormaly (status 0) or
// EndByCancel (status 1); the loop sees the request after that handler
// returns. The quit message ends the loop with status 2 (aborted) and is
// posted again, so the application's own loop ends after the command.
// An exception that leaves a handler ends the loop and leaves DoModal after
// every counter it raised is lowered again; the status is then the one an
// end call of this run set, or cancelled (1) when no end call was made. The
// quit message's abort is the only exception DoModal keeps to itself. Before
// the first run the status is cancelled (1).
//
// The pump is a CWinThread only for its message-loop operations; it never
// starts a thread. User-interface thread only; a pump may run again after it
// ended (each run starts with its stop request cleared).
#pragma once

#include "platform/mfc/CWinThread.h"

#include <exception>

namespace Vy {

class VywModalMessagePump : public CWinThread
{
public:
    enum MESSAGE_PUMP_END_STATUS : int32_t
    {
        MESSAGE_PUMP_END_NORMAL = 0,
        MESSAGE_PUMP_END_CANCEL = 1,
        MESSAGE_PUMP_END_ABORT = 2
    };

    // Thrown out of Run when the quit message arrives.
    class ModalMessagePumpAbortException : public std::exception
    {
    };

    VywModalMessagePump();
    ~VywModalMessagePump() override;
    VywModalMessagePump(const VywModalMessagePump&) = delete;
    VywModalMessagePump& operator=(const VywModalMessagePump&) = delete;

    MESSAGE_PUMP_END_STATUS DoModal();
    void EndNormaly();
    void EndByCancel();
    MESSAGE_PUMP_END_STATUS GetEndStatus() const { return m_eEndStatus; }
    bool IsRunning() const { return m_bRunning; }

protected:
    // The loop; called by DoModal only.
    int Run() override;

private:
    bool m_bStop = false;
    MESSAGE_PUMP_END_STATUS m_eEndStatus = MESSAGE_PUMP_END_CANCEL;
    bool m_bRunning = false;
};

} // namespace Vy
