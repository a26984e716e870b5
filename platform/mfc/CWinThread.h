// CWinThread: a thread with a message loop, in MFC's shape.
//
// The object may start a thread (CreateThread, or AfxBeginThread with a
// run-time class) or serve only for its message-loop operations on the thread
// that uses it (the modal pump does that). A started thread runs
// InitInstance; when that returns TRUE it runs Run (the message loop, ended
// by WM_QUIT), otherwise ExitInstance; an exception leaving them ends the
// thread with exit code (DWORD)-1 instead of ending the process.
//
// Ownership: threads are always joined. The object's owner destroys it, and
// the destructor waits for a started thread to end; a derived class whose
// members the thread uses calls WaitForThreadEnd in its own destructor, so
// that the thread has ended before those members go. A self-deleting thread
// (m_bAutoDelete TRUE, MFC's default) cannot be joined, so starting one
// throws std::logic_error: create it suspended, set m_bAutoDelete to FALSE,
// then ResumeThread. Priorities and stack sizes are accepted and ignored.
//
// The message-loop members run on the calling thread and use its queue.
// AfxGetThread gives the calling thread's thread object: the application
// object on the thread that made it, the CWinThread on a thread it started,
// null elsewhere; AfxGetMainWnd gives that object's main window.
#pragma once

#include "platform/mfc/CCmdTarget.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WinUser.h"

#include <atomic>
#include <thread>

class CWnd;
class CWinApp;

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)

public:
    CWinThread();
    // Waits for a started thread to end. Does not throw.
    ~CWinThread() override;

    // Starts the thread, or prepares it to start on ResumeThread when
    // dwCreateFlags holds CREATE_SUSPENDED. FALSE when a thread was already
    // created. std::logic_error for a self-deleting thread that would start.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0);
    // Starts a suspended thread: the previous suspend count (1), or 0 when
    // the thread runs already, (DWORD)-1 when none was created.
    // std::logic_error for a self-deleting thread.
    DWORD ResumeThread();
    // Waits until a started thread has ended (at once when none runs).
    // Must not be called by the thread itself.
    void WaitForThreadEnd();
    // The thread's exit code, or (DWORD)-1 while it has not ended.
    DWORD GetExitCode() const { return m_nExitCode.load(); }

    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;
    DWORD m_nThreadID = 0;   // set once a started thread runs
    MSG m_msgCur;            // the message PumpMessage got last

    // The thread's start (FALSE: end at once through ExitInstance).
    virtual BOOL InitInstance();
    // The thread's exit code: the exit code carried by the last message.
    virtual int ExitInstance();
    // Idle processing while no message waits, then messages, until WM_QUIT;
    // returns ExitInstance().
    virtual int Run();
    // Idle work with a count from 0; TRUE asks for more. Nothing here: FALSE.
    virtual BOOL OnIdle(LONG lCount);
    // Gets one message (waiting for it), pre-translates, translates and
    // dispatches it; FALSE when it was WM_QUIT.
    virtual BOOL PumpMessage();
    // FALSE for messages after which idle processing need not run again: a
    // mouse move to where the last one went, and WM_PAINT.
    virtual BOOL IsIdleMessage(MSG* pMsg);
    // TRUE when the message is handled before dispatch; nothing here: FALSE.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }

private:
    friend class CWinApp;
    friend CWinThread* AfxGetThread();
    // The calling thread's thread object.
    static CWinThread*& Current();
    void ThreadMain();
    void Start();

    std::thread m_thread;
    bool m_bCreated = false;
    bool m_bSuspended = false;
    std::atomic<DWORD> m_nExitCode{static_cast<DWORD>(-1)};
    UINT m_nLastMouseMessage = 0;
    LPARAM m_lastMousePosition = 0;
};

// Makes an object of the class (which must be creatable and derive from
// CWinThread) and creates its thread; null when the class does not fit.
// The caller owns the object.
CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0);
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
void AfxPostQuitMessage(int nExitCode);
