/*
 * Takes its time from the steady clock and answers the two period calls from their argument alone,
 * so no state is kept between calls.
 */
#include "platform/win32/TimeApi.h"

#include <chrono>

DWORD timeGetTime()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    // Keeps the low 32 bits: 4294967297 ms reads as 1.
    return static_cast<DWORD>(static_cast<unsigned long long>(ms));
}

MMRESULT timeBeginPeriod(UINT uPeriod)
{
    return uPeriod >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeEndPeriod(UINT uPeriod)
{
    return uPeriod >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}
