#include "core/base/LibraryEntry.h"

// The link editor defines this symbol at the first byte of the module's own
// ELF header, which is where the loader mapped the module: the same address
// that a Windows module handle holds. Hidden, so that it always names this
// library and never the program or another library.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));

namespace Vy {

HINSTANCE GetVyrenneCoreInstanceHandle()
{
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(__ehdr_start));
}

} // namespace Vy
