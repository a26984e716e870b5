#include "ui/ShowProgressDialogThread.h"

#include "platform/mfc/CFrameWnd.h"
#include "ui/ProgressDialogDriver.h"
#include "ui/ProgressStatusBase.h"
#include "ui/ShowProgressDialog.h"

#include <memory>

namespace VyUI {

IMPLEMENT_DYNCREATE(ShowProgressDialogThread, CWinThread)

namespace {

// Where the system puts a new overlapped window of default place and size.
const CRect kDefaultWindowPlace(0, 0, 1024, 768);

} // namespace

ShowProgressDialogThread::ShowProgressDialogThread() = default;

ShowProgressDialogThread::~ShowProgressDialogThread()
{
    // The thread uses this object until it ends.
    WaitForThreadEnd();
}

BOOL ShowProgressDialogThread::InitInstance()
{
    try {
        RunDialog();
    } catch (...) {
        // The dialog failed (say, the back end threw); the work goes on
        // without it and its caller must still learn that the thread is done.
    }
    m_bDone.store(true, std::memory_order_release);
    return FALSE;
}

int ShowProgressDialogThread::ExitInstance()
{
    return CWinThread::ExitInstance();
}

void ShowProgressDialogThread::RunDialog()
{
    if (!m_pStatus)
        return;
    ProgressStatusBase& status = *m_pStatus;

    CFrameWnd frame;
    frame.Create(nullptr, L"Dummy window", WS_OVERLAPPEDWINDOW, kDefaultWindowPlace, nullptr, 0);

    auto dialog = std::make_unique<ShowProgressDialog>(&frame, false, status.IsSnakeMode(), status.IsLogMode());
    dialog->Create();
    // Topmost and shown: the headless dialog is visible from its creation.
    dialog->SetWindowText(status.GetDialogTitle().c_str());
    if (!status.IsEnableStop())
        dialog->DisableStop();
    dialog->Invalidate();
    dialog->UpdateWindow();

    uint64_t lastTextID = 0;
    while (!status.IsFinished()) {
        RefreshProgressDialog(*dialog, status, lastTextID);
        dialog->PollBackEnd();
        DispatchOnePendingMessage(nullptr, 0, 0);
        status.WaitForFinished(m_nSleepMs);
    }
    // The record's last state (a failure's text, the last step) is shown
    // before the dialog goes; on a terminal it stays readable.
    ShowFinalProgressState(*dialog, status, lastTextID);

    dialog->DestroyWindow();
    dialog.reset();
    frame.DestroyWindow();
}

} // namespace VyUI
