#include "core/geometry/PositionRegistry.h"

namespace Vy {

namespace {

size_t SlotOf(uint64_t key, size_t slots)
{
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

} // namespace

size_t PositionRegistry::Find(uint64_t key) const
{
    size_t slot = SlotOf(key, m_slots.size());
    while (m_slots[slot].key != key && m_slots[slot].key != kUnused)
        slot = (slot + 1) & (m_slots.size() - 1);
    return slot;
}

void PositionRegistry::Grow()
{
    // Keys no longer registered are dropped on the way.
    std::vector<Slot> registered;
    registered.reserve(m_touched.size());
    for (const size_t slot : m_touched)
        if (m_slots[slot].position >= 0)
            registered.push_back(m_slots[slot]);
    // A power of two (the probe masks with it), at most a quarter full.
    size_t slots = 64;
    while (slots < 4 * registered.size())
        slots *= 2;
    m_slots.assign(slots, Slot{});
    m_touched.clear();
    for (const Slot& entry : registered)
    {
        const size_t slot = Find(entry.key);
        m_slots[slot] = entry;
        m_touched.push_back(slot);
    }
}

int PositionRegistry::Emplace(uint64_t key, int position)
{
    // At most half the slots hold a key, so a probe always ends.
    if (2 * (m_touched.size() + 1) > m_slots.size())
        Grow();
    const size_t slot = Find(key);
    Slot& entry = m_slots[slot];
    if (entry.key == kUnused)
    {
        entry.key = key;
        m_touched.push_back(slot);
    }
    else if (entry.position >= 0)
        return entry.position;
    entry.position = position;
    return -1;
}

void PositionRegistry::ForgetFrom(int position)
{
    for (const size_t slot : m_touched)
        if (m_slots[slot].position >= position)
            m_slots[slot].position = -1;
}

void PositionRegistry::Reverse(int last)
{
    for (const size_t slot : m_touched)
        if (m_slots[slot].position >= 0)
            m_slots[slot].position = last - m_slots[slot].position;
}

void PositionRegistry::Clear()
{
    for (const size_t slot : m_touched)
        m_slots[slot] = Slot{};
    m_touched.clear();
}

} // namespace Vy
