// The progress record shared with a running converter, and the lock that
// guards it.
//
// SharedMemData is the record of the converter protocol: 12 bytes, three
// little-endian 32-bit integers (current, total, cancel), no header. It lives
// in the named shared memory "SLICEDUMP_SHARED_FILE" and is guarded by the
// named mutex "SLICEDUMP_SHARED_FILE_MUTEX".
//
// Vy::SharedMemory<T> holds the mapping and the mutex of one such record.
// The side that owns a run makes them with Create, which first removes
// whatever a crashed run left under those names (a stale cancel flag, a
// mutex still held by a dead converter) and gives a zeroed record; it removes
// both names again when it is destroyed. The converter side uses Open, which
// finds the objects the owner made and removes nothing.
//
// Lock waits at most the time given for the mutex and returns the accessor,
// which owns the mutex while it lives (one read and write of the record);
// empty on a time-out. Held by shared pointers; an accessor keeps its record
// alive. A record is used by one thread at a time; the mutex excludes the
// other process.
#pragma once

#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class NamedMutex;
class NamedSharedMemory;

namespace VyDicom {

struct SharedMemData
{
    int32_t current = 0; // work done so far (written by the converter)
    int32_t total = 0;   // work to do; 0 leaves the progress bar as it was
    int32_t cancel = 0;  // 1 when the user pressed Stop (written by the program)
};
static_assert(sizeof(SharedMemData) == 12, "the shared record is exactly 12 bytes");
static_assert(std::endian::native == std::endian::little, "the shared record is little-endian");

inline constexpr const char* kSharedMemoryName = "SLICEDUMP_SHARED_FILE";
inline constexpr const char* kSharedMutexName = "SLICEDUMP_SHARED_FILE_MUTEX";

} // namespace VyDicom

namespace Vy {

// The untyped block behind SharedMemory<T>.
class SharedMemoryBlock
{
public:
    class Accessor
    {
    public:
        Accessor(std::shared_ptr<SharedMemoryBlock> block);
        ~Accessor();
        Accessor(const Accessor&) = delete;
        Accessor& operator=(const Accessor&) = delete;
        void* Data() const;

    private:
        std::shared_ptr<SharedMemoryBlock> m_block;
    };

    ~SharedMemoryBlock();
    static std::shared_ptr<SharedMemoryBlock> Create(const std::string& name, const std::string& mutexName, size_t size);
    static std::shared_ptr<SharedMemoryBlock> Open(const std::string& name, const std::string& mutexName, size_t size);
    // The accessor, or empty on a time-out.
    static std::shared_ptr<Accessor> Lock(const std::shared_ptr<SharedMemoryBlock>& block,
                                          std::chrono::milliseconds timeout);

private:
    SharedMemoryBlock() = default;

    std::unique_ptr<NamedSharedMemory> m_memory;
    std::unique_ptr<NamedMutex> m_mutex;
    std::string m_name;
    std::string m_mutexName;
    bool m_bOwner = false;
};

template <class T>
class SharedMemory
{
public:
    class CAccessor
    {
    public:
        explicit CAccessor(std::shared_ptr<SharedMemoryBlock::Accessor> accessor) : m_accessor(std::move(accessor)) {}
        T* operator->() const { return static_cast<T*>(m_accessor->Data()); }
        T& operator*() const { return *operator->(); }

    private:
        std::shared_ptr<SharedMemoryBlock::Accessor> m_accessor;
    };

    static std::shared_ptr<SharedMemory> Create(const std::string& name, const std::string& mutexName)
    {
        return Wrap(SharedMemoryBlock::Create(name, mutexName, sizeof(T)));
    }
    static std::shared_ptr<SharedMemory> Open(const std::string& name, const std::string& mutexName)
    {
        return Wrap(SharedMemoryBlock::Open(name, mutexName, sizeof(T)));
    }

    std::shared_ptr<CAccessor> Lock(std::chrono::milliseconds timeout)
    {
        std::shared_ptr<SharedMemoryBlock::Accessor> accessor = SharedMemoryBlock::Lock(m_block, timeout);
        return accessor ? std::make_shared<CAccessor>(std::move(accessor)) : nullptr;
    }

private:
    static std::shared_ptr<SharedMemory> Wrap(std::shared_ptr<SharedMemoryBlock> block)
    {
        if (!block)
            return nullptr;
        auto memory = std::shared_ptr<SharedMemory>(new SharedMemory);
        memory->m_block = std::move(block);
        return memory;
    }

    std::shared_ptr<SharedMemoryBlock> m_block;
};

} // namespace Vy

namespace VyDicom {

// The record's name for one run: kSharedMemoryName + "_" + a random tag of
// the process + "_" + a number counted in it, so that no two runs on the machine
// share a record (a Stop in one run never reaches another run's converter).
// The program passes it to the converter as "-progress=<name>"; the mutex
// is that name + "_MUTEX".
std::string NewConverterRecordName();
std::string ConverterMutexName(const std::string& recordName);

// The converter record of a run: with create true, fresh objects under the
// names (see above); otherwise the existing ones. recordName empty: the
// protocol's fixed names kSharedMemoryName and kSharedMutexName (a converter
// started without "-progress="). Empty when they cannot be made or opened,
// or when size is not 12.
std::shared_ptr<Vy::SharedMemory<SharedMemData>> OpenConverterSharedMemory(bool create, uint32_t size,
                                                                           const std::string& recordName = {});

} // namespace VyDicom
