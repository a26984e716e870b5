#pragma once
// VyuDuplicateMap: the record of one deep copy.
//
// Every array and every object reached during one duplication is copied once:
// the map remembers, by the address of the source, the copy that was made, so
// that arrays or objects shared in the source are shared again in the copy.
// Both maps keep their copies alive while the map lives: a copy recorded
// here may belong to a parent copy that fails and is released later, and the
// map must never hand that dead object to the next request.
//
// One map serves one duplication on one thread; it is not thread-safe.

#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {

class VyuDuplicateMap
{
public:
    VyuDuplicateMap() = default;
    VyuDuplicateMap(const VyuDuplicateMap&) = delete;
    VyuDuplicateMap& operator=(const VyuDuplicateMap&) = delete;
    virtual ~VyuDuplicateMap() = default;

    // Sets `copy` to the copy recorded for the array at `source` and returns
    // true; returns false and leaves `copy` alone when none is recorded.
    template <class Array>
    bool FindArray(const void* source, std::shared_ptr<Array>& copy) const
    {
        const auto found = m_arrays.find(source);
        if (found == m_arrays.end())
            return false;
        copy = std::static_pointer_cast<Array>(found->second);
        return true;
    }

    // Records `copy` as the copy of the array at `source` (replacing any entry).
    template <class Array>
    void AddArray(const void* source, const std::shared_ptr<Array>& copy)
    {
        m_arrays[source] = std::static_pointer_cast<void>(
            std::const_pointer_cast<std::remove_const_t<Array>>(copy));
    }

    // Sets `copy` to the copy recorded for the object at `source`, taking a
    // reference, and returns true; returns false when none is recorded. The
    // copy must have been recorded as a pointer to `Object` (or to a class
    // whose address is the same, as with single inheritance).
    template <class Object>
    bool FindObject(const void* source, boost::intrusive_ptr<Object>& copy) const
    {
        const auto found = m_objects.find(source);
        if (found == m_objects.end())
            return false;
        copy.reset(static_cast<Object*>(found->second));
        return true;
    }

    // Records `copy` as the copy of the object at `source`; the map holds a
    // reference to it until the map is destroyed.
    template <class Object>
    void AddObject(const void* source, Object* copy)
    {
        m_objects[source] = const_cast<void*>(static_cast<const void*>(copy));
        m_keepAlive.push_back(std::make_shared<boost::intrusive_ptr<Object>>(copy));
    }

private:
    std::unordered_map<const void*, std::shared_ptr<void>> m_arrays;
    std::unordered_map<const void*, void*> m_objects;
    std::vector<std::shared_ptr<void>> m_keepAlive;
};

} // namespace Vy
