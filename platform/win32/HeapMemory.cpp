/*
 * Adjusts the process's allocator and thread stacks, reads its address-space figures, and passes
 * paging advice to the kernel. The settings are process-wide and affect later allocations and
 * threads, so they belong before the work they are meant for. Both advice functions go through
 * AdviseWholePages, which ignores the result of madvise.
 */
#include "platform/win32/HeapMemory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <malloc.h>

void KeepFreedHeapMemory(int ownMappingFrom) noexcept
{
    mallopt(M_MMAP_THRESHOLD, ownMappingFrom);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

void LimitHeapArenas(int arenas) noexcept
{
    mallopt(M_ARENA_MAX, arenas);
}

bool LimitThreadStacks(std::size_t bytes) noexcept
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    // The default changes only in the second call, so a size refused by the first leaves it
    // untouched.
    const bool set = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                     pthread_setattr_default_np(&attributes) == 0;
    pthread_attr_destroy(&attributes);
    return set;
}

std::size_t AddressSpaceLimit() noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t MappedBytes() noexcept
{
    // The first number of statm is the size of the mappings, in pages.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    std::size_t pages = 0;
    // Stops at the first non-digit: "2500 310" gives 2500 pages, or 10,240,000 bytes with 4 KiB
    // pages. A failed read returns -1, so the loop is skipped and the result is 0.
    for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<std::size_t>(text[i] - '0');
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

namespace {

// madvise over the whole pages inside [block, block + size).
void AdviseWholePages(void* block, std::size_t size, int advice) noexcept
{
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    // Rounds the start up and the end down, so memory sharing a page with neighbours is left out.
    // With 4096-byte pages, address 5000 and size 10000 give 8192 to 12288, one page; a block
    // holding no whole page gives no call.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + size) / page * page;
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, advice);
}

} // namespace

void AdviseHugePages(void* block, std::size_t size) noexcept
{
    AdviseWholePages(block, size, MADV_HUGEPAGE);
}

void TouchPages(void* block, std::size_t size) noexcept
{
#ifdef MADV_POPULATE_WRITE
    AdviseWholePages(block, size, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}
