// Starting other programs, always with an argument vector and never through
// a shell: no argument is ever split, quoted, expanded or interpreted.
//
// The program is found this way: a name that contains '/' is used as it is
// (absolute, or relative to the current folder); any other name is looked up
// in the absolute folders of PATH, in order (empty and relative entries of
// PATH are skipped, so the current folder is never searched by surprise; the
// standard /usr/local/bin:/usr/bin:/bin without PATH); the first regular,
// executable file is started. Arguments and the program name are wide text,
// passed to the system as UTF-8.
//
// The child gets the caller's environment and current folder, every signal at
// its default action and no signal blocked, and none of the caller's open
// files beyond standard input, output and error.
//
// Exit codes: a program that ends normally gives its exit status (0-255); a
// program ended by signal N gives 128 + N, as a shell reports it.
//
// Thread-safe; nothing throws except std::bad_alloc.
#pragma once

#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// _wspawnvp modes, as the C run time numbers them.
inline constexpr int _P_WAIT = 0;
inline constexpr int _P_NOWAIT = 1;
inline constexpr int _WAIT_CHILD = 0;

// Starts cmdname with argv (ending with a null entry; argv[0] is the
// program's own name by convention). _P_WAIT: waits and returns the exit
// code. _P_NOWAIT: returns the child's process id at once; the caller waits
// for it with _cwait (until then an ended child stays a zombie, as a Windows
// process handle keeps its process). -1 on failure with errno set: ENOENT (no
// such program), E2BIG (arguments too long), ENOEXEC (no executable format),
// ENOMEM, EINVAL (null argument, empty argv or unknown mode), EACCES, ...
std::intptr_t _wspawnvp(int mode, const wchar_t* cmdname, const wchar_t* const* argv);

// _wspawnvp(_P_NOWAIT, argv[0], argv) with the child's standard error going
// to errorFile, created or emptied first; -1 with errno set also when that
// file cannot be opened.
std::intptr_t SpawnWithErrorFile(const wchar_t* const* argv, const std::wstring& errorFile);

// Waits for a child started with _P_NOWAIT; *termstat (when given) becomes
// its exit code. Returns the process id, or -1 with errno set (ECHILD for no
// such child).
std::intptr_t _cwait(int* termstat, std::intptr_t procHandle, int action);

// The file that starting `program` would run (found as above); empty when
// there is none. A name with '/' is returned as it is when it is a regular,
// executable file.
std::wstring FindProgramOnPath(const std::wstring& program);

// A look at a child started with _P_NOWAIT without waiting (Windows'
// WaitForSingleObject with a time-out of 0 and GetExitCodeProcess):
// ProcessRunning while it runs; ProcessEnded with *termstat (when given) set
// to its exit code once it has ended (the child is then reaped, so the next
// look fails); ProcessWaitFailed with errno set for no such child.
enum ProcessWaitResult : int { ProcessRunning = 0, ProcessEnded = 1, ProcessWaitFailed = -1 };
ProcessWaitResult TryWaitProcess(std::intptr_t procHandle, int* termstat);

// Ends a child started with _P_NOWAIT that is still running (Windows'
// TerminateProcess): it gets SIGKILL, which it cannot ignore; the caller
// still waits for it (_cwait or TryWaitProcess) to reap it. False with errno
// set when there is no such child.
bool TerminateChildProcess(std::intptr_t procHandle);

// Starts argv[0] (found as above) with argv, waits for it to end and returns
// true with its exit code and its peak resident memory in bytes; false when
// the program could not be started (empty argv, not found, not executable,
// or an error file that cannot be opened). With errorFile given, the child's
// standard error goes to that file, created or emptied first.
bool CreateProcessAndWait(const std::vector<std::wstring>& argv, const std::wstring* errorFile, DWORD& exitCode,
                          ULONGLONG& peakResidentBytes);
