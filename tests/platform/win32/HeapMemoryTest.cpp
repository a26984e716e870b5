// Huge-page advice covers exactly the whole pages inside a block, and the heap
// keeps blocks below the chosen size instead of mapping each on its own.
#include "platform/win32/HeapMemory.h"

#include <gtest/gtest.h>

#include <omp.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

namespace {

bool SystemOffersHugePagesOnAdvice()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

// Whether the mapping that holds `address` carries the huge-page advice
// ("hg" among its flags in /proc/self/smaps): 1 or 0, and -1 when no mapping
// holds it. The mapping is found by its range, not by its start: the kernel
// merges a part of the block that keeps the plain flags with a neighbouring
// anonymous mapping of the same flags (many of them under the sanitizers).
int AdvisedMappingAt(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        if (dash != std::string::npos && dash > 0 && space != std::string::npos && space > dash &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const std::uintptr_t start = std::stoull(line.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = start <= address && address < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" hg ") != std::string::npos ? 1 : 0;
    }
    return -1;
}

TEST(HeapMemory, HugePagesAreAdvisedForTheWholePagesInsideTheBlockOnly)
{
    if (!SystemOffersHugePagesOnAdvice())
        GTEST_SKIP() << "the system gives no huge pages on advice";
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t length = 8 * page;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);

    // A block from the middle of page 0 to the middle of page 6: pages 1-5
    // are whole inside it; pages 0 and 6 hold bytes outside the block.
    AdviseHugePages(reinterpret_cast<void*>(base + page / 2), 6 * page);
    EXPECT_EQ(AdvisedMappingAt(base), 0);
    EXPECT_EQ(AdvisedMappingAt(base + page), 1);
    EXPECT_EQ(AdvisedMappingAt(base + 6 * page), 0);

    // Less than a whole page advises nothing (and touches no neighbour).
    AdviseHugePages(reinterpret_cast<void*>(base + 6 * page + 1), page);
    EXPECT_EQ(AdvisedMappingAt(base + 6 * page), 0);
    munmap(mapped, length);
}

TEST(HeapMemory, BlocksBelowTheChosenSizeComeFromTheHeap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps no such statistics";
#endif
    KeepFreedHeapMemory(32 << 20);
    const std::size_t mappedBefore = mallinfo2().hblks;
    void* block = std::malloc(std::size_t(8) << 20);   // by default a mapping of its own
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
    std::free(block);

    void* large = std::malloc(std::size_t(40) << 20);   // above the size: still mapped alone
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
    std::free(large);
}

// The heaps the C library keeps for its threads (malloc_info's <heap> entries).
int HeapCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++heaps;
    std::free(text);
    return heaps;
}

// Threads that allocate at the same time share at most the given number of
// heaps, each of which reserves address space of its own. (In a child
// process: the setting is for the whole process.)
TEST(HeapMemoryDeathTest, ThreadsShareAtMostTheAllowedHeaps)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer has its own allocator";
#endif
    EXPECT_EXIT(
        {
            LimitHeapArenas(2);
            std::vector<std::thread> threads;
            std::atomic<int> ready{0};
            std::atomic<bool> done{false};
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&] {
                    // Written to, so that the block is really had.
                    volatile char* block = static_cast<char*>(std::malloc(100000));
                    block[0] = 1;
                    ++ready;
                    while (!done)
                        std::this_thread::yield();
                    std::free(const_cast<char*>(block));
                });
            while (ready < 8)
                std::this_thread::yield();
            const int heaps = HeapCount();
            done = true;
            for (std::thread& t : threads)
                t.join();
            std::_Exit(heaps <= 2 ? 0 : heaps);
        },
        ::testing::ExitedWithCode(0), "");
}

// The stack size of the calling thread.
std::size_t OwnStackSize()
{
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

// After LimitThreadStacks(size): 0 when a standard thread and the threads of
// an OpenMP team all got stacks of that size, a code saying what did not.
int StackSizesAfterTheLimit(std::size_t size)
{
    if (!LimitThreadStacks(size))
        return 10;
    std::size_t own = 0;
    std::thread([&] { own = OwnStackSize(); }).join();
    if (own != size)
        return 11;
    std::atomic<int> others{0};
    std::atomic<int> wrong{0};
#pragma omp parallel num_threads(4)
    if (omp_get_thread_num() != 0) {
        ++others;
        if (OwnStackSize() != size)
            ++wrong;
    }
    return others > 0 && wrong == 0 ? 0 : 12;
}

// Threads started after the limit, by the standard library or as an OpenMP
// team, get stacks of the given size, whatever the stack limit. (In a child
// process: the setting is for the whole process.)
TEST(HeapMemoryDeathTest, ThreadsStartedAfterwardsGetStacksOfTheGivenSize)
{
    EXPECT_EXIT(std::_Exit(StackSizesAfterTheLimit(std::size_t(1) << 20)), ::testing::ExitedWithCode(0), "");
}

} // namespace
