/*
 * Runs one blocking document load as the whole life of an MFC thread and publishes the result
 * through atomics that the owner polls.
 */
#include "core/document/VywSerializeThread.h"

#include "core/document/VywDocument.h"

namespace Vy {

IMPLEMENT_DYNCREATE(VywSerializeThread, CWinThread)

VywSerializeThread::VywSerializeThread() = default;

// Waiting here, before the members are destroyed, keeps the observer alive for a load still
// calling it.
VywSerializeThread::~VywSerializeThread() { WaitForThreadEnd(); }

// Plain fields: set them while the thread is still suspended.
void VywSerializeThread::SetParameters(VywDocument* document, const wchar_t* path, bool flag)
{
    m_pDocument = document;
    m_pPath = path;
    m_bFlag = flag;
}

BOOL VywSerializeThread::InitInstance()
{
    // A null document or path keeps this value.
    ExitCode code = EXIT_FAILED;
    try
    {
        if (m_pDocument && m_pPath && m_pDocument->OnOpenDocumentWithObserver(m_pPath, this))
            code = EXIT_LOADED;
    }
    catch (...)
    {
        // The document reports its own failures; whatever still escapes ends
        // the load as failed rather than the process.
        code = EXIT_FAILED;
    }
    m_eExitCode.store(code, std::memory_order_release);
    m_bStopped.store(true, std::memory_order_release);
    return FALSE;
}

int VywSerializeThread::ExitInstance() { return CWinThread::ExitInstance(); }

void VywSerializeThread::GetProgress(size_t& current, size_t& total) const
{
    // Two separate loads: current and total may come from different reports.
    current = m_nProgressCurrent.load();
    total = m_nProgressTotal.load();
}

void VywSerializeThread::OnProgress(size_t current, size_t total)
{
    m_nProgressCurrent.store(current);
    m_nProgressTotal.store(total);
}

} // namespace Vy
