/*
 * Groups the triangles of a mesh that hang together through shared edges, splits a mesh along
 * those groups, sorts edges by how many triangles use them and how sharply they bend, and
 * tessellates spheres and surfaces into triangles. Splitting rests on the group numbers of
 * CreateNeighborMeshGroups, and a sphere takes the surface path once it is in NURBS form.
 * Splitting and tessellation build their results aside and hand them over last, so a failure on
 * the way leaves the caller's list or mesh data as it was.
 */
#include "core/nurbs/MeshUtil.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <variant>

#include <boost/numeric/conversion/converter_policies.hpp>

#include "core/geometry/SphereNurbsForm.h"
#include "core/geometry/TriangleEdgeBuckets.h"
#include "core/geometry/VyaMeshEdgeTable.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/nurbs/Tessellator.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

namespace Vy::MeshUtil {

namespace {

using Edge = VyaMeshEdgeTable::Edge;

// A new empty index array of the same alternative as `like`.
std::shared_ptr<VyaMeshPrimitive::IndexArray> EmptyLike(const VyaMeshPrimitive::IndexArray& like)
{
    // The alternative has to match the source array, because AppendEntry reads both with the same
    // index and std::get throws on a mismatch.
    if (like.index() == VyaMeshPrimitive::kPerTriangle)
        return std::make_shared<VyaMeshPrimitive::IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerTriangle>);
    return std::make_shared<VyaMeshPrimitive::IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerCorner>);
}

// Appends entry `i` of `from` to `to` (both of the same alternative).
void AppendEntry(const VyaMeshPrimitive::IndexArray& from, size_t i, VyaMeshPrimitive::IndexArray& to)
{
    // at() makes an index array that is shorter than the triangle list end in std::out_of_range
    // instead of a read past its end.
    if (const auto* perTriangle = std::get_if<VyaMeshPrimitive::kPerTriangle>(&from))
        std::get<VyaMeshPrimitive::kPerTriangle>(to).push_back(perTriangle->at(i));
    else
        std::get<VyaMeshPrimitive::kPerCorner>(to).push_back(std::get<VyaMeshPrimitive::kPerCorner>(from).at(i));
}

} // namespace

// Triangles belong together when a chain of shared vertex pairs links them; touching at a single
// vertex does not join them. The direction of an edge is ignored, and an edge used by three or
// more triangles joins them all. Group numbers run from 0 without gaps, and the return value is
// their count.
unsigned CreateNeighborMeshGroups(boost::intrusive_ptr<const VyaMesh> mesh, std::vector<unsigned>& groups)
{
    if (!mesh)
        throw std::invalid_argument("VyaMeshEdgeTable: null mesh");
    const auto indices = mesh->GetVertexIndexArray();
    // Only the index array is needed from here on, so this reference to the mesh is given up
    // before the large buffers are allocated.
    mesh.reset();
    const size_t n = indices ? indices->size() : 0;
    if (n == 0)
    {
        groups.clear();
        return 0;
    }

    // Every edge of every triangle goes into the bucket of its smaller vertex
    // as its place in the triangle list (3 t + j: the edge from corner j of
    // triangle t), four bytes where the pair (larger vertex, triangle) takes
    // eight: at millions of triangles these entries are the most the
    // grouping holds. The triangles of one vertex pair are then joined by
    // union-find.
    const VyaMeshPrimitive::TriangleIndex* triangles = indices->data();
    const auto count = static_cast<std::ptrdiff_t>(n);
    // The highest vertex index used sets the number of buckets, so the vertex array itself is
    // never consulted.
    size_t top = 0;
#pragma omp parallel for reduction(max : top) if (count >= kParallelLoopMinItems)
    for (std::ptrdiff_t t = 0; t < count; ++t)
        top = std::max({top, triangles[t][0], triangles[t][1], triangles[t][2]});
    // The pairs are keyed by 32-bit vertex indices.
    if (top > std::numeric_limits<uint32_t>::max())
        throw boost::numeric::positive_overflow();
    // ends[v] is the position in entries just after the last entry of bucket v; the walk below
    // relies on the buckets lying one after another.
    std::vector<uint32_t> ends;
    std::vector<uint32_t> entries;
    BucketTriangleEdges(
        triangles, n, top + 1,
        [triangles](size_t a, size_t b, uint32_t t, size_t& bucket, uint32_t& entry) {
            // The corner the edge starts from (any of equal ones names the
            // same pair).
            const uint32_t j = triangles[t][0] == a && triangles[t][1] == b   ? 0
                               : triangles[t][1] == a && triangles[t][2] == b ? 1
                                                                              : 2;
            // For triangle 5 = (7, 2, 9) the edge 2 to 9 starts at corner 1, so it goes into
            // bucket 2 as entry 3 * 5 + 1 = 16.
            bucket = std::min(a, b);
            entry = 3 * t + j; // below 2^32: there are at most 2^32 / 3 triangles
            return true;
        },
        ends, entries);

    std::vector<unsigned> parents(n);
    std::iota(parents.begin(), parents.end(), 0u);
    const auto find = [&parents](unsigned t) {
        // Each step also points t at its grandparent, which shortens the chain for later calls. In
        // the chain 3, 2, 1, 0, find(3) links 3 to 1, goes on to 1 and ends at 0.
        while (parents[t] != t)
            t = parents[t] = parents[parents[t]];
        return t;
    };
    std::vector<uint64_t> pairs; // one bucket's (larger vertex, triangle), sorted
    for (size_t v = 0, e = 0; v < ends.size(); ++v)
    {
        pairs.clear();
        for (; e < ends[v]; ++e) {
            // Undoes the packing: entry 16 gives triangle 5 and corner 1, whose edge runs to
            // corner 2. The modulo wraps an edge from corner 2 back to corner 0.
            const uint32_t t = entries[e] / 3;
            const uint32_t j = entries[e] % 3;
            const size_t larger = std::max(triangles[t][j], triangles[t][(j + 1) % 3]);
            // With the larger vertex in the high half, sorting brings equal vertex pairs together,
            // and within a pair the triangles ascend. Both halves fit because larger vertex
            // indices were refused above.
            pairs.push_back((static_cast<uint64_t>(larger) << 32) | t);
        }
        std::sort(pairs.begin(), pairs.end());
        // The entries of one vertex pair lie together: each joins the first
        // one's set.
        for (size_t p = 0; p < pairs.size();) {
            const uint64_t larger = pairs[p] >> 32;
            // The cast keeps the low 32 bits, which are the triangle number.
            const auto first = static_cast<unsigned>(pairs[p]);
            for (++p; p < pairs.size() && pairs[p] >> 32 == larger; ++p) {
                const unsigned a = find(first);
                const unsigned b = find(static_cast<unsigned>(pairs[p]));
                if (a != b)
                    parents[std::max(a, b)] = std::min(a, b);   // every root is its set's lowest triangle
            }
        }
    }
    // Swapping with an empty vector gives the memory back at once, whereas clear() would keep the
    // capacity.
    std::vector<uint32_t>().swap(entries);
    std::vector<uint32_t>().swap(ends);

    // Numbered in the order of their lowest triangle, in place: every parent
    // is lower than its child, so one ascending pass leaves each triangle its
    // root, and a second its group number (a root, its set's lowest
    // triangle, is numbered before the others of its set ask for it).
    for (size_t t = 0; t < n; ++t)
        parents[t] = parents[parents[t]];
    unsigned group = 0;
    // Parents 0, 0, 1, 3, 3 become 0, 0, 0, 3, 3 in the pass above and the group numbers 0, 0, 0,
    // 1, 1 here.
    for (size_t t = 0; t < n; ++t)
        parents[t] = parents[t] == t ? group++ : parents[parents[t]];
    // Apart from the empty mesh, the caller's vector is first changed here, so an exception
    // further up leaves it alone.
    groups.swap(parents);
    return group;
}

// Only the index lists are divided. Each part is given the whole vertex, normal and colour arrays,
// so index values stay valid without renumbering, and a part's vertex array may hold points that
// none of its triangles use.
void DivideMeshPrimitivesByGroup(boost::intrusive_ptr<VyaMesh> mesh, std::vector<boost::intrusive_ptr<VyaMesh>>& parts)
{
    std::vector<unsigned> groups;
    const unsigned groupCount = CreateNeighborMeshGroups(mesh, groups);
    if (groupCount < 2)
    {
        // With one group or no triangles at all, the list receives the given mesh itself, not a
        // new one.
        parts.assign(1, mesh);
        return;
    }

    const auto vertices = mesh->GetModifiableVertexArray();
    const auto normals = mesh->GetModifiableNormalArray();
    const auto colors = mesh->GetModifiableColorArray();
    const auto indices = mesh->GetModifiableVertexIndexArray();
    const auto normalIndices = mesh->GetModifiableNormalIndexArray();
    const auto colorIndices = mesh->GetModifiableColorIndexArray();

    // Built aside, so that `parts` changes only when everything succeeded.
    std::vector<boost::intrusive_ptr<VyaMesh>> made(groupCount);
    // The lists are filled through these raw pointers after the parts have received them, so each
    // part must hold on to the very array object it was given.
    std::vector<VyaMeshPrimitive::TriangleIndexArray*> partIndices(groupCount);
    std::vector<VyaMeshPrimitive::IndexArray*> partNormalIndices(groupCount), partColorIndices(groupCount);
    for (unsigned g = 0; g < groupCount; ++g)
    {
        boost::intrusive_ptr<VyaMesh> part(new VyaMesh);
        part->SetVertexArray(vertices);
        part->SetNormalArray(normals);
        part->SetColorArray(colors);
        auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
        partIndices[g] = triangles.get();
        part->SetVertexIndexArray(triangles);
        // Without normal indices the part gets none and its pointer stays null; the same test
        // guards the append further down.
        if (normalIndices)
        {
            auto array = EmptyLike(*normalIndices);
            partNormalIndices[g] = array.get();
            part->SetNormalIndexArray(array);
        }
        if (colorIndices)
        {
            auto array = EmptyLike(*colorIndices);
            partColorIndices[g] = array.get();
            part->SetColorIndexArray(array);
        }
        made[g] = part;
    }

    // Counting first lets each triangle list reserve its exact size and avoid regrowth.
    std::vector<size_t> sizes(groupCount, 0);
    for (const unsigned g : groups)
        ++sizes[g];
    for (unsigned g = 0; g < groupCount; ++g)
        partIndices[g]->reserve(sizes[g]);
    // Triangles are visited in ascending order, so they keep their relative order within a part.
    // All index lists grow in the same step, which keeps entry k of each about the same triangle.
    for (size_t i = 0; i < groups.size(); ++i)
    {
        const unsigned g = groups[i];
        partIndices[g]->push_back((*indices)[i]);
        if (normalIndices)
            AppendEntry(*normalIndices, i, *partNormalIndices[g]);
        if (colorIndices)
            AppendEntry(*colorIndices, i, *partColorIndices[g]);
    }
    parts.swap(made);
}

// One triangle on an edge makes it free, three or more make it multi, and exactly two make it a
// candidate for sharp. The angle is in degrees; a negative one or NaN turns the sharp test off.
// Found edges are appended, so whatever the lists already hold stays in them.
void GetSharpFreeMultiEdges(boost::intrusive_ptr<const VyaMesh> mesh, double angle, EdgeList& sharp,
                            EdgeList& freeEdges, EdgeList& multi)
{
    const VyaMeshEdgeTable table(mesh);

    const bool sharpWanted = angle >= 0.0; // false for NaN
    std::vector<ON_3dVector> normals;
    if (sharpWanted)
    {
        const auto indices = mesh->GetVertexIndexArray();
        const auto vertices = mesh->GetVertexArray();
        const size_t n = indices ? indices->size() : 0;
        const size_t vertexCount = vertices ? vertices->size() : 0;
        normals.resize(n);
        // An exception must not leave an OpenMP parallel region, so a bad index is only flagged
        // inside the loop and thrown after it. Relaxed order is enough, since the barrier at the
        // end of the loop comes before the read.
        std::atomic<bool> outOfRange{false};
        const auto count = static_cast<int64_t>(n);
#pragma omp parallel for schedule(static) if (count >= kParallelLoopMinItems)
        for (int64_t i = 0; i < count; ++i)
        {
            const VyaMeshPrimitive::TriangleIndex& t = (*indices)[static_cast<size_t>(i)];
            if (t[0] >= vertexCount || t[1] >= vertexCount || t[2] >= vertexCount)
            {
                outOfRange.store(true, std::memory_order_relaxed);
                continue;
            }
            const ON_3dPoint& p0 = (*vertices)[t[0]];
            const ON_3dPoint& p1 = (*vertices)[t[1]];
            const ON_3dPoint& p2 = (*vertices)[t[2]];
            // The direction follows the winding of the triangle. A triangle without area keeps a
            // zero normal, whose product with its neighbour's is 0, so its edge counts as sharp
            // for angles up to 90 degrees.
            ON_3dVector normal = ON_CrossProduct(p1 - p0, p2 - p1);
            if (!normal.IsZero())
                normal.Unitize();
            normals[static_cast<size_t>(i)] = normal;
        }
        if (outOfRange.load())
            throw std::out_of_range("vertex index out of range");
    }
    mesh.reset();
    // Comparing cosines avoids an acos per edge. At 30 degrees the limit is about 0.866, and
    // normals 45 degrees apart give about 0.707, which is below it and therefore sharp.
    const double limit = std::cos(angle * 3.141592653589793 / 180.0);

    const auto classify = [&](const Edge& first, size_t count) {
        // The key packs the edge's two vertex indices, one in the upper and one in the lower 32
        // bits.
        const std::pair<size_t, size_t> pair(static_cast<size_t>(first.m_nKey >> 32),
                                             static_cast<size_t>(first.m_nKey & 0xFFFFFFFFu));
        if (count == 1)
            freeEdges.push_back(pair);
        else if (count >= 3)
            multi.push_back(pair);
        else if (sharpWanted)
        {
            // A count of two guarantees that a next edge exists, so the pointer can be
            // dereferenced without a test.
            const Edge& second = *table.GetNextEdge(first);
            const ON_3dVector& n1 = normals[VyaMeshEdgeTable::TriangleOf(first)];
            const ON_3dVector& n2 = normals[VyaMeshEdgeTable::TriangleOf(second)];
            // Written as a negation so that equality and NaN count as sharp. With angle 0 the
            // limit is 1, and even an edge between coplanar triangles is reported, as its product
            // does not exceed 1.
            if (!(n1 * n2 > limit))
                sharp.push_back(pair);
        }
    };

    // Edges with equal keys must follow each other in the table, since a run ends as soon as the
    // key changes. No change follows the last run, so it is classified after the loop; an empty
    // table leaves groupStart null.
    const Edge* groupStart = table.GetFrontEdge();
    size_t count = 0;
    for (const Edge* e = groupStart; e; e = table.GetNextEdge(*e))
    {
        if (e->m_nKey != groupStart->m_nKey)
        {
            classify(*groupStart, count);
            groupStart = e;
            count = 0;
        }
        ++count;
    }
    if (groupStart)
        classify(*groupStart, count);
}

bool SetDataAsSphere(boost::intrusive_ptr<VyaMeshPrimitive> mesh, const ON_3dPoint& centre, double radius,
                     double tolerance)
{
    // A centre or radius that cannot be used returns false before the mesh is looked at, so a null
    // mesh only throws when the sphere itself is valid.
    if (!centre.IsValid() || !ON_IsValid(radius) || !(radius > 0.0))
        return false;
    const ON_NurbsSurface sphere = SphereNurbsForm(centre, radius);
    // The angle tolerance is fixed at 2 degrees, passed on as about 0.0349 radians.
    return SetDataAsSurface(std::move(mesh), sphere, 2.0 * 3.141592653589793 / 180.0, tolerance);
}

// Builds a surface tree over a NURBS copy and turns every leaf patch into two triangles. A null
// mesh throws; the other failures detected here return false. The setters run after the last of
// these checks, so the mesh is then unchanged.
bool SetDataAsSurface(boost::intrusive_ptr<VyaMeshPrimitive> mesh, const ON_Surface& surface, double angleTolerance,
                      double distanceTolerance)
{
    if (!mesh)
        throw std::invalid_argument("SetDataAsSurface: null mesh");
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto normals = std::make_shared<VyaMeshPrimitive::NormalArray>();

    ON_NurbsSurface copy;
    if (!surface.GetNurbForm(copy) || !copy.IsValid())
        return false;

    // The factory holds plain pointers to the copy and to both arrays, so these have to stay alive
    // while it is used. No other line here adds points or normals to the arrays.
    Tessellator::Factory factory(angleTolerance, &copy, vertices.get(), normals.get());
    if (!CreateSurfaceTree(distanceTolerance, copy, &factory))
        return false;
    const ON_SurfaceTree* tree = copy.SurfaceTree();
    if (!tree || !tree->m_root)
        return false;

    auto uvs = std::make_shared<VyaMeshPrimitive::UVArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    auto normalIndices =
        std::make_shared<VyaMeshPrimitive::IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerCorner>);
    auto& cornerNormals = std::get<VyaMeshPrimitive::kPerCorner>(*normalIndices);

    // Two triangles per leaf, counter-clockwise in (u, v): (A, C, B) and
    // (C, D, B), A = (ua, va), B = (ua, vb), C = (ub, va), D = (ub, vb).
    std::vector<const ON_SurfaceTreeNode*> pending{tree->m_root};
    while (!pending.empty())
    {
        const ON_SurfaceTreeNode* node = pending.back();
        pending.pop_back();
        if (node->m_down[0] || node->m_down[1])
        {
            // The second child is pushed first so that the first is popped first, which fixes the
            // order of the triangles.
            if (node->m_down[1])
                pending.push_back(node->m_down[1]);
            if (node->m_down[0])
                pending.push_back(node->m_down[0]);
            continue;
        }
        const auto* patch = static_cast<const Tessellator::Patch*>(node->m_user);
        // These two opposite sides are enough, because their end points are the four corners of
        // the patch.
        if (!patch || !patch->m_pBoundary[0][0] || !patch->m_pBoundary[0][1])
            return false;
        Tessellator::Vertex* A = patch->m_pBoundary[0][0]->m_pVertex[0];
        Tessellator::Vertex* B = patch->m_pBoundary[0][0]->m_pVertex[1];
        Tessellator::Vertex* C = patch->m_pBoundary[0][1]->m_pVertex[0];
        Tessellator::Vertex* D = patch->m_pBoundary[0][1]->m_pVertex[1];
        for (const std::array<Tessellator::Vertex*, 3>& corners : {std::array{A, C, B}, std::array{C, D, B}})
        {
            VyaMeshPrimitive::TriangleIndex vertexTriple, normalTriple;
            for (size_t k = 0; k < 3; ++k)
            {
                Tessellator::Vertex* v = corners[k];
                const int32_t point = v->GetPointIndex(factory);
                // The normal is requested together with the triangle's other two corners in
                // winding order: for C in (A, C, B) these are B and then A.
                const int32_t normal = v->GetNormalIndex(factory, corners[(k + 1) % 3], corners[(k + 2) % 3]);
                if (point < 0 || normal < 0)
                    return false;
                vertexTriple[k] = static_cast<size_t>(point);
                normalTriple[k] = static_cast<size_t>(normal);
                // The UV list grows with the point indices as they turn up: index 7 with 5 entries
                // present resizes it to 8. A vertex shared by several triangles just writes its
                // own UV again.
                if (uvs->size() <= vertexTriple[k])
                    uvs->resize(vertexTriple[k] + 1);
                (*uvs)[vertexTriple[k]] = v->GetUV();
            }
            triangles->push_back(vertexTriple);
            cornerNormals.push_back(normalTriple);
        }
    }
    mesh->SetCreaseAngle(angleTolerance);
    mesh->SetVertexArray(vertices);
    mesh->SetNormalArray(normals);
    mesh->SetUVArray(uvs);
    mesh->SetVertexIndexArray(triangles);
    mesh->SetNormalIndexArray(normalIndices);
    return true;
}

} // namespace Vy::MeshUtil
