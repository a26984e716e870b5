#include "app/heal/HealMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Blocks from this size on are asked to be backed by huge pages.
constexpr std::size_t kHugePageBlock = std::size_t(4) << 20;

// Asks for huge pages under the whole pages of the block. Where the kernel
// offers none (or refuses), nothing changes: the answer is not needed.
void AdviseHugePages(void* block, std::size_t size)
{
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + size) / page * page;
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

void KeepFreedMemoryForReuse()
{
    // 32 MiB is the largest threshold the allocator accepts on 64-bit
    // systems; larger blocks stay separate mappings.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

// The global allocation of a program linked with this file: the C library's
// malloc (so the library's operator delete, free, releases it), with huge
// pages asked for large blocks.
void* operator new(std::size_t size)
{
    for (;;)
    {
        if (void* block = std::malloc(size == 0 ? 1 : size))
        {
            if (size >= kHugePageBlock)
                AdviseHugePages(block, size);
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
