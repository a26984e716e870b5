#include "app/heal/HealMemory.h"

#include "platform/win32/HeapMemory.h"

#include <oneapi/tbb/global_control.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Blocks from this size on are asked to be backed by huge pages.
constexpr std::size_t kHugePageBlock = std::size_t(4) << 20;
// Blocks from this size on have mappings of their own (KeepFreedHeapMemory).
constexpr std::size_t kOwnMappingBlock = std::size_t(1) << 20;

// The limit on the address space, 0 for none (read once, at the start).
std::atomic<std::size_t> g_addressSpaceLimit{0};
std::atomic<std::size_t> g_refusedBytes{0};

} // namespace

std::size_t LastRefusedAllocation()
{
    return g_refusedBytes.load();
}

void KeepFreedMemoryForReuse()
{
    // Blocks from 1 MiB on get mappings of their own, given back when they
    // are freed. Kept in the heap (up to 32 MiB, the most the allocator
    // takes), the large buffers of one phase (the distance tree's arrays,
    // marching cubes' triangle buffers, the grouping's tables) stayed counted
    // through every later phase: a quarter of the peak on a holed part at
    // resolution 500, for no time gained there.
    KeepFreedHeapMemory(static_cast<int>(kOwnMappingBlock));
    // Few heaps, however many threads allocate: each reserves 64 MiB.
    LimitHeapArenas(std::clamp(omp_get_num_procs(), 1, kMaxHeapArenas));
    // Stacks of their size for the threads started from here on; the task
    // pool sets the size of its workers' stacks itself. (Made once, kept
    // until the process ends.)
    LimitThreadStacks(kThreadStackBytes);
    static const tbb::global_control taskPoolStacks(tbb::global_control::thread_stack_size, kThreadStackBytes);
    g_addressSpaceLimit = AddressSpaceLimit();
}

// The global allocation of a program linked with this file: the C library's
// malloc, with huge pages asked for large blocks. The whole matching set of
// the ordinary forms is replaced (throwing and nothrow news, every delete
// that frees them, sized or not), so a block always goes back to the
// allocator it came from; the over-aligned forms stay the library's, as a
// pair of their own.
namespace {

// Whether a block of the size leaves the headroom below the address-space
// limit (always, without a limit).
bool LeavesHeadroom(std::size_t size) noexcept
{
    const std::size_t limit = g_addressSpaceLimit.load(std::memory_order_relaxed);
    if (limit == 0 || size < kOwnMappingBlock)
        return true;
    const std::size_t mapped = MappedBytes();
    return mapped <= limit && size <= limit - mapped && limit - mapped - size >= kAddressSpaceHeadroom;
}

void* AllocateBlock(std::size_t size) noexcept
{
    if (!LeavesHeadroom(size))
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block && size >= kHugePageBlock)
        AdviseHugePages(block, size);
    return block;
}

} // namespace

void* operator new(std::size_t size)
{
    for (;;)
    {
        if (void* block = AllocateBlock(size))
            return block;
        g_refusedBytes = size;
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

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return ::operator new(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
