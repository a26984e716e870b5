#include "app/heal/MeshCheckResult.h"

#include <algorithm>
#include <exception>
#include <future>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/meshcmd/DrawSelectedElementTool.h"
#include "app/meshcmd/MeshDefectFinders.h"
#include "app/meshcmd/TriangleCollision.h"
#include "app/meshcmd/VyaLooseOctreeLight.h"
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
    // With a view they also collect their edges as selections.
    std::vector<Vy::VyvSelectionInfo>* freeEdges = m_pView ? &m_freeEdgeSelections : nullptr;
    std::vector<Vy::VyvSelectionInfo>* degenerateEdges = m_pView ? &m_degenerateSelections : nullptr;
    const auto countDefects = [&shapes, freeEdges, degenerateEdges] {
        std::pair<uint64_t, uint64_t> counts{FindMeshFreeEdges(shapes, freeEdges), 0};
        for (const auto& shape : shapes)
        {
            std::vector<size_t> scratch;
            counts.second += FindDegenerateTriangles(shape, scratch, degenerateEdges);
        }
        return counts;
    };
    // The view's collision search colours the primitives: the defects are
    // counted before it then, not beside it.
    std::pair<uint64_t, uint64_t> viewCounts{0, 0};
    std::future<std::pair<uint64_t, uint64_t>> defects;
    if (m_pView)
        viewCounts = countDefects();
    else
        defects = std::async(std::launch::async, countDefects);

    std::exception_ptr collisionFailure;
    try
    {
        for (const auto& shape : shapes)
        {
            const auto primitive = shape ? shape->GetPrimitive() : nullptr;
            if (!primitive)
                continue;
            CollisionPairList pairs;
            if (m_pView)
            {
                // Colours the colliding triangles, so that they stand out.
                m_nSelfIntersectingCount += CountSelfCollidingTriangles(shape->GetModifiablePrimitive(), pairs);
                continue;
            }
            CollectSelfCollisions(primitive, pairs);
            m_nSelfIntersectingCount += CountDistinctTriangles(pairs, true);
        }
    }
    catch (...)
    {
        collisionFailure = std::current_exception();
    }
    const auto [freeEdgeCount, degenerateCount] = m_pView ? viewCounts : defects.get();
    if (collisionFailure)
        std::rethrow_exception(collisionFailure);
    m_nFreeEdgeCount = freeEdgeCount;
    m_nDegenerateCount = degenerateCount;

    if (m_pView)
    {
        // The finders list their records in mesh order; the union merges
        // selections kept in record order, so both are put in it first (a
        // mesh with free and degenerate edges then gets one record).
        std::vector<Vy::VyvSelectionInfo> freeEdgeMarks = m_freeEdgeSelections;
        std::vector<Vy::VyvSelectionInfo> degenerateMarks = m_degenerateSelections;
        std::sort(freeEdgeMarks.begin(), freeEdgeMarks.end());
        std::sort(degenerateMarks.begin(), degenerateMarks.end());
        std::vector<Vy::VyvSelectionInfo> marks;
        Vy::SetUnion(freeEdgeMarks, degenerateMarks, marks);
        m_pView->SetCurrentTool(std::make_shared<DrawSelectedElementTool>(std::move(marks)));
        m_pView->InvalidateRect(nullptr, TRUE);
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
