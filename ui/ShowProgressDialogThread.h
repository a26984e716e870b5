// ShowProgressDialogThread: the user-interface thread that shows the progress
// dialog while the work runs on the calling thread (the calling-thread mode
// of ExecThreadAndWait).
//
// The caller creates the object through its run-time class, clears
// m_bAutoDelete, sets the polling period and the record, and starts the
// thread. The thread runs the whole dialog inside InitInstance: it makes a
// hidden frame window ("Dummy window") as the dialog's owner, shows the
// stand-alone dialog with the record's title, snake and log settings, polls
// the record every period until it is finished, destroys the dialog and the
// frame, and sets its done flag as its last step, also when something in it
// failed. The caller waits for IsDone, then joins the thread
// (WaitForThreadEnd) before it deletes the object.
#pragma once

#include "platform/mfc/CWinThread.h"

#include <atomic>

namespace VyUI {

class ProgressStatusBase;

class ShowProgressDialogThread : public CWinThread
{
    DECLARE_DYNCREATE(ShowProgressDialogThread)

public:
    ~ShowProgressDialogThread() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    int m_nSleepMs = 10;                       // polling period
    ProgressStatusBase* m_pStatus = nullptr;   // not owned; set before the thread starts

    bool IsDone() const { return m_bDone.load(std::memory_order_acquire); }

protected:
    ShowProgressDialogThread();

private:
    void RunDialog();

    std::atomic<bool> m_bDone{false};
};

} // namespace VyUI
