// Records and copies of body and face tessellations.
//
// A face mesh's record is the mesh record, the face reference, the distance
// tolerance, then its co-edge lists (count, then per co-edge its reference
// and the list as a shared record, so a list held twice is stored once and
// shared again on loading). Loaded lists carry vertex indices only. Files of
// schema 1.0 and 1.1 keep the UV array in the face record; schema 1.0 stores
// the boundary sides (triangle, corner) instead of vertex lists, which are
// turned into vertex lists on loading. A body mesh's record is the mesh
// record, the body reference, the distance tolerance, the faces with their
// face meshes, and (from schema 1.4) the circle-division tolerance.

#include "core/tessellation/VyaMeshBody.h"
#include "core/tessellation/VyaMeshFace.h"

#include <algorithm>
#include <stdexcept>

#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymObject.h"
#include "core/model/VymTEdge.h"
#include "mesh/VymArchive.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/mfc/CException.h"

namespace Vy {

namespace {

VymArchive& ArchiveOf(CArchive& ar)
{
    auto* archive = dynamic_cast<VymArchive*>(&ar);
    if (!archive)
        throw std::logic_error("meshes are written and read only through a VymArchive");
    return *archive;
}

unsigned LoadingSchema(VymArchive& archive) { return archive.GetVymObjectSchema() & 0x7FFFFFFFu; }

} // namespace

void VyaMeshFace::Serialize(CArchive& ar)
{
    VyaMesh::Serialize(ar);
    VymArchive& archive = ArchiveOf(ar);
    SerializeReference(ar, m_pFace);
    if (ar.IsStoring())
    {
        ar << m_dDistanceTolerance;
        ar << static_cast<ULONGLONG>(m_tedges.size());
        for (auto& [tedge, list] : m_tedges)
        {
            ar.WriteObject(tedge);
            std::shared_ptr<MeshVertexList> shared = list;
            archive.SerializeSharedArray(shared);
        }
        return;
    }

    ar >> m_dDistanceTolerance;
    const unsigned schema = LoadingSchema(archive);
    if (schema == 10 || schema == 11)
    {
        std::shared_ptr<UVArray> uvs;
        archive.SerializeSharedArray(uvs);
        SetUVArray(uvs);
    }
    ULONGLONG count = 0;
    ar >> count;
    CheckCountFits(ar, count, 3);
    m_tedges.Clear();
    for (ULONGLONG i = 0; i < count; ++i)
    {
        VymTEdge* tedge = LoadReference<VymTEdge>(ar);
        if (schema == 10)
        {
            // Boundary sides (triangle, corner where the side starts) become
            // the vertices along the co-edge.
            std::shared_ptr<std::vector<VymArchive::MeshEdgeRecord>> sides;
            archive.SerializeSharedArray(sides);
            auto list = std::make_shared<MeshVertexList>();
            const auto triangles = GetVertexIndexArray();
            if (sides && !sides->empty())
            {
                const auto vertexAt = [&](const VymArchive::MeshEdgeRecord& side, size_t step) {
                    if (!triangles)
                        throw std::out_of_range("a boundary side names a triangle that does not exist");
                    return triangles->at(static_cast<size_t>(side.m_nTriangle))[(side.m_nCorner + step) % 3];
                };
                list->push_back({vertexAt(sides->front(), 0), -1.0, {}});
                for (const auto& side : *sides)
                    list->push_back({vertexAt(side, 1), -1.0, {}});
            }
            if (tedge && tedge->IsReverse3D())
                list->reverse();
            if (tedge)
                m_tedges.Set(tedge, list);
            continue;
        }
        std::shared_ptr<MeshVertexList> list;
        archive.SerializeSharedArray(list);
        // A vertex index beyond the points would be read out of range by
        // every user of the list.
        const size_t points = GetVertexArray() ? GetVertexArray()->size() : 0;
        if (list)
            for (const MeshVertex& node : *list)
                if (node.m_nVertexIndex >= points)
                    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        if (tedge && !m_tedges.Find(tedge))
            m_tedges.Set(tedge, list);
    }
}

void VyaMeshBody::Serialize(CArchive& ar)
{
    VyaMesh::Serialize(ar);
    VymArchive& archive = ArchiveOf(ar);
    SerializeReference(ar, m_pBody);
    if (ar.IsStoring())
    {
        ar << m_dDistanceTolerance;
        ar << static_cast<ULONGLONG>(m_faces.size());
        for (const auto& [face, mesh] : m_faces)
        {
            ar.WriteObject(face);
            ar.WriteObject(mesh.get());
        }
        ar << m_dCircleDivisionTolerance;
        return;
    }

    ar >> m_dDistanceTolerance;
    ULONGLONG count = 0;
    ar >> count;
    CheckCountFits(ar, count, 4);
    m_faces.Clear();
    for (ULONGLONG i = 0; i < count; ++i)
    {
        VymFace* face = LoadReference<VymFace>(ar);
        const boost::intrusive_ptr<VyaMeshFace> mesh(LoadReference<VyaMeshFace>(ar));
        if (face && !m_faces.Find(face))
            m_faces.Set(face, mesh);
    }
    const unsigned schema = LoadingSchema(archive);
    if (schema >= 10 && schema <= 13)
        m_dCircleDivisionTolerance = 8.0;
    else
        ar >> m_dCircleDivisionTolerance;
}

bool VyaMeshFace::DeepCopy(boost::intrusive_ptr<VyaMeshFace> target, VyuDuplicateMap& map) const
{
    if (!target || !VyaMesh::DeepCopy(boost::intrusive_ptr<VyaMesh>(target), map))
        return false;
    boost::intrusive_ptr<VymFace> face;
    target->m_pFace = m_pFace && map.FindObject(m_pFace, face) ? face.get() : nullptr;
    target->m_dDistanceTolerance = m_dDistanceTolerance;
    target->m_dCircleDivisionTolerance = m_dCircleDivisionTolerance;
    target->m_tedges.Clear();
    for (const auto& [tedge, list] : m_tedges)
    {
        boost::intrusive_ptr<VymTEdge> copiedTEdge;
        if (!tedge || !map.FindObject(tedge, copiedTEdge))
            continue;
        std::shared_ptr<MeshVertexList> copy;
        if (list && !map.FindArray(list.get(), copy))
        {
            copy = std::make_shared<MeshVertexList>(*list);
            map.AddArray(list.get(), copy);
        }
        target->m_tedges.Set(copiedTEdge.get(), copy);
    }
    return true;
}

boost::intrusive_ptr<VyaMeshPrimitive> VyaMeshFace::OnDuplicate(VyuDuplicateMap& map) const
{
    boost::intrusive_ptr<VyaMeshFace> copy(static_cast<VyaMeshFace*>(GetRuntimeClass()->CreateObject()));
    if (!copy || !DeepCopy(copy, map))
        return {};
    return copy;
}

bool VyaMeshBody::DeepCopy(boost::intrusive_ptr<VyaMeshBody> target, VyuDuplicateMap& map) const
{
    if (!target || !VyaMesh::DeepCopy(boost::intrusive_ptr<VyaMesh>(target), map))
        return false;
    boost::intrusive_ptr<VymBody> body;
    target->m_pBody = m_pBody && map.FindObject(m_pBody, body) ? body.get() : nullptr;
    target->m_dDistanceTolerance = m_dDistanceTolerance;
    target->m_dCircleDivisionTolerance = m_dCircleDivisionTolerance;
    target->m_faces.Clear();
    for (const auto& [face, mesh] : m_faces)
    {
        boost::intrusive_ptr<VymFace> copiedFace;
        if (!face || !map.FindObject(face, copiedFace))
            continue;
        boost::intrusive_ptr<VyaMeshFace> copiedMesh;
        if (mesh)
            copiedMesh.reset(dynamic_cast<VyaMeshFace*>(mesh->Duplicate(map).get()));
        target->m_faces.Set(copiedFace.get(), copiedMesh);
        if (!target->m_pBody)
            target->m_pBody = copiedFace->GetParentBody();
    }
    return true;
}

boost::intrusive_ptr<VyaMeshPrimitive> VyaMeshBody::OnDuplicate(VyuDuplicateMap& map) const
{
    boost::intrusive_ptr<VyaMeshBody> copy(static_cast<VyaMeshBody*>(GetRuntimeClass()->CreateObject()));
    if (!copy || !DeepCopy(copy, map))
        return {};
    return copy;
}

} // namespace Vy
