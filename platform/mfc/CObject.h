// CObject, CRuntimeClass and the run-time class macros of MFC.
//
// A class that wants a run-time class record declares it with one of the
// DECLARE_ macros in its body and defines it with the matching IMPLEMENT_
// macro in one source file (both may sit inside a namespace; the recorded
// name is the bare class name, and the base is named without qualification,
// as seen from the IMPLEMENT_ line, because the macros paste the names):
//   DECLARE_DYNAMIC / IMPLEMENT_DYNAMIC(cls, base)     IsKindOf only
//   DECLARE_DYNCREATE / IMPLEMENT_DYNCREATE(cls, base) + CreateObject
//   DECLARE_SERIAL / IMPLEMENT_SERIAL(cls, base, schema) + archive persistence
// The record is a constant-initialised static, so it is valid before any
// dynamic initialisation runs; IMPLEMENT_ also registers it by name in one
// process-wide registry while its library initialises. Registration is
// thread-safe; a second class with an already registered name is refused
// (the first stays; Register returns false and a debug build asserts).
// Records are never modified after initialisation, so reading them from any
// thread is safe.
//
// Objects are not copyable. The archive never owns the objects it reads.
#pragma once

#include "platform/mfc/CArchive.h"
#include "platform/win32/WinTypes.h"

class CObject;

// Marks a schema as versionable: an archive then accepts objects stored with
// another schema and lets Serialize ask for it through GetObjectSchema().
#define VERSIONABLE_SCHEMA (0x80000000u)

struct CRuntimeClass
{
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                      // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();     // null: not creatable
    const CRuntimeClass* m_pBaseClass;   // null for CObject

    // A new object of this class, or null when the class cannot be created.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The registered class of that exact name, or null.
    static CRuntimeClass* FromName(const char* lpszClassName);
    static CRuntimeClass* FromName(const wchar_t* lpszClassName);

    // Class description in MFC's format: WORD schema, WORD name length, the
    // name's ASCII bytes. Load returns null for a name of 64 bytes or more or
    // an unknown name; a truncated record throws CArchiveException endOfFile.
    void Store(CArchive& ar) const;
    static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);

    // Adds a class to the registry; false (and no change) when the name is
    // already taken. Unregister removes the entry only if it is this class.
    static bool Register(CRuntimeClass* pClass);
    static void Unregister(CRuntimeClass* pClass);
};

// Registers a class record for the lifetime of the library that defines it.
class CRuntimeClassRegistrar
{
public:
    explicit CRuntimeClassRegistrar(CRuntimeClass* pClass);
    ~CRuntimeClassRegistrar();
    CRuntimeClassRegistrar(const CRuntimeClassRegistrar&) = delete;
    CRuntimeClassRegistrar& operator=(const CRuntimeClassRegistrar&) = delete;

private:
    CRuntimeClass* m_pClass;
    bool m_registered;
};

// Kept for the Dump signature; dumping prints nothing here.
class CDumpContext
{
};

class CObject
{
public:
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);   // base stores and loads nothing
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                \
public:                                                            \
    static ::CRuntimeClass class##class_name;                      \
    static ::CRuntimeClass* GetThisClass();                        \
    virtual ::CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                              \
    DECLARE_DYNAMIC(class_name)                                    \
    static ::CObject* CreateObject();

#define DECLARE_SERIAL(class_name)                                 \
    DECLARE_DYNCREATE(class_name)                                  \
    friend ::CArchive& operator>>(::CArchive& ar, class_name*& pOb);

#define ORVATH_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                       \
    constinit ::CRuntimeClass class_name::class##class_name = {                                          \
        #class_name, static_cast<int>(sizeof(class_name)), (wSchema), (pfnNew),                          \
        RUNTIME_CLASS(base_class_name)};                                                                 \
    ::CRuntimeClass* class_name::GetThisClass() { return RUNTIME_CLASS(class_name); }                    \
    ::CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }           \
    static const ::CRuntimeClassRegistrar orvathRegistrar##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    ORVATH_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFFu, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                 \
    ::CObject* class_name::CreateObject() { return new class_name; }     \
    ORVATH_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFFu, class_name::CreateObject)

// The extraction operator checks the class inside ReadObject (badClass).
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                           \
    ::CObject* class_name::CreateObject() { return new class_name; }                                     \
    ORVATH_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, (wSchema), class_name::CreateObject)      \
    ::CArchive& operator>>(::CArchive& ar, class_name*& pOb)                                             \
    {                                                                                                    \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                        \
        return ar;                                                                                       \
    }
