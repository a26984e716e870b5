/*
 * Serves view time from one replaceable function held in a function-local static, with timeGetTime
 * while it is empty.
 */
#include "core/view/VyvViewClock.h"

#include "platform/win32/TimeApi.h"

namespace Vy {

namespace {
std::function<DWORD()>& Clock()
{
    static std::function<DWORD()> clock;
    return clock;
}
} // namespace

DWORD GetViewTime() { return Clock() ? Clock()() : timeGetTime(); }

void SetViewClock(std::function<DWORD()> clock) { Clock() = std::move(clock); }

} // namespace Vy
