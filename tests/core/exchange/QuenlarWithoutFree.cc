// A Quenlar stand-in that exports Load but not Free: the 3dm reader must
// take it for a missing library.
#include <cstddef>

extern "C" __attribute__((visibility("default"))) bool Load(const wchar_t*, void**, std::size_t*)
{
    return false;
}
