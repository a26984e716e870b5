#include "platform/win32/SystemInfo.h"

#include <unistd.h>

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (!info)
        return;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
}
