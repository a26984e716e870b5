/*
 * Fills Windows-style processor, page-size and memory structures from sysconf, with a fallback
 * value or a FALSE result where sysconf has no figure.
 */
#include "platform/win32/SystemInfo.h"

#include <unistd.h>

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (!info)
        return;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it has no answer; cast straight to DWORD that would be a huge count,
    // so callers get 1 instead.
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    if (!status)
        return FALSE;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long available = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return FALSE;
    status->ullTotalPhys = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    status->ullAvailPhys = available > 0 ? static_cast<uint64_t>(available) * static_cast<uint64_t>(pageSize) : 0;
    return TRUE;
}
