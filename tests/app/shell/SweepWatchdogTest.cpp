// The bound on the sweep's cases: a case that does not end, and one that
// crashes, ends the test program with the case's name on stderr.
#include "tests/support/HangWatchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

constexpr const char* kCase = "DeleteShapeCommand \\(32789\\) in MeshView on Selection, answer defaults";
constexpr const char* kCaseText = "DeleteShapeCommand (32789) in MeshView on Selection, answer defaults";

// The pattern of a line naming the case (built with +=: g++ 12 at -O2 sees an
// out-of-bounds copy in string's operator+ on a temporary that is not there).
std::string CaseLine(const char* head, const char* tail = "")
{
    std::string line(head);
    line += kCase;
    line += tail;
    return line;
}

// A store into a page mapped without access faults for real in every build.
// A store through null would not do here: UBSan's own check stops the
// sanitized build before the fault, so the handler under test never runs.
void StoreIntoAPageWithoutAccess()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    *static_cast<volatile int*>(page) = 1;
}

void Crash(bool fault)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    watchdog.NameCrashes();
    const auto running = watchdog.Start(kCaseText);
    if (fault) {
        StoreIntoAPageWithoutAccess();
    }
    std::raise(SIGABRT);
}

} // namespace

TEST(SweepWatchdog, ACrashNamesTheCaseInProgress)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Crash(true), CaseLine("CRASH: signal 11 in "));
    EXPECT_DEATH(Crash(false), CaseLine("CRASH: signal 6 in "));
}

TEST(SweepWatchdog, ACaseThatDoesNotEndIsNamedAndEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VyTest::HangWatchdog watchdog(std::chrono::seconds(1));
            const auto running = watchdog.Start(kCaseText);
            std::this_thread::sleep_for(std::chrono::seconds(30 * VyTest::kSanitizerSlowdown));
        },
        ::testing::ExitedWithCode(1), CaseLine("HANG: ", " did not end within"));
}

TEST(SweepWatchdog, ACrashBetweenCasesNamesNone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
            watchdog.NameCrashes();
            {
                const auto running = watchdog.Start(kCaseText);
            }
            std::raise(SIGABRT);
        },
        ::testing::Not(::testing::HasSubstr("CRASH")));
}
