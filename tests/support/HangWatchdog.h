// A bound on cases that might never end. The cases run on the caller's
// thread; a watchdog thread of its own sees when the case in progress has
// run longer than the bound, names it on stderr and ends the whole test
// program with status 1 at once (the stuck thread cannot be stopped from
// outside), so that a hang fails the suite by name instead of stopping it.
// The bound is no speed target: it is many times what a case needs (and
// longer again under the sanitizers); keep it so.
//
//   VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
//   for (const Case& c : cases) {
//       const auto running = watchdog.Start(c.name);
//       ... the case ...
//   }
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace VyTest {

// Work takes this many times longer under the sanitizers.
constexpr int kSanitizerSlowdown =
#if defined(__SANITIZE_ADDRESS__)
    20;
#else
    1;
#endif

class HangWatchdog
{
public:
    // A case in progress; it ends when this goes.
    class Running
    {
    public:
        explicit Running(HangWatchdog& watchdog) : m_watchdog(watchdog) {}
        ~Running() { m_watchdog.Finish(); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        HangWatchdog& m_watchdog;
    };

    explicit HangWatchdog(std::chrono::seconds bound)
        : m_bound(bound * kSanitizerSlowdown)
        , m_thread([this] { Watch(); })
    {}
    ~HangWatchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // The case `name` starts now (one at a time).
    [[nodiscard]] Running Start(std::string name)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_case = std::move(name);
            m_deadline = std::chrono::steady_clock::now() + m_bound;
        }
        m_changed.notify_all();
        return Running(*this);
    }

private:
    void Finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_case.reset();
        }
        m_changed.notify_all();
    }

    void Watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (!m_case) {
                m_changed.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() < m_deadline) {
                m_changed.wait_until(lock, m_deadline);
                continue;
            }
            std::fprintf(stderr, "HANG: %s did not end within %lld s\n", m_case->c_str(),
                         static_cast<long long>(m_bound.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    const std::chrono::seconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::string> m_case;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace VyTest
