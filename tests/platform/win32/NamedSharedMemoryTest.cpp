// Named shared memory, named mutexes with timed locks, and the run lock:
// what the converter protocol shares with another process.
#include "platform/win32/NamedSharedMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Names of this test program alone, so that nothing else on the machine
// meets them.
std::string Name(const char* what) { return std::string("OrvathTest_") + what + "_" + std::to_string(::getpid()); }

TEST(NamedSharedMemory, CreateReplacesWhatWasLeftWithZerosAndOpenSharesIt)
{
    const std::string name = Name("memory");
    {
        auto stale = NamedSharedMemory::Create(name, 12);
        ASSERT_TRUE(stale);
        std::memset(stale->Data(), 0x7F, 12);
    }
    auto fresh = NamedSharedMemory::Create(name, 12);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(static_cast<const unsigned char*>(fresh->Data())[11], 0);
    auto other = NamedSharedMemory::Open(name, 12);
    ASSERT_TRUE(other);
    static_cast<unsigned char*>(fresh->Data())[5] = 42;
    EXPECT_EQ(static_cast<const unsigned char*>(other->Data())[5], 42);
    EXPECT_FALSE(NamedSharedMemory::Open(name, 16));   // another size is not the record
    EXPECT_TRUE(NamedSharedMemory::Remove(name));
    EXPECT_FALSE(NamedSharedMemory::Open(name, 12));
    EXPECT_EQ(static_cast<const unsigned char*>(other->Data())[5], 42);   // mappings outlive the name
}

TEST(NamedMutex, ALockHeldElsewhereTimesOutAndCreateStartsUnlocked)
{
    const std::string name = Name("mutex");
    {
        auto held = NamedMutex::Create(name);
        ASSERT_TRUE(held);
        ASSERT_TRUE(held->LockFor(std::chrono::milliseconds(0)));
        // Left locked, as by a process that died holding it.
    }
    auto opened = NamedMutex::Open(name);
    ASSERT_TRUE(opened);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(opened->LockFor(std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    auto fresh = NamedMutex::Create(name);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->LockFor(std::chrono::milliseconds(50)));
    fresh->Unlock();
    EXPECT_TRUE(NamedMutex::Remove(name));
    EXPECT_FALSE(NamedMutex::Open(name));
}

TEST(NamedRunLock, OneHolderAtATime)
{
    const std::string name = Name("run");
    {
        auto first = NamedRunLock::TryAcquire(name);
        ASSERT_TRUE(first);
        EXPECT_FALSE(NamedRunLock::TryAcquire(name));
    }
    EXPECT_TRUE(NamedRunLock::TryAcquire(name));
    EXPECT_FALSE(NamedRunLock::TryAcquire("a/b"));
    ::unlink(("/dev/shm/" + name + ".lock").c_str());
}

} // namespace
