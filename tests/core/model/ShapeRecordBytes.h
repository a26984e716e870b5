#pragma once
// Helpers of the shape-kind tests: objects outside any model, reading one
// object record, and the bytes of a shape record's common start.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymModelRecord.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {

inline const GUID kShapeGuid{0x0A0B0C0Du, 0x1A1Bu, 0x2A2Bu, {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}};

// A new object of class T that belongs to no model (made the way the archive
// makes it).
template <class T>
boost::intrusive_ptr<T> MakeOrphan()
{
    return boost::intrusive_ptr<T>(static_cast<T*>(T::GetThisClass()->CreateObject()));
}

// The first object record of `bytes`, read as a T.
template <class T>
boost::intrusive_ptr<T> ReadOne(const Bytes& bytes)
{
    boost::intrusive_ptr<T> object;
    Load(bytes, [&](CArchive& ar) { object = LoadReference<T>(ar); });
    return object;
}

// The record of one object, written alone.
inline Bytes StoreOne(const VymObject& object)
{
    return Store([&](CArchive& ar) { ar.WriteObject(&object); });
}

// The common start of the record of a shape outside any model and body: the
// new class, the GUID, null model, null body-belong-to, the colour, null
// parent body, then the name (schema 1.5 on) and the visibility byte (schema
// 1.6 on).
inline ByteWriter ShapeRecordStart(const char* className, WORD schema, const GUID& id, const ON_Color& color,
                                   const std::wstring& name, bool visible)
{
    ByteWriter w;
    w.NewClass(schema, className).Guid(id);
    w(WORD(0))(WORD(0));
    w(static_cast<DWORD>(static_cast<unsigned int>(color)));
    w(WORD(0));
    if (schema >= 15)
        w.Wide(name);
    if (schema >= 16)
        w(BYTE(visible ? 1 : 0));
    return w;
}

} // namespace Vy::Test
