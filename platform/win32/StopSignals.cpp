#include "platform/win32/StopSignals.h"

#include "platform/win32/CrashHandler.h"
#include "platform/win32/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_installed{false};

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "?";
    }
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;   // nobody reads the errors any more: the stop goes on
        done += static_cast<size_t>(n);
    }
}

} // namespace

namespace {

// The stop signals the process was not started with ignored.
sigset_t StopSignalsNotIgnored()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kStopSignals) {
        struct sigaction current{};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN)
            sigaddset(&signals, signal);
    }
    return signals;
}

} // namespace

void HoldStopSignals()
{
    const sigset_t held = StopSignalsNotIgnored();
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void StopOnSignals(std::function<std::string(const char* signalName)> line)
{
    if (g_installed.exchange(true))
        throw std::logic_error("StopOnSignals: called twice");
    const sigset_t waited = StopSignalsNotIgnored();
    ::pthread_sigmask(SIG_BLOCK, &waited, nullptr);

    std::thread([waited, line = std::move(line)] {
        // A write to a closed pipe fails with EPIPE here instead of ending
        // the process before the cleanup.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        int signal = 0;
        while (::sigwait(&waited, &signal) != 0) {
        }
        RemoveAllTemporaryFiles();
        std::string text;
        try {
            text = line(SignalName(signal));
        } catch (...) {
            text = std::string("stopped by ") + SignalName(signal);
        }
        // On a line of its own, also after a progress bar drawn in place.
        WriteAll(STDERR_FILENO, (::isatty(STDERR_FILENO) == 1 ? "\n" : "") + text + "\n");
        DieBySignal(signal);
    }).detach();
}
