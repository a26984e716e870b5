// Named shared memory and named mutexes: what the system uses of Windows'
// named file mappings and mutexes to share a small record with another
// program (the DICOM converters).
//
// Both live in the machine's name space of POSIX shared memory and
// semaphores (Boost.Interprocess), under the names given, and outlive the
// processes that made them until they are removed. So the side that owns a
// run removes what a crashed run may have left, creates fresh objects
// before the other program starts and removes them afterwards (Create and
// Remove); the other side only opens them (Open). A mutex left held by a
// process that died stays held: every lock has a timeout.
//
// Objects are made with read and write access for the owner only. Names are
// plain words (no '/').
//
// NamedSharedMemory maps the whole block for reading and writing while the
// object lives; removing the name does not unmap it. NamedMutex::LockFor
// waits at most the time given.
//
// Thread-safe as their POSIX counterparts: one object may be used by
// several threads, but its lock is a process-wide binary semaphore (a thread
// that locks twice waits for itself). Nothing throws except std::bad_alloc.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

class NamedSharedMemory {
public:
    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    // Removes any block of that name, then makes a new one of `size` bytes,
    // all zero, and maps it. Null when it cannot be made (another user's
    // block of that name cannot be removed, for example).
    static std::unique_ptr<NamedSharedMemory> Create(const std::string& name, std::size_t size);
    // Maps the existing block; null when there is none or its size is not
    // `size`.
    static std::unique_ptr<NamedSharedMemory> Open(const std::string& name, std::size_t size);
    // Removes the name (mappings stay valid); false when there was none or it
    // could not be removed.
    static bool Remove(const std::string& name);

    void* Data() const { return m_pData; }
    std::size_t Size() const { return m_size; }

private:
    struct Impl;
    explicit NamedSharedMemory(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
    void* m_pData = nullptr;
    std::size_t m_size = 0;
};

// A lock that one process holds at a time, released when the holder lets it
// go or ends, however it ends (an exclusive flock on a file named after it in
// /dev/shm, beside the shared objects). It tells a process whether another
// one is using a set of named objects right now. TryAcquire does not wait:
// null when another holder has it or the lock file cannot be opened. Two
// acquisitions in one process exclude each other too.
class NamedRunLock {
public:
    ~NamedRunLock();
    NamedRunLock(const NamedRunLock&) = delete;
    NamedRunLock& operator=(const NamedRunLock&) = delete;

    static std::unique_ptr<NamedRunLock> TryAcquire(const std::string& name);

private:
    explicit NamedRunLock(int fd) : m_fd(fd) {}
    int m_fd;
};

class NamedMutex {
public:
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Removes any mutex of that name, then makes a new, unlocked one. Null
    // when it cannot be made.
    static std::unique_ptr<NamedMutex> Create(const std::string& name);
    // Opens the existing mutex; null when there is none.
    static std::unique_ptr<NamedMutex> Open(const std::string& name);
    static bool Remove(const std::string& name);

    // Locks, waiting at most `timeout`; false when it stayed locked that long
    // (or the wait failed).
    bool LockFor(std::chrono::milliseconds timeout);
    void Unlock();

private:
    struct Impl;
    explicit NamedMutex(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};
