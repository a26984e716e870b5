/*
 * Creates or opens a named shared record with a named mutex beside it, and hands out locked access
 * to it. Create marks its block as owner once both objects exist; the destructor then removes both
 * names, while a block from Open leaves them. Lock passes the held mutex to an Accessor, whose end
 * releases it. The functions at the end choose the names for a run.
 */
#include "volume/import/SharedMemory.h"

#include "platform/win32/NamedSharedMemory.h"

#include <atomic>
#include <cstdio>
#include <random>

namespace Vy {

SharedMemoryBlock::Accessor::Accessor(std::shared_ptr<SharedMemoryBlock> block) : m_block(std::move(block)) {}

// The body runs before m_block is released, so the mutex still exists here even when this is the
// last reference to the block.
SharedMemoryBlock::Accessor::~Accessor() { m_block->m_mutex->Unlock(); }

void* SharedMemoryBlock::Accessor::Data() const { return m_block->m_memory->Data(); }

SharedMemoryBlock::~SharedMemoryBlock()
{
    if (!m_bOwner)
        return;
    NamedSharedMemory::Remove(m_name);
    NamedMutex::Remove(m_mutexName);
}

std::shared_ptr<SharedMemoryBlock> SharedMemoryBlock::Create(const std::string& name, const std::string& mutexName,
                                                             size_t size)
{
    std::shared_ptr<SharedMemoryBlock> block(new SharedMemoryBlock);
    block->m_name = name;
    block->m_mutexName = mutexName;
    block->m_memory = NamedSharedMemory::Create(name, size);
    // The mutex is tried only once the memory exists. If it fails, the memory's name is removed by
    // hand below, because m_bOwner is still false and the destructor will not do it.
    block->m_mutex = block->m_memory ? NamedMutex::Create(mutexName) : nullptr;
    if (!block->m_memory || !block->m_mutex) {
        if (block->m_memory)
            NamedSharedMemory::Remove(name);
        return nullptr;
    }
    block->m_bOwner = true;
    return block;
}

std::shared_ptr<SharedMemoryBlock> SharedMemoryBlock::Open(const std::string& name, const std::string& mutexName,
                                                           size_t size)
{
    std::shared_ptr<SharedMemoryBlock> block(new SharedMemoryBlock);
    block->m_name = name;
    block->m_mutexName = mutexName;
    block->m_memory = NamedSharedMemory::Open(name, size);
    block->m_mutex = block->m_memory ? NamedMutex::Open(mutexName) : nullptr;
    if (!block->m_memory || !block->m_mutex)
        return nullptr;
    return block;
}

std::shared_ptr<SharedMemoryBlock::Accessor> SharedMemoryBlock::Lock(const std::shared_ptr<SharedMemoryBlock>& block,
                                                                     std::chrono::milliseconds timeout)
{
    // The accessor is built only after the mutex is held, since its destructor unlocks without
    // asking.
    if (!block || !block->m_mutex->LockFor(timeout))
        return nullptr;
    return std::make_shared<Accessor>(block);
}

} // namespace Vy

namespace VyDicom {

std::string NewConverterRecordName()
{
    // A random tag of this process and a count within it: unique on the
    // machine without asking the system for process ids.
    static const unsigned long long tag = [] {
        std::random_device random;
        return (static_cast<unsigned long long>(random()) << 32) ^ random();
    }();
    static std::atomic<unsigned long> counter{0};
    char text[64];
    // At most 38 characters: two underscores, 16 hex digits and a count of up to 20 digits. The
    // count starts at 1.
    std::snprintf(text, sizeof text, "_%016llx_%lu", tag, ++counter);
    return std::string(kSharedMemoryName) + text;
}

std::string ConverterMutexName(const std::string& recordName)
{
    return recordName.empty() ? std::string(kSharedMutexName) : recordName + "_MUTEX";
}

std::shared_ptr<Vy::SharedMemory<SharedMemData>> OpenConverterSharedMemory(bool create, uint32_t size,
                                                                           const std::string& recordName)
{
    // The size serves as a check; the mapping itself takes sizeof(T).
    if (size != sizeof(SharedMemData))
        return nullptr;
    const std::string name = recordName.empty() ? std::string(kSharedMemoryName) : recordName;
    const std::string mutex = ConverterMutexName(recordName);
    return create ? Vy::SharedMemory<SharedMemData>::Create(name, mutex)
                  : Vy::SharedMemory<SharedMemData>::Open(name, mutex);
}

} // namespace VyDicom
