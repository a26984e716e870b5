/*
 * Records a crash in two stages: the signal path writes raw addresses to a journal, and a later
 * run reads them back as frames. SetUnhandledExceptionFilter installs the handlers and
 * SetCrashJournal names the file; both take a snapshot of the loaded modules, because a signal
 * handler can neither allocate nor ask the loader. A fatal signal goes through EnterCrash and
 * RecordCrash to DieBySignal without calling the filter, whereas std::terminate calls the filter
 * and writes no record itself. ReadCrashJournal parses the records and moves addresses in
 * unchanged modules to where those are loaded now.
 */
#include "platform/win32/CrashHandler.h"

#include "platform/mfc/CString.h"

// Symbols and source lines come from the modules' debugging information
// through libbacktrace (shipped with GCC).
#define BOOST_STACKTRACE_USE_BACKTRACE
#include <boost/stacktrace.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <link.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// g_previousActions holds the replaced actions in this same order, so an index must mean the same
// signal when installing and when restoring.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr std::size_t kMaxModules = 512;
constexpr std::size_t kMaxRanges = 4096;
constexpr std::size_t kModuleTextBytes = 256 * 1024;
// The extra 16 KiB is for the CRASH line, the frame lines and END, which surround a module text
// that may fill its whole share.
constexpr std::size_t kRecordBytes = kModuleTextBytes + 16 * 1024;
constexpr std::uintmax_t kMaxJournalBytes = 16u * 1024u * 1024u;

// ------------------------------------------------------------------ state
// Everything the signal path reads is prepared beforehand in static storage.

struct Range
{
    // One loadable segment covers begin up to but not including end. Frame offsets count from
    // base, the module's load address, and module is the number on its M line.
    std::uintptr_t begin;
    std::uintptr_t end;
    std::uintptr_t base;
    int module;
};

Range g_ranges[kMaxRanges];
std::size_t g_rangeCount = 0;
char g_moduleText[kModuleTextBytes];   // the record's "M" lines
std::size_t g_moduleTextLength = 0;
// Static because its 272 KiB would not fit on the 64 KiB alternate stack. It needs no lock: only
// the one thread that EnterCrash lets through writes to it.
char g_record[kRecordBytes];
alignas(16) char g_alternateStack[64 * 1024];

std::atomic<int> g_journalFd{-1};
// The journal's path, NUL-terminated, while one is named: the file (and its
// missing folders) is made by the first record, so that a process that does
// not crash leaves nothing behind.
constexpr std::size_t kJournalPathBytes = 4096;
char g_journalPath[kJournalPathBytes];
// The line the signal path writes to the error stream before the frames when
// the journal cannot take its record.
char g_unwritableLine[kJournalPathBytes + 256];
// The line is stored without a terminating NUL, so the signal path relies on this length.
std::size_t g_unwritableLineLength = 0;
std::atomic<bool> g_journalNamed{false};
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
// Id of the first thread that entered crash handling, 0 before that. It is never reset, since the
// process ends from there.
std::atomic<pid_t> g_crashingThread{0};

std::terminate_handler g_previousTerminate = nullptr;
struct sigaction g_previousActions[kSignalCount];
// Not atomic, so calls to SetUnhandledExceptionFilter must not overlap.
bool g_installed = false;

// ------------------------------------------------------------------ modules

struct Module
{
    std::string path;
    std::uintptr_t base = 0;
    // Device, inode, size and modification time tell whether the file at this path is still the
    // one a record was made with; they stay 0 when stat fails.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> segments;
};

std::vector<Module> LoadedModules()
{
    std::vector<Module> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& list = *static_cast<std::vector<Module>*>(data);
            Module module;
            module.path = info->dlpi_name ? info->dlpi_name : "";
            // The loader reports the main program first and with an empty name, so its path is
            // taken from /proc instead.
            if (module.path.empty() && list.empty())
            {
                std::error_code ec;
                module.path = fs::read_symlink("/proc/self/exe", ec).string();
            }
            module.base = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                // Program headers hold addresses relative to the load address. The memory size is
                // used, not the file size, so the zero-filled tail of a segment counts too.
                if (ph.p_type == PT_LOAD)
                    module.segments.emplace_back(info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
            }
            struct stat st{};
            if (!module.path.empty() && ::stat(module.path.c_str(), &st) == 0)
            {
                module.device = st.st_dev;
                module.inode = st.st_ino;
                module.size = st.st_size;
                module.mtimeSeconds = st.st_mtim.tv_sec;
                module.mtimeNanoseconds = st.st_mtim.tv_nsec;
            }
            list.push_back(std::move(module));
            return 0;
        },
        &modules);
    return modules;
}

// Prepares the module table of the signal path.
void SnapshotModules()
{
    // Modules loaded after this point are unknown to the signal path, which writes frames in them
    // as plain addresses until the next snapshot.
    const std::vector<Module> modules = LoadedModules();
    std::size_t ranges = 0;
    std::string text;
    for (std::size_t i = 0; i < modules.size() && i < kMaxModules; ++i)
    {
        const Module& m = modules[i];
        // A newline would split the M line in two. The skipped module keeps its number, so the
        // numbering may have gaps, and frames in it are written as plain addresses.
        if (m.path.find('\n') != std::string::npos)
            continue;
        const std::string line = "M " + std::to_string(i) + " " + std::to_string(m.device) + " " + std::to_string(m.inode) +
                                 " " + std::to_string(m.size) + " " + std::to_string(m.mtimeSeconds) + " " +
                                 std::to_string(m.mtimeNanoseconds) + " " + std::to_string(m.base) + " " + m.path + "\n";
        // Stopping before the module's ranges are added keeps the rule that an F line names only a
        // module with an M line.
        if (text.size() + line.size() > kModuleTextBytes)
            break;
        text += line;
        for (const auto& [begin, end] : m.segments)
            if (ranges < kMaxRanges)
                g_ranges[ranges++] = {begin, end, m.base, static_cast<int>(i)};
    }
    g_rangeCount = 0;   // never half-filled tables for a signal in between
    std::memcpy(g_moduleText, text.data(), text.size());
    g_moduleTextLength = text.size();
    g_rangeCount = ranges;
}

// ------------------------------------------------------------------ signal path

// Async-signal-safe appending to g_record.
struct RecordWriter
{
    std::size_t length = 0;

    // Copies only what still fits, so an oversized record is cut short instead of running past
    // g_record.
    void Text(const char* text, std::size_t n)
    {
        if (n > kRecordBytes - length)
            n = kRecordBytes - length;
        std::memcpy(g_record + length, text, n);
        length += n;
    }
    void Text(const char* text) { Text(text, std::strlen(text)); }
    void Number(std::uint64_t value, unsigned base)
    {
        // The longest 64-bit number has 20 decimal digits, so 24 are enough for base 10 and 16.
        // Digits come out lowest first and are reversed below; the do loop makes 0 print as "0".
        char digits[24];
        std::size_t n = 0;
        do
        {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value > 0);
        char reversed[24];
        for (std::size_t i = 0; i < n; ++i)
            reversed[i] = digits[n - 1 - i];
        Text(reversed, n);
    }
};

// Goes on after a short or interrupted write and gives up silently on any other failure, as the
// signal path has nobody to report to.
void WriteAllSafely(int fd, const char* data, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Makes the journal's missing folders and opens it; -1 when that fails.
// Async-signal-safe (mkdir and open).
int OpenJournalSafely()
{
    // A local copy, because the loop below cuts the path at each slash for a moment and
    // g_journalPath must stay whole.
    char path[kJournalPathBytes];
    std::size_t length = 0;
    while (length + 1 < kJournalPathBytes && g_journalPath[length] != '\0')
    {
        path[length] = g_journalPath[length];
        ++length;
    }
    path[length] = '\0';
    // Starts at 1 so that a leading slash does not give an empty name. For "/a/b/c" it makes "/a"
    // and "/a/b"; the last part is left for open.
    for (std::size_t i = 1; i < length; ++i)
    {
        if (path[i] != '/')
            continue;
        path[i] = '\0';
        ::mkdir(path, 0777);   // an existing folder fails harmlessly
        path[i] = '/';
    }
    // Never waiting on a FIFO in the journal's place: a regular file only.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat status;
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs inside a signal handler, so it uses only static buffers, its own stack and
// async-signal-safe calls. With no journal named it does nothing; with one that cannot be opened
// it writes the raw frames to the error stream.
void RecordCrash(int signal)
{
    int fd = g_journalFd.load();
    if (fd < 0 && g_journalNamed.load())
    {
        fd = OpenJournalSafely();
        g_journalFd.store(fd);
    }
    if (fd < 0 && !g_journalNamed.load())
        return;
    // One entry more than the frame limit, for the null frame that ends the dump; the loops below
    // stop at it. The argument 1 skips this function's own frame.
    boost::stacktrace::frame::native_frame_ptr_t frames[kMaxCrashFrames + 1] = {};
    const std::size_t stored = boost::stacktrace::safe_dump_to(1, frames, sizeof frames);
    if (fd < 0)
    {
        // The crash has nowhere to be kept: rather the raw stack on the error
        // stream than a crash that leaves no trace.
        RecordWriter w;
        w.Text(g_unwritableLine, g_unwritableLineLength);
        w.Text("\n");
        for (std::size_t i = 0; i < stored && i < kMaxCrashFrames && frames[i]; ++i)
        {
            w.Text("Failed to retrieve symbol information: 0x");
            w.Number(reinterpret_cast<std::uintptr_t>(frames[i]), 16);
            w.Text("\n");
        }
        WriteAllSafely(STDERR_FILENO, g_record, w.length);
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);

    // A record in segment-fault form starts with "CRASH 1000 11" (seconds, signal), followed by
    // the M lines, then "F 3 1a2b" for offset 0x1a2b in module 3 or "A 7f00" for an address in no
    // known range, and last "END".
    RecordWriter w;
    w.Text("CRASH ");
    w.Number(static_cast<std::uint64_t>(now.tv_sec), 10);
    w.Text(" ");
    w.Number(static_cast<std::uint64_t>(signal), 10);
    w.Text("\n");
    w.Text(g_moduleText, g_moduleTextLength);
    for (std::size_t i = 0; i < stored && i < kMaxCrashFrames && frames[i]; ++i)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        const Range* range = nullptr;
        for (std::size_t r = 0; r < g_rangeCount && !range; ++r)
            if (address >= g_ranges[r].begin && address < g_ranges[r].end)
                range = &g_ranges[r];
        if (range)
        {
            w.Text("F ");
            w.Number(static_cast<std::uint64_t>(range->module), 10);
            w.Text(" ");
            // The offset stays valid when the module is loaded elsewhere next time: address
            // 0x501234 with base 0x500000 gives 1234.
            w.Number(address - range->base, 16);
        }
        else
        {
            w.Text("A ");
            w.Number(address, 16);
        }
        w.Text("\n");
    }
    w.Text("END\n");
    // The record is complete before anything is written, and O_APPEND places it behind the earlier
    // ones.
    WriteAllSafely(fd, g_record, w.length);
}

// Whether this thread is the first to crash; a second crashing thread waits
// for the first one to end the process (bounded).
bool EnterCrash()
{
    const pid_t self = ::gettid();
    pid_t expected = 0;
    if (g_crashingThread.compare_exchange_strong(expected, self))
        return true;
    // Another thread is already recording: wait up to 100 times 0.1 s, about 10 s, for it to end
    // the process. A fault of the same thread while it records skips the wait, which could only
    // delay its own end.
    if (expected != self)
    {
        for (int i = 0; i < 100; ++i)
        {
            const timespec pause{0, 100'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    return false;
}

void SignalHandler(int signal, siginfo_t*, void*)
{
    // After a fault inside RecordCrash the handler is entered again, EnterCrash returns false and
    // the process dies at once instead of looping.
    if (EnterCrash())
        RecordCrash(signal);
    DieBySignal(signal);
}

// Unlike the signal handler this runs in ordinary context, so it may allocate, capture a stack and
// call the filter. The filter's return value is ignored, and the pointers it gets are valid only
// during the call.
[[noreturn]] void TerminateHandler()
{
    if (EnterCrash())
    {
        if (const LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load())
        {
            try
            {
                CONTEXT context;
                const boost::stacktrace::stacktrace stack(1, kMaxCrashFrames);
                for (const boost::stacktrace::frame& frame : stack)
                    context.frames.push_back({reinterpret_cast<std::uintptr_t>(frame.address()), true});
                EXCEPTION_RECORD record{EXCEPTION_CPP_UNHANDLED};
                EXCEPTION_POINTERS pointers{&record, &context};
                filter(&pointers);
            }
            catch (...)
            {
                // the report is lost; the process ends all the same
            }
        }
    }
    // DieBySignal restores the default action first, so this SIGABRT does not reach SignalHandler
    // and no second report is made.
    DieBySignal(SIGABRT);
}

// ------------------------------------------------------------------ journal reading

std::optional<std::uint64_t> ParseNumber(std::string_view& text, unsigned base)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && i < 20; ++i)
    {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        // Tests before multiplying, so that value * base + digit cannot wrap around.
        if (value > (UINT64_MAX - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    if (i == 0 || (i < text.size() && text[i] != ' '))
        return std::nullopt;
    text.remove_prefix(i < text.size() ? i + 1 : i);
    return value;
}

struct RecordedModule
{
    std::uint64_t device, inode, size, mtimeSeconds, mtimeNanoseconds, base;
    std::string path;
};

// Reads line by line with one record open at a time. A record counts only once its END is reached,
// so one cut off by the end of the file or by the next CRASH line is dropped, and one malformed
// line discards its whole record but not the others.
std::vector<CRASH_JOURNAL_RECORD> ParseJournal(std::string_view text)
{
    std::vector<CRASH_JOURNAL_RECORD> records;
    const std::vector<Module> loaded = LoadedModules();
    std::optional<CRASH_JOURNAL_RECORD> current;
    std::vector<std::optional<RecordedModule>> modules;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> moduleFrames;   // (module, offset)
    bool broken = false;

    // Turns the collected frames into addresses and keeps the record, up to the first 1000. This
    // waits until END, when the module list is complete.
    const auto finish = [&] {
        if (!current || broken || records.size() >= 1000)
            return;
        for (const auto& [index, offset] : moduleFrames)
        {
            CONTEXT::Frame frame;
            // UINT64_MAX marks a frame from an A line. Its address belonged to the crashed
            // process, so it is passed on with false: it must not be resolved against this one.
            if (index == UINT64_MAX)
            {
                frame = {static_cast<std::uintptr_t>(offset), false};
            }
            else if (index >= modules.size() || !modules[index])
            {
                return;   // a frame of a module the record does not list
            }
            else
            {
                const RecordedModule& m = *modules[index];
                frame = {static_cast<std::uintptr_t>(m.base + offset), false};
                // Only when path and file identity all match does the offset still point at the
                // same code. The address is then rebuilt on the present base and marked true;
                // otherwise it keeps the recorded base and false.
                for (const Module& now : loaded)
                {
                    if (now.path == m.path && now.device == m.device && now.inode == m.inode &&
                        static_cast<std::uint64_t>(now.size) == m.size &&
                        static_cast<std::uint64_t>(now.mtimeSeconds) == m.mtimeSeconds &&
                        static_cast<std::uint64_t>(now.mtimeNanoseconds) == m.mtimeNanoseconds)
                    {
                        frame = {static_cast<std::uintptr_t>(now.base + offset), true};
                        break;
                    }
                }
            }
            current->context.frames.push_back(frame);
        }
        records.push_back(std::move(*current));
    };

    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("CRASH "))
        {
            current.reset();
            modules.clear();
            moduleFrames.clear();
            broken = false;
            line.remove_prefix(6);
            const auto time = ParseNumber(line, 10);
            const auto signal = ParseNumber(line, 10);
            // 64 is the highest signal number on Linux, and the time must fit a signed 64-bit
            // value. After a bad header current stays empty, so the lines up to the next CRASH are
            // ignored.
            if (!time || !signal || !line.empty() || *signal > 64 || *time > static_cast<std::uint64_t>(INT64_MAX))
                continue;
            current = CRASH_JOURNAL_RECORD{static_cast<std::int64_t>(*time), static_cast<int>(*signal), {}};
        }
        else if (!current)
        {
            continue;
        }
        else if (line == "END")
        {
            finish();
            current.reset();
        }
        else if (line.starts_with("M "))
        {
            line.remove_prefix(2);
            RecordedModule m{};
            const auto index = ParseNumber(line, 10);
            std::uint64_t* fields[] = {&m.device, &m.inode, &m.size, &m.mtimeSeconds, &m.mtimeNanoseconds, &m.base};
            // The bound also limits the resize below: a damaged number cannot ask for a huge
            // table.
            bool ok = index && *index < kMaxModules;
            for (std::uint64_t* field : fields)
            {
                const auto value = ok ? ParseNumber(line, 10) : std::nullopt;
                ok = ok && value;
                if (ok)
                    *field = *value;
            }
            if (!ok)
            {
                broken = true;
                continue;
            }
            // The path comes last on the line because it may contain spaces; whatever is left
            // belongs to it.
            m.path = std::string(line);
            // Numbers skipped by SnapshotModules remain as empty entries, which finish treats as
            // not listed.
            if (modules.size() <= *index)
                modules.resize(*index + 1);
            modules[*index] = std::move(m);
        }
        else if (line.starts_with("F ") || line.starts_with("A "))
        {
            const bool absolute = line[0] == 'A';
            line.remove_prefix(2);
            const auto index = absolute ? std::optional<std::uint64_t>(UINT64_MAX) : ParseNumber(line, 10);
            const auto offset = index ? ParseNumber(line, 16) : std::nullopt;
            // The writer stops at kMaxCrashFrames, so a longer list, like trailing text, means the
            // record is damaged.
            if (!index || !offset || !line.empty() || moduleFrames.size() >= kMaxCrashFrames)
                broken = true;
            else
                moduleFrames.emplace_back(*index, *offset);
        }
        else
        {
            broken = true;
        }
    }
    return records;
}

// The function name without its parameter list ("ns::f(int) const" -> "ns::f").
std::string WithoutParameters(std::string name)
{
    for (const char* suffix : {" const", " volatile", " &&", " &"})
        if (name.ends_with(suffix))
            name.resize(name.size() - std::strlen(suffix));
    if (name.empty() || name.back() != ')')
        return name;
    int depth = 0;
    // Searches backwards for the parenthesis matching the last one, so nested ones stay inside:
    // "f(void (*)(int))" gives "f" and "operator()(int)" gives "operator()". A match at the very
    // start, as in "(anonymous namespace)", leaves the name whole.
    for (std::size_t i = name.size(); i-- > 0;)
    {
        if (name[i] == ')')
            ++depth;
        else if (name[i] == '(' && --depth == 0)
            return i > 0 ? name.substr(0, i) : name;
    }
    return name;
}

} // namespace

void DieBySignal(int signal)
{
    // The default action is restored and the signal unblocked before raising it, so the process
    // really dies of this signal and its parent sees that in the exit status.
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);   // a signal whose default action returned
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    // The handlers go in with the first non-null filter and come out with a null one; exchanging
    // one filter for another touches only g_filter. Without a filter no signal is caught, so a
    // journal named by SetCrashJournal gets no records.
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter.exchange(filter);
    if (filter && !g_installed)
    {
        SnapshotModules();
        // The first unwind initialises the unwinder (it may allocate): do it
        // now, not inside a signal handler.
        boost::stacktrace::frame::native_frame_ptr_t warmUp[4];
        boost::stacktrace::safe_dump_to(0, warmUp, sizeof warmUp);

        // Lets the handler run even when the stack itself has overflowed. An alternate stack
        // belongs to the calling thread alone; other threads handle the signal on their own stack.
        stack_t stack{};
        stack.ss_sp = g_alternateStack;
        stack.ss_size = sizeof g_alternateStack;
        ::sigaltstack(&stack, nullptr);

        struct sigaction action{};
        action.sa_sigaction = SignalHandler;
        // SA_NODEFER leaves the signal unblocked in its handler, so that a second fault there
        // reaches EnterCrash again.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kSignalCount; ++i)
            ::sigaction(kSignals[i], &action, &g_previousActions[i]);
        g_previousTerminate = std::set_terminate(TerminateHandler);
        g_installed = true;
    }
    else if (!filter && g_installed)
    {
        std::set_terminate(g_previousTerminate);
        for (std::size_t i = 0; i < kSignalCount; ++i)
            ::sigaction(kSignals[i], &g_previousActions[i], nullptr);
        g_installed = false;
    }
    return previous;
}

void RtlCaptureContext(CONTEXT* context)
{
    if (!context)
        return;
    context->frames.clear();
    // Skips this function's own frame, so the list starts at the caller. The addresses are of this
    // process, hence true.
    const boost::stacktrace::stacktrace stack(1, kMaxCrashFrames);
    for (const boost::stacktrace::frame& frame : stack)
        context->frames.push_back({reinterpret_cast<std::uintptr_t>(frame.address()), true});
}

bool SymFromAddress(std::uintptr_t address, SYMBOL_AND_LINE& symbol)
{
    const boost::stacktrace::frame frame(reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(address));
    std::string name = frame.name();
    if (name.empty())
        return false;
    symbol.name = WithoutParameters(std::move(name));
    symbol.file = frame.source_file();
    symbol.line = static_cast<unsigned>(frame.source_line());
    if (symbol.line == 0)
        symbol.file.clear();
    return true;
}

// True means the name was accepted, not that the file can be written: it is opened only at the
// first crash. An empty path switches the journal off, and a refused one leaves it off too.
bool SetCrashJournal(const std::wstring& path, const std::string& unwritable)
{
    g_journalNamed.store(false);
    // The descriptor is withdrawn before it is closed, so that a crash starting afterwards cannot
    // pick up a closed number.
    const int old = g_journalFd.exchange(-1);
    if (old >= 0)
        ::close(old);
    if (path.empty())
        return true;
    const std::string narrow = CString(path).ToUtf8();
    // A path may have at most 4095 bytes, as its NUL needs the last one, and a NUL inside would
    // name a different file.
    if (narrow.size() >= kJournalPathBytes || narrow.find('\0') != std::string::npos ||
        unwritable.size() > sizeof g_unwritableLine)
        return false;
    std::memcpy(g_journalPath, narrow.c_str(), narrow.size() + 1);
    std::memcpy(g_unwritableLine, unwritable.data(), unwritable.size());
    g_unwritableLineLength = unwritable.size();
    SnapshotModules();
    // Set last, when the path, the fallback line and the module table are ready for a signal to
    // read.
    g_journalNamed.store(true);
    return true;
}

std::vector<CRASH_JOURNAL_RECORD> ReadCrashJournal(const std::wstring& path)
{
    const std::string file = CString(path).ToUtf8();
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);   // a FIFO must not hold up the start
    if (fd < 0)
        return {};
    // Stays empty when the file is not regular or is larger than 16 MiB, which yields no records,
    // just like a missing file.
    std::string text;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= kMaxJournalBytes)
    {
        char buffer[65536];
        ssize_t n = 0;
        // The size is checked again for each block because the file may grow while it is being
        // read.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0 && text.size() + static_cast<std::size_t>(n) <= kMaxJournalBytes)
                text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ParseJournal(text);
}
