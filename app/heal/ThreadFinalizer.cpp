/*
 * Runs a callable on its own thread and hands an exception it throws to Join.
 */
#include "app/heal/ThreadFinalizer.h"

#include <utility>

// m_error is declared before m_thread, so it is constructed before the body can write it.
ThreadFinalizer::ThreadFinalizer(std::function<void()> body)
    : m_thread([this, body = std::move(body)] {
          try {
              body();
          } catch (...) {
              m_error = std::current_exception();
          }
      })
{
}

ThreadFinalizer::~ThreadFinalizer()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ThreadFinalizer::Join()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}
