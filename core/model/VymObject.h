#pragma once
// VymObject: the base of every object of a document.
//
// An object carries a reference count (0 after construction; objects live as
// long as some boost::intrusive_ptr holds them), a change count (1 after
// construction, +1 for every modification notice; only compared with stored
// stamps, never interpreted), a GUID made by the system's UUID generator
// (replaced by the stored one when the object is read) and a flag that is
// set while its record is being read and cleared by OnFinishDeserialize.
//
// Threads: reference counts change atomically, so references may be taken
// and dropped on any thread, and the last release runs the deletion path
// (OnDeleteObject, then the destructor) on the thread that drops it. All
// else is used by one thread at a time.
//
// Records: model objects are written and read only through a VymArchive;
// Serialize given another kind of CArchive throws std::logic_error. The
// record starts with the observer hook (a stop request ends a load with
// CUserException) and the 16 bytes of the GUID in memory order.
//
// The constructor throws std::runtime_error "cannot create uuid." when the
// UUID generator reports that no unique identifier can be built.

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "core/model/VymIntrusivePtr.h"
#include "platform/mfc/CObject.h"
#include "platform/win32/Guid.h"

namespace Vy {

class VyaVisitor;
class VymArchive;
class VymObjectFriend;

class VymObject : public CObject
{
    DECLARE_DYNAMIC(VymObject)

public:
    ~VymObject() override;

    const GUID& GetUUID() const { return m_uuid; }

    int64_t GetChangedCount() const { return m_nChangedCount; }
    // +1 without OnPreModify.
    void IncChangedCount() { ++m_nChangedCount; }
    // +1, then OnPreModify: the notice every member wrapper sends its owner.
    void NotifyModify();

    // Visits this object (VyaVisitor::Visit), its children when Visit returned
    // true (OnTraverseChildren), then PostVisit.
    void Traverse(VyaVisitor& visitor);

    void AssertValid() const override {}
    void Dump(CDumpContext&) const override {}

protected:
    VymObject();

    void Serialize(CArchive& ar) override;

    // Propagates a change notice upward; the base does nothing.
    virtual void OnPreModify();
    // Called by the last release before the destructor; the base does nothing.
    virtual void OnDeleteObject();
    // Called after the whole graph has been read, possibly more than once for
    // an object reached on several paths; must give the same result each
    // time. The base clears the deserialising flag.
    virtual void OnFinishDeserialize();
    // Calls Traverse on each child, in the class's own order.
    virtual void OnTraverseChildren(VyaVisitor& visitor) const = 0;

    bool IsDeserializing() const { return m_bDeserializing; }

    // The archive as a VymArchive; std::logic_error for any other archive.
    static VymArchive& AsVymArchive(CArchive& ar);
    // The object schema of a loading archive as major * 10 + minor.
    static unsigned GetLoadingSchema(VymArchive& ar);

private:
    friend class VymObjectFriend;
    friend void intrusive_ptr_add_ref(const VymObject* object);
    friend void intrusive_ptr_release(const VymObject* object);

    void AddRef() const;
    void Release() const;
    // The archive's hold on an object being read (VymArchive::HoldWhileLoading).
    static void DropLoadHold(const void* object, bool abandoned);

    mutable std::atomic<int32_t> m_nRefCount{0};
    int64_t m_nChangedCount = 1;
    GUID m_uuid;
    bool m_bDeserializing = false;
};

// The extraction operator of the abstract model classes (the concrete ones
// get theirs with their serial declaration): reads an object reference of
// class T (or of a class derived from it), null allowed; another class is the
// archive's bad-class error. No reference is taken.
template <class T>
    requires std::is_base_of_v<VymObject, T>
CArchive& operator>>(CArchive& ar, T*& object)
{
    object = static_cast<T*>(ar.ReadObject(T::GetThisClass()));
    return ar;
}

} // namespace Vy

// Defines a model class's reference-count pair (declared in
// VymIntrusivePtr.h) in that class's source file.
#define VY_IMPLEMENT_MODEL_REFCOUNT(Class)                                                                 \
    void intrusive_ptr_add_ref(const Class* object) { intrusive_ptr_add_ref(static_cast<const VymObject*>(object)); } \
    void intrusive_ptr_release(const Class* object) { intrusive_ptr_release(static_cast<const VymObject*>(object)); }
