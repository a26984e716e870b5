// The bound on the sweep's cases: a case that does not end, and one that
// crashes, ends the test program with the case's name on stderr.
#include "tests/support/HangWatchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

constexpr const char* kCase = "DeleteShapeCommand \\(32789\\) in MeshView on Selection, answer defaults";
constexpr const char* kCaseText = "DeleteShapeCommand (32789) in MeshView on Selection, answer defaults";

void Crash(bool nullWrite)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    watchdog.NameCrashes();
    const auto running = watchdog.Start(kCaseText);
    if (nullWrite) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    std::raise(SIGABRT);
}

} // namespace

TEST(SweepWatchdog, ACrashNamesTheCaseInProgress)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Crash(true), std::string("CRASH: signal 11 in ") + kCase);
    EXPECT_DEATH(Crash(false), std::string("CRASH: signal 6 in ") + kCase);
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
        ::testing::ExitedWithCode(1), std::string("HANG: ") + kCase + " did not end within");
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
