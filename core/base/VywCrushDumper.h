// VywCrushDumper: the report written when the process dies of an unhandled
// failure, and the process-wide place where it is installed.
//
// SetCrushDumpHandler stores the handler (releasing the previous one) and
// installs the platform's last-chance handlers (an uncaught C++ exception,
// the fatal signals SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), or removes them
// when the handler is empty. It then lets the new handler prepare its crash
// path (OnInstall); the handler it replaces puts its own away first
// (OnUninstall). An uncaught exception calls OnDump with the failing
// thread's stack, then the process aborts. A fatal signal may strike inside
// any function, so nothing but async-signal-safe work runs then: a handler
// that keeps a crash file has the platform record the raw stack at the time
// and writes the report from that record when it is next installed (next
// start); see VywCrushFileDumper.
//
// The default OnDumpStream writes the call stack only (WriteCallStack).
//
// Threads: install once at start-up; OnDump runs on the failing thread while
// others may still run. Handlers are not copyable. Nothing throws except
// std::bad_alloc.
#pragma once

#include <iosfwd>
#include <memory>

struct CONTEXT;
struct EXCEPTION_POINTERS;

namespace Vy {

class VywCrushDumper
{
public:
    virtual ~VywCrushDumper();
    VywCrushDumper(const VywCrushDumper&) = delete;
    VywCrushDumper& operator=(const VywCrushDumper&) = delete;

    // Handles one unhandled failure.
    virtual void OnDump(const EXCEPTION_POINTERS* pointers) = 0;

    static void SetCrushDumpHandler(std::shared_ptr<VywCrushDumper> handler);
    // The installed handler; empty when none is.
    static std::shared_ptr<VywCrushDumper> GetCrushDumpHandler();

protected:
    VywCrushDumper() = default;

    // Writes the report text for a failing thread's stack.
    virtual void OnDumpStream(const CONTEXT* context, std::ostream& out);
    // Called once when the handler has been installed, and once when another
    // handler (or none) takes its place; the defaults do nothing.
    virtual void OnInstall();
    virtual void OnUninstall();
};

} // namespace Vy
