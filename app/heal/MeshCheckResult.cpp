#include "app/heal/MeshCheckResult.h"

#include <algorithm>
#include <exception>
#include <future>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/frame/DrawSelectedElementTool.h"
#include "core/drawer/MeshDefectFinders.h"
#include "core/geometry/TriangleCollision.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "core/view/VyvView.h"

MeshCheckResult::MeshCheckResult(Vy::VyvView* view, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes)
    : m_pView(view), m_pShapes(&shapes)
{
    // With a view, its picture stays frozen while the check runs (and
    // colours the colliding triangles), however the check ends.
    struct ScreenLock
    {
        Vy::VyvView* view;
        explicit ScreenLock(Vy::VyvView* v) : view(v)
        {
            if (view)
                view->LockScreen();
        }
        ~ScreenLock()
        {
            if (view)
                view->UnlockScreen();
        }
        ScreenLock(const ScreenLock&) = delete;
        ScreenLock& operator=(const ScreenLock&) = delete;
    } lock(m_pView);

    Measure(shapes, m_pView != nullptr);
    ShowFindings(m_pView);
}

MeshCheckResult::MeshCheckResult(KeepFindings, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes)
    : m_pShapes(&shapes)
{
    Measure(shapes, true);
}

void MeshCheckResult::Measure(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes, bool keepFindings)
{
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
    // Kept findings also collect their edges as selections.
    std::vector<Vy::VyvSelectionInfo>* freeEdges = keepFindings ? &m_freeEdgeSelections : nullptr;
    std::vector<Vy::VyvSelectionInfo>* degenerateEdges = keepFindings ? &m_degenerateSelections : nullptr;
    const auto countDefects = [&shapes, freeEdges, degenerateEdges] {
        std::pair<uint64_t, uint64_t> counts{FindMeshFreeEdges(shapes, freeEdges), 0};
        for (const auto& shape : shapes)
        {
            std::vector<size_t> scratch;
            counts.second += FindDegenerateTriangles(shape, scratch, degenerateEdges);
        }
        return counts;
    };
    std::future<std::pair<uint64_t, uint64_t>> defects = std::async(std::launch::async, countDefects);

    std::exception_ptr collisionFailure;
    try
    {
        for (const auto& shape : shapes)
        {
            const auto primitive = shape ? shape->GetPrimitive() : nullptr;
            if (!primitive)
                continue;
            CollisionPairList pairs;
            if (keepFindings)
            {
                // The colliding triangles are coloured on a mesh of their own
                // that shares the vertices and triangles: the checked
                // primitive is only read, and ShowFindings hands the colours
                // on to it.
                boost::intrusive_ptr<Vy::VyaMesh> coloured(new Vy::VyaMesh);
                coloured->SetVertexArray(
                    std::const_pointer_cast<Vy::VyaMesh::VertexArray>(primitive->GetVertexArray()));
                coloured->SetVertexIndexArray(
                    std::const_pointer_cast<Vy::VyaMesh::TriangleIndexArray>(primitive->GetVertexIndexArray()));
                CountSelfCollidingTriangles(coloured, pairs);
                m_nSelfIntersectingCount += CountTrianglesInPairs(pairs);
                m_collisionColours.push_back({shape, primitive, coloured});
                continue;
            }
            CollectSelfCollisions(primitive, pairs);
            // Both triangles of a crossing pair intersect another one.
            m_nSelfIntersectingCount += CountTrianglesInPairs(pairs);
        }
    }
    catch (...)
    {
        collisionFailure = std::current_exception();
    }
    const auto [freeEdgeCount, degenerateCount] = defects.get();
    if (collisionFailure)
        std::rethrow_exception(collisionFailure);
    m_nFreeEdgeCount = freeEdgeCount;
    m_nDegenerateCount = degenerateCount;
    m_bFindingsKept = keepFindings;
}

void MeshCheckResult::ShowFindings(Vy::VyvView* view)
{
    if (!view || !m_bFindingsKept)
        return;
    m_bFindingsKept = false;
    std::vector<CollisionColours> colours = std::move(m_collisionColours);
    m_collisionColours.clear();
    // The finders list their records in mesh order; the union merges
    // selections kept in record order, so both are put in it first (a mesh
    // with free and degenerate edges then gets one record).
    std::vector<Vy::VyvSelectionInfo> freeEdgeMarks = std::move(m_freeEdgeSelections);
    std::vector<Vy::VyvSelectionInfo> degenerateMarks = std::move(m_degenerateSelections);
    m_freeEdgeSelections.clear();
    m_degenerateSelections.clear();
    for (const CollisionColours& entry : colours)
    {
        // A shape given another primitive since would get colours that do
        // not belong to its triangles.
        if (entry.shape->GetPrimitive() != entry.checked)
            continue;
        const boost::intrusive_ptr<Vy::VyaMesh> target = entry.shape->GetModifiablePrimitive();
        target->SetColorArray(entry.coloured->GetModifiableColorArray());
        target->SetColorIndexArray(entry.coloured->GetModifiableColorIndexArray());
    }
    std::sort(freeEdgeMarks.begin(), freeEdgeMarks.end());
    std::sort(degenerateMarks.begin(), degenerateMarks.end());
    std::vector<Vy::VyvSelectionInfo> marks;
    Vy::SetUnion(freeEdgeMarks, degenerateMarks, marks);
    ShowSelectedElements(view, std::move(marks));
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
