#include "core/formats/EdgeMarkedMesh.h"

#include "mesh/VymArchive.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

#include <algorithm>
#include <iterator>

#include <tbb/parallel_sort.h>

using Vy::VyaMesh;

IMPLEMENT_SERIAL(EdgeMarkedMesh, VyaMesh, 0)

EdgeMarkedMesh::EdgeMarkedMesh() : m_markColor(0, 255, 0, 255) {}

EdgeMarkedMesh::~EdgeMarkedMesh() = default;

void EdgeMarkedMesh::Serialize(CArchive& ar)
{
    VyaMesh::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<ULONGLONG>(m_markedEdges.size());
        for (const MarkedEdge& edge : m_markedEdges)
            ar << static_cast<ULONGLONG>(edge.first) << static_cast<ULONGLONG>(edge.second);
        Vy::operator<<(ar, m_markColor);
        return;
    }
    ULONGLONG count = 0;
    ar >> count;
    Vy::CheckCountFits(ar, count, 2 * sizeof(uint64_t));
    const auto vertices = GetVertexArray();
    const uint64_t vertexCount = vertices ? vertices->size() : 0;
    m_markedEdges.reserve(m_markedEdges.size() + count);
    for (ULONGLONG i = 0; i < count; ++i) {
        ULONGLONG first = 0, second = 0;
        ar >> first >> second;
        // An edge must name vertices of this mesh: the writers index the
        // vertex array with it.
        if (first >= vertexCount || second >= vertexCount)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        m_markedEdges.emplace_back(first, second);
    }
    Vy::operator>>(ar, m_markColor);
}

size_t EdgeMarkedMesh::DeleteFacetFaces(const std::vector<size_t>& triangles)
{
    const size_t left = VyaMesh::DeleteFacetFaces(triangles);

    tbb::parallel_sort(m_markedEdges.begin(), m_markedEdges.end());

    std::vector<MarkedEdge> triangleEdges;
    if (const auto indices = GetVertexIndexArray()) {
        triangleEdges.reserve(3 * indices->size());
        for (const TriangleIndex& t : *indices)
            for (int corner = 0; corner < 3; ++corner) {
                const uint64_t a = t[corner], b = t[(corner + 1) % 3];
                triangleEdges.emplace_back(std::min(a, b), std::max(a, b));
            }
    }
    tbb::parallel_sort(triangleEdges.begin(), triangleEdges.end());

    std::vector<MarkedEdge> kept;
    kept.reserve(m_markedEdges.size());
    std::set_difference(m_markedEdges.begin(), m_markedEdges.end(), triangleEdges.begin(), triangleEdges.end(),
                        std::back_inserter(kept));
    m_markedEdges = std::move(kept);
    return left;
}
