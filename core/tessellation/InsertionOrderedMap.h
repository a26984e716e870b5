#pragma once
// InsertionOrderedMap: entries keyed by an object pointer, walked in the
// order they were first inserted. The tessellation keys its face and co-edge
// meshes by model object; walking them in pointer order would make the merged
// arrays differ from run to run, walking them in insertion order (the order of
// the body's shape list and of the trim loops) does not.

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vy {

template <class Key, class Value>
class InsertionOrderedMap
{
public:
    using Entry = std::pair<Key*, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = typename std::vector<Entry>::iterator;

    // The value stored under `key`, or null.
    const Value* Find(const Key* key) const
    {
        const auto it = m_positions.find(key);
        return it == m_positions.end() ? nullptr : &m_entries[it->second].second;
    }
    Value* Find(const Key* key)
    {
        const auto it = m_positions.find(key);
        return it == m_positions.end() ? nullptr : &m_entries[it->second].second;
    }

    // Stores `value` under `key`; an existing entry keeps its place and gets
    // the new value.
    Value& Set(Key* key, Value value)
    {
        if (Value* found = Find(key))
            return *found = std::move(value);
        m_positions.emplace(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
        return m_entries.back().second;
    }

    // The value under `key`, inserted default-constructed at the end when absent.
    Value& operator[](Key* key)
    {
        if (Value* found = Find(key))
            return *found;
        return Set(key, Value());
    }

    // Removes the entry of `key`; false when there is none.
    bool Erase(const Key* key)
    {
        const auto it = m_positions.find(key);
        if (it == m_positions.end())
            return false;
        const size_t position = it->second;
        m_positions.erase(it);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
        for (size_t i = position; i < m_entries.size(); ++i)
            m_positions[m_entries[i].first] = i;
        return true;
    }

    // Keeps the entries for which `keep(entry)` is true, in order.
    template <class Predicate>
    void EraseUnless(Predicate keep)
    {
        std::vector<Entry> kept;
        for (Entry& entry : m_entries)
            if (keep(entry))
                kept.push_back(std::move(entry));
        m_entries = std::move(kept);
        m_positions.clear();
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_positions.emplace(m_entries[i].first, i);
    }

    void Clear()
    {
        m_entries.clear();
        m_positions.clear();
    }

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const Entry& front() const { return m_entries.front(); }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<const Key*, size_t> m_positions;
};

} // namespace Vy
