#pragma once
// ParallelExceptionTrap: carries an exception out of an OpenMP loop.
//
// An exception must not leave the body of an OpenMP parallel region (the run
// time would terminate the process). Each iteration runs its body through
// Run, which keeps the first exception thrown by any thread and makes the
// remaining iterations skip their work; after the loop the calling thread
// calls Rethrow, which throws that exception (or nothing). Any thread may call
// Run at the same time; Rethrow belongs to the thread that owns the loop.

#include <atomic>
#include <exception>
#include <mutex>

class ParallelExceptionTrap
{
public:
    // Runs body() unless an earlier iteration failed; keeps its exception.
    template <class Body>
    void Run(Body&& body) noexcept
    {
        if (m_bFailed.load(std::memory_order_relaxed))
            return;
        try
        {
            body();
        }
        catch (...)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
            m_bFailed.store(true, std::memory_order_relaxed);
        }
    }

    bool HasFailed() const { return m_bFailed.load(std::memory_order_relaxed); }

    // Throws the kept exception, if any.
    void Rethrow()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::atomic<bool> m_bFailed{false};
    std::mutex m_mutex;
    std::exception_ptr m_error;
};
