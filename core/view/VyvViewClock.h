// The millisecond clock of views and widgets: camera animations and widget
// fades read it. It is timeGetTime (unsigned 32-bit milliseconds that wrap;
// take differences in unsigned arithmetic) unless a replacement is set, which
// lets tests and recordings replay time exactly. User-interface thread only;
// nothing throws.
#pragma once

#include "platform/win32/WinTypes.h"

#include <functional>

namespace Vy {

DWORD GetViewTime();
// Replaces the clock; an empty function restores timeGetTime.
void SetViewClock(std::function<DWORD()> clock);

} // namespace Vy
