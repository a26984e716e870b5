/*
 * Turns vectors of model values into archive records and back. Each Element specialisation fixes
 * the byte layout of one value, while StoreVector and LoadVector hold the shared loop and the
 * leading count. The public overloads only choose the element type, and the single-point functions
 * use the same point layout without a count. Store and Load of a specialisation must handle the
 * same fields in the same order, since the record carries no tags or type marks.
 */
#include "core/model/VymValueVectorRecord.h"

#include <cstdint>

#include "mesh/VymArchive.h"
#include "platform/mfc/CArchive.h"
#include "platform/win32/WinTypes.h"

namespace Vy {

namespace {

// One element's record. Colours are written as their packed 32-bit value,
// which is exactly the document archive's colour record, without the
// openNURBS adapter (and its flush) per element.
template <class T>
struct Element;

// The general template is only declared, so a vector of a type without its own specialisation
// fails to compile instead of being written in some default layout.
template <>
struct Element<unsigned short>
{
    // Bytes that one Store call writes; LoadVector relies on it to judge the count, so it must
    // change together with Store and Load.
    static constexpr size_t kSize = 2;
    static void Store(CArchive& ar, unsigned short v) { ar << static_cast<WORD>(v); }
    static void Load(CArchive& ar, unsigned short& v)
    {
        WORD w = 0;
        ar >> w;
        v = w;
    }
};

template <>
struct Element<ON_3fPoint>
{
    static constexpr size_t kSize = 12;
    static void Store(CArchive& ar, const ON_3fPoint& p) { ar << p.x << p.y << p.z; }
    static void Load(CArchive& ar, ON_3fPoint& p) { ar >> p.x >> p.y >> p.z; }
};

template <>
struct Element<ON_3fVector>
{
    static constexpr size_t kSize = 12;
    static void Store(CArchive& ar, const ON_3fVector& v) { ar << v.x << v.y << v.z; }
    static void Load(CArchive& ar, ON_3fVector& v) { ar >> v.x >> v.y >> v.z; }
};

template <>
struct Element<ON_Color>
{
    static constexpr size_t kSize = 4;
    // The inner cast gets the packed value from the colour, and the outer one picks the archive's
    // 32-bit operator.
    static void Store(CArchive& ar, const ON_Color& c) { ar << static_cast<UINT>(static_cast<unsigned int>(c)); }
    static void Load(CArchive& ar, ON_Color& c)
    {
        UINT packed = 0;
        ar >> packed;
        c = ON_Color(static_cast<unsigned int>(packed));
    }
};

template <>
struct Element<ON_3dPoint>
{
    static constexpr size_t kSize = 24;
    static void Store(CArchive& ar, const ON_3dPoint& p) { ar << p.x << p.y << p.z; }
    static void Load(CArchive& ar, ON_3dPoint& p) { ar >> p.x >> p.y >> p.z; }
};

template <>
struct Element<ON_Line>
{
    // Two points of 24 bytes each, as Store delegates both ends to the point record.
    static constexpr size_t kSize = 48;
    static void Store(CArchive& ar, const ON_Line& line)
    {
        Element<ON_3dPoint>::Store(ar, line.from);
        Element<ON_3dPoint>::Store(ar, line.to);
    }
    static void Load(CArchive& ar, ON_Line& line)
    {
        Element<ON_3dPoint>::Load(ar, line.from);
        Element<ON_3dPoint>::Load(ar, line.to);
    }
};

template <class T>
void StoreVector(CArchive& ar, const std::vector<T>& values)
{
    // The cast keeps the count at 8 bytes whatever the width of size_t; three ON_3fPoint values
    // thus take 8 + 3 * 12 = 44 bytes.
    ar << static_cast<ULONGLONG>(values.size());
    for (const T& value : values)
        Element<T>::Store(ar, value);
}

template <class T>
void LoadVector(CArchive& ar, std::vector<T>& values)
{
    ULONGLONG count = 0;
    ar >> count;
    // Nothing is reserved for elements that the archive cannot hold.
    CheckCountFits(ar, count, Element<T>::kSize);
    // Elements already in the vector are counted too, because the loop below appends and does not
    // clear.
    values.reserve(values.size() + static_cast<size_t>(count));
    for (ULONGLONG i = 0; i < count; ++i)
    {
        T value{};
        Element<T>::Load(ar, value);
        // Appended only once fully read, so a read that throws leaves the earlier elements in
        // place and no half-filled one.
        values.push_back(value);
    }
}

} // namespace

void StoreValueVector(CArchive& ar, const std::vector<unsigned short>& values) { StoreVector(ar, values); }
void StoreValueVector(CArchive& ar, const std::vector<ON_3fPoint>& values) { StoreVector(ar, values); }
void StoreValueVector(CArchive& ar, const std::vector<ON_3fVector>& values) { StoreVector(ar, values); }
void StoreValueVector(CArchive& ar, const std::vector<ON_Color>& values) { StoreVector(ar, values); }
void StoreValueVector(CArchive& ar, const std::vector<ON_3dPoint>& values) { StoreVector(ar, values); }
void StoreValueVector(CArchive& ar, const std::vector<ON_Line>& values) { StoreVector(ar, values); }

void LoadValueVector(CArchive& ar, std::vector<unsigned short>& values) { LoadVector(ar, values); }
void LoadValueVector(CArchive& ar, std::vector<ON_3fPoint>& values) { LoadVector(ar, values); }
void LoadValueVector(CArchive& ar, std::vector<ON_3fVector>& values) { LoadVector(ar, values); }
void LoadValueVector(CArchive& ar, std::vector<ON_Color>& values) { LoadVector(ar, values); }
void LoadValueVector(CArchive& ar, std::vector<ON_3dPoint>& values) { LoadVector(ar, values); }
void LoadValueVector(CArchive& ar, std::vector<ON_Line>& values) { LoadVector(ar, values); }

void StorePoint(CArchive& ar, const ON_3dPoint& point)
{
    Element<ON_3dPoint>::Store(ar, point);
}

void LoadPoint(CArchive& ar, ON_3dPoint& point)
{
    Element<ON_3dPoint>::Load(ar, point);
}

} // namespace Vy
