/*
 * Holds the state that a working thread and the thread watching it exchange: steps, a status text,
 * a stop request and the end of the work. Numbers and flags are atomics. The text has a mutex and
 * a counter that tells a watcher, without locking, that it was set again. The end of the work has
 * a second mutex with a condition variable, so waiters and text writers do not block each other.
 * The title has no lock and must not be set while another thread uses it.
 */
#include "ui/ProgressStatusBase.h"

#include <chrono>
#include <thread>

namespace VyUI {

ProgressStatusBase::ProgressStatusBase() = default;

ProgressStatusBase::~ProgressStatusBase() = default;

void ProgressStatusBase::SetCurStep(uint64_t nCurStep)
{
    m_nCurStep.store(nCurStep, std::memory_order_relaxed);
}

uint64_t ProgressStatusBase::GetCurStep() const
{
    return m_nCurStep.load(std::memory_order_relaxed);
}

void ProgressStatusBase::SetTotalSteps(uint64_t nTotalSteps)
{
    m_nTotalSteps.store(nTotalSteps, std::memory_order_relaxed);
}

uint64_t ProgressStatusBase::GetTotalSteps() const
{
    return m_nTotalSteps.load(std::memory_order_relaxed);
}

void ProgressStatusBase::SetStatusText(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (&text != &m_strStatusText)
        m_strStatusText = text;
    // Raised also for an unchanged text: the dialog shows it again.
    m_nStatusTextID.fetch_add(1, std::memory_order_release);
}

std::wstring ProgressStatusBase::GetStatusText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strStatusText;
}

// Read without the mutex. The counter is raised while the mutex is held, so a thread that sees a
// new number and then calls GetStatusText gets that text or a later one.
uint64_t ProgressStatusBase::GetStatusTextID() const
{
    return m_nStatusTextID.load(std::memory_order_acquire);
}

void ProgressStatusBase::SetDialogTitle(const std::wstring& title)
{
    m_strDialogTitle = title;
}

const std::wstring& ProgressStatusBase::GetDialogTitle() const
{
    return m_strDialogTitle;
}

void ProgressStatusBase::RequestStop()
{
    m_bRequestStop.store(true, std::memory_order_release);
}

bool ProgressStatusBase::IsRequestStop() const
{
    return m_bRequestStop.load(std::memory_order_acquire);
}

void ProgressStatusBase::SetFinished()
{
    // Notified under the mutex: a waiter that has just seen the flag unset
    // is then already waiting, and the record is not left while a waiter
    // may still be woken from it.
    const std::lock_guard<std::mutex> lock(m_finishMutex);
    m_bFinished.store(true, std::memory_order_release);
    m_finishedSignal.notify_all();
}

bool ProgressStatusBase::IsFinished() const
{
    return m_bFinished.load(std::memory_order_acquire);
}

bool ProgressStatusBase::WaitForFinished(int periodMs) const
{
    if (periodMs <= 0) {
        std::this_thread::yield();
        return IsFinished();
    }
    std::unique_lock<std::mutex> lock(m_finishMutex);
    // The flag is tested before the first wait and after a wake, so a spurious wake waits on. With
    // a period of 10 and SetFinished after 3 ms, the call returns true after about 3 ms.
    return m_finishedSignal.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return IsFinished(); });
}

// Relaxed suffices when this comes before SetFinished, whose release store publishes the result
// too.
void ProgressStatusBase::SetSucceeded(bool bSucceeded)
{
    m_bSucceeded.store(bSucceeded, std::memory_order_relaxed);
}

bool ProgressStatusBase::IsSucceeded() const
{
    return m_bSucceeded.load(std::memory_order_relaxed);
}

void ProgressStatusBase::EnableStop(bool bEnable)
{
    m_bEnableStop.store(bEnable, std::memory_order_relaxed);
}

bool ProgressStatusBase::IsEnableStop() const
{
    return m_bEnableStop.load(std::memory_order_relaxed);
}

void ProgressStatusBase::SetSnakeMode(bool bSnake)
{
    m_bSnakeMode.store(bSnake, std::memory_order_relaxed);
}

bool ProgressStatusBase::IsSnakeMode() const
{
    return m_bSnakeMode.load(std::memory_order_relaxed);
}

void ProgressStatusBase::SetLogMode(bool bLog)
{
    m_bLogMode.store(bLog, std::memory_order_relaxed);
}

bool ProgressStatusBase::IsLogMode() const
{
    return m_bLogMode.load(std::memory_order_relaxed);
}

} // namespace VyUI
