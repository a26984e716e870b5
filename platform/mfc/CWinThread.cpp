/*
 * Runs a message loop, either on a thread the object starts or on the calling one. CreateThread or
 * ResumeThread leads to Start, whose new thread enters ThreadMain, and that stores the exit code
 * once InitInstance and Run or ExitInstance are done. The loop's methods share m_msgCur:
 * PumpMessage fills it, IsIdleMessage judges it and ExitInstance reads the exit code from it.
 */
#include "platform/mfc/CWinThread.h"

#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"

#include <future>
#include <stdexcept>

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread*& CWinThread::Current()
{
    // Each thread has its own slot, null at first; the reference lets Start and CWinApp write to
    // it.
    thread_local CWinThread* current = nullptr;
    return current;
}

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() { WaitForThreadEnd(); }

void CWinThread::WaitForThreadEnd()
{
    if (m_thread.joinable())
        m_thread.join();
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT)
{
    if (m_bCreated)
        return FALSE;
    // Checked before m_bCreated is set, so after this exception the caller can clear m_bAutoDelete
    // and call again.
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0 && m_bAutoDelete)
        throw std::logic_error("CWinThread: a self-deleting thread cannot be joined; create it suspended and "
                               "clear m_bAutoDelete before resuming it");
    m_bCreated = true;
    m_bSuspended = (dwCreateFlags & CREATE_SUSPENDED) != 0;
    if (!m_bSuspended)
        Start();
    return TRUE;
}

DWORD CWinThread::ResumeThread()
{
    if (!m_bCreated)
        return static_cast<DWORD>(-1);
    if (!m_bSuspended)
        return 0;
    if (m_bAutoDelete)
        throw std::logic_error("CWinThread: a self-deleting thread cannot be joined; clear m_bAutoDelete before "
                               "resuming it");
    m_bSuspended = false;
    Start();
    return 1;
}

void CWinThread::Start()
{
    std::promise<DWORD> started;
    std::future<DWORD> id = started.get_future();
    m_thread = std::thread([this, &started] {
        Current() = this;
        started.set_value(GetCurrentThreadId());
        ThreadMain();
    });
    // Blocks until the new thread has reported its id, so m_nThreadID is valid when Start returns.
    m_nThreadID = id.get();
}

void CWinThread::ThreadMain()
{
    DWORD exitCode = static_cast<DWORD>(-1);
    try {
        exitCode = static_cast<DWORD>(InitInstance() ? Run() : ExitInstance());
    } catch (...) {
        exitCode = static_cast<DWORD>(-1);
    }
    m_nExitCode.store(exitCode);
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

int CWinThread::Run()
{
    bool idle = true;
    LONG idleCount = 0;
    for (;;) {
        MSG peek;
        // Peeking leaves the message queued. Once OnIdle returns FALSE this loop ends, and
        // PumpMessage below waits in GetMessage instead of spinning.
        while (idle && !PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = false;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = true;
                idleCount = 0;
            }
        } while (PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::OnIdle(LONG) { return FALSE; }

BOOL CWinThread::PumpMessage()
{
    // WM_QUIT ends the loop but stays in m_msgCur, where ExitInstance finds the exit code in
    // wParam.
    if (!GetMessage(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        TranslateMessage(&m_msgCur);
        DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    if (!pMsg)
        return TRUE;
    if (pMsg->message == WM_MOUSEMOVE) {
        // Two moves in a row to one position give TRUE, then FALSE; another message between them,
        // even WM_PAINT, makes the second TRUE again.
        const bool same = m_nLastMouseMessage == WM_MOUSEMOVE && m_lastMousePosition == pMsg->lParam;
        m_nLastMouseMessage = pMsg->message;
        m_lastMousePosition = pMsg->lParam;
        return same ? FALSE : TRUE;
    }
    m_nLastMouseMessage = pMsg->message;
    return pMsg->message == WM_PAINT ? FALSE : TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // The message's window and its parents, innermost first.
    return AfxPreTranslateMessage(pMsg);
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int, UINT nStackSize, DWORD dwCreateFlags)
{
    if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    CObject* object = pThreadClass->CreateObject();
    if (!object)
        return nullptr;
    auto* thread = static_cast<CWinThread*>(object);
    try {
        thread->CreateThread(dwCreateFlags, nStackSize);
    } catch (...) {
        // The caller never receives the pointer when CreateThread throws, so the object is deleted
        // here.
        delete thread;
        throw;
    }
    return thread;
}

CWinThread* AfxGetThread() { return CWinThread::Current(); }

CWnd* AfxGetMainWnd()
{
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

void AfxPostQuitMessage(int nExitCode) { PostQuitMessage(nExitCode); }
