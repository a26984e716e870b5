#include "core/framework/VywModalMessagePump.h"

#include "core/framework/VywMDIFrameWnd.h"
#include "platform/mfc/CWinApp.h"

namespace Vy {

VywModalMessagePump::VywModalMessagePump() = default;

VywModalMessagePump::~VywModalMessagePump() = default;

VywModalMessagePump::MESSAGE_PUMP_END_STATUS VywModalMessagePump::DoModal()
{
    struct RunningMark
    {
        bool& running;
        explicit RunningMark(bool& flag) : running(flag) { running = true; }
        ~RunningMark() { running = false; }
    } mark(m_bRunning);

    if (VywMDIFrameWnd* frame = FindVywMainFrame())
        frame->SetCommandIsRunning(true);
    m_bStop = false;
    std::exception_ptr failure;
    try
    {
        Run();
    }
    catch (ModalMessagePumpAbortException&)
    {
        // Run has set the aborted status and posted the quit message again.
    }
    catch (...)
    {
        // A handler's exception ended the loop: without an end call of this
        // run the wait counts as cancelled. The failure itself goes on to
        // the code that waited, as it would outside the loop, so that the
        // command reports it instead of carrying on as though cancelled.
        if (!m_bStop)
            m_eEndStatus = MESSAGE_PUMP_END_CANCEL;
        failure = std::current_exception();
    }
    if (VywMDIFrameWnd* frame = FindVywMainFrame())
        frame->SetCommandIsRunning(false);
    if (failure)
        std::rethrow_exception(failure);
    return m_eEndStatus;
}

void VywModalMessagePump::EndNormaly()
{
    m_eEndStatus = MESSAGE_PUMP_END_NORMAL;
    m_bStop = true;
}

void VywModalMessagePump::EndByCancel()
{
    m_eEndStatus = MESSAGE_PUMP_END_CANCEL;
    m_bStop = true;
}

int VywModalMessagePump::Run()
{
    m_bStop = false;
    if (VywMDIFrameWnd* frame = FindVywMainFrame())
        frame->IgnoreWM_CLOSE(true);
    struct IgnoreCloseRelease
    {
        ~IgnoreCloseRelease()
        {
            if (VywMDIFrameWnd* frame = FindVywMainFrame())
                frame->IgnoreWM_CLOSE(false);
        }
    } release;

    bool idle = true;
    LONG idleCount = 0;
    for (;;)
    {
        MSG waiting;
        while (idle && !PeekMessage(&waiting, nullptr, 0, 0, PM_NOREMOVE))
        {
            CWinApp* app = AfxGetApp();
            if (!app || !app->OnIdle(idleCount++))
                idle = false;
        }
        do
        {
            if (!PumpMessage())
            {
                PostQuitMessage(static_cast<int>(m_msgCur.wParam));
                m_eEndStatus = MESSAGE_PUMP_END_ABORT;
                throw ModalMessagePumpAbortException();
            }
            if (m_bStop)
                return 0;
            if (IsIdleMessage(&m_msgCur))
            {
                idle = true;
                idleCount = 0;
            }
        } while (PeekMessage(&waiting, nullptr, 0, 0, PM_NOREMOVE));
    }
}

} // namespace Vy
