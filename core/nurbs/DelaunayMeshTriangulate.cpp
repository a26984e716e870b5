// MeshTriangulate: the constrained triangulation of a surface's parameter
// domain that starts from the leaf patches of its refined surface tree.
//
// Every leaf patch is cut into two triangles along its diagonal; its sides
// carry the fixed-edge identifier and are never flipped, so each patch is
// triangulated on its own. The midpoints that neighbouring (finer) patches
// put on a shared side are inserted into the coarser patch as well, and the
// two halves of each unsplit side are paired as twins, so the start mesh has
// no T-junction. The trim points are then located in the patch that holds
// them and inserted; the trim constraints follow.

#include "core/geometry/DelaunayTriangulator.h"

#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/geometry/DelaunayExtent.h"
#include "core/nurbs/Tessellator.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace Vy::DelaunayTriangulator {

// Per-run records of MeshTriangulate: the two history roots of every patch
// (by the patch's creation index) and the half edge waiting on each unsplit
// patch side for its twin from the neighbouring patch.
struct PatchRun
{
    std::vector<std::array<TriangleNode*, 2>> m_roots;
    std::unordered_map<const Tessellator::Boundary*, HalfEdgeT*> m_links;
    size_t m_nVertexOffset = 0;
};

namespace {

const ON_2dPoint& Pos(const VertexT* v) { return v->m_value; }

const Tessellator::Patch* PatchOf(const ON_SurfaceTreeNode* node)
{
    return static_cast<const Tessellator::Patch*>(node->m_user);
}

} // namespace

bool DelaunayTriangulator::MeshTriangulate(const ON_SurfaceTreeNode* root, const Tessellator::Factory* factory,
                                           const std::vector<Point>& points,
                                           const std::vector<Constraint>& constraints)
{
    try
    {
        if (!Reset(points, constraints))
            return false;
        if (m_constraints.size() < 3 || !root || !factory)
            return false;

        PatchRun run;
        run.m_roots.assign(factory->GetPatches().size(), {nullptr, nullptr});
        // One triangulation vertex per tessellation vertex, in the factory's
        // order: a tessellation vertex's id is its index here.
        for (const Tessellator::Vertex* vertex : factory->GetVertices())
        {
            const ON_2dPoint& uv = vertex->GetUV();
            if (!std::isfinite(uv.x) || !std::isfinite(uv.y))
                return false;
            GetFactory().CreateVertex(uv)->m_nUser = reinterpret_cast<uint64_t>(vertex);
        }
        run.m_nVertexOffset = GetFactory().m_vertices.size();

        Extent2d extent;
        extent.Add(root->m_domain[0][0], root->m_domain[1][0]);
        extent.Add(root->m_domain[0][1], root->m_domain[1][1]);
        SetSnapTolerance(extent.Size());

        TriangulateLeafPatch(root, run);

        const std::vector<size_t> order = ShuffledOrder(m_points.size());
        for (const Point& p : m_points)
            GetFactory().CreateVertex(ON_2dPoint(p.m_dX, p.m_dY))->m_nUser = p.m_nDatum;
        for (size_t index : order)
            InsertPointForPatch(GetFactory().m_vertices[run.m_nVertexOffset + index], root, run);
        for (size_t k = 0; k < m_constraints.size(); ++k)
            InsertConstraint(k, run.m_nVertexOffset);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void DelaunayTriangulator::TriangulateLeafPatch(const ON_SurfaceTreeNode* node, PatchRun& run)
{
    // Depth first through an explicit stack, first child first.
    std::vector<const ON_SurfaceTreeNode*> pending{node};
    while (!pending.empty())
    {
        const ON_SurfaceTreeNode* n = pending.back();
        pending.pop_back();
        if (n->m_down[0] || n->m_down[1])
        {
            if (n->m_down[1])
                pending.push_back(n->m_down[1]);
            if (n->m_down[0])
                pending.push_back(n->m_down[0]);
            continue;
        }
        const Tessellator::Patch* patch = PatchOf(n);
        if (!patch)
            throw std::runtime_error("invalid surface tree leaf");
        const Tessellator::Boundary* b00 = patch->m_pBoundary[0][0]; // V00 -> V01
        const Tessellator::Boundary* b01 = patch->m_pBoundary[0][1]; // V10 -> V11
        const Tessellator::Boundary* b10 = patch->m_pBoundary[1][0]; // V00 -> V10
        const Tessellator::Boundary* b11 = patch->m_pBoundary[1][1]; // V01 -> V11
        if (!b00 || !b01 || !b10 || !b11 || patch->m_nIndex >= run.m_roots.size())
            throw std::runtime_error("invalid surface tree leaf");

        const auto vertexOf = [&](const Tessellator::Vertex* v) {
            if (!v || v->GetId() >= run.m_nVertexOffset)
                throw std::runtime_error("invalid surface tree leaf");
            return GetFactory().m_vertices[v->GetId()];
        };
        VertexT* v00 = vertexOf(b00->m_pVertex[0]);
        VertexT* v01 = vertexOf(b00->m_pVertex[1]);
        VertexT* v10 = vertexOf(b01->m_pVertex[0]);
        VertexT* v11 = vertexOf(b01->m_pVertex[1]);
        if (vertexOf(b10->m_pVertex[0]) != v00 || vertexOf(b10->m_pVertex[1]) != v10 ||
            vertexOf(b11->m_pVertex[0]) != v01 || vertexOf(b11->m_pVertex[1]) != v11)
            throw std::runtime_error("invalid surface tree leaf");
        if (!IsCounterClockwise(Pos(v00), Pos(v10), Pos(v01)) || !IsCounterClockwise(Pos(v11), Pos(v01), Pos(v10)))
            throw std::runtime_error("invalid surface tree leaf");

        Factory& factory = GetFactory();
        const auto fixed = [&](VertexT* origin) {
            HalfEdgeT* h = factory.CreateHalfEdge(origin);
            h->m_nMark = kFixedEdgeId;
            origin->m_pHalfEdge = h;
            return h;
        };
        HalfEdgeT* s00to10 = fixed(v00);
        HalfEdgeT* d10to01 = factory.CreateHalfEdge(v10);
        HalfEdgeT* s01to00 = fixed(v01);
        HalfEdgeT* s11to01 = fixed(v11);
        HalfEdgeT* d01to10 = factory.CreateHalfEdge(v01);
        HalfEdgeT* s10to11 = fixed(v10);
        LinkTwins(d10to01, d01to10);
        FaceT* lower = factory.CreateFace({s00to10, d10to01, s01to00}); // (V00, V10, V01)
        FaceT* upper = factory.CreateFace({s11to01, d01to10, s10to11}); // (V11, V01, V10)
        run.m_roots[patch->m_nIndex] = {factory.CreateNode(lower), factory.CreateNode(upper)};

        InsertBoundaryMidPoints(b00, s01to00, true, run);
        InsertBoundaryMidPoints(b01, s10to11, false, run);
        InsertBoundaryMidPoints(b10, s00to10, false, run);
        InsertBoundaryMidPoints(b11, s11to01, true, run);
    }
}

void DelaunayTriangulator::InsertBoundaryMidPoints(const Tessellator::Boundary* boundary, HalfEdgeT* h,
                                                   bool reversed, PatchRun& run)
{
    struct Item
    {
        const Tessellator::Boundary* boundary;
        HalfEdgeT* h;
        bool reversed;
    };
    std::vector<Item> pending{{boundary, h, reversed}};
    while (!pending.empty())
    {
        const Item item = pending.back();
        pending.pop_back();
        if (!item.boundary->IsSplit())
        {
            // The neighbour's half edge along this side, when it came first.
            auto [slot, inserted] = run.m_links.try_emplace(item.boundary, item.h);
            if (!inserted)
            {
                if (slot->second->m_pTwin || item.h->m_pTwin)
                    throw std::runtime_error("invalid surface tree leaf");
                LinkTwins(slot->second, item.h);
            }
            continue;
        }
        const Tessellator::Vertex* mid = item.boundary->Midpoint();
        if (!mid || mid->GetId() >= run.m_nVertexOffset)
            throw std::runtime_error("invalid surface tree leaf");
        VertexT* v = GetFactory().m_vertices[mid->GetId()];
        const EdgeSplit split = SplitEdge(item.h, v);
        if (!split.m_pToVertex)
            throw std::runtime_error("invalid surface tree leaf");
        HalfEdgeT* first = item.h;                 // origin -> midpoint
        HalfEdgeT* second = split.m_pSecondHalf;   // midpoint -> end
        if (item.reversed)
            std::swap(first, second);
        pending.push_back({item.boundary->m_pHalf[1], second, item.reversed});
        pending.push_back({item.boundary->m_pHalf[0], first, item.reversed});
    }
}

void DelaunayTriangulator::InsertPointForPatch(VertexT* vertex, const ON_SurfaceTreeNode* root, const PatchRun& run)
{
    const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(Pos(vertex), root);
    const Tessellator::Patch* patch = leaf ? PatchOf(leaf) : nullptr;
    if (!patch || patch->m_nIndex >= run.m_roots.size())
        throw std::runtime_error("failed to insert delaunay point. leaf patch is not found.");
    const std::array<TriangleNode*, 2>& roots = run.m_roots[patch->m_nIndex];
    for (double tolerance : {0.0, GetSnapTolerance2()})
        for (TriangleNode* start : roots)
            if (start && InsertPoint(tolerance, GetSnapTolerance2(), vertex, start))
                return;
    // A point on a patch side may have been located in the neighbour: any
    // patch whose rectangle holds it within the snap tolerance will do.
    for (const std::array<TriangleNode*, 2>& other : run.m_roots)
        for (TriangleNode* start : other)
            if (start && InsertPoint(GetSnapTolerance2(), GetSnapTolerance2(), vertex, start))
                return;
    throw std::runtime_error("failed to insert delaunay point.");
}

} // namespace Vy::DelaunayTriangulator
