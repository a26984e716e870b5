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

void StopOnSignals(std::function<std::string(const char* signalName)> line)
{
    if (g_installed.exchange(true))
        throw std::logic_error("StopOnSignals: called twice");
    sigset_t waited;
    sigemptyset(&waited);
    for (int signal : kStopSignals) {
        struct sigaction current{};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN)
            sigaddset(&waited, signal);
    }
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
