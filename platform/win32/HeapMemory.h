// The allocator settings and memory advice of a process that builds and
// drops large arrays phase after phase, where a Windows program would pick
// its heap's policy and ask for large pages.
//
// KeepFreedHeapMemory makes blocks below `ownMappingFrom` bytes come from the
// C library's heap instead of mappings of their own, and keeps freed heap
// memory in the process (mallopt M_MMAP_THRESHOLD, M_TRIM_THRESHOLD), so that
// later blocks reuse pages already touched. Settings the C library refuses
// (it takes at most 32 MiB on 64-bit systems) stay as they were.
//
// LimitHeapArenas lets the C library keep at most `arenas` heaps for its
// threads (mallopt M_ARENA_MAX; by default it makes one for each of up to
// eight times as many threads as the machine has processors). Each thread's
// heap reserves 64 MiB of address space up front, used or not, so the bound
// keeps the address space of a process with many threads near what it uses.
//
// LimitThreadStacks gives every thread started afterwards without a stack
// size of its own (std::thread, the OpenMP run time's teams) a stack of
// `bytes` instead of the stack limit's size (8 MiB by default); each stack
// reserves its whole size up front. False when the system refused (nothing
// changed then).
//
// AddressSpaceLimit is the process's limit on its address space (RLIMIT_AS,
// ulimit -v) in bytes, 0 when there is none; MappedBytes what it has mapped
// now (VmSize), 0 when the system does not say.
//
// AdviseHugePages asks the system to back the whole pages inside
// [block, block + size) with huge pages (madvise MADV_HUGEPAGE), so that the
// first touch of a large array faults 2 MiB at a time. Where the system
// offers none, or refuses, nothing changes: the answer is not needed.
//
// TouchPages faults in the whole pages inside [block, block + size), writable
// (madvise MADV_POPULATE_WRITE), as a first write would, so that threads can
// take the first touch of a large array between them before one thread fills
// it. The contents stay as they were (fresh pages read zero). Where the system
// cannot, nothing changes: the pages are faulted in when first written.
//
// All may be called from any thread; nothing throws.
#pragma once

#include <cstddef>

void KeepFreedHeapMemory(int ownMappingFrom) noexcept;
void LimitHeapArenas(int arenas) noexcept;
bool LimitThreadStacks(std::size_t bytes) noexcept;
std::size_t AddressSpaceLimit() noexcept;
std::size_t MappedBytes() noexcept;
void AdviseHugePages(void* block, std::size_t size) noexcept;
void TouchPages(void* block, std::size_t size) noexcept;
