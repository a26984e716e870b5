#pragma once
// VymMemberWrapper<T>: one data member of a model object, reporting every
// change to its owner.
//
// A modifying access (GetModifiable, Set) first tells the owner
// (VymObject::NotifyModify: the owner's change count rises and its
// OnPreModify passes the notice up to the body and the model), then raises
// the wrapper's own count (1 after construction), then hands out the value.
// Every modifying access counts, even one whose caller only reads. Get reads
// without a notice. GetWithoutNotice is for the owner's record reader, which
// fills members without notices or counts.
//
// The owner is the object that contains the wrapper and lives exactly as
// long as it; it is given to the constructor and never changes. Wrappers are
// not copyable. Not thread-safe (the model is used by one thread at a time).

#include <cstdint>
#include <utility>

#include "core/model/VymObjectFriend.h"

namespace Vy {

template <class T>
class VymMemberWrapper : public VymObjectFriend
{
public:
    explicit VymMemberWrapper(VymObject* owner) : m_pOwner(owner), m_value() {}
    VymMemberWrapper(VymObject* owner, T value) : m_pOwner(owner), m_value(std::move(value)) {}
    VymMemberWrapper(const VymMemberWrapper&) = delete;
    VymMemberWrapper& operator=(const VymMemberWrapper&) = delete;
    virtual ~VymMemberWrapper() = default;

    const T& Get() const { return m_value; }

    T& GetModifiable()
    {
        NotifyModify(m_pOwner);
        ++m_nChangedCount;
        return m_value;
    }

    // A modifying access, then the assignment; assigning the member's own
    // value to itself is skipped (the notice and the count still happen).
    void Set(const T& value)
    {
        T& target = GetModifiable();
        if (&target != &value)
            target = value;
    }

    uint32_t GetChangedCount() const { return m_nChangedCount; }
    // Raises only the wrapper's own count; the owner is not told.
    void IncChangedCount() { ++m_nChangedCount; }

    // For reading the owner's record: no notice, no count.
    T& GetWithoutNotice() { return m_value; }

private:
    VymObject* m_pOwner;
    T m_value;
    uint32_t m_nChangedCount = 1;
};

} // namespace Vy
