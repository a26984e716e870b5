// The multimedia clock: milliseconds for animations, fades and time budgets.
//
// timeGetTime counts milliseconds of a steady clock (never set back, not
// moved by changes of the wall-clock time) and wraps around after 2^32 ms
// (about 49.7 days), as on Windows, so callers take differences of two
// readings in unsigned arithmetic. The clock here always has a resolution of
// one millisecond or better: timeBeginPeriod and timeEndPeriod accept every
// period from 1 ms up and change nothing. Thread-safe; nothing throws.
#pragma once

#include "platform/win32/WinTypes.h"

using MMRESULT = UINT;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

DWORD timeGetTime();
// TIMERR_NOERROR for a period of at least 1 ms, TIMERR_NOCANDO for 0.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);
