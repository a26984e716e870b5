// VyvVisibility: the fading opacity of an in-view widget.
//
// A value from 0 to 1 (1 at construction) and a queue of keyframes (time in
// milliseconds of the view clock, value), oldest first. While keyframes are
// queued a fade runs: the value moves linearly from keyframe to keyframe and
// is worked out whenever someone asks (GetCurrent), so a fade costs nothing
// while nobody draws. AddChange queues a change behind the running one; a
// change of duration 0 jumps at the next evaluation. Targets outside 0..1 are
// clamped. Not copyable; user-interface thread only; nothing throws.
#pragma once

#include "platform/win32/WinTypes.h"

#include <list>
#include <utility>

namespace Vy {

class VyvVisibility
{
public:
    VyvVisibility();
    virtual ~VyvVisibility();
    VyvVisibility(const VyvVisibility&) = delete;
    VyvVisibility& operator=(const VyvVisibility&) = delete;

    // Queues a fade to target (clamped to 0..1) over duration milliseconds,
    // starting now when no fade runs, else where the queued ones end.
    void AddChange(float target, DWORD duration);
    // The value now; changing is true while a fade is queued (also on the
    // evaluation that ends it).
    void GetCurrent(float& value, bool& changing);
    // GetCurrent, then the fade stops at the present value.
    void Steady(float& value, bool& changing);

private:
    float m_current = 1.0f;
    std::list<std::pair<DWORD, float>> m_keyframes;
};

} // namespace Vy
