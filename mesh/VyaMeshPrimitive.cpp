// Data model, reference counting, array access and copying of the mesh.
#include "mesh/VyaMeshPrimitive.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "mesh/VyaMesh.h"
#include "mesh/VymArchive.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/mfc/CException.h"

namespace Vy {

IMPLEMENT_SERIAL(VyaMeshPrimitive, CObject, VERSIONABLE_SCHEMA | 16)

void intrusive_ptr_add_ref(const VyaMeshPrimitive* mesh) { mesh->AddRef(); }
void intrusive_ptr_release(const VyaMeshPrimitive* mesh) { mesh->Release(); }
void intrusive_ptr_add_ref(const VyaMesh* mesh) { intrusive_ptr_add_ref(static_cast<const VyaMeshPrimitive*>(mesh)); }
void intrusive_ptr_release(const VyaMesh* mesh) { intrusive_ptr_release(static_cast<const VyaMeshPrimitive*>(mesh)); }

size_t IndexArraySize(const VyaMeshPrimitive::IndexArray& array)
{
    return std::visit([](const auto& list) { return list.size(); }, array);
}

VyaMeshPrimitive::VyaMeshPrimitive() = default;

VyaMeshPrimitive::~VyaMeshPrimitive() = default;

void VyaMeshPrimitive::AddRef() const
{
    m_nRefCount.fetch_add(1, std::memory_order_relaxed);
}

void VyaMeshPrimitive::Release() const
{
    if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void VyaMeshPrimitive::DropLoadHold(const void* mesh, bool abandoned)
{
    const auto* self = static_cast<const VyaMeshPrimitive*>(mesh);
    if (abandoned)
        self->Release();
    else
        self->m_nRefCount.fetch_sub(1, std::memory_order_acq_rel);   // left to its readers' references
}

bool VyaMeshPrimitive::IsNormalPerVertex() const
{
    return m_pNormalIndexArray && m_pNormalIndexArray->index() == kPerCorner;
}

bool VyaMeshPrimitive::IsColorPerVertex() const
{
    return m_pColorIndexArray && m_pColorIndexArray->index() == kPerCorner;
}

bool VyaMeshPrimitive::IsEmpty() const
{
    return !m_pVertexIndexArray || m_pVertexIndexArray->empty();
}

#define VY_MESH_ARRAY_ACCESSORS(Name, Type, field)                                       \
    void VyaMeshPrimitive::Set##Name##Array(std::shared_ptr<Type> array)                 \
    {                                                                                    \
        field = std::move(array);                                                        \
    }                                                                                    \
    auto VyaMeshPrimitive::Get##Name##Array() const->std::shared_ptr<const Type> { return field; } \
    auto VyaMeshPrimitive::GetModifiable##Name##Array()->std::shared_ptr<Type> { return field; }

VY_MESH_ARRAY_ACCESSORS(Vertex, VertexArray, m_pVertexArray)
VY_MESH_ARRAY_ACCESSORS(Normal, NormalArray, m_pNormalArray)
VY_MESH_ARRAY_ACCESSORS(Color, ColorArray, m_pColorArray)
VY_MESH_ARRAY_ACCESSORS(VertexIndex, TriangleIndexArray, m_pVertexIndexArray)
VY_MESH_ARRAY_ACCESSORS(NormalIndex, IndexArray, m_pNormalIndexArray)
VY_MESH_ARRAY_ACCESSORS(ColorIndex, IndexArray, m_pColorIndexArray)
VY_MESH_ARRAY_ACCESSORS(TextureUVIndex, TriangleIndexArray, m_pTextureUVIndexArray)
VY_MESH_ARRAY_ACCESSORS(UV, UVArray, m_pUVArray)
VY_MESH_ARRAY_ACCESSORS(TextureUV, UVArray, m_pTextureUVArray)

#undef VY_MESH_ARRAY_ACCESSORS

double VyaMeshPrimitive::GetCreaseAngle() const
{
    return m_dCreaseAngle;
}

void VyaMeshPrimitive::SetCreaseAngle(double angle)
{
    m_dCreaseAngle = angle;
}

// The mesh record: crease angle, then the shared-array records of the
// vertex, normal, colour, vertex-index, normal-index, colour-index and UV
// arrays. Records older than 1.2 end before the UV array. Texture data is
// not part of the record.
namespace {

// Whether every corner of `triangles` is below `count`.
bool CornersInList(const VyaMeshPrimitive::TriangleIndexArray* triangles, size_t count)
{
    if (!triangles)
        return true;
    for (const VyaMeshPrimitive::TriangleIndex& triangle : *triangles)
        for (int corner = 0; corner < 3; ++corner)
            if (triangle[corner] >= count)
                return false;
    return true;
}

// Whether the entries of `indices` (per triangle or per corner) that belong
// to the mesh's `triangles` are below `count`. An index list without values
// is ignored by every reader of the mesh, and entries past the last triangle
// are never read: both are taken as they are.
bool IndexesInList(const VyaMeshPrimitive::IndexArray* indices, const void* values, size_t count, size_t triangles)
{
    if (!indices || !values)
        return true;
    return std::visit(
        [&](const auto& list) {
            const size_t used = std::min(list.size(), triangles);
            for (size_t t = 0; t < used; ++t)
            {
                if constexpr (std::is_same_v<std::decay_t<decltype(list[t])>, size_t>)
                {
                    if (list[t] >= count)
                        return false;
                }
                else
                {
                    for (int corner = 0; corner < 3; ++corner)
                        if (list[t][corner] >= count)
                            return false;
                }
            }
            return true;
        },
        *indices);
}

// The reasons a mesh record is refused (the open of the document shows them).
constexpr const char* kCornerPastVerticesText = "アーカイブ: メッシュの三角形が頂点リストにない頂点を指しています";
constexpr const char* kIndexPastNormalsText = "アーカイブ: メッシュの法線番号が法線リストの外を指しています";
constexpr const char* kIndexPastColoursText = "アーカイブ: メッシュの色番号が色リストの外を指しています";
constexpr const char* kTextureCornersText =
    "アーカイブ: メッシュのテクスチャー座標番号が三角形の数に合わないか、座標リストの外を指しています";

[[noreturn]] void ThrowBadRecord(const CArchive& ar, const char* reason)
{
    throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName, reason);
}

} // namespace

void VyaMeshPrimitive::Serialize(CArchive& ar)
{
    auto* archive = dynamic_cast<VymArchive*>(&ar);
    if (!archive)
        throw std::logic_error("meshes are written and read only through a VymArchive");
    if (ar.IsLoading())
    {
        // Held by the archive while read, so a load that fails frees it.
        AddRef();
        archive->HoldWhileLoading(this, &DropLoadHold);
    }
    archive->CommunicateToObserver();
    if (ar.IsStoring())
        ar << m_dCreaseAngle;
    else
        ar >> m_dCreaseAngle;
    archive->SerializeSharedArray(m_pVertexArray);
    archive->SerializeSharedArray(m_pNormalArray);
    archive->SerializeSharedArray(m_pColorArray);
    archive->SerializeSharedArray(m_pVertexIndexArray);
    archive->SerializeSharedArray(m_pNormalIndexArray);
    archive->SerializeSharedArray(m_pColorIndexArray);
    bool hasUV = true;
    if (ar.IsLoading())
    {
        const UINT schema = archive->GetVymObjectSchema() & 0x7FFFFFFF;
        hasUV = !(schema / 10 <= 1 && schema % 10 < 2);
    }
    if (hasUV)
        archive->SerializeSharedArray(m_pUVArray);
    // A damaged file can name corners, normals or colours that are not in
    // their lists; every later reader of the mesh (the painter first) would
    // index past them, so such a record is as unreadable as a cut one.
    if (ar.IsLoading())
    {
        if (!CornersInList(m_pVertexIndexArray.get(), m_pVertexArray ? m_pVertexArray->size() : 0))
            ThrowBadRecord(ar, kCornerPastVerticesText);
        const size_t triangles = m_pVertexIndexArray ? m_pVertexIndexArray->size() : 0;
        if (!IndexesInList(m_pNormalIndexArray.get(), m_pNormalArray.get(), m_pNormalArray ? m_pNormalArray->size() : 0,
                           triangles))
            ThrowBadRecord(ar, kIndexPastNormalsText);
        if (!IndexesInList(m_pColorIndexArray.get(), m_pColorArray.get(), m_pColorArray ? m_pColorArray->size() : 0,
                           triangles))
            ThrowBadRecord(ar, kIndexPastColoursText);
    }
    if (ar.IsStoring() && HasTextureCoordinates())
        archive->NoteTextureCoordinates(this);
}

void VyaMeshPrimitive::SerializeTextureCoordinates(VymArchive& archive)
{
    if (archive.IsStoring())
    {
        archive.SerializeSharedArray(m_pTextureUVArray);
        archive.SerializeSharedArray(m_pTextureUVIndexArray);
        return;
    }
    std::shared_ptr<UVArray> uvs;
    std::shared_ptr<TriangleIndexArray> corners;
    archive.SerializeSharedArray(uvs);
    archive.SerializeSharedArray(corners);
    const size_t triangles = m_pVertexIndexArray ? m_pVertexIndexArray->size() : 0;
    if (corners && (corners->size() != triangles || !CornersInList(corners.get(), uvs ? uvs->size() : 0)))
        ThrowBadRecord(archive, kTextureCornersText);
    m_pTextureUVArray = std::move(uvs);
    m_pTextureUVIndexArray = std::move(corners);
}

boost::intrusive_ptr<VyaMeshPrimitive> VyaMeshPrimitive::Duplicate() const
{
    VyuDuplicateMap map;
    return Duplicate(map);
}

boost::intrusive_ptr<VyaMeshPrimitive> VyaMeshPrimitive::Duplicate(VyuDuplicateMap& map) const
{
    boost::intrusive_ptr<VyaMeshPrimitive> copy;
    if (map.FindObject(this, copy))
        return copy;
    copy = OnDuplicate(map);
    if (copy)
        map.AddObject(this, copy.get());
    return copy;
}

namespace {

// Creates an empty object of the same run-time class as `mesh`, so that a
// derived class that does not replace OnDuplicate still copies to its own kind.
template <class Mesh>
boost::intrusive_ptr<Mesh> CreateSameClass(const VyaMeshPrimitive& mesh)
{
    CObject* object = mesh.GetRuntimeClass()->CreateObject();
    auto* created = dynamic_cast<Mesh*>(object);
    if (!created)
    {
        delete object;
        return {};
    }
    return boost::intrusive_ptr<Mesh>(created);
}

// Copies one array of a deep copy through the map: an array met before (in
// this mesh under another role, or in another mesh of the same duplication)
// is taken from the map, so sharing survives the copy.
template <class Array>
void CopyThroughMap(const std::shared_ptr<Array>& source, VyuDuplicateMap& map,
                    std::shared_ptr<Array>& target)
{
    if (!source)
        return;
    std::shared_ptr<Array> copy;
    if (!map.FindArray(source.get(), copy))
    {
        copy = std::make_shared<Array>(*source);
        map.AddArray(source.get(), copy);
    }
    target = std::move(copy);
}

} // namespace

boost::intrusive_ptr<VyaMeshPrimitive> VyaMeshPrimitive::OnDuplicate(VyuDuplicateMap& map) const
{
    auto copy = CreateSameClass<VyaMeshPrimitive>(*this);
    if (!copy || !DeepCopy(copy, map))
        return {};
    return copy;
}

bool VyaMeshPrimitive::DeepCopy(boost::intrusive_ptr<VyaMeshPrimitive> target, VyuDuplicateMap& map) const
{
    target->m_dCreaseAngle = m_dCreaseAngle;
    CopyThroughMap(m_pVertexArray, map, target->m_pVertexArray);
    CopyThroughMap(m_pNormalArray, map, target->m_pNormalArray);
    CopyThroughMap(m_pColorArray, map, target->m_pColorArray);
    CopyThroughMap(m_pVertexIndexArray, map, target->m_pVertexIndexArray);
    CopyThroughMap(m_pTextureUVIndexArray, map, target->m_pTextureUVIndexArray);
    CopyThroughMap(m_pTextureUVArray, map, target->m_pTextureUVArray);
    CopyThroughMap(m_pNormalIndexArray, map, target->m_pNormalIndexArray);
    CopyThroughMap(m_pColorIndexArray, map, target->m_pColorIndexArray);
    // The parameter coordinates are part of the mesh as much as the rest: a
    // copy without them would lose what surface tessellation recorded.
    CopyThroughMap(m_pUVArray, map, target->m_pUVArray);
    return true;
}

void VyaMeshPrimitive::ShallowCopy(boost::intrusive_ptr<VyaMeshPrimitive> target)
{
    target->m_dCreaseAngle = m_dCreaseAngle;
    target->m_pVertexArray = GetModifiableVertexArray();
    target->m_pNormalArray = GetModifiableNormalArray();
    target->m_pColorArray = GetModifiableColorArray();
    target->m_pVertexIndexArray = GetModifiableVertexIndexArray();
    target->m_pTextureUVArray = GetModifiableTextureUVArray();
    target->m_pTextureUVIndexArray = GetModifiableTextureUVIndexArray();
    target->m_pNormalIndexArray = GetModifiableNormalIndexArray();
    target->m_pColorIndexArray = GetModifiableColorIndexArray();
    // Shared like the rest, so the copy does not silently lose its parameters.
    if (auto uv = GetModifiableUVArray())
        target->m_pUVArray = std::move(uv);
}

// VyaMesh

IMPLEMENT_SERIAL(VyaMesh, VyaMeshPrimitive, VERSIONABLE_SCHEMA | 16)

VyaMesh::VyaMesh() = default;

VyaMesh::~VyaMesh() = default;

void VyaMesh::Serialize(CArchive& ar)
{
    VyaMeshPrimitive::Serialize(ar);
}

bool VyaMesh::DeepCopy(boost::intrusive_ptr<VyaMesh> target, VyuDuplicateMap& map) const
{
    return VyaMeshPrimitive::DeepCopy(boost::intrusive_ptr<VyaMeshPrimitive>(target), map);
}

boost::intrusive_ptr<VyaMeshPrimitive> VyaMesh::OnDuplicate(VyuDuplicateMap& map) const
{
    auto copy = CreateSameClass<VyaMesh>(*this);
    if (!copy || !DeepCopy(copy, map))
        return {};
    return copy;
}

} // namespace Vy
