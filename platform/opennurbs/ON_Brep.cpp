/*
 * Copies, transforms, bounds and serializes a boundary representation whose parts refer to one
 * another by index into the brep's own lists. Null geometry entries therefore keep their places
 * through copying, writing and reading. Write and Read walk the same sequence: three geometry
 * lists, five element lists, the bounding box, then trailing records that depend on the minor
 * version. Lists travel in anonymous chunks with a version and a count, closed even when an
 * element fails. The archive's 3dm and openNURBS versions select the edge and trim layouts, so
 * both must be set before Read runs.
 */
#include "platform/opennurbs/ON_Brep.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/win32/Guid.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"

// WriteObject stores this uuid and ReadObject finds the class by it, so changing it would cut the
// link to archives already written.
ON_OBJECT_IMPLEMENT(ON_Brep, ON_Geometry, "60B5DBC5-E660-11d3-BFE4-0010830122F0")

namespace {

template <class T> std::vector<std::unique_ptr<T>> DuplicateList(const std::vector<std::unique_ptr<T>>& list)
{
    std::vector<std::unique_ptr<T>> copy;
    copy.reserve(list.size());
    for (const auto& item : list)
        copy.emplace_back(item ? static_cast<T*>(item->Duplicate()) : nullptr);
    return copy;
}

} // namespace

// The geometry is duplicated because unique_ptr entries cannot be shared; the topology vectors
// copy as plain values, since their links are indices, which stay right because null entries keep
// their places.
ON_Brep::ON_Brep(const ON_Brep& other)
    : ON_Geometry(other), m_C2(DuplicateList(other.m_C2)), m_C3(DuplicateList(other.m_C3)),
      m_S(DuplicateList(other.m_S)), m_V(other.m_V), m_E(other.m_E), m_T(other.m_T), m_L(other.m_L),
      m_F(other.m_F)
{
}

ON_Brep& ON_Brep::operator=(const ON_Brep& other)
{
    if (this != &other) {
        // The copy is complete before anything here changes, so an exception while duplicating
        // leaves this brep as it was.
        ON_Brep copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ON_Brep::~ON_Brep() = default;

ON_BoundingBox ON_Brep::BoundingBox() const
{
    ON_BoundingBox box;
    // The box starts invalid, so the first valid point replaces it and later ones grow it: (0,0,0)
    // and (2,1,0) give exactly those two corners. Invalid points are ignored.
    for (const ON_BrepVertex& v : m_V)
        box.Set(v.point, true);
    for (const auto& s : m_S) {
        if (s)
            box.Union(s->BoundingBox());
    }
    return box;
}

// Leaves m_C2 and the stored domains as they are. The loops go on after a failed item, so a false
// return can leave some parts transformed and others not.
bool ON_Brep::Transform(const ON_Xform& xform)
{
    bool ok = true;
    for (ON_BrepVertex& v : m_V)
        v.point = xform * v.point;
    for (auto& c : m_C3) {
        if (c && !c->Transform(xform))
            ok = false;
    }
    for (auto& s : m_S) {
        if (s && !s->Transform(xform))
            ok = false;
    }
    return ok;
}

// Follows trim to loop to face to surface. Read stores indices as it finds them, so each is
// checked before use; null means a broken link or an empty surface entry. The brep keeps ownership
// of the result.
const ON_Surface* ON_Brep::SurfaceOf(const ON_BrepTrim& trim) const
{
    if (!IsValidIndex(m_L, trim.m_li))
        return nullptr;
    const int fi = m_L[static_cast<std::size_t>(trim.m_li)].m_fi;
    if (!IsValidIndex(m_F, fi))
        return nullptr;
    const int si = m_F[static_cast<std::size_t>(fi)].m_si;
    return IsValidIndex(m_S, si) ? m_S[static_cast<std::size_t>(si)].get() : nullptr;
}

const ON_Curve* ON_Brep::EdgeCurveOf(const ON_BrepEdge& edge) const
{
    return IsValidIndex(m_C3, edge.m_c3i) ? m_C3[static_cast<std::size_t>(edge.m_c3i)].get() : nullptr;
}

namespace {

// The openNURBS version from which edges and trims of version 3 archives
// carry their own domain after the fields of earlier files.
constexpr unsigned int kProxyDomainVersion = 200206180u;

// The openNURBS version is 0 until a reader learns it, and the older layout is then assumed even
// for 3dm version 3 or 4.
bool HasOwnDomains(const ON_BinaryArchive& archive)
{
    return archive.Archive3dmVersion() >= 3 && archive.ArchiveOpenNURBSVersion() >= kProxyDomainVersion;
}

// An int array: its count, then the ints.
bool ReadIntArray(ON_BinaryArchive& archive, std::vector<int>& values)
{
    int count = 0;
    // The count is checked before resize allocates: with 12 bytes left in the chunk, 3 is accepted
    // and 4 is refused.
    if (!archive.ReadInt(&count) || count < 0 || !archive.CountFitsInChunk(count, sizeof(int)))
        return false;
    values.resize(static_cast<std::size_t>(count));
    return count == 0 || archive.ReadInt(values.size(), values.data());
}

// Takes at least 40 bytes, the minimum Read passes for this list: index 4, point 24, count 4,
// tolerance 8; entries of m_ei add 4 bytes each.
bool ReadVertex(ON_BinaryArchive& archive, ON_BrepVertex& vertex)
{
    return archive.ReadInt(&vertex.m_vertex_index) && archive.ReadPoint(vertex.point) &&
           ReadIntArray(archive, vertex.m_ei) && archive.ReadDouble(&vertex.m_tolerance);
}

bool ReadEdge(ON_BinaryArchive& archive, ON_BrepEdge& edge)
{
    int reversed = 0;
    if (!archive.ReadInt(&edge.m_edge_index) || !archive.ReadInt(&edge.m_c3i) || !archive.ReadInt(&reversed) ||
        !archive.ReadInterval(edge.m_proxy_domain) || !archive.ReadInt(2, edge.m_vi) ||
        !ReadIntArray(archive, edge.m_ti) || !archive.ReadDouble(&edge.m_tolerance))
        return false;
    edge.m_bReversed = reversed != 0;
    // The older layout has no second interval, so the proxy domain stands in; the newer layout
    // overwrites it.
    edge.m_domain = edge.m_proxy_domain;
    return !HasOwnDomains(archive) || archive.ReadInterval(edge.m_domain);
}

// A trim takes 132 bytes in either layout: 68 through the tolerances, 48 in the branch on the
// domains, and 16 for the last two doubles.
bool ReadTrim(ON_BinaryArchive& archive, ON_BrepTrim& trim)
{
    int reversed3d = 0;
    int type = 0;
    int iso = 0;
    if (!archive.ReadInt(&trim.m_trim_index) || !archive.ReadInt(&trim.m_c2i) ||
        !archive.ReadInterval(trim.m_proxy_domain) || !archive.ReadInt(&trim.m_ei) || !archive.ReadInt(2, trim.m_vi) ||
        !archive.ReadInt(&reversed3d) || !archive.ReadInt(&type) || !archive.ReadInt(&iso) ||
        !archive.ReadInt(&trim.m_li) || !archive.ReadDouble(2, trim.m_tolerance))
        return false;
    trim.m_bRev3d = reversed3d != 0;
    // Kinds this format does not store stay unknown, as openNURBS reads them.
    trim.m_type = type >= ON_BrepTrim::unknown && type <= ON_BrepTrim::singular ? static_cast<ON_BrepTrim::TYPE>(type)
                                                                                : ON_BrepTrim::unknown;
    trim.m_iso = iso >= ON_BrepTrim::not_iso && iso <= ON_BrepTrim::N_iso ? static_cast<ON_BrepTrim::ISO>(iso)
                                                                         : ON_BrepTrim::not_iso;
    if (HasOwnDomains(archive)) {
        // The trim's own domain and a reversal flag in 8 bytes, then 24
        // reserved bytes: the trims of these files run along their curve.
        ON_Interval domain;
        // Both values are read to move past them and then dropped; m_proxy_domain remains the
        // trim's interval.
        unsigned char flags[32] = {};
        if (!archive.ReadInterval(domain) || !archive.ReadChar(sizeof flags, flags))
            return false;
    } else {
        // Two points older files kept and nothing reads.
        ON_3dPoint unused[2];
        if (!archive.ReadPoint(unused[0]) || !archive.ReadPoint(unused[1]))
            return false;
    }
    double legacy[2] = {0.0, 0.0}; // 2-D and 3-D tolerances of old files
    return archive.ReadDouble(2, legacy);
}

bool ReadLoop(ON_BinaryArchive& archive, ON_BrepLoop& loop)
{
    int type = 0;
    if (!archive.ReadInt(&loop.m_loop_index) || !ReadIntArray(archive, loop.m_ti) || !archive.ReadInt(&type) ||
        !archive.ReadInt(&loop.m_fi))
        return false;
    // Checked before the cast, so a number beyond slit reads as unknown instead of becoming a
    // value outside the enumerators.
    loop.m_type = type >= ON_BrepLoop::unknown && type <= ON_BrepLoop::slit ? static_cast<ON_BrepLoop::TYPE>(type)
                                                                           : ON_BrepLoop::unknown;
    return true;
}

bool ReadFace(ON_BinaryArchive& archive, ON_BrepFace& face)
{
    int reversed = 0;
    // Read to keep the position right, then dropped; WriteFace puts 0 in its place.
    int materialChannel = 0;
    if (!archive.ReadInt(&face.m_face_index) || !ReadIntArray(archive, face.m_li) || !archive.ReadInt(&face.m_si) ||
        !archive.ReadInt(&reversed) || !archive.ReadInt(&materialChannel))
        return false;
    face.m_bRev = reversed != 0;
    return true;
}

// Opens the anonymous chunk of one of the B-rep's lists and reads its
// version (1.x) and count; false, with nothing left open, otherwise. Each
// element takes at least min_size bytes, which the count must leave room
// for.
bool BeginList(ON_BinaryArchive& archive, std::size_t min_size, int& minor, int& count)
{
    unsigned int code = 0;
    ON__INT64 length = 0;
    if (!archive.BeginRead3dmBigChunk(&code, &length))
        return false;
    int major = 0;
    // A higher minor is accepted, since closing the chunk skips data left unread. The count test
    // bounds the caller's allocation: 100 bytes left with a min_size of 40 admits at most 2
    // elements.
    if (code != TCODE_ANONYMOUS_CHUNK || !archive.Read3dmChunkVersion(&major, &minor) || major != 1 ||
        !archive.ReadInt(&count) || count < 0 || !archive.CountFitsInChunk(count, min_size)) {
        // The chunk is already open here; left open, it would confine the caller's later reads to
        // its own data.
        archive.EndRead3dmChunk();
        return false;
    }
    return true;
}

// A list of curves or surfaces: per entry a flag (1: an object follows).
// An object of another kind than T, or of a class this reader does not
// know, leaves its entry null, as openNURBS reads it.
template <class T> bool ReadGeometryList(ON_BinaryArchive& archive, std::vector<std::unique_ptr<T>>& list)
{
    int minor = 0;
    int count = 0;
    if (!BeginList(archive, sizeof(int), minor, count))
        return false;
    list.clear();
    list.reserve(static_cast<std::size_t>(count));
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
        int flag = 0;
        ok = archive.ReadInt(&flag);
        // The null entry goes in before the object is read, so later entries keep their index when
        // nothing usable follows.
        list.emplace_back();
        if (ok && flag == 1) {
            ON_Object* object = nullptr;
            // An unregistered class gives 3 with a null object, which counts as success; a return
            // of 0 stops the list.
            ok = archive.ReadObject(&object) != 0;
            // Holds the object until the cast succeeds, so one of the wrong kind is destroyed here
            // and its entry stays null.
            std::unique_ptr<ON_Object> owned(object);
            if (T* item = T::Cast(owned.get())) {
                owned.release();
                list.back().reset(item);
            }
        }
    }
    // The close stands first so that && cannot skip it after a failed entry.
    return archive.EndRead3dmChunk() && ok;
}

// After the faces, lists of version 1.1 and later hold their ids, and from
// 1.2 on a flag and, when it is set, their colours: read (so that the
// list's CRC is checked), not kept.
bool ReadFaceTail(ON_BinaryArchive& archive, int minor, int count)
{
    for (int i = 0; minor >= 1 && i < count; ++i) {
        ON_UUID id;
        if (!archive.ReadUuid(id))
            return false;
    }
    bool colours = false;
    if (minor >= 2 && !archive.ReadBool(&colours))
        return false;
    for (int i = 0; colours && i < count; ++i) {
        ON_Color colour;
        if (!archive.ReadColor(colour))
            return false;
    }
    return true;
}

// Frame shared by the five element lists: read fills one element in place, and tail, when given,
// consumes what follows the last. min_size must not exceed an element's smallest stored size, or
// valid lists would be refused.
template <class T>
bool ReadElementList(ON_BinaryArchive& archive, std::size_t min_size, std::vector<T>& list,
                     bool (*read)(ON_BinaryArchive&, T&), bool (*tail)(ON_BinaryArchive&, int, int) = nullptr)
{
    int minor = 0;
    int count = 0;
    if (!BeginList(archive, min_size, minor, count))
        return false;
    list.assign(static_cast<std::size_t>(count), T());
    bool ok = true;
    for (int i = 0; ok && i < count; ++i)
        ok = read(archive, list[static_cast<std::size_t>(i)]);
    if (ok && tail)
        ok = tail(archive, minor, count);
    return archive.EndRead3dmChunk() && ok;
}

// Skips one anonymous chunk (render and analysis meshes, region topology).
bool SkipAnonymousChunk(ON_BinaryArchive& archive)
{
    unsigned int code = 0;
    ON__INT64 length = 0;
    if (!archive.BeginRead3dmBigChunk(&code, &length))
        return false;
    // Closing before the typecode is compared keeps opens and closes paired even when the code is
    // wrong.
    return archive.EndRead3dmChunk() && code == TCODE_ANONYMOUS_CHUNK;
}

// ---- writing: the same records, as openNURBS writes them for archives of
// versions 2 to 4.

bool WriteIntArray(ON_BinaryArchive& archive, const std::vector<int>& values)
{
    // The count is written for an empty vector too, because ReadIntArray expects it; data() may
    // then be null, so the second call is skipped.
    return archive.WriteInt(static_cast<int>(values.size())) &&
           (values.empty() || archive.WriteInt(values.size(), values.data()));
}

bool WriteVertex(ON_BinaryArchive& archive, const ON_BrepVertex& vertex)
{
    return archive.WriteInt(vertex.m_vertex_index) && archive.WritePoint(vertex.point) &&
           WriteIntArray(archive, vertex.m_ei) && archive.WriteDouble(vertex.m_tolerance);
}

bool WriteEdge(ON_BinaryArchive& archive, const ON_BrepEdge& edge)
{
    const bool ok = archive.WriteInt(edge.m_edge_index) && archive.WriteInt(edge.m_c3i) &&
                    archive.WriteInt(edge.m_bReversed ? 1 : 0) && archive.WriteInterval(edge.m_proxy_domain) &&
                    archive.WriteInt(2, edge.m_vi) && WriteIntArray(archive, edge.m_ti) &&
                    archive.WriteDouble(edge.m_tolerance);
    const ON_Interval domain = edge.m_domain.IsValid() ? edge.m_domain : edge.m_proxy_domain;
    // Versions 3 and 4 get this interval whatever openNURBS version is set; HasOwnDomains expects
    // it from kProxyDomainVersion on.
    return ok && (archive.Archive3dmVersion() < 3 || archive.WriteInterval(domain));
}

bool WriteTrim(ON_BinaryArchive& archive, const ON_BrepTrim& trim)
{
    bool ok = archive.WriteInt(trim.m_trim_index) && archive.WriteInt(trim.m_c2i) &&
              archive.WriteInterval(trim.m_proxy_domain) && archive.WriteInt(trim.m_ei) &&
              archive.WriteInt(2, trim.m_vi) && archive.WriteInt(trim.m_bRev3d ? 1 : 0) &&
              archive.WriteInt(static_cast<int>(trim.m_type)) && archive.WriteInt(static_cast<int>(trim.m_iso)) &&
              archive.WriteInt(trim.m_li) && archive.WriteDouble(2, trim.m_tolerance);
    // Either branch writes 48 bytes: two 24-byte points, or a 16-byte interval and 32 flag bytes.
    if (archive.Archive3dmVersion() < 3) {
        ok = ok && archive.WritePoint(ON_3dPoint(0, 0, 0)) && archive.WritePoint(ON_3dPoint(0, 0, 0));
    } else {
        // The trim's domain is its part of the curve, not reversed, and 24
        // reserved bytes.
        const unsigned char flags[32] = {};
        ok = ok && archive.WriteInterval(trim.m_proxy_domain) && archive.WriteChar(sizeof flags, flags);
    }
    return ok && archive.WriteDouble(0.0) && archive.WriteDouble(0.0);
}

bool WriteLoop(ON_BinaryArchive& archive, const ON_BrepLoop& loop)
{
    return archive.WriteInt(loop.m_loop_index) && WriteIntArray(archive, loop.m_ti) &&
           archive.WriteInt(static_cast<int>(loop.m_type)) && archive.WriteInt(loop.m_fi);
}

bool WriteFace(ON_BinaryArchive& archive, const ON_BrepFace& face)
{
    return archive.WriteInt(face.m_face_index) && WriteIntArray(archive, face.m_li) && archive.WriteInt(face.m_si) &&
           archive.WriteInt(face.m_bRev ? 1 : 0) && archive.WriteInt(0);
}

// The ids that follow the faces in lists of version 1.1: new ones.
bool WriteFaceTail(ON_BinaryArchive& archive, int count)
{
    for (int i = 0; i < count; ++i) {
        // Ids are made anew and not kept, so writing the same brep twice gives different bytes.
        // Any status but RPC_S_OK fails the list.
        ON_UUID id;
        if (UuidCreate(&id) != RPC_S_OK || !archive.WriteUuid(id))
            return false;
    }
    return true;
}

// Counterpart of ReadElementList. The minor must agree with what tail writes: faces pass 1 because
// ids follow them, while 2 would make ReadFaceTail look for a colour flag too.
template <class T>
bool WriteList(ON_BinaryArchive& archive, int minor, const std::vector<T>& list,
               bool (*write)(ON_BinaryArchive&, const T&), bool (*tail)(ON_BinaryArchive&, int) = nullptr)
{
    // The 0 is a placeholder; closing the chunk replaces it with the data length.
    if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0))
        return false;
    bool ok = archive.Write3dmChunkVersion(1, minor) && archive.WriteInt(static_cast<int>(list.size()));
    for (std::size_t i = 0; ok && i < list.size(); ++i)
        ok = write(archive, list[i]);
    if (ok && tail)
        ok = tail(archive, static_cast<int>(list.size()));
    return archive.EndWrite3dmChunk() && ok;
}

template <class T> bool WriteGeometryList(ON_BinaryArchive& archive, const std::vector<std::unique_ptr<T>>& list)
{
    if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0))
        return false;
    bool ok = archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(static_cast<int>(list.size()));
    for (std::size_t i = 0; ok && i < list.size(); ++i) {
        // A null entry is the flag 0 alone, which ReadGeometryList turns back into a null at the
        // same index.
        ok = archive.WriteInt(list[i] ? 1 : 0);
        if (ok && list[i])
            ok = archive.WriteObject(*list[i]);
    }
    return archive.EndWrite3dmChunk() && ok;
}

// An anonymous chunk of render or analysis meshes: none for every face.
bool WriteNoMeshes(ON_BinaryArchive& archive, std::size_t face_count)
{
    if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0))
        return false;
    bool ok = true;
    // One zero byte per face with no version or count before them, so 6 faces give 6 data bytes.
    for (std::size_t i = 0; ok && i < face_count; ++i)
        ok = archive.WriteChar(static_cast<unsigned char>(0));
    return archive.EndWrite3dmChunk() && ok;
}

} // namespace

// The chain fixes the record order and stops at the first failure. Version 3.2 calls for two mesh
// chunks and an int after the box, and the last three calls supply them.
bool ON_Brep::Write(ON_BinaryArchive& archive) const
{
    const ON_BoundingBox box = BoundingBox();
    return archive.Write3dmChunkVersion(3, 2) && WriteGeometryList(archive, m_C2) &&
           WriteGeometryList(archive, m_C3) && WriteGeometryList(archive, m_S) && WriteList(archive, 0, m_V, WriteVertex) &&
           WriteList(archive, 0, m_E, WriteEdge) && WriteList(archive, 0, m_T, WriteTrim) &&
           WriteList(archive, 0, m_L, WriteLoop) && WriteList(archive, 1, m_F, WriteFace, WriteFaceTail) &&
           archive.WritePoint(box.m_min) && archive.WritePoint(box.m_max) && WriteNoMeshes(archive, m_F.size()) &&
           WriteNoMeshes(archive, m_F.size()) && archive.WriteInt(0);
}

bool ON_Brep::Read(ON_BinaryArchive& archive)
{
    *this = ON_Brep();
    int major = 0;
    int minor = 0;
    // Version 2 records (the trimmed faces of the first releases) are not
    // read.
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 3)
        return false;
    // Read to move past it and then dropped, since BoundingBox computes the box from the geometry.
    ON_BoundingBox box;
    // A failure partway leaves the lists read so far in place. The sizes are lower bounds for one
    // element; the 100 for trims lies below their 132 bytes.
    const bool ok = ReadGeometryList(archive, m_C2) && ReadGeometryList(archive, m_C3) &&
                    ReadGeometryList(archive, m_S) && ReadElementList(archive, 40, m_V, ReadVertex) &&
                    ReadElementList(archive, 48, m_E, ReadEdge) && ReadElementList(archive, 100, m_T, ReadTrim) &&
                    ReadElementList(archive, 16, m_L, ReadLoop) && ReadElementList(archive, 20, m_F, ReadFace, ReadFaceTail) &&
                    archive.ReadPoint(box.m_min) && archive.ReadPoint(box.m_max);
    if (!ok)
        return false;
    // The minor version tells where the record ends: 3.0 at the box, 3.1 after two mesh chunks,
    // 3.2 after the int, and 3.3 or later after one more chunk. Reading further would consume data
    // that is not part of it.
    if (minor >= 1 && !(SkipAnonymousChunk(archive) && SkipAnonymousChunk(archive)))
        return false;
    int solid = 0;
    if (minor >= 2 && !archive.ReadInt(&solid))
        return false;
    return minor < 3 || SkipAnonymousChunk(archive);
}
