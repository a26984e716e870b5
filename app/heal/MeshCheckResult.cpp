#include "app/heal/MeshCheckResult.h"

#include <locale>
#include <sstream>
#include <stdexcept>

#include "app/meshcmd/MeshDefectFinders.h"
#include "app/meshcmd/TriangleCollision.h"
#include "app/meshcmd/VyaLooseOctreeLight.h"

MeshCheckResult::MeshCheckResult(Vy::VyvView* view, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes)
    : m_pView(view), m_pShapes(&shapes)
{
    if (m_pView)
        throw std::logic_error("marking the mesh check in a view needs VyvView::LockScreen, the mesh-edge selection "
                               "portion (VyvMeshSelectionEdgePortion) and DrawSelectedElementTool, which are not "
                               "built yet");

    for (const auto& shape : shapes)
    {
        const auto primitive = shape ? shape->GetPrimitive() : nullptr;
        if (!primitive)
            continue;
        const auto triangles = primitive->GetVertexIndexArray();
        if (!triangles)
            continue;
        // Vertices count only when a triangle uses them.
        CheckTriangleCorners(*primitive);
        const auto vertices = primitive->GetVertexArray();
        std::vector<bool> used(vertices ? vertices->size() : 0, false);
        for (const auto& t : *triangles)
            used[t[0]] = used[t[1]] = used[t[2]] = true;
        for (bool u : used)
            m_nVertexCount += u ? 1 : 0;
        m_nTriangleCount += triangles->size();
    }

    m_nFreeEdgeCount = FindMeshFreeEdges(shapes, nullptr);

    for (const auto& shape : shapes)
    {
        std::vector<size_t> scratch;
        m_nDegenerateCount += FindDegenerateTriangles(shape, scratch, nullptr);
    }

    for (const auto& shape : shapes)
    {
        const auto primitive = shape ? shape->GetPrimitive() : nullptr;
        if (!primitive)
            continue;
        CollisionPairList pairs;
        CollectSelfCollisions(primitive, pairs);
        m_nSelfIntersectingCount += CountDistinctTriangles(pairs, true);
    }
}

std::wstring MeshCheckResult::ToString() const
{
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << L"頂点数\t" << m_nVertexCount << L"\n";
    out << L"三角形数\t" << m_nTriangleCount << L"\n";
    out << L"フリーエッジ数\t" << m_nFreeEdgeCount << L"\n";
    out << L"縮退三角形数\t" << m_nDegenerateCount << L"\n";
    out << L"自己干渉三角形数\t" << m_nSelfIntersectingCount;
    return out.str();
}
