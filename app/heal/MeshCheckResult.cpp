#include "app/heal/MeshCheckResult.h"

#include <exception>
#include <future>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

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

    // Free edges and degenerate triangles are counted on a thread of their
    // own while this one looks for self-intersections (each only reads the
    // primitives). A failure of theirs is raised before one of the collision
    // search, in the order the checks are listed.
    auto defects = std::async(std::launch::async, [&shapes] {
        std::pair<uint64_t, uint64_t> counts{FindMeshFreeEdges(shapes, nullptr), 0};
        for (const auto& shape : shapes)
        {
            std::vector<size_t> scratch;
            counts.second += FindDegenerateTriangles(shape, scratch, nullptr);
        }
        return counts;
    });

    std::exception_ptr collisionFailure;
    try
    {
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
    catch (...)
    {
        collisionFailure = std::current_exception();
    }
    const auto [freeEdges, degenerate] = defects.get();
    if (collisionFailure)
        std::rethrow_exception(collisionFailure);
    m_nFreeEdgeCount = freeEdges;
    m_nDegenerateCount = degenerate;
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
