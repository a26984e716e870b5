/*
 * Wraps Boost.Interprocess shared memory, named mutexes and flock in factory functions that return
 * null instead of throwing on an interprocess failure. The Create functions clear the name and
 * then create exclusively, while the Open functions attach to what is there, so the creating side
 * has to run first. A private constructor runs once the system objects exist, which gives a
 * finished object a mapping, mutex or descriptor to work on. The run lock stands apart from the
 * Boost objects: it rests on an open descriptor, so the kernel drops it when the process ends.
 */
#include "platform/win32/NamedSharedMemory.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace bip = boost::interprocess;

namespace {

bip::permissions OwnerOnly()
{
    bip::permissions permissions;
    permissions.set_permissions(0600);
    return permissions;
}

} // namespace

// Members are destroyed in reverse order, so the region is unmapped before the object's descriptor
// closes.
struct NamedSharedMemory::Impl {
    bip::shared_memory_object object;
    bip::mapped_region region;
};

// The class declares m_impl before m_pData and m_size, so it is already set when their
// initializers read it. Moving it below them would read a null pointer.
NamedSharedMemory::NamedSharedMemory(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl)), m_pData(m_impl->region.get_address()), m_size(m_impl->region.get_size())
{
}

NamedSharedMemory::~NamedSharedMemory() = default;

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::Create(const std::string& name, std::size_t size)
{
    if (size == 0)
        return nullptr;
    try {
        // The result is ignored because a missing name is the ordinary case. If an old block could
        // not be removed, create_only throws and the caller gets null.
        bip::shared_memory_object::remove(name.c_str());
        auto impl = std::make_unique<Impl>();
        impl->object = bip::shared_memory_object(bip::create_only, name.c_str(), bip::read_write, OwnerOnly());
        // A new object has length zero, so it must be given its size before it is mapped.
        impl->object.truncate(static_cast<bip::offset_t>(size));   // a new object reads as zeros
        impl->region = bip::mapped_region(impl->object, bip::read_write, 0, size);
        return std::unique_ptr<NamedSharedMemory>(new NamedSharedMemory(std::move(impl)));
    } catch (const bip::interprocess_exception&) {
        return nullptr;
    }
}

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::Open(const std::string& name, std::size_t size)
{
    try {
        auto impl = std::make_unique<Impl>();
        impl->object = bip::shared_memory_object(bip::open_only, name.c_str(), bip::read_write);
        bip::offset_t actual = 0;
        if (!impl->object.get_size(actual) || actual != static_cast<bip::offset_t>(size) || size == 0)
            return nullptr;
        impl->region = bip::mapped_region(impl->object, bip::read_write, 0, size);
        return std::unique_ptr<NamedSharedMemory>(new NamedSharedMemory(std::move(impl)));
    } catch (const bip::interprocess_exception&) {
        return nullptr;
    }
}

bool NamedSharedMemory::Remove(const std::string& name) { return bip::shared_memory_object::remove(name.c_str()); }

struct NamedMutex::Impl {
    // The tag argument picks the constructor. A named_mutex can be neither copied nor moved, so it
    // is built in place here.
    explicit Impl(bip::create_only_t, const std::string& name) : mutex(bip::create_only, name.c_str(), OwnerOnly()) {}
    explicit Impl(bip::open_only_t, const std::string& name) : mutex(bip::open_only, name.c_str()) {}
    bip::named_mutex mutex;
};

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name)
{
    try {
        bip::named_mutex::remove(name.c_str());
        return std::unique_ptr<NamedMutex>(new NamedMutex(std::make_unique<Impl>(bip::create_only, name)));
    } catch (const bip::interprocess_exception&) {
        return nullptr;
    }
}

std::unique_ptr<NamedMutex> NamedMutex::Open(const std::string& name)
{
    try {
        return std::unique_ptr<NamedMutex>(new NamedMutex(std::make_unique<Impl>(bip::open_only, name)));
    } catch (const bip::interprocess_exception&) {
        return nullptr;
    }
}

bool NamedMutex::Remove(const std::string& name) { return bip::named_mutex::remove(name.c_str()); }

bool NamedMutex::LockFor(std::chrono::milliseconds timeout)
{
    try {
        if (timeout.count() <= 0)
            return m_impl->mutex.try_lock();
        // timed_lock takes an absolute UTC time, not a duration.
        const boost::posix_time::ptime until =
            boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(timeout.count());
        return m_impl->mutex.timed_lock(until);
    } catch (const bip::interprocess_exception&) {
        return false;
    }
}

void NamedMutex::Unlock()
{
    try {
        m_impl->mutex.unlock();
    } catch (const bip::interprocess_exception&) {
    }
}

// The lock file stays behind. Were it deleted, one process could hold the old file and another a
// new one of the same name, both believing they have the lock.
NamedRunLock::~NamedRunLock()
{
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

std::unique_ptr<NamedRunLock> NamedRunLock::TryAcquire(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return nullptr;
    const std::string path = "/dev/shm/" + name + ".lock";
    // An flock belongs to the open file description, so a child that inherited the descriptor
    // would keep the lock alive; O_CLOEXEC prevents that across exec. O_NOFOLLOW refuses a
    // symbolic link at the name.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<NamedRunLock>(new NamedRunLock(fd));
}
