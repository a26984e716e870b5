/*
 * Implements the class records behind CObject and the process-wide table that finds them by name.
 * Registrar objects enter the records during static initialisation and remove them when they are
 * destroyed; FromName and Load look them up through Find. Type tests do not use the table: they
 * follow the base pointers from record to record. The table's mutex is held only for the single
 * lookup or change.
 */
#include "platform/mfc/CObject.h"

#include "platform/mfc/CException.h"

#include <cassert>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// Names longer than this cannot come from an MFC archive.
constexpr WORD kMaxClassNameLength = 64;

// The mutex guards byName, which does not own its records. The transparent std::less<> lets Find
// search by string_view without building a string.
struct ClassRegistry
{
    std::mutex mutex;
    std::map<std::string, CRuntimeClass*, std::less<>> byName;
};

// Never destroyed, so registrars of libraries that unload late and lookups
// from other static destructors still find it.
ClassRegistry& Registry()
{
    // Created on first use, so a registrar in any source file can run before this file's own
    // statics are initialised.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

CRuntimeClass* Find(std::string_view name)
{
    ClassRegistry& r = Registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

} // namespace

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // Compares record addresses, not names, and starts with the class itself. A null base gives
    // FALSE, because the loop ends before comparing a null pointer.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    {
        if (c == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName)
{
    return lpszClassName ? Find(lpszClassName) : nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(const wchar_t* lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    std::string name;
    for (const wchar_t* p = lpszClassName; *p; ++p)
    {
        // wchar_t is signed on some platforms and unsigned on others, so both ends are tested
        // before narrowing to char.
        if (*p < 0 || *p > 0x7F)
            return nullptr;   // registered names are ASCII
        name += static_cast<char>(*p);
    }
    return Find(name);
}

void CRuntimeClass::Store(CArchive& ar) const
{
    const std::string_view name(m_lpszClassName);
    // The same limit as in Load, so a stored name can be read back: 63 characters is the longest.
    if (name.size() >= kMaxClassNameLength)
        AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    // The cast keeps the low 16 bits, which drops the VERSIONABLE_SCHEMA flag: 0x80000001 is
    // stored as 1.
    ar << static_cast<WORD>(m_wSchema) << static_cast<WORD>(name.size());
    ar.Write(name.data(), static_cast<UINT>(name.size()));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum)
{
    WORD schema = 0;
    WORD length = 0;
    ar >> schema >> length;
    // Handed out before the name is examined, so the caller gets the schema even when the result
    // is null.
    if (pwSchemaNum)
        *pwSchemaNum = schema;
    // Must precede the read, as it keeps length within the buffer. The name's bytes stay unread in
    // this case.
    if (length >= kMaxClassNameLength)
        return nullptr;
    char name[kMaxClassNameLength];
    if (ar.Read(name, length) != length)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    const std::string_view view(name, length);
    // Registered names come from C strings and cannot contain a NUL.
    if (view.find('\0') != std::string_view::npos)
        return nullptr;
    return Find(view);
}

bool CRuntimeClass::Register(CRuntimeClass* pClass)
{
    if (!pClass || !pClass->m_lpszClassName)
        return false;
    ClassRegistry& r = Registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // emplace leaves an existing entry alone and reports false, even when the same record is
    // registered twice.
    return r.byName.emplace(pClass->m_lpszClassName, pClass).second;
}

void CRuntimeClass::Unregister(CRuntimeClass* pClass)
{
    if (!pClass || !pClass->m_lpszClassName)
        return;
    ClassRegistry& r = Registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.byName.find(std::string_view(pClass->m_lpszClassName));
    // A record that was refused for a duplicate name must not remove the entry of the one that
    // holds it.
    if (it != r.byName.end() && it->second == pClass)
        r.byName.erase(it);
}

CRuntimeClassRegistrar::CRuntimeClassRegistrar(CRuntimeClass* pClass)
    : m_pClass(pClass), m_registered(CRuntimeClass::Register(pClass))
{
    assert(m_registered && "two run-time classes are registered under one name");
}

CRuntimeClassRegistrar::~CRuntimeClassRegistrar()
{
    if (m_registered)
        CRuntimeClass::Unregister(m_pClass);
}

// The null base ends the walk in IsDerivedFrom.
constinit CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFFu, nullptr,
                                                 nullptr};

static const CRuntimeClassRegistrar orvathRegistrarCObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext&) const {}

// GetRuntimeClass is virtual; a class without a record of its own answers as its nearest base that
// has one.
BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFFu ? TRUE : FALSE; }
