/*
 * Checks that timeGetTime counts forward in milliseconds and that timer periods are accepted from
 * 1 upwards.
 */
#include "platform/win32/TimeApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(TimeApi, TimeGetTimeCountsMillisecondsAndNeverGoesBack)
{
    const DWORD start = timeGetTime();
    DWORD previous = start;
    for (int i = 0; i < 1000; ++i) {
        const DWORD now = timeGetTime();
        EXPECT_LE(static_cast<DWORD>(now - start), 5000u);
        EXPECT_GE(static_cast<DWORD>(now - previous), 0u);
        // The unsigned difference allows for the counter's wrap: from 0xFFFFFFFF to 0 it is 1 and
        // passes, while one step back gives 0xFFFFFFFF and fails.
        EXPECT_LT(static_cast<DWORD>(now - previous), 0x80000000u) << "went back";
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const DWORD elapsed = timeGetTime() - start;
    EXPECT_GE(elapsed, 40u) << "milliseconds, not a coarser unit";
    EXPECT_LT(elapsed, 10000u) << "milliseconds, not a finer unit";
}

TEST(TimeApi, PeriodsOfOneMillisecondAndMoreAreAccepted)
{
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}
