// The healing program's allocation policy: the global operator new it links
// must keep the standard's promises (usable blocks of any size, the new
// handler asked before std::bad_alloc) while advising huge pages for large
// blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "app/heal/HealMemory.h"

namespace {

int g_handlerCalls = 0;

void CountAndGiveUp()
{
    ++g_handlerCalls;
    std::set_new_handler(nullptr);
}

TEST(HealMemory, BlocksOfEverySizeAreUsableAndAnImpossibleOneAsksTheHandlerThenThrows)
{
    KeepFreedMemoryForReuse();
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4) << 20, std::size_t(64) << 20})
    {
        const std::unique_ptr<unsigned char[]> block(new unsigned char[size + 1]);
        ASSERT_NE(nullptr, block.get());
        std::memset(block.get(), 0xA5, size + 1);
        EXPECT_EQ(0xA5, block[size]) << size;
    }
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);

    // Every ordinary form goes back through its own delete, sized or not (an
    // address sanitizer build reports a block freed by another allocator).
    delete new int(7);
    delete[] new int[9];
    ::operator delete(::operator new(24), std::size_t(24));
    ::operator delete[](::operator new[](24), std::size_t(24));
    void* quiet = ::operator new(16, std::nothrow);
    ASSERT_NE(nullptr, quiet);
    ::operator delete(quiet, std::nothrow);
    void* quietArray = ::operator new[](16, std::nothrow);
    ASSERT_NE(nullptr, quietArray);
    ::operator delete[](quietArray, std::nothrow);

    g_handlerCalls = 0;
    std::set_new_handler(&CountAndGiveUp);
    // (volatile: the size is not to be judged at compile time)
    volatile std::size_t impossible = std::numeric_limits<std::size_t>::max() - 4096;
    void* never = nullptr;
    EXPECT_THROW(never = ::operator new(impossible), std::bad_alloc);
    EXPECT_EQ(nullptr, never);
    EXPECT_EQ(1, g_handlerCalls);
    std::set_new_handler(nullptr);
    volatile std::size_t stillImpossible = impossible;
    EXPECT_EQ(nullptr, ::operator new(stillImpossible, std::nothrow));   // no handler: null, not a throw
}

} // namespace
