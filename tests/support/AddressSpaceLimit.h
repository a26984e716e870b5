#pragma once
// Lets this process map at most `headroom` more bytes of address space while
// the object lives, so that a large allocation fails with std::bad_alloc as
// on a machine short of memory. The limit counts what is mapped when the
// object is made; the previous limit comes back when it goes. Threads the
// work needs should exist before (an OpenMP region run once), since a new
// thread maps its stack. The address sanitizer reserves terabytes for itself,
// so there Ok() is false and no limit is set.

#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace Vy::Test {

class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(rlim_t headroom)
    {
#if !defined(__SANITIZE_ADDRESS__)
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        if (!(statm >> pages) || ::getrlimit(RLIMIT_AS, &m_previous) != 0)
            return;
        rlimit limit = m_previous;
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        if (m_previous.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_previous.rlim_max)
            return;
        m_ok = ::setrlimit(RLIMIT_AS, &limit) == 0;
#else
        (void)headroom;
#endif
    }
    ~AddressSpaceLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_AS, &m_previous);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    bool Ok() const { return m_ok; }

private:
    rlimit m_previous{};
    bool m_ok = false;
};

} // namespace Vy::Test
