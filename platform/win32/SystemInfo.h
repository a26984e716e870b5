// The part of the Windows system information that the system reads.
//
// dwNumberOfProcessors is the number of logical processors online in the
// machine (not limited by the process's CPU affinity, as on Windows);
// dwPageSize the memory page size. Thread-safe; nothing throws.
#pragma once

#include "platform/win32/WinTypes.h"

#include <cstdint>

struct SYSTEM_INFO
{
    DWORD dwPageSize = 0;
    DWORD dwNumberOfProcessors = 0;
};

void GetSystemInfo(SYSTEM_INFO* info);

// The machine's memory: ullTotalPhys the physical memory installed,
// ullAvailPhys what is free now (both in bytes).
struct MEMORYSTATUSEX
{
    uint64_t ullTotalPhys = 0;
    uint64_t ullAvailPhys = 0;
};

// FALSE when the figures cannot be had.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
