// The document archive: schema cache, shared-array records, observer, and
// the value operators of the model.
#include "mesh/VymArchive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>

#include "mesh/VymOpenNurbsBinaryArchive.h"
#include "mesh/VywSerializeObserver.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Surface.h"

// Moves a document between memory and a CArchive file: shared mesh arrays, wide strings, index
// records and openNURBS values and objects. Element arrays go through SerializeShared, which
// stores an array's contents once and afterwards only its id, and packs elements by the Record
// templates. openNURBS data instead goes through an adapter that flushes the archive and then
// works on the CFile directly, so both sides agree on the file position. Counts read from a file
// are checked against the bytes left before memory is allocated. The archive also keeps objects
// alive while loading and drops those holds in its destructor.
static_assert(std::endian::native == std::endian::little, "element records are copied in memory order");

namespace Vy {

namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
using IndexArray = VyaMeshPrimitive::IndexArray;

// Called first in the storing operators, so an archive opened for loading fails with an exception
// before a byte is moved.
void RequireStoring(CArchive& ar)
{
    if (!ar.IsStoring())
        AfxThrowArchiveException(CArchiveException::readOnly, ar.m_strFileName);
}

void RequireLoading(CArchive& ar)
{
    if (!ar.IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly, ar.m_strFileName);
}

// Fixed-size element records of the shared arrays. Colours and 2-D points
// are openNURBS records (a 32-bit packed colour, two doubles); writing them
// here directly gives the same bytes as going through openNURBS one element
// at a time, without a flush per element.
template <class T>
struct Record;

// The general Record has no body, so an element type without a specialisation here does not
// compile in WriteElements or ReadElements. A specialisation supplies kSize, the bytes per element
// in the file, and a Put and Get that must mirror each other. Changing either changes the file
// format.
template <>
struct Record<ON_3dPoint>
{
    static constexpr size_t kSize = 24;
    static void Put(BYTE* out, const ON_3dPoint& p)
    {
        // The coordinates pass through a local array, so the record depends neither on how the
        // class lays out its members nor on the alignment of the byte block.
        const double xyz[3] = {p.x, p.y, p.z};
        std::memcpy(out, xyz, kSize);
    }
    static void Get(const BYTE* in, ON_3dPoint& p)
    {
        double xyz[3];
        std::memcpy(xyz, in, kSize);
        p = ON_3dPoint(xyz[0], xyz[1], xyz[2]);
    }
};

template <>
struct Record<ON_3dVector>
{
    static constexpr size_t kSize = 24;
    // A vector has the same 24 bytes as a point, so the point record does the work.
    static void Put(BYTE* out, const ON_3dVector& v) { Record<ON_3dPoint>::Put(out, ON_3dPoint(v.x, v.y, v.z)); }
    static void Get(const BYTE* in, ON_3dVector& v)
    {
        ON_3dPoint p;
        Record<ON_3dPoint>::Get(in, p);
        v = ON_3dVector(p.x, p.y, p.z);
    }
};

template <>
struct Record<TriangleIndex>
{
    static constexpr size_t kSize = 24;
    static void Put(BYTE* out, const TriangleIndex& t)
    {
        // Widening to uint64_t fixes each corner at 8 bytes in the file, whatever the width of
        // size_t.
        const uint64_t i[3] = {t[0], t[1], t[2]};
        std::memcpy(out, i, kSize);
    }
    static void Get(const BYTE* in, TriangleIndex& t)
    {
        uint64_t i[3];
        std::memcpy(i, in, kSize);
        t = TriangleIndex(i[0], i[1], i[2]);
    }
};

template <>
struct Record<size_t>
{
    static constexpr size_t kSize = 8;
    static void Put(BYTE* out, size_t i)
    {
        const uint64_t v = i;
        std::memcpy(out, &v, kSize);
    }
    static void Get(const BYTE* in, size_t& i)
    {
        uint64_t v;
        std::memcpy(&v, in, kSize);
        i = v;
    }
};

template <>
struct Record<ON_Color>
{
    static constexpr size_t kSize = 4;
    static void Put(BYTE* out, const ON_Color& c)
    {
        const uint32_t packed = static_cast<unsigned int>(c);
        std::memcpy(out, &packed, kSize);
    }
    static void Get(const BYTE* in, ON_Color& c)
    {
        uint32_t packed;
        std::memcpy(&packed, in, kSize);
        c = ON_Color(static_cast<unsigned int>(packed));
    }
};

template <>
struct Record<ON_2dPoint>
{
    static constexpr size_t kSize = 16;
    static void Put(BYTE* out, const ON_2dPoint& p)
    {
        const double xy[2] = {p.x, p.y};
        std::memcpy(out, xy, kSize);
    }
    static void Get(const BYTE* in, ON_2dPoint& p)
    {
        double xy[2];
        std::memcpy(xy, in, kSize);
        p = ON_2dPoint(xy[0], xy[1]);
    }
};

// Elements per block. The block buffer stays small however long the list is: with 24-byte records
// a full block is 4096 * 24 = 98304 bytes.
constexpr size_t kBlockElements = 4096;

// uint64 count, then the elements, written in blocks.
template <class T>
void WriteElements(CArchive& ar, const std::vector<T>& list)
{
    ar << static_cast<ULONGLONG>(list.size());
    std::vector<BYTE> block;
    // A list of 5000 elements goes out as one block of 4096 and one of 904. An empty list writes
    // its count and nothing else.
    for (size_t first = 0; first < list.size(); first += kBlockElements)
    {
        const size_t n = std::min(kBlockElements, list.size() - first);
        block.resize(n * Record<T>::kSize);
        for (size_t i = 0; i < n; ++i)
            Record<T>::Put(block.data() + i * Record<T>::kSize, list[first + i]);
        ar.Write(block.data(), static_cast<UINT>(block.size()));
    }
}

template <class T>
void ReadElements(CArchive& ar, std::vector<T>& list)
{
    ULONGLONG count = 0;
    ar >> count;
    // Must come before the resize below: a damaged count would otherwise ask for memory the file
    // could never fill.
    CheckCountFits(ar, count, Record<T>::kSize);
    list.clear();
    list.resize(count);
    std::vector<BYTE> block;
    for (size_t first = 0; first < count; first += kBlockElements)
    {
        const size_t n = std::min<size_t>(kBlockElements, count - first);
        block.resize(n * Record<T>::kSize);
        // A short read means the file ends inside the block. The exception leaves the list at its
        // full size with the remaining elements not read, so the caller must not go on using it.
        if (ar.Read(block.data(), static_cast<UINT>(block.size())) != block.size())
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        for (size_t i = 0; i < n; ++i)
            Record<T>::Get(block.data() + i * Record<T>::kSize, list[first + i]);
    }
}

// SerializeShared calls WriteContents and ReadContents for its arrays, and overload resolution
// picks the record: index arrays put a kind byte first, vertex lists and edge records have their
// own forms, and other vectors use Record. A writer and its reader must change together.
void WriteContents(CArchive& ar, const IndexArray& indices) { ar << indices; }
void ReadContents(CArchive& ar, IndexArray& indices) { ar >> indices; }
template <class T>
void WriteContents(CArchive& ar, const std::vector<T>& list) { WriteElements(ar, list); }
template <class T>
void ReadContents(CArchive& ar, std::vector<T>& list) { ReadElements(ar, list); }

// Only the vertex index of an entry is stored. The indices are gathered in a vector first because
// list nodes are not contiguous, and the result has the same layout as a list of size_t records.
void WriteContents(CArchive& ar, const std::list<VyaMeshPrimitive::MeshVertex>& list)
{
    std::vector<uint64_t> indices;
    indices.reserve(list.size());
    for (const VyaMeshPrimitive::MeshVertex& vertex : list)
        indices.push_back(vertex.m_nVertexIndex);
    ar << static_cast<ULONGLONG>(indices.size());
    if (!indices.empty())
        ar.Write(indices.data(), static_cast<UINT>(indices.size() * sizeof(uint64_t)));
}

void ReadContents(CArchive& ar, std::list<VyaMeshPrimitive::MeshVertex>& list)
{
    ULONGLONG count = 0;
    ar >> count;
    CheckCountFits(ar, count, sizeof(uint64_t));
    std::vector<uint64_t> indices(count);
    // The count check above also keeps this multiplication from overflowing, since count * 8
    // cannot exceed the bytes left in the file.
    if (count != 0 && ar.Read(indices.data(), static_cast<UINT>(count * sizeof(uint64_t))) != count * sizeof(uint64_t))
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    list.clear();
    // The members that are not stored start at -1.0 and empty, so whoever needs them must work
    // them out again after loading.
    for (uint64_t index : indices)
        list.push_back({static_cast<size_t>(index), -1.0, {}});
}

// Each record takes 9 bytes, 8 for the triangle and 1 for the corner, without padding. The reader
// passes the same 9 to CheckCountFits, so a change of the record must change both.
void WriteContents(CArchive& ar, const std::vector<VymArchive::MeshEdgeRecord>& list)
{
    ar << static_cast<ULONGLONG>(list.size());
    for (const VymArchive::MeshEdgeRecord& record : list)
        ar << static_cast<ULONGLONG>(record.m_nTriangle) << static_cast<BYTE>(record.m_nCorner);
}

void ReadContents(CArchive& ar, std::vector<VymArchive::MeshEdgeRecord>& list)
{
    ULONGLONG count = 0;
    ar >> count;
    CheckCountFits(ar, count, 9);
    list.clear();
    list.reserve(count);
    for (ULONGLONG i = 0; i < count; ++i)
    {
        ULONGLONG triangle = 0;
        BYTE corner = 0;
        ar >> triangle >> corner;
        // A triangle has corners 0, 1 and 2, so a larger value marks a damaged record and is
        // refused before it can be used as an index.
        if (corner > 2)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        list.push_back({triangle, corner});
    }
}

// Runs one openNURBS read or write at the archive's position. A read that
// openNURBS cannot complete means the data ends early or is malformed.
template <class Operation>
void ThroughOpenNurbs(CArchive& ar, Operation&& operation)
{
    // Building the adapter flushes the archive. While it lives, openNURBS moves the file itself,
    // so nothing may be read or written through the archive until the operation ends; the archive
    // then goes on from where openNURBS stopped.
    VymOpenNurbsBinaryArchive adapter(ar);
    if (!operation(adapter) && ar.IsLoading())
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
}

// Stores or loads one object of a class derived from Object, such as a curve, with openNURBS
// choosing the concrete class from the record. Unlike the shared arrays these objects have no id:
// two pointers to one curve write it twice and load as two separate curves.
template <class Object>
void SerializeOpenNurbsObject(CArchive& ar, std::shared_ptr<Object>& object)
{
    if (ar.IsStoring())
    {
        // The record has no form for a missing object, so a null pointer here is an error of the
        // caller and not of the file.
        if (!object)
            throw std::logic_error("an openNURBS object record needs an object to store");
        VymOpenNurbsBinaryArchive adapter(ar);
        adapter.WriteObject(*object);
        return;
    }
    // ReadObject hands over ownership through this raw pointer. It must end up either in the
    // shared pointer or deleted.
    ON_Object* read = nullptr;
    {
        VymOpenNurbsBinaryArchive adapter(ar);
        adapter.ReadObject(&read);
    }
    // An object of another class is not taken for the requested one.
    auto* typed = dynamic_cast<Object*>(read);
    if (!typed)
        delete read;
    // If nothing was read, or the object had the wrong class, typed is null and the caller gets an
    // empty pointer. The object held before is released in either case.
    object.reset(typed);
}

} // namespace

// Throws unless count elements of elementSize bytes fit in the rest of the file. An elementSize of
// 0 turns the check off. For records of varying length, pass the smallest size one can take.
void CheckCountFits(CArchive& ar, uint64_t count, size_t elementSize)
{
    RequireLoading(ar);
    // On load, Flush puts the file back at the archive's logical position.
    ar.Flush();
    CFile* file = ar.GetFile();
    const ULONGLONG length = file->GetLength();
    const ULONGLONG position = file->GetPosition();
    const ULONGLONG left = length > position ? length - position : 0;
    // Dividing avoids the overflow that count * elementSize could have. With 100 bytes left and
    // 24-byte elements, 100 / 24 gives 4, so a count of 4 passes and 5 throws.
    if (elementSize != 0 && count > left / elementSize)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
}

// VymArchive

VymArchive::VymArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : CArchive(pFile, nMode, nBufSize, lpBuf), m_nUncaughtAtStart(std::uncaught_exceptions())
{
}

// Releases the array maps first, then calls the drop function of each hold, telling it whether the
// load was abandoned. An exception thrown since construction raises the uncaught count above the
// stored one. An archive built while another exception was already unwinding starts at 1, so
// ending normally at 1 does not count as abandoned.
VymArchive::~VymArchive()
{
    m_saveMap.clear();
    m_loadMap.clear();
    // Newest first: an object read inside another is dropped before its
    // container, which may be the only other holder of it. Objects named by
    // plain pointers go last: a model read inside one of its own objects (a
    // material's record names its model) would otherwise be freed while that
    // object, freed next, still asks it to forget the object.
    const bool abandoned = std::uncaught_exceptions() > m_nUncaughtAtStart;
    for (auto* holds : {&m_loadHolds, &m_lastLoadHolds})
        while (!holds->empty())
        {
            const auto [object, drop] = holds->back();
            // The hold leaves the list before its drop runs, so a drop that reaches this archive
            // again does not find its own entry, and one that adds a hold to the same list has it
            // handled by the loop.
            holds->pop_back();
            drop(object, abandoned);
        }
}

// Registers an object whose drop function is called when the archive is destroyed. Holds with
// dropLast set go to a second list, which is emptied after the first.
void VymArchive::HoldWhileLoading(const void* object, DropLoadHold drop, bool dropLast)
{
    (dropLast ? m_lastLoadHolds : m_loadHolds).emplace_back(object, drop);
}

// The pointer is not owned: the observer must outlive its use here or be replaced by null, which
// turns reporting off.
void VymArchive::SetObserver(VywSerializeObserver* observer)
{
    m_pObserver = observer;
}

UINT VymArchive::GetVymObjectSchema()
{
    // 0xFFFFFFFF marks a schema not asked for yet. In MFC GetObjectSchema is meant to be called
    // once per object, so the first answer is kept for later callers.
    if (m_nSchema == 0xFFFFFFFF)
        m_nSchema = GetObjectSchema();
    return m_nSchema;
}

// Gives the observer a chance to stop a load and then reports progress. A stop request leaves by
// an exception, which the destructor then sees as an abandoned load.
void VymArchive::CommunicateToObserver()
{
    if (!IsLoading() || !m_pObserver)
        return;
    if (m_pObserver->OnIsExistStopRequest())
        AfxThrowUserException();
    CFile* file = GetFile();
    // This is the position of the file, not of the reader: bytes already in the archive's buffer
    // count as done, so progress can run slightly ahead.
    m_pObserver->OnProgress(static_cast<size_t>(file->GetPosition()), static_cast<size_t>(file->GetLength()));
}

template <class Array>
void VymArchive::SerializeShared(std::shared_ptr<Array>& array)
{
    // The record is a presence byte, then an id, then the contents if the id is new. Storing
    // arrays A, B and A again writes id 1 with contents, id 2 with contents, and id 1 alone, so
    // the third pointer shares A again after loading.
    if (IsStoring())
    {
        if (!array)
        {
            *this << BYTE(0);
            return;
        }
        *this << BYTE(1);
        // The array's address is the key, so arrays must stay alive until the whole document is
        // stored; a new array at a freed address would be taken for the old one. Ids start at 1,
        // because the map's size is taken before the insertion.
        const auto [entry, added] = m_saveMap.try_emplace(array.get(), m_saveMap.size() + 1);
        *this << static_cast<ULONGLONG>(entry->second);
        if (added)
            WriteContents(*this, *array);
        return;
    }

    BYTE present = 0;
    *this >> present;
    // A presence byte other than 1 is read as a missing array.
    if (present != 1)
    {
        array.reset();
        return;
    }
    ULONGLONG id = 0;
    *this >> id;
    const auto found = m_loadMap.find(id);
    if (found != m_loadMap.end())
    {
        // Files this system writes never reuse an id for another element
        // type; taking it anyway would read one array as another.
        if (found->second.first != std::type_index(typeid(Array)))
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        // The cast is valid because the stored type was compared just above. The result shares
        // ownership with the arrays loaded earlier under this id.
        array = std::static_pointer_cast<Array>(found->second.second);
        return;
    }
    auto created = std::make_shared<Array>();
    // The map holds the array by a shared pointer to void, which still destroys it by its real
    // type. It keeps the array alive until the archive ends, so later records with this id find it
    // even if the first owner has let go.
    m_loadMap.emplace(id, std::make_pair(std::type_index(typeid(Array)), std::static_pointer_cast<void>(created)));
    ReadContents(*this, *created);
    array = std::move(created);
}

// These overloads fix which arrays can be shared. A new type needs an overload here and a matching
// WriteContents and ReadContents.
void VymArchive::SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::VertexArray>& array) { SerializeShared(array); }
void VymArchive::SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::NormalArray>& array) { SerializeShared(array); }
void VymArchive::SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::ColorArray>& array) { SerializeShared(array); }
void VymArchive::SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray>& array) { SerializeShared(array); }
void VymArchive::SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::IndexArray>& array) { SerializeShared(array); }
void VymArchive::SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::UVArray>& array) { SerializeShared(array); }
void VymArchive::SerializeSharedArray(std::shared_ptr<std::list<VyaMeshPrimitive::MeshVertex>>& list)
{
    SerializeShared(list);
}
void VymArchive::SerializeSharedArray(std::shared_ptr<std::vector<MeshEdgeRecord>>& list) { SerializeShared(list); }

// Wide strings: uint64 count of UTF-16 units, then the units. wchar_t holds
// whole code points here, so characters beyond the basic plane become
// surrogate pairs on the way out and are joined again on the way in.

CArchive& operator<<(CArchive& ar, const std::wstring& text)
{
    RequireStoring(ar);
    std::vector<uint16_t> units;
    units.reserve(text.size());
    for (wchar_t c : text)
    {
        const auto code = static_cast<uint32_t>(c);
        if (code > 0x10FFFF)
        {
            // Values beyond the Unicode range have no UTF-16 form and become the replacement
            // character, so such text does not come back as it was.
            units.push_back(0xFFFD);
        }
        else if (code > 0xFFFF)
        {
            // U+1F600 leaves 0xF600 after subtracting 0x10000. Its upper bits 0x3D give 0xD83D and
            // its lower ten bits 0x200 give 0xDC00 + 0x200 = 0xDE00.
            units.push_back(static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
        else
        {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    // The count is of units, not characters: a text holding only U+1F600 writes 2.
    ar << static_cast<ULONGLONG>(units.size());
    if (!units.empty())
        ar.Write(units.data(), static_cast<UINT>(units.size() * 2));
    return ar;
}

CArchive& operator>>(CArchive& ar, std::wstring& text)
{
    RequireLoading(ar);
    ULONGLONG count = 0;
    ar >> count;
    CheckCountFits(ar, count, 2);
    std::vector<uint16_t> units(count);
    if (count != 0 && ar.Read(units.data(), static_cast<UINT>(count * 2)) != count * 2)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    std::wstring decoded;
    decoded.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        const uint16_t u = units[i];
        // Joins only a high surrogate directly followed by a low one. The bound on i + 1 keeps a
        // high surrogate at the very end from reading past the units.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
        {
            // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i then
            // skips the low half.
            decoded.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        }
        else
        {
            // A lone surrogate is kept as it is, so the text goes back out unchanged.
            decoded.push_back(static_cast<wchar_t>(u));
        }
    }
    // The caller's string changes only here, so a failed read leaves it as it was.
    text = std::move(decoded);
    return ar;
}

// A single triangle has the same 24 bytes as its Record in an array, and the two must stay alike.
CArchive& operator<<(CArchive& ar, const TriangleIndex& triangle)
{
    RequireStoring(ar);
    return ar << static_cast<ULONGLONG>(triangle[0]) << static_cast<ULONGLONG>(triangle[1])
              << static_cast<ULONGLONG>(triangle[2]);
}

CArchive& operator>>(CArchive& ar, TriangleIndex& triangle)
{
    RequireLoading(ar);
    ULONGLONG i[3];
    ar >> i[0] >> i[1] >> i[2];
    triangle = TriangleIndex(i[0], i[1], i[2]);
    return ar;
}

// Index record: kind byte (0 per corner, 1 per triangle), then the list.
CArchive& operator<<(CArchive& ar, const IndexArray& indices)
{
    RequireStoring(ar);
    // The kind byte has to come first, as the element size depends on it: 24 bytes per triangle
    // for corner indices, 8 for one index per triangle.
    if (indices.index() == VyaMeshPrimitive::kPerCorner)
    {
        ar << BYTE(0);
        WriteElements(ar, std::get<VyaMeshPrimitive::kPerCorner>(indices));
    }
    else
    {
        ar << BYTE(1);
        WriteElements(ar, std::get<VyaMeshPrimitive::kPerTriangle>(indices));
    }
    return ar;
}

CArchive& operator>>(CArchive& ar, IndexArray& indices)
{
    RequireLoading(ar);
    BYTE kind = 0;
    ar >> kind;
    // Any kind but 0 is read as per triangle. The emplace discards the old list and selects the
    // alternative before its elements are read.
    if (kind == 0)
        ReadElements(ar, indices.emplace<VyaMeshPrimitive::kPerCorner>());
    else
        ReadElements(ar, indices.emplace<VyaMeshPrimitive::kPerTriangle>());
    return ar;
}

// Defines the storing and loading operators of one openNURBS value type from its pair of archive
// methods. Each call builds an adapter and so flushes the archive, which suits single values but
// not long arrays.
#define VY_OPENNURBS_VALUE_OPERATORS(Type, WriteName, ReadName)                               \
    CArchive& operator<<(CArchive& ar, const Type& value)                                    \
    {                                                                                        \
        RequireStoring(ar);                                                                  \
        ThroughOpenNurbs(ar, [&](ON_BinaryArchive& on) { return on.WriteName(value); });     \
        return ar;                                                                           \
    }                                                                                        \
    CArchive& operator>>(CArchive& ar, Type& value)                                          \
    {                                                                                        \
        RequireLoading(ar);                                                                  \
        ThroughOpenNurbs(ar, [&](ON_BinaryArchive& on) { return on.ReadName(value); });      \
        return ar;                                                                           \
    }

VY_OPENNURBS_VALUE_OPERATORS(ON_2dPoint, WritePoint, ReadPoint)
VY_OPENNURBS_VALUE_OPERATORS(ON_Color, WriteColor, ReadColor)
VY_OPENNURBS_VALUE_OPERATORS(ON_Plane, WritePlane, ReadPlane)
VY_OPENNURBS_VALUE_OPERATORS(ON_Arc, WriteArc, ReadArc)
VY_OPENNURBS_VALUE_OPERATORS(ON_Xform, WriteXform, ReadXform)

#undef VY_OPENNURBS_VALUE_OPERATORS

CArchive& operator&(CArchive& ar, std::shared_ptr<ON_Curve>& curve)
{
    SerializeOpenNurbsObject(ar, curve);
    return ar;
}

CArchive& operator&(CArchive& ar, std::shared_ptr<ON_Surface>& surface)
{
    SerializeOpenNurbsObject(ar, surface);
    return ar;
}

// A material is written in the record openNURBS gives version 4 archives
// (2.0): the 1.1 record of an archive without a 3dm version has no room for
// the reflectivity and keeps only the first bitmap and bump textures. Both
// records are read (openNURBS reads either in any archive), so documents
// written before, by this program or by the Windows one, open as they did.
// A 2.0 record in a document comes from an openNURBS that no longer stored
// grey 128 as the default transparent colour, so that colour is kept as read.
constexpr int kMaterialRecord3dmVersion = 4;
constexpr unsigned kMaterialRecordOpenNurbsVersion = 200912010u;

CArchive& operator&(CArchive& ar, std::shared_ptr<ON_Material>& material)
{
    if (ar.IsStoring())
    {
        // As with curves, there is no record for a missing material, so the caller must have one
        // to store.
        if (!material)
            throw std::logic_error("a material record needs a material to store");
        ThroughOpenNurbs(ar, [&](ON_BinaryArchive& on) {
            // The version must be set before Write, which chooses the record by it. If setting it
            // fails, nothing is written.
            return on.SetArchive3dmVersion(kMaterialRecord3dmVersion) && material->Write(on);
        });
        return ar;
    }
    // An existing material is read into in place, so others sharing it see the loaded values. Only
    // an empty pointer gets a new one.
    if (!material)
        material = std::make_shared<ON_Material>();
    ThroughOpenNurbs(ar, [&](ON_BinaryArchive& on) {
        on.SetArchiveOpenNURBSVersion(kMaterialRecordOpenNurbsVersion);
        return material->Read(on);
    });
    return ar;
}

// VymOpenNurbsBinaryArchive

VymOpenNurbsBinaryArchive::VymOpenNurbsBinaryArchive(CArchive& ar)
    : ON_BinaryArchive(ar.IsLoading() ? ON::archive_mode::read : ON::archive_mode::write),
      m_pArchive(&ar),
      m_pFile(nullptr),
      m_nStartPosition(0)
{
    // The flush must precede taking the position. When storing, it sends buffered bytes out ahead
    // of the openNURBS data; when loading, it moves the file back over bytes the archive had read
    // in advance.
    ar.Flush();
    m_pFile = ar.GetFile();
    m_nStartPosition = static_cast<size_t>(m_pFile->GetPosition());
}

// The archive and the file are only borrowed, so nothing is closed here.
VymOpenNurbsBinaryArchive::~VymOpenNurbsBinaryArchive() = default;

// Positions given to openNURBS count from where the adapter was built: with a start at 500, file
// position 520 is reported as 20, and SeekFromStartOfFile(20) returns to 520.
size_t VymOpenNurbsBinaryArchive::CurrentPosition() const
{
    const auto position = static_cast<size_t>(m_pFile->GetPosition());
    // Without this check the unsigned subtraction would wrap round to a huge position.
    if (position < m_nStartPosition)
        throw std::runtime_error("invalid archive position");
    return position - m_nStartPosition;
}

// Turns a file exception into the false that openNURBS expects of a failed seek. Other exceptions
// pass through.
bool VymOpenNurbsBinaryArchive::SeekFromCurrentPosition(int offset)
{
    try
    {
        m_pFile->Seek(offset, CFile::current);
        return true;
    }
    catch (const CFileException&)
    {
        return false;
    }
}

bool VymOpenNurbsBinaryArchive::SeekFromStartOfFile(size_t offset)
{
    try
    {
        m_pFile->Seek(static_cast<LONGLONG>(m_nStartPosition + offset), CFile::begin);
        return true;
    }
    catch (const CFileException&)
    {
        return false;
    }
}

bool VymOpenNurbsBinaryArchive::AtEnd() const
{
    // Compares with the end of the whole file, not of the record, and is false when writing.
    return ReadMode() && m_pFile->GetPosition() == m_pFile->GetLength();
}

size_t VymOpenNurbsBinaryArchive::Read(size_t count, void* buffer)
{
    auto* out = static_cast<BYTE*>(buffer);
    size_t done = 0;
    while (done < count)
    {
        // CFile takes a UINT count, so large requests are split into pieces of at most 1 GiB; 3
        // GiB takes three reads.
        const UINT want = static_cast<UINT>(std::min<size_t>(count - done, 1u << 30));
        const UINT got = m_pFile->Read(out + done, want);
        done += got;
        // A short piece means the file has ended. The smaller total returned tells openNURBS so.
        if (got < want)
            break;
    }
    return done;
}

size_t VymOpenNurbsBinaryArchive::Write(size_t count, const void* buffer)
{
    const auto* in = static_cast<const BYTE*>(buffer);
    for (size_t done = 0; done < count;)
    {
        const UINT n = static_cast<UINT>(std::min<size_t>(count - done, 1u << 30));
        m_pFile->Write(in + done, n);
        done += n;
    }
    // CFile reports a failed write by an exception, so reaching this line means all bytes were
    // handed over.
    return count;
}

bool VymOpenNurbsBinaryArchive::Flush()
{
    // The adapter writes straight to the file and keeps no buffer of its own, so there is nothing
    // to flush.
    return true;
}

} // namespace Vy
