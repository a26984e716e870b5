/*
 * Starts child processes with posix_spawn and collects their exit codes, with the process id
 * serving as the handle. Wide arguments are converted to native bytes and handed to Spawn, which
 * finds the file, sets up the child's descriptors and signals and returns the id. Blocking callers
 * go on to Wait and polling ones to TryWaitProcess; both paths turn the wait status into one
 * number through ExitCodeOf. A handle is good until its child has been reaped, after which the
 * system may give the id to another process.
 */
#include "platform/win32/Process.h"

#include "platform/mfc/CString.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
    // because folders commonly have the execute permission too.
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file to start for `program`, or an errno value.
std::optional<std::string> ResolveProgram(const std::string& program, int& error)
{
    if (program.empty())
    {
        error = ENOENT;
        return std::nullopt;
    }
    if (program.find('/') != std::string::npos)
        return program;   // posix_spawn reports what is wrong with it
    const char* pathVariable = std::getenv("PATH");
    const std::string path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // With "/usr/bin:/bin" the first pass takes positions 0 to 8 and sets start to 9; the second
    // takes "/bin" and sets start to 14, past the size of 13, which ends the loop.
    while (start <= path.size())
    {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + program;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    error = ENOENT;
    return std::nullopt;
}

// A child ended by SIGKILL (9) gives 128 + 9 = 137.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Starts the program with the argument vector; the child's process id, or
// -1 with errno set.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string* errorFile)
{
    int error = 0;
    const std::optional<std::string> file = ResolveProgram(program, error);
    if (!file)
    {
        errno = error;
        return -1;
    }
    // These pointers lead into the caller's strings, which must stay unchanged until posix_spawn
    // returns. The null entry at the end marks the end of the list.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (errorFile)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // Closing starts at descriptor 3, so the error file opened as descriptor 2 stays, while files
    // the caller opened without O_CLOEXEC do not reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Blocked and ignored signals would otherwise carry over into the new program. The two sets
    // take effect through the flags set below.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawn returns the error number rather than setting errno, so it is kept in rc and
    // copied to errno after the clean-up calls.
    const int rc = ::posix_spawn(&pid, file->c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
    {
        errno = rc;
        return -1;
    }
    return pid;
}

// Waits for the child; its wait status and resource use.
bool Wait(pid_t pid, int& status, rusage* usage)
{
    while (true)
    {
        const pid_t rc = ::wait4(pid, &status, 0, usage);
        if (rc == pid)
            return true;
        // A signal handler can interrupt the wait while the child still runs; EINTR therefore
        // means wait again.
        if (rc < 0 && errno != EINTR)
            return false;
    }
}

std::vector<std::string> Utf8Arguments(const wchar_t* const* argv)
{
    std::vector<std::string> arguments;
    for (const wchar_t* const* p = argv; *p; ++p)
        arguments.push_back(CString(*p).ToNativePath());   // byte for byte, names that are not UTF-8 too
    return arguments;
}

} // namespace

std::intptr_t _wspawnvp(int mode, const wchar_t* cmdname, const wchar_t* const* argv)
{
    if (!cmdname || !argv || !argv[0] || (mode != _P_WAIT && mode != _P_NOWAIT))
    {
        errno = EINVAL;
        return -1;
    }
    const std::vector<std::string> arguments = Utf8Arguments(argv);
    // Each argument costs its bytes, a terminating zero and a pointer: "ls" and "-l" make 2 * (2 +
    // 1 + 8) = 22 with 8-byte pointers. The environment is not counted, so the start itself can
    // still end in E2BIG.
    std::size_t total = 0;
    for (const std::string& argument : arguments)
        total += argument.size() + 1 + sizeof(char*);
    const long maxArguments = ::sysconf(_SC_ARG_MAX);
    if (maxArguments > 0 && total > static_cast<std::size_t>(maxArguments))
    {
        errno = E2BIG;
        return -1;
    }
    const pid_t pid = Spawn(CString(cmdname).ToNativePath(), arguments, nullptr);
    if (pid < 0)
        return -1;
    if (mode == _P_NOWAIT)
        return pid;
    int status = 0;
    if (!Wait(pid, status, nullptr))
        return -1;
    return ExitCodeOf(status);
}

std::intptr_t SpawnWithErrorFile(const wchar_t* const* argv, const std::wstring& errorFile)
{
    if (!argv || !argv[0])
    {
        errno = EINVAL;
        return -1;
    }
    const std::vector<std::string> arguments = Utf8Arguments(argv);
    const std::string errorPath = CString(errorFile).ToNativePath();
    const pid_t pid = Spawn(arguments[0], arguments, &errorPath);
    return pid < 0 ? -1 : pid;
}

std::intptr_t _cwait(int* termstat, std::intptr_t procHandle, int /*action*/)
{
    int status = 0;
    // wait4 reads 0 and negative ids as "any child" or "any child of a group", which could reap a
    // child that belongs to another caller.
    if (procHandle <= 0 || !Wait(static_cast<pid_t>(procHandle), status, nullptr))
    {
        if (procHandle <= 0)
            errno = ECHILD;
        return -1;
    }
    if (termstat)
        *termstat = ExitCodeOf(status);
    return procHandle;
}

std::wstring FindProgramOnPath(const std::wstring& program)
{
    int error = 0;
    const std::optional<std::string> file = ResolveProgram(CString(program).ToNativePath(), error);
    // ResolveProgram returns a name with a slash unchecked, so the file is tested here as well.
    if (!file || !IsExecutableFile(*file))
        return {};
    return CString::FromUtf8(*file).GetString();
}

ProcessWaitResult TryWaitProcess(std::intptr_t procHandle, int* termstat)
{
    if (procHandle <= 0) {
        errno = ECHILD;
        return ProcessWaitFailed;
    }
    for (;;) {
        int status = 0;
        const pid_t rc = ::waitpid(static_cast<pid_t>(procHandle), &status, WNOHANG);
        // With WNOHANG, 0 means the child exists but has not ended; *termstat is left alone.
        if (rc == 0)
            return ProcessRunning;
        if (rc == static_cast<pid_t>(procHandle)) {
            if (termstat)
                *termstat = ExitCodeOf(status);
            return ProcessEnded;
        }
        if (errno != EINTR)
            return ProcessWaitFailed;
    }
}

bool TerminateChildProcess(std::intptr_t procHandle)
{
    // For kill, 0 addresses the caller's own process group and -1 all processes it may signal, so
    // such values must not get through.
    if (procHandle <= 0) {
        errno = ESRCH;
        return false;
    }
    return ::kill(static_cast<pid_t>(procHandle), SIGKILL) == 0;
}

bool CreateProcessAndWait(const std::vector<std::wstring>& argv, const std::wstring* errorFile, DWORD& exitCode,
                          ULONGLONG& peakResidentBytes)
{
    if (argv.empty())
        return false;
    std::vector<std::string> arguments;
    for (const std::wstring& argument : argv)
        arguments.push_back(CString(argument).ToNativePath());
    const std::string errorPath = errorFile ? CString(*errorFile).ToNativePath() : std::string();
    // The null pointer, not an empty path, tells Spawn to leave standard error as it is.
    const pid_t pid = Spawn(arguments[0], arguments, errorFile ? &errorPath : nullptr);
    if (pid < 0)
        return false;
    int status = 0;
    // wait4 fills this in for the one child waited for, so the peak is not mixed with that of
    // other children.
    rusage usage{};
    if (!Wait(pid, status, &usage))
        return false;
    exitCode = static_cast<DWORD>(ExitCodeOf(status));
    // A ru_maxrss of 2048 gives 2097152 bytes.
    peakResidentBytes = static_cast<ULONGLONG>(usage.ru_maxrss) * 1024u;   // ru_maxrss is in KiB
    return true;
}
