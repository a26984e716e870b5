/*
 * Works out a fading value on demand from a queue of timed keyframes. AddChange appends to the
 * queue; GetCurrent interpolates between the first two entries, drops those already passed and
 * empties the queue once the last is reached. m_current keeps the latest evaluated value, from
 * which the next fade starts.
 */
#include "core/view/VyvVisibility.h"

#include "core/view/VyvViewClock.h"

#include <algorithm>

namespace Vy {

VyvVisibility::VyvVisibility() = default;
VyvVisibility::~VyvVisibility() = default;

void VyvVisibility::AddChange(float target, DWORD duration)
{
    target = std::clamp(target, 0.0f, 1.0f);
    // An idle value needs a starting keyframe: fading from 1 to 0 over 200 ms at time 1000 queues
    // (1000, 1) and (1200, 0).
    if (m_keyframes.empty())
        m_keyframes.emplace_back(GetViewTime(), m_current);
    m_keyframes.emplace_back(static_cast<DWORD>(m_keyframes.back().first + duration), target);
}

void VyvVisibility::GetCurrent(float& value, bool& changing)
{
    if (m_keyframes.empty()) {
        value = m_current;
        changing = false;
        return;
    }
    changing = true;
    const DWORD now = GetViewTime();
    while (m_keyframes.size() > 1) {
        const auto& a = m_keyframes.front();
        const auto& b = *std::next(m_keyframes.begin());
        // Unsigned differences: the clock may wrap between the keyframes.
        if (static_cast<DWORD>(now - a.first) < static_cast<DWORD>(b.first - a.first)) {
            // With keyframes (1000, 1) and (1200, 0), a call at 1050 gives f = 0.25 and the value
            // 0.75.
            const DWORD span = static_cast<DWORD>(b.first - a.first);
            const float f = span == 0 ? 0.0f
                                      : static_cast<float>(static_cast<DWORD>(now - a.first)) /
                                            static_cast<float>(span);
            m_current = static_cast<float>((1.0 - f) * a.second + static_cast<double>(f) * b.second);
            value = m_current;
            return;
        }
        m_keyframes.pop_front();
    }
    m_current = m_keyframes.front().second;
    value = m_current;
    m_keyframes.clear();
}

void VyvVisibility::Steady(float& value, bool& changing)
{
    GetCurrent(value, changing);
    m_keyframes.clear();
}

} // namespace Vy
