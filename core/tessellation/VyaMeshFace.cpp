/*
 * Turns one trimmed face into a triangle mesh and keeps, for co-edges that have an edge, the mesh
 * vertices lying along them. Tessellate drives the work: trim loops become UV polylines, the
 * polylines become constraints of a triangulation, and its output is copied into the mesh arrays,
 * where short sides are merged and degenerate triangles removed. The co-edge map m_tedges is the
 * shared state. Tessellate fills it, and whatever merges vertices or removes triangles must update
 * it too, since it stores vertex and triangle indices. FitBoundaryOn3DCurve and GetTessellatedEdge
 * read it, so they have nothing to work on until Tessellate has run.
 */
#include "core/tessellation/VyaMeshFace.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymTEdge.h"
#include "core/tessellation/CurvePolyline.h"
#include "core/model/VymCurve.h"
#include "core/model/VymSurface.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/geometry/DelaunayTriangulator.h"
#include "core/tessellation/LoopPolylines.h"
#include "core/nurbs/MergeTable.h"
#include "core/nurbs/Tessellator.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"
#include "mesh/VyaMeshDegenJudge.h"

namespace Vy {

// The schema number 16 goes into archives with the class. VERSIONABLE_SCHEMA lets the loading code
// accept objects stored under other schema numbers and branch on them, instead of MFC rejecting a
// mismatch.
IMPLEMENT_SERIAL(VyaMeshFace, VyaMesh, VERSIONABLE_SCHEMA | 16)

void intrusive_ptr_add_ref(const VyaMeshFace* mesh) { intrusive_ptr_add_ref(static_cast<const VyaMesh*>(mesh)); }
// The cast selects the VyaMesh overload, so both pointer types share one reference count. Without
// it the call would resolve to this same function and recurse without end.
void intrusive_ptr_release(const VyaMeshFace* mesh) { intrusive_ptr_release(static_cast<const VyaMesh*>(mesh)); }

// Stores the face and the settings only; the mesh arrays are created by Tessellate. A null face is
// accepted here and shows up later as eNoSurface.
VyaMeshFace::VyaMeshFace(boost::intrusive_ptr<VymFace> face, double distanceTolerance, double creaseAngle,
                         double circleDivisionTolerance)
    : m_pFace(face.get()),
      m_dDistanceTolerance(distanceTolerance),
      m_dCircleDivisionTolerance(circleDivisionTolerance)
{
    SetCreaseAngle(creaseAngle);
}

VyaMeshFace::~VyaMeshFace() = default;

namespace {

namespace DT = DelaunayTriangulator;

// The factory vertex a triangulation vertex carries.
Tessellator::Vertex* FactoryVertexOf(uint64_t datum) { return reinterpret_cast<Tessellator::Vertex*>(datum); }

// Every output triangle round vertex v: from its outgoing half edge,
// counter-clockwise through twins of the previous half edges, then
// clockwise from it as well (a border vertex's fan is open on one side).
void TrianglesAround(const std::vector<DT::TriangleHalfEdge>& halfEdges, int32_t start, std::vector<size_t>& out)
{
    // Suppose a closed fan has triangles 4, 7 and 9 and starts in 4. The first walk collects 4, 7,
    // 9 and stops on meeting the start again; the second adds 9, 7. Sorting and removing
    // duplicates leaves 4, 7, 9. On a border the first walk stops at a missing twin, and the
    // second supplies the triangles on the other side of the start.
    out.clear();
    // Caps both walks, so half edges whose links never lead back to the start cannot loop forever.
    const size_t limit = halfEdges.size() + 1;
    const auto at = [&](int32_t h) -> const DT::TriangleHalfEdge& { return halfEdges.at(static_cast<size_t>(h)); };
    int32_t h = start;
    for (size_t guard = 0; guard < limit; ++guard)
    {
        out.push_back(static_cast<size_t>(at(h).m_nFace));
        // The previous half edge of the triangle ends at v, so its twin starts at v again, in the
        // neighbouring triangle.
        const int32_t twin = at(at(h).m_nPrev).m_nTwin;
        if (twin < 0 || twin == start)
            break;
        h = twin;
    }
    h = start;
    for (size_t guard = 0; guard < limit; ++guard)
    {
        const int32_t twin = at(h).m_nTwin;
        if (twin < 0)
            break;
        // The twin of an outgoing half edge arrives at v, so the one after it leaves v. This is
        // the same turn as above in the other direction.
        h = at(twin).m_nNext;
        if (h == start)
            break;
        out.push_back(static_cast<size_t>(at(h).m_nFace));
    }
    // The sorted order is also a precondition of the caller, which feeds this list to
    // std::set_union.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The factory vertex of every triangulation vertex (points the triangulator
// made get free vertices of their own), and their point indices.
struct CornerVertices
{
    std::vector<Tessellator::Vertex*> vertex;
    Tessellator::Factory& factory;

    Tessellator::Vertex* At(int32_t v) const { return vertex.at(static_cast<size_t>(v)); }
    // Yields the index into the mesh's point array. A negative index becomes a range_error, which
    // Tessellate turns into eTriangulationFailed, so no invalid index reaches the triangles or the
    // co-edge lists.
    size_t PointIndex(int32_t v) const
    {
        const int32_t index = At(v)->GetPointIndex(factory);
        if (index < 0)
            throw std::range_error("tessellation vertex without a point");
        return static_cast<size_t>(index);
    }
};

// Step 5: the triangulator's input. Every polyline vertex of every loop is a
// point, joined to the next by a constraint tagged with its co-edge; each
// loop is closed onto its first point.
void CollectLoopConstraints(const std::vector<LoopPolylines>& loops, std::vector<DT::Point>& input,
                            std::vector<DT::Constraint>& constraints)
{
    for (const LoopPolylines& loop : loops)
    {
        // Point indices run on across loops, so each loop has to remember where its own points
        // begin.
        const size_t first = input.size();
        for (const TEdgePolyline& polyline : loop.m_polylines)
            for (Tessellator::Vertex* vertex : polyline.m_vertices)
            {
                const size_t index = input.size();
                input.push_back({vertex->GetUV().x, vertex->GetUV().y, reinterpret_cast<uint64_t>(vertex)});
                // The end index is provisional: it names the next point, which may belong to the
                // next polyline of the loop. For a loop whose four points are 10 to 13, the
                // constraints are 10-11, 11-12, 12-13 and 13-14, and the last is then redirected
                // to 13-10. The datum is the co-edge pointer, which step 8 casts back to find the
                // owner of each output piece.
                constraints.push_back({index, index + 1, 1, reinterpret_cast<uint64_t>(polyline.m_pTEdge)});
            }
        // A loop without vertices added no constraint, so back() would be the closing constraint
        // of the previous loop, or nothing at all.
        if (input.size() > first)
            constraints.back().m_nEnd = first;
    }
}

// Step 8: the vertex list of every co-edge, from the loop pieces of the
// triangulation, chain by chain. A chain starts where its co-edge changes
// (or, for one co-edge all round, where that co-edge's polyline starts).
void CollectCoEdgeVertexLists(const std::vector<DT::ConstraintOutput>& pieces,
                              const std::vector<DT::TriangleHalfEdge>& halfEdges,
                              const std::vector<LoopPolylines>& loops, const CornerVertices& corners,
                              VyaMeshFace::TEdgeMap& tedges)
{
    using MeshVertexList = VyaMeshFace::MeshVertexList;
    // A piece names only a half edge. Its start is that half edge's vertex, and its end is the
    // start of the next half edge in the same triangle.
    const auto startOf = [&](const DT::ConstraintOutput& piece) {
        return halfEdges.at(static_cast<size_t>(piece.m_nHalfEdge)).m_nVertex;
    };
    const auto endOf = [&](const DT::ConstraintOutput& piece) {
        const auto& h = halfEdges.at(static_cast<size_t>(piece.m_nHalfEdge));
        return halfEdges.at(static_cast<size_t>(h.m_nNext)).m_nVertex;
    };
    const auto tedgeOf = [](const DT::ConstraintOutput& piece) { return reinterpret_cast<VymTEdge*>(piece.m_nDatum); };
    size_t chainStart = 0;
    while (chainStart < pieces.size())
    {
        // A chain grows while each piece starts where the last one ended, and stops once it has
        // returned to its own first vertex. The second test keeps two loops that touch in a vertex
        // from running together.
        size_t chainEnd = chainStart + 1;
        while (chainEnd < pieces.size() && startOf(pieces[chainEnd]) == endOf(pieces[chainEnd - 1]) &&
               endOf(pieces[chainEnd - 1]) != startOf(pieces[chainStart]))
            ++chainEnd;
        // k is the piece at which the walk round the chain begins; chainEnd means no start has
        // been found. The array may begin in the middle of a co-edge, so starting at chainStart
        // could split that co-edge's vertices into two runs.
        size_t k = chainEnd;
        for (size_t i = chainStart + 1; i < chainEnd; ++i)
            if (tedgeOf(pieces[i]) != tedgeOf(pieces[i - 1]))
            {
                k = i;
                break;
            }
        if (k == chainEnd)
        {
            // One co-edge all round: start where its polyline starts.
            const VymTEdge* tedge = tedgeOf(pieces[chainStart]);
            const Tessellator::Vertex* first = nullptr;
            for (const LoopPolylines& loop : loops)
                if (!loop.m_polylines.empty() && loop.m_polylines.front().m_pTEdge == tedge &&
                    !loop.m_polylines.front().m_vertices.empty())
                {
                    first = loop.m_polylines.front().m_vertices.front();
                    break;
                }
            // If no loop begins with this co-edge, or its first vertex is not on the chain, k
            // stays at chainEnd and the chain yields no list.
            for (size_t i = chainStart; first && i < chainEnd; ++i)
                if (corners.At(startOf(pieces[i])) == first)
                {
                    k = i;
                    break;
                }
        }
        if (k < chainEnd)
        {
            MeshVertexList* current = nullptr;
            const VymTEdge* previous = nullptr;
            bool started = false;
            // Pieces with co-edges A A B B A over vertices 0 to 4 give k = 2 and the visiting
            // order B B A A A. B then gets vertices 2, 3, 4 and A gets 4, 0, 1, 2. The corner
            // vertex appears in both lists, because a new run pushes the start of its first piece
            // while later pieces push only their ends.
            const auto visit = [&](const DT::ConstraintOutput& piece) {
                VymTEdge* tedge = tedgeOf(piece);
                if (!started || tedge != previous)
                {
                    started = true;
                    previous = tedge;
                    current = nullptr;
                    // A co-edge without an edge gets no list, but it still ends the run of the one
                    // before it.
                    if (tedge && tedge->GetEdge())
                    {
                        std::shared_ptr<MeshVertexList>& list = tedges[tedge];
                        if (!list)
                            list = std::make_shared<MeshVertexList>();
                        current = list.get();
                        // The parameter -1.0 is a placeholder until FitBoundaryOn3DCurve computes
                        // one, and the triangle list stays empty until step 12.
                        current->push_back({corners.PointIndex(startOf(piece)), -1.0, {}});
                    }
                }
                if (current)
                    current->push_back({corners.PointIndex(endOf(piece)), -1.0, {}});
            };
            for (size_t i = k; i < chainEnd; ++i)
                visit(pieces[i]);
            // The pieces before k close the circle, so a co-edge that straddles the start of the
            // array stays in one run.
            for (size_t i = chainStart; i < k; ++i)
                visit(pieces[i]);
        }
        chainStart = chainEnd;
    }
}

// Step 10: the triangles, with a normal index per corner and the corners'
// (u, v) in triangle order.
void AppendTriangles(const std::vector<DT::TriangleFace>& faces, const std::vector<DT::TriangleHalfEdge>& halfEdges,
                     const CornerVertices& corners, VyaMeshPrimitive::TriangleIndexArray& triangles,
                     VyaMeshPrimitive::TriangleIndexArray& cornerNormals, VyaMeshPrimitive::UVArray& uvs)
{
    using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
    // Output triangle t is faces[t]. Step 12 depends on this, since it stores the triangulator's
    // face numbers as triangle indices.
    triangles.reserve(faces.size());
    cornerNormals.reserve(faces.size());
    uvs.reserve(3 * faces.size());
    for (const DT::TriangleFace& face : faces)
    {
        int32_t corner[3];
        for (int j = 0; j < 3; ++j)
            corner[j] = face.GetVertex(halfEdges, static_cast<char>(j));
        TriangleIndex vertexTriple, normalTriple;
        for (size_t j = 0; j < 3; ++j)
        {
            // The normal is looked up with the other two corners of the triangle, in cyclic order:
            // corner 1 passes corners 2 and 0. One vertex can therefore have different normals in
            // different triangles.
            Tessellator::Vertex* v = corners.At(corner[j]);
            vertexTriple[j] = corners.PointIndex(corner[j]);
            const int32_t normal =
                v->GetNormalIndex(corners.factory, corners.At(corner[(j + 1) % 3]), corners.At(corner[(j + 2) % 3]));
            if (normal < 0)
                throw std::range_error("tessellation vertex without a normal");
            normalTriple[j] = static_cast<size_t>(normal);
            // Corner j of triangle t lands at 3 * t + j. OnRemoveDegenerateMesh and the texture
            // coordinates rely on this layout.
            uvs.push_back(v->GetUV());
        }
        triangles.push_back(vertexTriple);
        cornerNormals.push_back(normalTriple);
    }
}

// Step 12: every co-edge vertex learns the triangles round it (after the
// short sides collapsed, through the representative of its point).
void AttachTrianglesAroundCoEdgeVertices(const std::vector<DT::TriangleVertex>& vertices,
                                         const std::vector<DT::TriangleHalfEdge>& halfEdges,
                                         const CornerVertices& corners, MergeTable& vertexTable,
                                         VyaMeshFace::TEdgeMap& tedges)
{
    // A multimap is needed because several triangulation vertices can share one representative
    // after the merge, and the surviving co-edge vertex must collect the triangles round all of
    // them. The node indices match these keys only because ApplyMergeTable has already replaced
    // them by representatives, so this step cannot move ahead of it.
    std::unordered_multimap<size_t, size_t> byPoint; // representative -> triangulation vertex
    for (size_t i = 0; i < vertices.size(); ++i)
        byPoint.emplace(vertexTable.Lookup(corners.PointIndex(static_cast<int32_t>(i))), i);
    std::vector<size_t> around, merged;
    for (auto& [tedge, list] : tedges)
    {
        if (!list)
            continue;
        for (VyaMeshPrimitive::MeshVertex& node : *list)
        {
            const auto [from, to] = byPoint.equal_range(node.m_nVertexIndex);
            for (auto it = from; it != to; ++it)
            {
                TrianglesAround(halfEdges, vertices[it->second].m_nHalfEdge, around);
                merged.clear();
                // std::set_union needs both inputs sorted. The union keeps a triangle once even if
                // it touches two merged vertices.
                std::sort(node.m_triangles.begin(), node.m_triangles.end());
                std::set_union(node.m_triangles.begin(), node.m_triangles.end(), around.begin(), around.end(),
                               std::back_inserter(merged));
                node.m_triangles = merged;
            }
        }
    }
}

// Step 14: texture coordinates over the surface domain, three per triangle.
void SetDomainTextureCoordinates(VyaMeshFace& mesh, const ON_SurfaceTreeNode& root)
{
    // Maps the surface domain onto 0 to 1 in each direction: with U from 2 to 6, u = 3 gives (3 -
    // 2) / 4 = 0.25.
    const ON_Interval U = root.m_domain[0];
    const ON_Interval V = root.m_domain[1];
    auto textureUVs = std::make_shared<VyaMeshPrimitive::UVArray>();
    textureUVs->reserve(mesh.GetUVArray()->size());
    for (const ON_2dPoint& uv : *mesh.GetUVArray())
        textureUVs->emplace_back((uv.x - U[0]) / U.Length(), (uv.y - V[0]) / V.Length());
    auto textureIndices = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    const size_t count = mesh.GetVertexIndexArray() ? mesh.GetVertexIndexArray()->size() : 0;
    textureIndices->reserve(count);
    // Texture coordinates are not shared between triangles, so triangle t simply uses entries 3t
    // to 3t + 2. This has to run after the degenerate triangles are gone, when the UV array and
    // the triangles have both been compacted.
    for (size_t t = 0; t < count; ++t)
        textureIndices->emplace_back(3 * t, 3 * t + 1, 3 * t + 2);
    mesh.SetTextureUVArray(textureUVs);
    mesh.SetTextureUVIndexArray(textureIndices);
}

} // namespace

// Returns eSuccess or the reason for stopping. The eNoSurface exits come before the arrays are
// replaced, so the previous mesh stays in place; later failures leave the new arrays in the state
// they had reached.
VyaMeshFace::EStatus VyaMeshFace::Tessellate(std::shared_ptr<ON_NurbsSurface>* outputSurface)
{
    // 1. The surface in NURBS form and its tree.
    const auto surface = m_pFace ? m_pFace->GetSurface() : nullptr;
    const auto primitive = surface ? surface->GetPrimitive() : nullptr;
    if (!primitive)
        return eNoSurface;
    auto nurbs = std::make_shared<ON_NurbsSurface>();
    if (!primitive->GetNurbForm(*nurbs) || !nurbs->IsValid())
        return eNoSurface;
    const ON_SurfaceTree* tree = nurbs->SurfaceTree();
    if (!tree || !tree->m_root)
        return eNoSurface;

    // 2. New arrays.
    auto points = std::make_shared<VertexArray>();
    auto normals = std::make_shared<NormalArray>();
    auto uvs = std::make_shared<UVArray>();
    auto triangles = std::make_shared<TriangleIndexArray>();
    auto normalIndices = std::make_shared<IndexArray>(std::in_place_index<kPerCorner>);
    // A reference into the variant held by normalIndices. Step 10 fills it after the mesh has
    // already been given the array, so the variant must not switch to another alternative
    // meanwhile.
    auto& cornerNormals = std::get<kPerCorner>(*normalIndices);
    SetVertexArray(points);
    SetNormalArray(normals);
    SetUVArray(uvs);
    SetVertexIndexArray(triangles);
    SetNormalIndexArray(normalIndices);
    m_tedges.Clear();

    // 3. The vertex factory and the refined tree.
    Tessellator::Factory factory(GetCreaseAngle(), nurbs.get(), points.get(), normals.get());
    CreateSurfaceTree(m_dDistanceTolerance, *nurbs, &factory);
    // Handed over before the loops are processed, so a caller receives the surface even when a
    // later step fails.
    if (outputSurface)
        *outputSurface = nurbs;
    const ON_SurfaceTreeNode* root = nurbs->SurfaceTree()->m_root;

    // 4. Trim loops as UV polylines.
    std::vector<LoopPolylines> loops;
    for (const auto& loop : m_pFace->GetLoops())
    {
        if (!loop)
            continue;
        LoopPolylines record;
        // A loop that yields no polylines is left out and the others go on; only when none remain
        // does the face fail with eNoLoop.
        if (CreateLoopPolylines(0, m_dDistanceTolerance, *m_pFace, *loop, *nurbs, factory, record))
            loops.push_back(std::move(record));
    }
    if (loops.empty())
        return eNoLoop;

    // 5. Triangulator input: every loop closed onto its first point.
    std::vector<DT::Point> input;
    std::vector<DT::Constraint> constraints;
    CollectLoopConstraints(loops, input, constraints);

    // 6, 7. Triangulation restricted to the loops.
    DT::DelaunayTriangulator triangulator;
    if (!triangulator.MeshTriangulate(root, &factory, input, constraints))
        return triangulator.IsLoopIntersected() ? eLoopIntersected : eTriangulationFailed;
    // Checked after success as well, because an intersection flagged there makes the result
    // unusable for this face.
    if (triangulator.IsLoopIntersected())
        return eLoopIntersected;
    std::vector<DT::TriangleFace> faces;
    std::vector<DT::TriangleHalfEdge> halfEdges;
    std::vector<DT::TriangleVertex> vertices;
    std::vector<DT::ConstraintOutput> pieces;
    triangulator.RetrieveTriangles(faces, halfEdges, vertices, pieces);
    if (triangulator.IsFailedToTraceLoop())
        return eTriangulationFailed;
    // std::remove_if keeps the remaining pieces in order, which step 8 needs: it finds chains by
    // comparing each piece with its neighbour in the array.
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [](const DT::ConstraintOutput& piece) { return piece.m_nLoopTag == 0; }),
                 pieces.end());
    if (pieces.empty())
        return eNoLoop;

    // Holds a reference to the factory, so it must not outlive it. The vector runs parallel to
    // vertices, with one factory vertex for each triangulation vertex.
    CornerVertices corners{std::vector<Tessellator::Vertex*>(vertices.size(), nullptr), factory};
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        corners.vertex[i] = FactoryVertexOf(vertices[i].m_nDatum);
        // A null datum marks a point that did not come from a factory vertex. Once this loop is
        // done, the later steps can treat all corners alike.
        if (!corners.vertex[i])
            corners.vertex[i] = factory.CreateFreeVertex(vertices[i].m_point, root);
    }

    try
    {
        // 8. Co-edge lists from the loop pieces, chain by chain.
        CollectCoEdgeVertexLists(pieces, halfEdges, loops, corners, m_tedges);

        // 9. Lists run along the edges' 3-D curves.
        for (auto& [tedge, list] : m_tedges)
            if (list && tedge->IsReverse3D())
                list->reverse();

        // 10. Triangles.
        AppendTriangles(faces, halfEdges, corners, *triangles, cornerNormals, *uvs);

        // 11. Very short triangle sides collapse.
        MergeTable vertexTable(points->size());
        // The tables are sized only now, after step 10 has asked for the last point and normal
        // indices, so each index in use has an entry.
        MergeTable normalTable(normals->size());
        CreateShortSegmentMergeTable(ShortSideLength(), vertexTable, normalTable);
        // Has to precede step 13: merging makes triangles with repeated corners, and the removal
        // then takes them out.
        ApplyMergeTable(vertexTable, normalTable);

        // 12. The triangles round each co-edge vertex.
        AttachTrianglesAroundCoEdgeVertices(vertices, halfEdges, corners, vertexTable, m_tedges);
    }
    catch (const std::range_error&)
    {
        return eTriangulationFailed;
    }

    // 13. Degenerate triangles go.
    if (!RemoveDegenerateMesh())
        return eDegenerateRemovalFailed;

    // 14. Texture coordinates over the surface domain.
    if (surface->GetTexture())
        SetDomainTextureCoordinates(*this, *root);
    return eSuccess;
}

// A negative member means no explicit length, and the default is the distance tolerance capped at
// 0.01: a tolerance of 0.1 gives 0.01, and 0.002 gives 0.002. An explicit 0 turns merging off,
// because no side is shorter than 0.
double VyaMeshFace::ShortSideLength() const
{
    return m_dShortSideLength >= 0.0 ? m_dShortSideLength : std::min(m_dDistanceTolerance, 0.01);
}

// Moves the boundary vertices onto the 3-D curves of their edges, changing points in place and
// leaving the triangles alone. Edges without a usable curve, or with fewer than two vertices, keep
// their points. The lists must run in the direction of the curve, which step 9 of Tessellate
// ensures, because the front is pinned to parameter 0 and the back to 1.
bool VyaMeshFace::FitBoundaryOn3DCurve()
{
    const auto points = GetModifiableVertexArray();
    if (!points)
        return true;
    for (auto& [tedge, list] : m_tedges)
    {
        const auto edge = tedge ? tedge->GetEdge() : nullptr;
        const auto curve = edge ? edge->GetCurve() : nullptr;
        if (!curve || !list || list->size() <= 1 ||
            !GetPolylineAndUpdatePrimitive(m_dDistanceTolerance, m_dCircleDivisionTolerance, curve, nullptr, nullptr))
            continue;
        // Read only after the call above has succeeded, since the polyline tested here supplies
        // the end points below.
        const auto K = std::dynamic_pointer_cast<const VyaNurbsCurve>(curve->GetPrimitive());
        if (!K || K->GetPolyline().empty())
            continue;

        // Chord parameters, normalised, then refined onto the curve.
        std::vector<MeshVertex*> nodes;
        for (MeshVertex& node : *list)
            nodes.push_back(&node);
        const size_t n = nodes.size();
        std::vector<double> chord(n, 0.0);
        for (size_t i = 1; i < n; ++i)
            chord[i] = chord[i - 1] + points->at(nodes[i - 1]->m_nVertexIndex)
                                          .DistanceTo(points->at(nodes[i]->m_nVertexIndex));
        // When all points coincide the chord length is zero and the division below would fail, so
        // the vertices are spaced evenly by index instead.
        if (chord.back() == 0.0)
            for (size_t i = 0; i < n; ++i)
                chord[i] = static_cast<double>(i);
        // Cumulative distances 0, 2, 3, 8 give the starting values 0.25 and 0.375 for the two
        // inner vertices. The closest-point search begins from that value and overwrites it with
        // the refined one.
        for (size_t i = 1; i + 1 < n; ++i)
        {
            nodes[i]->m_dParameter = chord[i] / chord.back();
            K->CalcLocalClosestPointByBezier(0.1 * m_dDistanceTolerance, points->at(nodes[i]->m_nVertexIndex),
                                             nodes[i]->m_dParameter, &nodes[i]->m_dParameter);
        }
        nodes.front()->m_dParameter = 0.0;
        nodes.back()->m_dParameter = 1.0;

        // Strictly increasing along the list.
        if (n > 2)
        {
            for (size_t i = 0; i + 2 < n; ++i)
                nodes[i + 1]->m_dParameter = std::max(nodes[i + 1]->m_dParameter, nodes[i]->m_dParameter + 1e-6);
            for (size_t i = n - 1; i >= 1; --i)
                nodes[i - 1]->m_dParameter = std::min(nodes[i - 1]->m_dParameter, nodes[i]->m_dParameter - 1e-6);
        }

        for (size_t i = 1; i + 1 < n; ++i)
            points->at(nodes[i]->m_nVertexIndex) = K->GetPointByBezier(nodes[i]->m_dParameter);
        // The ends take the polyline's own end points instead of evaluated ones, so they match it
        // exactly. If both ends are the same mesh vertex, the second assignment decides.
        points->at(nodes.front()->m_nVertexIndex) = K->GetPolyline().front();
        points->at(nodes.back()->m_nVertexIndex) = K->GetPolyline().back();
    }
    return true;
}

// Returns the vertex indices along the edge, in list order, or null if this mesh has none for it.
// Co-edges missing from m_tedges or with fewer than two vertices are passed over, and the first
// usable one is taken.
std::shared_ptr<const std::vector<size_t>> VyaMeshFace::GetTessellatedEdge(
    boost::intrusive_ptr<const VymEdge> edge) const
{
    if (!edge)
        return nullptr;
    for (const VymTEdge* tedge : edge->GetTEdges())
    {
        const std::shared_ptr<MeshVertexList>* list = m_tedges.Find(tedge);
        if (!list || !*list || (*list)->size() <= 1)
            continue;
        auto indices = std::make_shared<std::vector<size_t>>();
        indices->reserve((*list)->size());
        for (const MeshVertex& vertex : **list)
            indices->push_back(vertex.m_nVertexIndex);
        return indices;
    }
    return nullptr;
}

// Renumbers the triangles stored in the co-edge lists, then lets the base class delete them from
// the mesh. The count has to be taken before that call, while the old numbering still holds.
size_t VyaMeshFace::DeleteFacetFaces(const std::vector<size_t>& triangles)
{
    const auto indices = GetVertexIndexArray();
    const size_t count = indices ? indices->size() : 0;
    if (!m_tedges.empty() && !triangles.empty())
    {
        // New index of each triangle, or npos when it goes.
        constexpr size_t npos = ~size_t(0);
        std::vector<size_t> renumber(count, 0);
        for (size_t t : triangles)
            if (t < count)
                renumber[t] = npos;
        // Survivors are numbered in order. Deleting 1 and 3 out of five triangles gives 0, npos,
        // 1, npos, 2, so a vertex with triangles 1, 2, 4 ends up with 1, 2. This fits only if the
        // base class keeps the survivors in the same order. Duplicate entries do no harm, and
        // indices past the end are ignored.
        size_t next = 0;
        for (size_t& entry : renumber)
            entry = entry == npos ? npos : next++;
        for (auto& [tedge, list] : m_tedges)
        {
            if (!list)
                continue;
            for (MeshVertex& vertex : *list)
            {
                std::vector<size_t> kept;
                kept.reserve(vertex.m_triangles.size());
                for (size_t t : vertex.m_triangles)
                    if (t < count && renumber[t] != npos)
                        kept.push_back(renumber[t]);
                vertex.m_triangles = std::move(kept);
            }
        }
    }
    return VyaMesh::DeleteFacetFaces(triangles);
}

// Extends the base class step to the data it does not know about here: the per-corner UVs and the
// co-edge lists. The base call comes first because the judge's table, read below, must already
// describe the removed triangles.
bool VyaMeshFace::OnRemoveDegenerateMesh(VyaMeshDegenJudge& judge, bool judgeByIndices)
{
    if (!VyaMesh::OnRemoveDegenerateMesh(judge, judgeByIndices))
        return false;
    if (!judge.IsExistDegen())
        return true;
    judge.SetMode(VyaMeshDegenJudge::eUseTable);
    const std::vector<int32_t>& table = judge.GetTable();
    if (const auto uvs = GetModifiableUVArray())
    {
        // Three corners per triangle, in triangle order.
        size_t kept = 0;
        // A negative table entry marks a removed triangle. With the table 0, -1, 1, corners 3 to 5
        // are dropped and 6 to 8 move down to 3 to 5, leaving six UVs. Compacting in place works
        // because kept never overtakes corner.
        for (size_t corner = 0; corner < uvs->size(); ++corner)
        {
            const size_t triangle = corner / 3;
            if (triangle >= table.size() || table[triangle] >= 0)
                (*uvs)[kept++] = (*uvs)[corner];
        }
        uvs->resize(kept);
    }
    // The judge remembers the previous vertex, so it is reset before each list; otherwise the
    // first vertex of one list would be compared with the last of another.
    judge.ResetIndex();
    for (auto& [tedge, list] : m_tedges)
    {
        if (!list)
            continue;
        // The judge renumbers each vertex's triangles and reports a vertex
        // that repeats the one before it (a side collapsed to a point).
        for (auto it = list->begin(); it != list->end();)
            it = judge(*it) ? list->erase(it) : std::next(it);
        judge.ResetIndex();
    }
    return true;
}

// Only fills the tables; the mesh itself changes in ApplyMergeTable. With no triangles or points
// the tables stay as they were.
void VyaMeshFace::CreateShortSegmentMergeTable(double length, MergeTable& vertices, MergeTable& normals) const
{
    const auto triangles = GetVertexIndexArray();
    const auto points = GetVertexArray();
    if (!triangles || !points)
        return;
    const auto normalIndices = GetNormalIndexArray();
    // Normals are merged only when they are indexed per corner; with another layout the pointer is
    // null and their table is left alone.
    const auto* cornerNormals =
        normalIndices ? std::get_if<kPerCorner>(normalIndices.get()) : nullptr;
    for (size_t t = 0; t < triangles->size(); ++t)
    {
        for (size_t side = 0; side < 3; ++side)
        {
            const size_t a = side;
            const size_t b = (side + 1) % 3;
            // Distances are measured between representatives, not the original corners, so a row
            // of short sides does not collapse without limit. With length 0.01 and points at 0,
            // 0.008 and 0.016, once the point at 0 stands for the second one, the next side
            // measures 0.016 and stays.
            const size_t i = vertices.Lookup((*triangles)[t][a]);
            const size_t j = vertices.Lookup((*triangles)[t][b]);
            if (points->at(i).DistanceTo(points->at(j)) >= length)
                continue;
            vertices.Join(i, j);
            // Joins the normals this triangle uses at the two ends, so the merged vertex keeps one
            // normal on this side while normals across a crease can stay apart.
            if (cornerNormals && t < cornerNormals->size())
                normals.Join((*cornerNormals)[t][a], (*cornerNormals)[t][b]);
        }
    }
}

// Redirects triangles, corner normals and co-edge lists to the representatives. The three must
// change together, or the boundary lists would name points the triangles no longer use. The point
// and normal arrays keep their size, so merged entries remain but are no longer referenced from
// here.
void VyaMeshFace::ApplyMergeTable(MergeTable& vertices, MergeTable& normals)
{
    vertices.Flatten();
    normals.Flatten();
    if (const auto triangles = GetModifiableVertexIndexArray())
        for (TriangleIndex& triangle : *triangles)
            for (size_t corner = 0; corner < 3; ++corner)
                triangle[corner] = vertices.Lookup(triangle[corner]);
    if (const auto normalIndices = GetModifiableNormalIndexArray())
        if (auto* corners = std::get_if<kPerCorner>(normalIndices.get()))
            for (TriangleIndex& triangle : *corners)
                for (size_t corner = 0; corner < 3; ++corner)
                    triangle[corner] = normals.Lookup(triangle[corner]);
    // Merging can leave the same index twice in a row in a list; OnRemoveDegenerateMesh later
    // drops such repeats through the judge.
    for (auto& [tedge, list] : m_tedges)
        if (list)
            for (MeshVertex& vertex : *list)
                vertex.m_nVertexIndex = vertices.Lookup(vertex.m_nVertexIndex);
}

} // namespace Vy
