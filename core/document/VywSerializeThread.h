// VywSerializeThread: loads a native file into a document on a thread of its
// own, reporting progress and taking a stop request, so that the user-
// interface thread can show a progress dialog with a Stop button.
//
// Use: AfxBeginThread(RUNTIME_CLASS(VywSerializeThread), ..., CREATE_SUSPENDED),
// m_bAutoDelete = FALSE, SetParameters, ResumeThread; then poll IsStopped,
// GetProgress and SendStopRequest until IsStopped; read GetExitCode; delete
// the object (which waits for the thread to end).
//
// The thread opens the file with the document's OnOpenDocumentWithObserver,
// this object being the observer. The exit code is 3 until the load has
// finished, then 0 (loaded) or 1 (failed or stopped; the document keeps the
// model it had). Every way the load can end, an exception included, sets the
// exit code and the stopped flag, so the caller never waits forever.
//
// Threads: progress values, the stop request, the exit code and the stopped
// flag are atomic; the exit code is stored before the stopped flag is set. The
// document and the path must outlive the thread; while it runs the loading
// thread alone works on the document.
#pragma once

#include "mesh/VywSerializeObserver.h"
#include "platform/mfc/CWinThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vy {

class VywDocument;

class VywSerializeThread : public CWinThread, public VywSerializeObserver
{
    DECLARE_DYNCREATE(VywSerializeThread)

public:
    enum ExitCode : int32_t
    {
        EXIT_LOADED = 0,
        EXIT_FAILED = 1,
        EXIT_NOT_FINISHED = 3
    };

    VywSerializeThread();
    // Waits for the thread to end.
    ~VywSerializeThread() override;

    // The third value is kept for the caller; the load does not depend on it.
    void SetParameters(VywDocument* document, const wchar_t* path, bool flag);

    // The thread's body: loads, sets the exit code and the stopped flag;
    // returns FALSE so that the thread ends at once.
    BOOL InitInstance() override;
    int ExitInstance() override;

    bool IsStopped() const { return m_bStopped.load(std::memory_order_acquire); }
    void SendStopRequest() { m_bStopRequest.store(true); }
    void GetProgress(size_t& current, size_t& total) const;
    ExitCode GetExitCode() const { return m_eExitCode.load(std::memory_order_acquire); }
    bool GetFlag() const { return m_bFlag; }

protected:
    bool OnIsExistStopRequest() override { return m_bStopRequest.load(); }
    void OnProgress(size_t current, size_t total) override;

private:
    VywDocument* m_pDocument = nullptr;
    const wchar_t* m_pPath = nullptr;
    bool m_bFlag = false;
    std::atomic<ExitCode> m_eExitCode{EXIT_NOT_FINISHED};
    std::atomic<bool> m_bStopped{false};
    std::atomic<bool> m_bStopRequest{false};
    std::atomic<size_t> m_nProgressCurrent{0};
    std::atomic<size_t> m_nProgressTotal{0};
};

} // namespace Vy
