// BoundedNodeQueue: the first-in-first-out ring of node pointers with which
// the nearest-point searches visit a curve or surface tree breadth first. It
// holds at most kCapacity (10000) pointers and never allocates after
// construction; a search whose tree level does not fit catches the overflow
// and visits again with an unbounded queue.
//
// Push onto a full ring throws BoundedNodeQueueFull (a std::runtime_error,
// "full in queue::push"); Front or Pop of an empty ring throws
// std::runtime_error "empty in queue::front". One thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>

namespace Vy {

class BoundedNodeQueueFull : public std::runtime_error {
public:
    BoundedNodeQueueFull() : std::runtime_error("full in queue::push") {}
};

template <class Node>
class BoundedNodeQueue {
public:
    static constexpr std::size_t kCapacity = 10000;

    bool Empty() const { return m_count == 0; }
    std::size_t Size() const { return m_count; }

    void Push(const Node* node)
    {
        if (m_count == kCapacity)
            throw BoundedNodeQueueFull();
        m_ring[m_tail] = node;
        m_tail = (m_tail + 1) % kCapacity;
        ++m_count;
    }

    const Node* Front() const
    {
        if (m_count == 0)
            throw std::runtime_error("empty in queue::front");
        return m_ring[m_head];
    }

    void Pop()
    {
        Front();
        m_head = (m_head + 1) % kCapacity;
        --m_count;
    }

private:
    std::array<const Node*, kCapacity> m_ring{};
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
    std::size_t m_count = 0;
};

} // namespace Vy
