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
//
// NameCrashes makes a crash name its case too: a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) that arrives while a case is in progress
// first writes "CRASH: signal N in <case>" to stderr, then the process goes
// on as it would have without (the handler that was there before, e.g. a
// sanitizer's report, or the default action). The calling thread gets an
// alternate signal stack, so that a stack overflow there is named as well.
// One watchdog at a time may name crashes; they are named until it goes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
        if (m_namesCrashes)
            CrashNames::Restore();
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
        if (m_namesCrashes)
            CrashNames::Set(name);
        {
            const std::lock_guard lock(m_mutex);
            m_case = std::move(name);
            m_deadline = std::chrono::steady_clock::now() + m_bound;
        }
        m_changed.notify_all();
        return Running(*this);
    }

    // From now on a fatal signal names the case in progress (see above).
    void NameCrashes()
    {
        if (!m_namesCrashes)
            m_namesCrashes = CrashNames::Install();
    }

private:
    // What the signal handler reads: the name of the case in progress, kept
    // in static storage (a handler may touch nothing else), and the handlers
    // that were there before.
    class CrashNames
    {
    public:
        static bool Install()
        {
            if (State().installed.exchange(true))
                return false;
            static std::unique_ptr<char[]> stack(new char[kAltStackSize]);
            stack_t alternate{};
            alternate.ss_sp = stack.get();
            alternate.ss_size = kAltStackSize;
            sigaltstack(&alternate, nullptr);
            struct sigaction action{};
            action.sa_sigaction = &Handle;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            for (size_t i = 0; i < kSignals.size(); ++i)
                sigaction(kSignals[i], &action, &State().previous[i]);
            return true;
        }
        static void Restore()
        {
            Set({});
            for (size_t i = 0; i < kSignals.size(); ++i)
                sigaction(kSignals[i], &State().previous[i], nullptr);
            State().installed = false;
        }
        static void Set(const std::string& name)
        {
            auto& text = State().name;
            State().length = 0;
            const size_t length = std::min(name.size(), text.size());
            std::memcpy(text.data(), name.data(), length);
            State().length = length;
        }

    private:
        static constexpr size_t kAltStackSize = 256 * 1024;
        static constexpr std::array<int, 5> kSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
        struct Shared
        {
            std::atomic<bool> installed{false};
            std::array<char, 1024> name{};
            std::atomic<size_t> length{0};
            std::array<struct sigaction, kSignals.size()> previous{};
        };
        static Shared& State()
        {
            static Shared state;
            return state;
        }
        static void Write(const char* text, size_t length)
        {
            while (length > 0) {
                const ssize_t written = ::write(STDERR_FILENO, text, length);
                if (written <= 0)
                    return;
                text += written;
                length -= static_cast<size_t>(written);
            }
        }
        static void Handle(int signal, siginfo_t* info, void* context)
        {
            size_t slot = 0;
            while (slot < kSignals.size() && kSignals[slot] != signal)
                ++slot;
            const size_t length = State().length.exchange(0);
            if (length > 0) {
                char number[8] = {};
                int digits = 0;
                for (int n = signal; n > 0 && digits < 7; n /= 10)
                    ++digits;
                for (int i = digits - 1, n = signal; i >= 0; --i, n /= 10)
                    number[i] = static_cast<char>('0' + n % 10);
                Write("CRASH: signal ", 14);
                Write(number, static_cast<size_t>(digits));
                Write(" in ", 4);
                Write(State().name.data(), length);
                Write("\n", 1);
            }
            if (slot == kSignals.size())
                return;
            // As it would have gone without: the handler before, or the
            // default action (the fault happens again on return, a raised
            // signal is taken once this handler ends).
            const struct sigaction& previous = State().previous[slot];
            sigaction(signal, &previous, nullptr);
            if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction)
                previous.sa_sigaction(signal, info, context);
            else if (previous.sa_handler != SIG_IGN && previous.sa_handler != SIG_DFL && previous.sa_handler)
                previous.sa_handler(signal);
            else if (previous.sa_handler == SIG_DFL && info && info->si_code <= 0)
                raise(signal); // sent, not a fault: it would not come again
        }
    };

    void Finish()
    {
        if (m_namesCrashes)
            CrashNames::Set({});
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
    bool m_namesCrashes = false;
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace VyTest
