#pragma once
// Object-reference records of model members, for the classes' Serialize.
//
// A reference is the platform archive's persistent-object record (null tag,
// new class and object, or a back reference); loading checks the object's
// class against the member's class (CArchiveException badClass). An owning
// member (intrusive_ptr) takes a reference to the object read and releases
// its previous value; a raw back pointer takes none.
//
// A list is a uint64 count followed by that many references. Loading checks
// the count against the bytes left (each reference takes at least two)
// before reading, appends to the member's list, and refuses a null entry
// (CArchiveException genericException): no list of the model holds one.

#include <list>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VymArchive.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/win32/WinTypes.h"

namespace Vy {

template <class T>
T* LoadReference(CArchive& ar)
{
    return static_cast<T*>(ar.ReadObject(T::GetThisClass()));
}

template <class T>
void SerializeReference(CArchive& ar, boost::intrusive_ptr<T>& member)
{
    if (ar.IsStoring())
        ar.WriteObject(member.get());
    else
        member = LoadReference<T>(ar);
}

template <class T>
void SerializeReference(CArchive& ar, T*& member)
{
    if (ar.IsStoring())
        ar.WriteObject(member);
    else
        member = LoadReference<T>(ar);
}

namespace Detail {

template <class T>
T* RawPointer(T* object) { return object; }
template <class T>
T* RawPointer(const boost::intrusive_ptr<T>& object) { return object.get(); }

template <class Element, class T>
void SerializeReferenceList(CArchive& ar, std::list<Element>& list)
{
    if (ar.IsStoring())
    {
        ar << static_cast<ULONGLONG>(list.size());
        for (const Element& element : list)
            ar.WriteObject(RawPointer(element));
        return;
    }
    ULONGLONG count = 0;
    ar >> count;
    CheckCountFits(ar, count, 2);
    for (ULONGLONG i = 0; i < count; ++i)
    {
        T* object = LoadReference<T>(ar);
        if (!object)
            AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        list.push_back(Element(object));
    }
}

} // namespace Detail

template <class T>
void SerializeReferenceList(CArchive& ar, std::list<boost::intrusive_ptr<T>>& list)
{
    Detail::SerializeReferenceList<boost::intrusive_ptr<T>, T>(ar, list);
}

template <class T>
void SerializeReferenceList(CArchive& ar, std::list<T*>& list)
{
    Detail::SerializeReferenceList<T*, T>(ar, list);
}

} // namespace Vy
