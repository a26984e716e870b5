// ON_Object, the root of the classes an ON_BinaryArchive can write and read
// back polymorphically, and ON_ClassId, the run-time class record that makes
// that possible.
//
// Every concrete class derived from ON_Object puts ON_OBJECT_DECLARE(cls) in
// its class body and ON_OBJECT_IMPLEMENT(cls, base, "uuid") in one source
// file (abstract classes: ON_VIRTUAL_OBJECT_DECLARE / _IMPLEMENT). The
// IMPLEMENT macro defines a static ON_ClassId that registers the class's
// uuid, name and factory when the program (or shared library) is loaded;
// ON_BinaryArchive::ReadObject finds the class by the uuid stored in the
// archive. Registration throws std::logic_error for a malformed or nil uuid
// text and for a uuid that another class already uses (a programming error,
// met at load time). Look-ups are thread safe; registration happens during
// static initialisation.
#pragma once

#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Uuid.h"

class ON_BinaryArchive;
class ON_Object;

class ON_ClassId {
public:
    using CreateFunction = ON_Object* (*)();

    // Registers the class. create is nullptr for an abstract class.
    ON_ClassId(const char* class_name, const char* base_class_name, CreateFunction create, const char* uuid_text);
    // Removes the registration.
    ~ON_ClassId();
    ON_ClassId(const ON_ClassId&) = delete;
    ON_ClassId& operator=(const ON_ClassId&) = delete;

    const char* ClassName() const { return m_class_name; }
    // Empty for ON_Object.
    const char* BaseClassName() const { return m_base_class_name; }
    const ON_UUID& Uuid() const { return m_uuid; }
    // A new default-constructed instance, owned by the caller; nullptr for an
    // abstract class.
    ON_Object* Create() const;

    // The registered class with this uuid, or nullptr.
    static const ON_ClassId* ClassId(const ON_UUID& uuid);
    // The registered class with this name, or nullptr.
    static const ON_ClassId* ClassId(const char* class_name);

private:
    const char* m_class_name;
    const char* m_base_class_name;
    CreateFunction m_create;
    ON_UUID m_uuid;
};

// Members every ON_Object class declares: its class record, checked downcasts
// and the class query. The concrete form also declares the copy used by
// ON_Object::Duplicate().
#define ON_VIRTUAL_OBJECT_DECLARE(cls)                                                                  \
public:                                                                                                 \
    static const ON_ClassId m_##cls##_class_rtti;                                                       \
    static cls* Cast(ON_Object* p) { return dynamic_cast<cls*>(p); }                                    \
    static const cls* Cast(const ON_Object* p) { return dynamic_cast<const cls*>(p); }                  \
    const ON_ClassId* ClassId() const override { return &m_##cls##_class_rtti; }                        \
                                                                                                        \
private:

#define ON_OBJECT_DECLARE(cls)                                                                          \
    ON_VIRTUAL_OBJECT_DECLARE(cls)                                                                      \
    ON_Object* Internal_DeepCopy() const override;                                                      \
                                                                                                        \
private:

#define ON_VIRTUAL_OBJECT_IMPLEMENT(cls, basecls, uuid_text)                                            \
    const ON_ClassId cls::m_##cls##_class_rtti(#cls, #basecls, nullptr, uuid_text);

#define ON_OBJECT_IMPLEMENT(cls, basecls, uuid_text)                                                    \
    const ON_ClassId cls::m_##cls##_class_rtti(                                                         \
        #cls, #basecls, []() -> ON_Object* { return new cls(); }, uuid_text);                           \
    ON_Object* cls::Internal_DeepCopy() const { return new cls(*this); }

class ON_Object {
public:
    static const ON_ClassId m_ON_Object_class_rtti;

    ON_Object() = default;
    ON_Object(const ON_Object&) = default;
    ON_Object& operator=(const ON_Object&) = default;
    virtual ~ON_Object();

    // The object's most derived class record (never nullptr for a class that
    // uses the DECLARE/IMPLEMENT macros).
    virtual const ON_ClassId* ClassId() const;
    // A deep copy of the most derived object, owned by the caller.
    ON_Object* Duplicate() const { return Internal_DeepCopy(); }

    virtual ON::object_type ObjectType() const;
    // True unless a derived class finds its data inconsistent.
    virtual bool IsValid() const;

    // The object's own data, as ON_BinaryArchive::WriteObject frames it.
    // The base writes nothing and returns false.
    virtual bool Write(ON_BinaryArchive& archive) const;
    // Reads what Write wrote; the archive is hostile input. The base returns
    // false.
    virtual bool Read(ON_BinaryArchive& archive);

    // Drops run-time caches (curve and surface trees and the like) that a
    // class keeps beside its data; they are rebuilt when asked for again.
    // bDelete is accepted for openNURBS compatibility: caches are always
    // freed. The base has none.
    virtual void DestroyRuntimeCache(bool bDelete = true);

private:
    virtual ON_Object* Internal_DeepCopy() const = 0;
};
