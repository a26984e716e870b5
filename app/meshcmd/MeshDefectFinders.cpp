/*
 * Finds two kinds of mesh defect, triangles without area and edges whose half-edges do not cancel,
 * and can turn them into selection records for the view. The Collect functions work on a bare
 * primitive and throw when it is null; the Find functions take model meshes, pass over those
 * without a primitive and call the Collect functions. Edge pairs are gathered only when the caller
 * wants selections, and a mesh without defects adds no record.
 */
#include "app/meshcmd/MeshDefectFinders.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

#include "core/framework/ParallelExceptionTrap.h"
#include "app/meshcmd/VyaLooseOctreeLight.h"
#include "core/geometry/VyaMeshEdgeTable.h"
#include "core/view/VyvMeshSelectionPortion.h"
#include "core/view/VyvSelectionInfo.h"

using Vy::VyaMeshPrimitive;

namespace {

// Compared with the squared length of the cross product of two sides, which is twice the area,
// squared. Perpendicular sides of 1e-9 and 1e-8 give 1e-17, squared 1e-34, and count as
// degenerate; two of 1e-3 give 1e-12 and do not.
constexpr double kDegenerateSquaredLength = 1e-32;
// Below this many triangles the test runs on one thread.
constexpr std::ptrdiff_t kParallelThreshold = 4096;

// Puts the smaller index first, so (7, 3) and (3, 7) both become (3, 7) and compare equal when
// repeats are removed.
MeshEdgePair SortedPair(size_t a, size_t b)
{
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    return ua < ub ? MeshEdgePair(ua, ub) : MeshEdgePair(ub, ua);
}

// Appends the record that marks `edges` (sorted, without repeats) on the
// shape in its view: an edge portion under the shape's instance path.
void AppendEdgeSelection(boost::intrusive_ptr<Vy::VymMesh> mesh, const std::vector<MeshEdgePair>& edges,
                         std::vector<Vy::VyvSelectionInfo>& selections)
{
    auto portion = std::make_shared<Vy::VyvMeshSelectionEdgePortion>();
    portion->m_elements.reserve(edges.size());
    for (const MeshEdgePair& edge : edges)
        portion->m_elements.emplace_back(edge.first, edge.second);
    Vy::VyvSelectionInfo record({}, mesh);
    record.AutoSetInstancePath(); // a path of several is one of them
    record.m_portion = std::move(portion);
    selections.push_back(std::move(record));
}

} // namespace

// Appends to the caller's list and returns its whole size, earlier entries included, so a caller
// wanting this mesh's share must compare sizes.
size_t CollectDegenerateTriangles(boost::intrusive_ptr<const VyaMeshPrimitive> mesh,
                                  std::vector<size_t>& triangles, std::vector<MeshEdgePair>* edges)
{
    if (!mesh)
        throw std::invalid_argument("degenerate-triangle search without a mesh");
    const auto indices = mesh->GetVertexIndexArray();
    const auto vertices = mesh->GetVertexArray();
    if (!indices || indices->empty())
        return triangles.size();
    // Must come before the loop, which reads the vertices by corner index without a check of its
    // own.
    CheckTriangleCorners(*mesh);
    const auto count = boost::numeric_cast<std::ptrdiff_t>(indices->size());

    std::vector<size_t> found;
    // An exception may not leave an OpenMP region, so allocation failures inside are caught by the
    // trap and thrown again after the threads have joined.
    ParallelExceptionTrap trap;
#pragma omp parallel if (count >= kParallelThreshold)
    {
        // Each thread fills its own list without locking; only the merge at the end is serialised.
        std::vector<size_t> local;
#pragma omp for schedule(static)
        for (std::ptrdiff_t t = 0; t < count; ++t)
        {
            const auto& tri = (*indices)[static_cast<size_t>(t)];
            const ON_3dPoint& p0 = (*vertices)[tri[0]];
            const ON_3dPoint& p1 = (*vertices)[tri[1]];
            const ON_3dPoint& p2 = (*vertices)[tri[2]];
            if (ON_CrossProduct(p1 - p0, p2 - p1).LengthSquared() < kDegenerateSquaredLength)
                trap.Run([&] { local.push_back(static_cast<size_t>(t)); });
        }
#pragma omp critical(DegenerateTriangleMerge)
        trap.Run([&] { found.insert(found.end(), local.begin(), local.end()); });
    }
    trap.Rethrow();
    // Threads merge in no fixed order, so sorting makes the result ascending and the same on every
    // run.
    std::sort(found.begin(), found.end());

    if (edges)
    {
        for (size_t t : found)
        {
            const auto& tri = (*indices)[t];
            edges->push_back(SortedPair(tri[0], tri[1]));
            edges->push_back(SortedPair(tri[1], tri[2]));
            edges->push_back(SortedPair(tri[2], tri[0]));
        }
        // Two degenerate triangles on one edge push the same pair twice; sorting brings the copies
        // together so that unique can drop them.
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    triangles.insert(triangles.end(), found.begin(), found.end());
    return triangles.size();
}

// Counts vertex pairs, not half-edges: a pair used by three triangles adds at most one.
size_t CollectFreeEdges(boost::intrusive_ptr<const VyaMeshPrimitive> mesh, std::vector<MeshEdgePair>* edges)
{
    if (!mesh)
        throw std::invalid_argument("free-edge search without a mesh");
    CheckTriangleCorners(*mesh);
    const Vy::VyaMeshEdgeTable table(mesh);
    size_t count = 0;
    const Vy::VyaMeshEdgeTable::Edge* edge = table.GetFrontEdge();
    while (edge)
    {
        const uint64_t key = edge->m_nKey;
        int balance = 0;
        // Records with the same key are walked as one run. One triangle gives 1 or -1 and is free;
        // two in opposite directions give 0 and are closed; two in the same direction give 2 or -2
        // and count as free.
        for (; edge && edge->m_nKey == key; edge = table.GetNextEdge(*edge))
            balance += Vy::VyaMeshEdgeTable::IsReversed(*edge) ? -1 : 1;
        const auto smaller = static_cast<uint32_t>(key >> 32);
        const auto larger = static_cast<uint32_t>(key & 0xFFFFFFFFu);
        // An edge from a vertex to itself has no extent and is left out, whatever its balance.
        if (balance != 0 && smaller != larger)
        {
            ++count;
            if (edges)
                edges->emplace_back(smaller, larger);
        }
    }
    return count;
}

size_t FindDegenerateTriangles(boost::intrusive_ptr<Vy::VymMesh> mesh, std::vector<size_t>& triangles,
                               std::vector<Vy::VyvSelectionInfo>* selections)
{
    if (!mesh || !mesh->GetPrimitive())
        return triangles.size();
    const size_t before = triangles.size();
    std::vector<MeshEdgePair> edges;
    CollectDegenerateTriangles(mesh->GetPrimitive(), triangles, selections ? &edges : nullptr);
    // The list may already hold triangles of other meshes, so growth, not size, shows whether this
    // mesh had any.
    if (selections && triangles.size() > before)
        AppendEdgeSelection(mesh, edges, *selections);
    return triangles.size();
}

size_t FindMeshFreeEdges(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                         std::vector<Vy::VyvSelectionInfo>* selections)
{
    size_t total = 0;
    for (const auto& mesh : meshes)
    {
        if (!mesh || !mesh->GetPrimitive())
            continue;
        std::vector<MeshEdgePair> edges;
        const size_t count = CollectFreeEdges(mesh->GetPrimitive(), selections ? &edges : nullptr);
        total += count;
        if (selections && count > 0)
            AppendEdgeSelection(mesh, edges, *selections);
    }
    return total;
}
