#pragma once
// VymArchive: the archive every document and model is written and read with.
//
// Beside the platform archive's object records it keeps
//  - the object schema, asked from the platform once per archive and cached
//    (records read it as major * 10 + minor after masking bit 31);
//  - the shared-array maps: an array held by several meshes is written once
//    (byte 1, a new id, its contents) and referred to by id afterwards (byte 1,
//    the id), and reading restores the sharing; ids count 1, 2, 3 ... over all
//    arrays and types of one archive;
//  - an optional observer that is told the read position and may stop a load;
//  - while loading, a reference to every object read (HoldWhileLoading): an
//    archive that ends by an exception, that is a load that failed part way,
//    drops them newest first, so the objects read before the fault that
//    nothing else holds are freed; an archive that ends normally hands each
//    object back with the references its readers took, as it was read.
// It also offers, in namespace Vy, the operators that write and read the
// value types of the model: wide strings (uint64 UTF-16 unit count, then the
// units), triangle index records, index arrays and openNURBS values (in
// openNURBS's own encoding, through VymOpenNurbsBinaryArchive).
//
// Everything is little-endian. One archive serves one thread. Reading trusts
// nothing in the file: counts are checked against the bytes left before
// anything is allocated, and an id reused for another element type is a
// format error (CArchiveException badIndex).

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/mfc/CArchive.h"

class ON_Arc;
class ON_Curve;
class ON_Material;
class ON_Plane;
class ON_Surface;

namespace Vy {

class VywSerializeObserver;

class VymArchive : public CArchive
{
public:
    VymArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    VymArchive(const VymArchive&) = delete;
    VymArchive& operator=(const VymArchive&) = delete;
    virtual ~VymArchive();

    // Not owned; null (the default) for none.
    void SetObserver(VywSerializeObserver* observer);

    // The schema of the object being read, asked from the platform on the
    // first call and the same for the rest of the archive's life.
    UINT GetVymObjectSchema();

    // Start of every object record: while loading with an observer, a stop
    // request raises CUserException; otherwise the read position is reported.
    void CommunicateToObserver();
    // Loading: `object` has just been given one more reference by its reader;
    // when the archive ends, `drop` takes it back, told whether the load was
    // abandoned (then it may free the object) or not (then it must not).
    // An object that others read name by a plain pointer, without a
    // reference (a model, named so by every object of it), is held with
    // `dropLast`: an abandoned load frees it after every other object, which
    // may still look at it as it goes.
    using DropLoadHold = void (*)(const void* object, bool abandoned);
    void HoldWhileLoading(const void* object, DropLoadHold drop, bool dropLast = false);

    // Storing: a mesh just written holds texture coordinates, which its
    // record has no room for. The document writes them after its models
    // (VyaMeshPrimitive::SerializeTextureCoordinates), for these meshes in
    // the order they were written.
    void NoteTextureCoordinates(const VyaMeshPrimitive* mesh) { m_textured.push_back(mesh); }
    const std::vector<const VyaMeshPrimitive*>& GetMeshesWithTextureCoordinates() const { return m_textured; }

    // Shared-array records (storing or loading after the archive's mode).
    void SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::VertexArray>& array);
    void SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::NormalArray>& array);
    void SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::ColorArray>& array);
    void SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray>& array);
    void SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::IndexArray>& array);
    void SerializeSharedArray(std::shared_ptr<VyaMeshPrimitive::UVArray>& array);
    // Vertex lists along B-rep co-edges (tessellations): uint64 n, then n
    // uint64 vertex indices; loaded vertices have parameter -1 and no
    // triangles.
    void SerializeSharedArray(std::shared_ptr<std::list<VyaMeshPrimitive::MeshVertex>>& list);
    // Boundary sides of the oldest face tessellations: uint64 n, then n x
    // (uint64 triangle, uint8 corner 0..2); a corner above 2 is a format
    // error (CArchiveException badIndex).
    struct MeshEdgeRecord
    {
        uint64_t m_nTriangle = 0;
        uint8_t m_nCorner = 0;
        friend bool operator==(const MeshEdgeRecord&, const MeshEdgeRecord&) = default;
    };
    void SerializeSharedArray(std::shared_ptr<std::vector<MeshEdgeRecord>>& list);

private:
    template <class Array>
    void SerializeShared(std::shared_ptr<Array>& array);

    UINT m_nSchema = 0xFFFFFFFF;
    std::map<const void*, uint64_t> m_saveMap;
    std::map<uint64_t, std::pair<std::type_index, std::shared_ptr<void>>> m_loadMap;
    VywSerializeObserver* m_pObserver = nullptr;
    std::vector<std::pair<const void*, DropLoadHold>> m_loadHolds;
    std::vector<std::pair<const void*, DropLoadHold>> m_lastLoadHolds;
    std::vector<const VyaMeshPrimitive*> m_textured;
    // Exceptions in flight when the archive was made: more at its end mean
    // it is being destroyed by a failure.
    int m_nUncaughtAtStart;
};

// Throws CArchiveException endOfFile unless `count` elements of `elementSize`
// bytes can still be read from a loading archive; call before allocating.
void CheckCountFits(CArchive& ar, uint64_t count, size_t elementSize);

CArchive& operator<<(CArchive& ar, const std::wstring& text);
CArchive& operator>>(CArchive& ar, std::wstring& text);

CArchive& operator<<(CArchive& ar, const VyaMeshPrimitive::TriangleIndex& triangle);
CArchive& operator>>(CArchive& ar, VyaMeshPrimitive::TriangleIndex& triangle);
CArchive& operator<<(CArchive& ar, const VyaMeshPrimitive::IndexArray& indices);
CArchive& operator>>(CArchive& ar, VyaMeshPrimitive::IndexArray& indices);

// openNURBS values, in openNURBS's encoding. A value that cannot be read
// whole raises CArchiveException endOfFile.
CArchive& operator<<(CArchive& ar, const ON_2dPoint& point);
CArchive& operator>>(CArchive& ar, ON_2dPoint& point);
CArchive& operator<<(CArchive& ar, const ON_Color& color);
CArchive& operator>>(CArchive& ar, ON_Color& color);
CArchive& operator<<(CArchive& ar, const ON_Plane& plane);
CArchive& operator>>(CArchive& ar, ON_Plane& plane);
CArchive& operator<<(CArchive& ar, const ON_Arc& arc);
CArchive& operator>>(CArchive& ar, ON_Arc& arc);
CArchive& operator<<(CArchive& ar, const ON_Xform& xform);
CArchive& operator>>(CArchive& ar, ON_Xform& xform);

// openNURBS objects in openNURBS's object frame, direction after the
// archive's mode. Storing needs an object; loading replaces the pointer by
// the object read, or empties it when the frame cannot be read.
CArchive& operator&(CArchive& ar, std::shared_ptr<ON_Curve>& curve);
CArchive& operator&(CArchive& ar, std::shared_ptr<ON_Surface>& surface);

// An openNURBS material record (the material's own Write and Read, without an
// object frame), direction after the archive's mode. Storing needs a material
// (std::logic_error otherwise) and writes the record openNURBS gives version 4
// archives (2.0, every field); loading takes that record or the older 1.1
// record of documents written before, reading into the material the pointer
// holds, giving it a new one when it is empty; a record that cannot be read
// raises CArchiveException endOfFile.
CArchive& operator&(CArchive& ar, std::shared_ptr<ON_Material>& material);

} // namespace Vy
