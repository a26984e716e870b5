// ThreadFinalizer: the owner of one drawing worker of the OpenGL voxeliser.
//
// It starts the thread on construction and joins it when it is destroyed, so
// no worker outlives the call that started it or leaks, also during
// unwinding. An exception that escapes the thread's body is kept and
// rethrown by Join on the owner's thread; the destructor joins without
// rethrowing (it may run while another exception unwinds).
//
// Threads: constructed, joined and destroyed by one thread (the call that
// draws an axis).
#pragma once

#include <exception>
#include <functional>
#include <thread>

class ThreadFinalizer
{
public:
    explicit ThreadFinalizer(std::function<void()> body);
    ~ThreadFinalizer();
    ThreadFinalizer(const ThreadFinalizer&) = delete;
    ThreadFinalizer& operator=(const ThreadFinalizer&) = delete;

    // Waits for the thread; rethrows what its body threw (once).
    void Join();

private:
    std::exception_ptr m_error; // written by the thread before it ends
    std::thread m_thread;
};
