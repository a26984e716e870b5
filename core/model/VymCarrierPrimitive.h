#pragma once
// The openNURBS object (the primitive) that each B-rep geometry carrier
// holds (VymSurface, VymCurve, VymUVCurve): how it is copied and stored.
//
// CopySharedPrimitive: the copy of `source` made for one deep copy. The
// duplicate map keeps one copy per source object, found by the source's
// address, so carriers that share a primitive share its copy. A primitive
// that cannot be duplicated is recorded as null and gives null.
//
// RequireStoredPrimitive / SerializePrimitive: the primitive's record is one
// openNURBS object frame, which has no form for an absent object. A carrier
// without a primitive therefore cannot be stored: RequireStoredPrimitive
// throws std::runtime_error with `missingText` (call it before anything of
// the carrier's record is written). A loaded frame that yields no object of
// the expected kind (a malformed frame, an unknown class, a null object)
// raises CArchiveException genericException, so that a read carrier always
// holds its geometry.

#include <memory>
#include <stdexcept>

#include "mesh/VymArchive.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

namespace Vy {

template <class Geometry, class Duplicate>
std::shared_ptr<Geometry> CopySharedPrimitive(VyuDuplicateMap& map, const std::shared_ptr<Geometry>& source,
                                              Duplicate duplicate)
{
    std::shared_ptr<Geometry> copy;
    if (!map.FindArray(source.get(), copy))
    {
        copy.reset(duplicate(*source));
        map.AddArray(source.get(), copy);
    }
    return copy;
}

template <class Geometry>
void RequireStoredPrimitive(const CArchive& ar, const std::shared_ptr<Geometry>& primitive, const char* missingText)
{
    if (ar.IsStoring() && !primitive)
        throw std::runtime_error(missingText);
}

template <class Geometry>
void SerializePrimitive(CArchive& ar, std::shared_ptr<Geometry>& primitive)
{
    ar & primitive;
    if (ar.IsLoading() && !primitive)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
}

} // namespace Vy
