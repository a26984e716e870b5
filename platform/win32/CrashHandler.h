// The last line of defence of the process: what happens when a C++ exception
// escapes every handler or a fatal signal arrives, and the stack walking and
// symbol look-up that crash reports use.
//
// SetUnhandledExceptionFilter installs, with a filter, a terminate handler and
// handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (on an alternate
// stack for the installing thread, so that a stack overflow is caught there
// too); with null it restores what was there before. The two paths differ
// because a signal may arrive anywhere, even inside malloc:
//  - terminate (an uncaught exception, a noexcept violation ...): an ordinary
//    context. The filter is called with the failing thread's stack (the
//    frames up to the throw point) and then the process aborts (SIGABRT with
//    its default action: no second report).
//  - fatal signal: only async-signal-safe work. The filter is NOT called.
//    When a crash journal is named (SetCrashJournal), one raw record is
//    appended to it with a single write: the time, the signal, the modules of
//    the process (path and file identity, as known when the handler was
//    installed or the journal opened) and every frame (at most kMaxCrashFrames)
//    as module and offset, captured with Boost.Stacktrace's safe_dump_to.
//    Then the signal is raised again with its default action, so the process
//    ends as it would have. ReadCrashJournal turns the records into contexts
//    of the reading process (next start): a frame whose module is loaded
//    again from the unchanged file is rebased there so that its symbols can
//    be looked up; other frames keep their recorded address, marked foreign.
//
// CONTEXT here is the failing thread's stack: its frames' addresses, innermost
// first, the first being the point of failure (or the caller of
// RtlCaptureContext).
//
// SymFromAddress looks up the function and source line of an address of this
// process through the debugging information of its module (libbacktrace).
//
// Threads: install and remove from one thread at a time (start-up); the crash
// paths may run on any thread; the first crashing thread reports, any other
// one waits for the end of the process. Nothing throws except
// std::bad_alloc (never in the signal path).
#pragma once

#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Exception codes, numbered as on Windows.
inline constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;   // SIGSEGV
inline constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;      // SIGBUS
inline constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
inline constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094; // SIGFPE
inline constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015;        // SIGABRT
inline constexpr DWORD EXCEPTION_CPP_UNHANDLED = 0xE06D7363;      // terminate

inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr std::size_t kMaxCrashFrames = 128;

struct EXCEPTION_RECORD
{
    DWORD ExceptionCode = 0;
};

struct CONTEXT
{
    struct Frame
    {
        std::uintptr_t address = 0;
        bool local = true;   // false: an address of another process, no symbols here
    };
    std::vector<Frame> frames;
};

struct EXCEPTION_POINTERS
{
    EXCEPTION_RECORD* ExceptionRecord = nullptr;
    CONTEXT* ContextRecord = nullptr;
};

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS*);

// Returns the filter installed before.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// Ends the process by the signal's default action (the signal is unblocked in
// the calling thread and raised there), as if it had never been handled.
// Async-signal-safe.
[[noreturn]] void DieBySignal(int signal);

// The calling thread's stack, from the caller of this function outwards.
void RtlCaptureContext(CONTEXT* context);

// Symbol information of one address.
struct SYMBOL_AND_LINE
{
    std::string name;   // demangled, without its parameter list; empty: no symbol
    std::string file;   // empty: no source line
    unsigned line = 0;
};
bool SymFromAddress(std::uintptr_t address, SYMBOL_AND_LINE& symbol);

// Names the journal that the signal path appends to, replacing (and closing)
// any named before; an empty path names none. The file and its missing
// folders are made by the first record only, so that a process that never
// crashes leaves nothing behind. When they cannot be made or written, the
// crash goes to the error stream instead: the line `unwritable` (UTF-8), then
// one "Failed to retrieve symbol information: 0x..." line per frame (raw
// addresses: nothing can be looked up in a signal handler). False when the
// path or the line is too long to keep.
bool SetCrashJournal(const std::wstring& path, const std::string& unwritable = {});

struct CRASH_JOURNAL_RECORD
{
    std::int64_t time = 0;   // seconds since 1970 (UTC)
    int signal = 0;
    CONTEXT context;
};

// Reads the journal's records; the file stays until its reader removes it
// (once the reports are filed). Malformed records are skipped; a journal over
// 16 MiB gives none, and so does anything but a regular file (a FIFO is not
// waited on).
std::vector<CRASH_JOURNAL_RECORD> ReadCrashJournal(const std::wstring& path);
