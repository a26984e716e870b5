// PositionRegistry: a map from 64-bit keys to non-negative positions for a
// walk that registers points as it goes, cuts its tail off and reverses
// itself: emplace, forget every position from one on, reverse all
// positions. Open addressing over a power-of-two table that lists the slots
// it touched, so that forgetting, reversing and clearing cost what was
// registered, not the table, and one registry serves many walks without
// being allocated again.
//
// Keys: any value but ~0 (the mark of a slot never used). Positions: 0 to
// INT_MAX. Nothing throws but std::bad_alloc. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vy {

class PositionRegistry
{
public:
    // The position of `key` if registered (nothing changes); otherwise
    // registers it at `position` and returns -1.
    int Emplace(uint64_t key, int position);
    // Forgets every key registered at `position` or later.
    void ForgetFrom(int position);
    // Position p becomes last - p, for every key registered.
    void Reverse(int last);
    // Forgets every key.
    void Clear();

private:
    static constexpr uint64_t kUnused = ~uint64_t{0};
    struct Slot
    {
        uint64_t key = kUnused;
        int position = -1; // -1: not registered (the slot keeps its key)
    };
    void Grow();
    size_t Find(uint64_t key) const;

    std::vector<Slot> m_slots;
    std::vector<size_t> m_touched; // the slots with a key
};

} // namespace Vy
