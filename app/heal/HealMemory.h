#pragma once
// The allocator policy of a process that heals meshes. The healing road
// builds and drops large arrays phase after phase (volumes, edge tables,
// octrees, meshes of millions of triangles); by default the C library gives
// each block above 128 KiB its own fresh mapping and returns it to the system
// when it is freed, so every phase pays again for the first touch of every
// page, one small page at a time.
//
// KeepFreedMemoryForReuse makes blocks below 1 MiB come from the heap and
// keeps freed heap memory in the process, to be handed out again without new
// page faults; larger blocks are mapped on their own and given back when
// freed (kept, they stayed counted in the peak through every later phase).
// It also bounds the address space the process reserves and does not use,
// which a limit on the address space (ulimit -v) counts all the same: the
// threads share at most kMaxHeapArenas heaps (every heap reserves 64 MiB
// however little it holds; the healing's threads, measured with one heap
// each and with one or two for all, ran as fast), and every thread started
// afterwards, the task pool's workers included, gets a stack of
// kThreadStackBytes instead of the stack limit's 8 MiB (the parallel loops'
// teams, several at once, the progress dialogs and the task pool start
// about three threads per processor; the most any of them was seen to use
// is a tenth of the size). Call it once from main, before the work starts;
// it changes only the C library's and the task pool's settings (settings
// they refuse stay as they were).
//
// A program linked with HealMemory.cpp (any caller of the function above
// pulls it in) also gets its global operator new: the C library's malloc,
// with huge pages advised (madvise MADV_HUGEPAGE) under blocks of 4 MiB and
// more, so that the first touch of a large array faults 2 MiB at a time. It
// keeps the standard's promises (a distinct block for size 0, the new handler
// asked before std::bad_alloc); it replaces the nothrow forms and every
// matching operator delete too (free), so no block is freed by another
// allocator than its own (the over-aligned forms stay the library's pair). Where the kernel offers no huge pages the advice changes nothing.
// The peak memory is the same (a huge page is only taken where the array is
// written); what is freed stays counted until the process ends.

#include <cstddef>

// A program linked with this file keeps, under a limit on its address space
// (ulimit -v), kAddressSpaceHeadroom of it free from its large blocks: its
// operator new refuses a block of 1 MiB and more that would leave less. The
// stacks of threads started later, and the heaps' growth, then still find
// room, so that memory running out shows as std::bad_alloc, which the job
// tells, rather than as a thread that cannot start: the OpenMP run time ends
// the process then, with a line of its own.
inline constexpr std::size_t kAddressSpaceHeadroom = std::size_t(64) << 20;

// The size of the last block operator new could not have (0: none yet), so
// that the user can be told what was asked when memory ran out.
std::size_t LastRefusedAllocation();

inline constexpr int kMaxHeapArenas = 2;
inline constexpr std::size_t kThreadStackBytes = std::size_t(2) << 20;

void KeepFreedMemoryForReuse();
