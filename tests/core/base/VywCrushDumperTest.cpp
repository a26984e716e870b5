/*
 * Checks crash reporting from end to end by letting forked child processes really crash and
 * reading what they leave behind. An uncaught exception is reported at once in dump.txt, while a
 * fatal signal leaves a raw record in dump.txt.pending that becomes a report when a file dumper is
 * next installed. The parent therefore plays the next program start: it waits for the child,
 * installs a dumper of its own and reads the report. Reports that cannot be filed are expected on
 * the error stream. The handler is shared by the whole process, so the fixture removes it after
 * each test.
 */
#include "core/base/CallStack.h"
#include "core/base/VywCrushFileDumper.h"
#include "core/base/VywCrushMessageDumper.h"

#include "platform/win32/CrashHandler.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The heading line of a report, such as <<<<<<<<<<<<20240301_090507>>>>>>>>>>>>>>. With
// regex_match it must be the whole line; with regex_search it may stand anywhere in the text.
const std::regex kTimeStamp(R"(<{12}\d{8}_\d{6}>{14})");

// Splits text at each end marker and drops the markers. A marker at the very end adds no empty
// line, so "a\nb\n" gives "a" and "b", and empty text gives no lines. Report files need "\r\n"
// here; with the default each line would keep its carriage return and fail the whole-line
// patterns.
std::vector<std::string> Lines(const std::string& text, const char* end = "\n")
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t endSize = std::strlen(end);
    while (start < text.size())
    {
        std::size_t stop = text.find(end, start);
        // A last line without a marker still counts and runs to the end of the text.
        if (stop == std::string::npos)
            stop = text.size();
        lines.push_back(text.substr(start, stop - start));
        start = stop + endSize;
    }
    return lines;
}

class VywCrushDumperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device device;
        m_dir = fs::temp_directory_path() / ("orvath-crash-" + std::to_string(device()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        // The handler outlives a test unless it is taken out, and it would still name a file in
        // the folder deleted next.
        Vy::VywCrushDumper::SetCrushDumpHandler(nullptr);
        fs::remove_all(m_dir);
    }

    // SetUp makes neither "settings" nor "deeper", so a test can see whether the dumper creates
    // them. A test that needs them beforehand makes them itself.
    std::wstring DumpPath() const { return CString::FromUtf8((m_dir / "settings" / "deeper" / "dump.txt").string()).GetString(); }
    // A missing file reads as an empty string, the same as an empty file, so a test that must tell
    // the two apart has to ask the file system.
    std::string DumpText() const
    {
        std::ifstream in(m_dir / "settings" / "deeper" / "dump.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs `body` in a child process that has the file dumper installed and
    // returns how the child ended (its wait status).
    template <class Body>
    int RunCrashingChild(Body&& body) const
    {
        const std::wstring path = DumpPath();
        // The crash ends the child alone; the parent keeps running and sees only the files and the
        // wait status. The child has its own copy of the process's memory, so the handler
        // installed there does not appear in the parent.
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // The crashes are intended, so no core files should be left behind by them.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::alarm(20);   // a child that hangs ends by SIGALRM
            Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(path.c_str()));
            // An exception must leave through a frame that lets nothing
            // pass, as it would leave a thread function, and never reach
            // the test framework's own handler.
            [&]() noexcept { body(); }();
            ::_exit(0);
        }
        // A body that returns ends the child with exit code 0, so WIFEXITED means no crash. A
        // crash shows as WIFSIGNALED with its signal, and a hang as SIGALRM, which differs from
        // every signal the tests expect.
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    fs::path m_dir;
};

// Kept out of line so that the function has a stack frame of its own, which the tests look up by
// name. The other crashing helpers need this for the same reason.
__attribute__((noinline)) void ThrowNowhereCaught()
{
    throw std::runtime_error("nobody catches this");
}

// A real memory fault is the point: UBSan must not stop the store first.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull()
{
    // The pointer itself is volatile, so the compiler cannot see that it is
    // null and drop the store.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

__attribute__((noinline)) void RaiseTheSignal(int signal)
{
    ::raise(signal);
    asm volatile("" ::: "memory");   // keeps this frame: no tail call
}

// With a null context WriteCallStack describes the current stack, and this function must then be
// the first frame written.
__attribute__((noinline)) std::string CallerOfTheWriter()
{
    std::ostringstream out;
    Vy::WriteCallStack(out, nullptr);
    return out.str();
}

// Tells whether a line names the function, followed directly by "()". Text before the name, such
// as the source file or a namespace, does not matter, but a parameter list would prevent the
// match.
bool HasFrameOf(const std::vector<std::string>& lines, const std::string& function)
{
    for (const std::string& line : lines)
        if (line.find(function + "()") != std::string::npos)
            return true;
    return false;
}

TEST_F(VywCrushDumperTest, InstallingAnEmptyHandlerRemovesTheHandler)
{
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(DumpPath().c_str()));
    EXPECT_NE(Vy::VywCrushDumper::GetCrushDumpHandler(), nullptr);
    Vy::VywCrushDumper::SetCrushDumpHandler(nullptr);
    EXPECT_EQ(Vy::VywCrushDumper::GetCrushDumpHandler(), nullptr);
    // The call returns the filter that was set before it, so null shows that removing the handler
    // removed its filter too.
    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), nullptr);   // no filter was left behind
}

// A handler installed and put away without a crash makes nothing: not the
// report's folder, not its journal. (A crash makes both: the fatal-signal
// test below starts without the folder.)
TEST_F(VywCrushDumperTest, InstallingMakesNoFolderAndNoFile)
{
    ASSERT_FALSE(fs::exists(m_dir / "settings"));
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(DumpPath().c_str()));
    EXPECT_FALSE(fs::exists(m_dir / "settings"));
    Vy::VywCrushDumper::SetCrushDumpHandler(nullptr);
    EXPECT_FALSE(fs::exists(m_dir / "settings"));
}

TEST_F(VywCrushDumperTest, TheCallStackOfTheWriterStartsAtItsCaller)
{
    const std::vector<std::string> lines = Lines(CallerOfTheWriter());
    ASSERT_GE(lines.size(), 2u);
    // Source lines are known (the tests carry debugging information).
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(.*VywCrushDumperTest\.cpp\(\d+\): .*CallerOfTheWriter\(\))")))
        << lines[0];
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(.+\(\d+\): .+\(\)|\?\?\? \(---\): .+\(\)|Failed to retrieve symbol information: 0x[0-9a-f]+)")))
            << line;
}

TEST_F(VywCrushDumperTest, FramesWithoutSymbolsGiveTheirAddress)
{
    CONTEXT context;
    // Two addresses without symbols and a frame at address 0, which must give no line: three
    // frames make two lines of output.
    context.frames = {{0x10, true}, {0x7fff1234, false}, {0, true}};
    std::ostringstream out;
    Vy::WriteCallStack(out, &context);
    EXPECT_EQ(out.str(), "Failed to retrieve symbol information: 0x10\n"
                         "Failed to retrieve symbol information: 0x7fff1234\n");
}

TEST_F(VywCrushDumperTest, AnUncaughtExceptionAppendsATimeStampAndTheStackAtOnce)
{
    // The folder and an earlier report are there already, so the test can tell appending from
    // overwriting.
    fs::create_directories(m_dir / "settings" / "deeper");
    std::ofstream(m_dir / "settings" / "deeper" / "dump.txt", std::ios::binary) << "earlier report\r\n";

    const int status = RunCrashingChild([] { ThrowNowhereCaught(); });
    ASSERT_TRUE(WIFSIGNALED(status));
    // The exception cannot pass the noexcept frame in the child, so std::terminate runs and the
    // process ends by abort.
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    const std::string text = DumpText();
    ASSERT_TRUE(text.starts_with("earlier report\r\n")) << text;
    ASSERT_TRUE(text.ends_with("\r\n"));
    // Skips the 16 bytes of the earlier report, 14 characters and "\r\n", so that the first line
    // left is the new time stamp.
    const std::vector<std::string> lines = Lines(text.substr(16), "\r\n");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 41u);   // 12 "<", 15 characters of time, 14 ">"
    EXPECT_TRUE(std::regex_match(lines[0], kTimeStamp)) << lines[0];
    EXPECT_TRUE(HasFrameOf(lines, "ThrowNowhereCaught")) << text;
    EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1);
    // The abort that ends the process is not reported a second time.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return std::regex_match(l, kTimeStamp); }),
              1);
}

TEST_F(VywCrushDumperTest, AFatalSignalIsRecordedAndReportedAtTheNextStart)
{
    const int status = RunCrashingChild([] { WriteThroughNull(); });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(DumpText(), "");   // nothing was written in the handler but the raw record
    EXPECT_GT(fs::file_size(m_dir / "settings" / "deeper" / "dump.txt.pending"), 0u);

    const std::time_t before = std::time(nullptr);
    // Installing a dumper is what reads the journal and writes the report; the crash file was
    // still empty or absent until here.
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(DumpPath().c_str()));
    const std::vector<std::string> lines = Lines(DumpText(), "\r\n");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], kTimeStamp)) << lines[0];
    EXPECT_TRUE(HasFrameOf(lines, "WriteThroughNull")) << DumpText();
    EXPECT_TRUE(HasFrameOf(lines, "TestBody"));   // the frames above it were kept too
    // Stamped with the time of the crash, which came before the report.
    std::tm local{};
    const std::time_t crash = before;
    localtime_r(&crash, &local);
    char now[64];
    // Builds the latest heading allowed, in the report's own format. The digits have a fixed width
    // and run from year to second, so comparing the strings compares the times: 20240301_090507
    // sorts before 20240301_090508.
    std::strftime(now, sizeof now, "<<<<<<<<<<<<%Y%m%d_%H%M%S>>>>>>>>>>>>>>", &local);
    EXPECT_LE(lines[0], std::string(now));
    // The journal was emptied: a second start reports nothing new.
    const std::string once = DumpText();
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(DumpPath().c_str()));
    EXPECT_EQ(DumpText(), once);
}

TEST_F(VywCrushDumperTest, AFatalSignalThatCannotBeRecordedIsWrittenToTheErrorStreamWithTheFileNamed)
{
    // The settings folder cannot be made: a file stands where it would go.
    std::ofstream(m_dir / "settings", std::ios::binary) << "not a folder";
    // The captured output lies beside "settings", not below it, because that path is a plain file
    // in this test.
    const fs::path errors = m_dir / "stderr.txt";
    const int status = RunCrashingChild([&] {
        // The body runs after the dumper is installed, so descriptor 2 is redirected just before
        // the crash and catches what the signal handling writes there.
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        WriteThroughNull();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::ifstream in(errors, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> lines = Lines(text);
    // The message naming the file comes first, then at least two frames.
    ASSERT_GE(lines.size(), 3u) << text;
    EXPECT_TRUE(lines[0].starts_with("クラッシュレポートを書き込めませんでした: " + CString(DumpPath().c_str()).ToUtf8()))
        << lines[0];
    // The frames written while the process is crashing are bare addresses, unlike those of a filed
    // report, which carry function names.
    const std::regex address("Failed to retrieve symbol information: 0x[0-9a-f]+");
    EXPECT_TRUE(std::all_of(lines.begin() + 1, lines.end(), [&](const std::string& l) { return std::regex_match(l, address); }))
        << text;
}

TEST_F(VywCrushDumperTest, AFifoInPlaceOfTheCrashFileOrItsJournalHoldsUpNeitherTheStartNorTheCrash)
{
    // Opening a FIFO without a reader or writer waits for one: the program
    // must neither hang at its start nor hang instead of ending when it
    // crashes. What cannot be filed goes to the error stream.
    enum class Ending { None, Exception, Signal };
    struct Case {
        const char* fifo;
        Ending ending;
        int signal;   // 0: the child exits normally
    };
    // A FIFO as journal is tried with a clean exit and with a signal, the case that needs the
    // journal. A FIFO as crash file is tried with an exception, whose report goes there directly.
    const Case cases[] = {
        {"dump.txt.pending", Ending::None, 0},
        {"dump.txt.pending", Ending::Signal, SIGSEGV},
        {"dump.txt", Ending::Exception, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fifo) + " " + std::to_string(c.signal));
        // Each case starts from an empty folder, since a FIFO left by the case before would make
        // mkfifo fail or block the wrong file.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "settings" / "deeper");
        const fs::path fifo = m_dir / "settings" / "deeper" / c.fifo;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const fs::path errors = m_dir / "stderr.txt";
        const int status = RunCrashingChild([&] {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            if (c.ending == Ending::Exception)
                ThrowNowhereCaught();
            else if (c.ending == Ending::Signal)
                WriteThroughNull();
        });
        // A child stuck at its start would be ended by SIGALRM, so a normal exit proves that
        // installing did not wait for the FIFO.
        if (c.signal == 0) {
            EXPECT_TRUE(WIFEXITED(status)) << status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
            std::ifstream in(errors, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find("クラッシュレポートを書き込めませんでした: " + CString(DumpPath().c_str()).ToUtf8()),
                      std::string::npos)
                << text;
        }
        EXPECT_TRUE(fs::is_fifo(fifo)) << "a FIFO that is not the program's stays";
    }
}

TEST_F(VywCrushDumperTest, EveryFatalSignalIsRecorded)
{
    // The five children crash one after another with no dumper installed in the parent between
    // them. Each must add its record to the journal without losing those before it.
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    {
        SCOPED_TRACE(signal);
        const int status = RunCrashingChild([signal] { RaiseTheSignal(signal); });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
    }
    // One start must turn all five records into reports: five headings, and five frames of the
    // function that raised the signals.
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(DumpPath().c_str()));
    const std::vector<std::string> lines = Lines(DumpText(), "\r\n");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return std::regex_match(l, kTimeStamp); }),
              5);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("RaiseTheSignal()") != std::string::npos; }),
              5) << DumpText();
}

TEST_F(VywCrushDumperTest, ARecordedCrashIsStampedWithItsOwnLocalTime)
{
    std::tm when{};
    // The tm fields count years from 1900 and months from 0, so 124 and 2 stand for March 2024.
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;   // March
    when.tm_mday = 1;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    // Lets mktime decide whether daylight saving time applies, so the local time comes back
    // unchanged in any time zone.
    when.tm_isdst = -1;
    const std::time_t time = std::mktime(&when);
    fs::create_directories(m_dir / "settings" / "deeper");
    // A record opens with CRASH, the time and the signal and closes with END. An A line holds a
    // hexadecimal address; an F line holds a module number and a hexadecimal offset, resolved
    // through the M line of that number. The record "CRASH 5 6" is broken because its frame refers
    // to module 9, which no M line defines.
    std::ofstream(m_dir / "settings" / "deeper" / "dump.txt.pending", std::ios::binary)
        << "CRASH " << time << " 11\nA 1234\nEND\n"
        << "garbage\nCRASH x\nCRASH 5 6\nF 9 10\nEND\n"   // broken records are skipped
        << "CRASH 7 11\nM 0 1 2 3 4 5 16 /no/such/module\nF 0 20\nEND\n";

    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(DumpPath().c_str()));
    const std::vector<std::string> lines = Lines(DumpText(), "\r\n");
    // Two of the records are usable, each giving a heading and one frame.
    ASSERT_EQ(lines.size(), 4u) << DumpText();
    EXPECT_EQ(lines[0], "<<<<<<<<<<<<20240301_090507>>>>>>>>>>>>>>");
    EXPECT_EQ(lines[1], "Failed to retrieve symbol information: 0x1234");
    // This record's time is 7 seconds after the epoch, whose local date depends on the time zone,
    // so only the form is checked.
    EXPECT_TRUE(std::regex_match(lines[2], kTimeStamp));
    EXPECT_EQ(lines[3], "Failed to retrieve symbol information: 0x30");   // module base 16 + offset 0x20
}

TEST_F(VywCrushDumperTest, TheMessageDumperShowsTheStackInAnOkBox)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    // Message boxes go to the scripted back end, where the test can read them without anybody
    // pressing OK.
    ScopedUiBackEnd scoped(backEnd);
    CONTEXT context;
    RtlCaptureContext(&context);
    // There is no exception record here: the dumper has to manage with the context alone, which
    // describes this test's own stack.
    const EXCEPTION_POINTERS pointers{nullptr, &context};
    Vy::VywCrushMessageDumper dumper;
    dumper.OnDump(&pointers);

    const auto messages = backEnd->GetMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, MB_OK);
    const std::string text = CString(messages[0].text).ToUtf8();
    EXPECT_FALSE(std::regex_search(text, kTimeStamp));
    EXPECT_NE(text.find("TheMessageDumperShowsTheStackInAnOkBox"), std::string::npos) << text;
}

} // namespace

namespace {

// A crash file that cannot be written (a folder stands in its place): the
// report must not vanish without a word.
class UnwritableCrashFile : public VywCrushDumperTest
{
protected:
    // The base class has to go first because it chooses and creates m_dir. Making dump.txt a
    // folder also makes its parents, so the journal beside it can still be written.
    void SetUp() override
    {
        VywCrushDumperTest::SetUp();
        fs::create_directories(m_dir / "settings" / "deeper" / "dump.txt");
    }
    std::string Journal() const { return (m_dir / "settings" / "deeper" / "dump.txt.pending").string(); }
};

TEST_F(UnwritableCrashFile, AnUncaughtExceptionsReportGoesToTheErrorStreamWithTheFileNamed)
{
    // Called directly and never installed, so the report is made in this process, where the
    // captured error stream can be read.
    Vy::VywCrushFileDumper dumper(DumpPath().c_str());
    CONTEXT context;
    RtlCaptureContext(&context);
    const EXCEPTION_POINTERS pointers{nullptr, &context};
    testing::internal::CaptureStderr();
    dumper.OnDump(&pointers);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(CString(DumpPath().c_str()).ToUtf8()), std::string::npos) << error;
    // Searched for rather than matched, because the heading stands among other lines of the
    // message.
    EXPECT_TRUE(std::regex_search(error, kTimeStamp)) << error;
    EXPECT_NE(error.find("AnUncaughtExceptionsReportGoesToTheErrorStreamWithTheFileNamed"), std::string::npos) << error;
}

TEST_F(UnwritableCrashFile, RecordedCrashesStayRecordedUntilTheirReportIsWritten)
{
    std::ofstream(Journal(), std::ios::binary) << "CRASH 1709283907 11\nA 1234\nEND\n";

    testing::internal::CaptureStderr();
    // This start finds a record but cannot file its report. The report goes to the error stream,
    // and the journal must survive so that a later start can try again.
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(DumpPath().c_str()));
    Vy::VywCrushDumper::SetCrushDumpHandler(nullptr);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("Failed to retrieve symbol information: 0x1234"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(Journal()));

    // Once the crash file can be written, the next start files the report.
    fs::remove(m_dir / "settings" / "deeper" / "dump.txt");
    Vy::VywCrushDumper::SetCrushDumpHandler(std::make_shared<Vy::VywCrushFileDumper>(DumpPath().c_str()));
    const std::vector<std::string> lines = Lines(DumpText(), "\r\n");
    // One heading and one frame: the failed attempt neither lost the record nor doubled it.
    ASSERT_EQ(lines.size(), 2u) << DumpText();
    EXPECT_TRUE(std::regex_match(lines[0], kTimeStamp));
    EXPECT_EQ(lines[1], "Failed to retrieve symbol information: 0x1234");
}

} // namespace
