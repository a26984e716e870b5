/*
 * Measures how far one mesh strays from another by querying a tree of the target's triangles with
 * points taken from the source. CheckMeshDist does the search and stores indices, a parameter and
 * a distance for each sample that is too far away. GetSrcPoint and GetDstPoint later turn such a
 * record back into points, so they must be handed the same, unchanged meshes. Both stages read the
 * arrays through shared helpers that make a missing array look empty.
 */
#include "core/brep/MeshDiff.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "core/geometry/VyaLooseOctree.h"
#include "core/geometry/VyaLooseOctreeTriangle.h"
#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

namespace {

constexpr const char* kSubscriptError = "invalid vector<T> subscript";

// Hands out a reference into the mesh, not a copy, so the mesh must outlive its use. The static
// empty array gives that reference something to bind to when the mesh has no array.
const VyaMeshPrimitive::VertexArray& VerticesOf(const VyaMeshPrimitive& mesh)
{
    static const VyaMeshPrimitive::VertexArray none;
    const auto vertices = mesh.GetVertexArray();
    return vertices ? *vertices : none;
}

const VyaMeshPrimitive::TriangleIndexArray& TrianglesOf(const VyaMeshPrimitive& mesh)
{
    static const VyaMeshPrimitive::TriangleIndexArray none;
    const auto triangles = mesh.GetVertexIndexArray();
    return triangles ? *triangles : none;
}

const ON_3dPoint& VertexAt(const VyaMeshPrimitive::VertexArray& vertices, size_t index)
{
    if (index >= vertices.size())
        throw std::out_of_range(kSubscriptError);
    return vertices[index];
}

ON_3dPoint PointBetween(const ON_3dPoint& a, const ON_3dPoint& b, double t)
{
    return (1.0 - t) * a + t * b;
}

// The nearest target triangle and its distance; triangle 0 and the largest
// double when the target has none.
std::pair<size_t, double> NearestTriangle(VyaLooseOctree<VyaLooseOctreeTriangle>& tree, const ON_3dPoint& point)
{
    double best = std::numeric_limits<double>::max();
    size_t element = tree.FindNearest(point, best);
    // With nothing found, best stays at the largest double, so a smaller tol still reports the
    // sample. GetDstPoint then rejects triangle 0 of an empty target, because 0 >= 0.
    if (element == VyaLooseOctree<VyaLooseOctreeTriangle>::npos)
        element = 0;
    return {element, best};
}

} // namespace

MeshDiff::MeshDiff(size_t first, size_t second, size_t triangle, double parameter, double distance)
    : m_nFirst(first), m_nSecond(second), m_nTriangle(triangle), m_dParameter(parameter), m_dDistance(distance)
{
}

// Equal vertex indices are the mark by which GetSrcPoint recognises a vertex sample. A sample on a
// degenerate triangle edge (a, a) carries the same mark, and its interpolated point is that vertex
// too, up to rounding.
MeshDiff::MeshDiff(size_t vertex, size_t triangle, double distance) : MeshDiff(vertex, vertex, triangle, 0.0, distance)
{
}

ON_3dPoint MeshDiff::GetSrcPoint(boost::intrusive_ptr<const VyaMeshPrimitive> source) const
{
    const auto& vertices = VerticesOf(*source);
    if (m_nFirst == m_nSecond)
        return VertexAt(vertices, m_nFirst);
    return PointBetween(VertexAt(vertices, m_nFirst), VertexAt(vertices, m_nSecond), m_dParameter);
}

ON_3dPoint MeshDiff::GetDstPoint(boost::intrusive_ptr<const VyaMeshPrimitive> source,
                                 boost::intrusive_ptr<const VyaMeshPrimitive> target) const
{
    const auto& triangles = TrianglesOf(*target);
    if (m_nTriangle >= triangles.size())
        throw std::out_of_range(kSubscriptError);
    const auto& vertices = VerticesOf(*target);
    const auto& corners = triangles[m_nTriangle];
    return VyaClosestPointOnTriangle(GetSrcPoint(std::move(source)), VertexAt(vertices, corners[0]),
                                     VertexAt(vertices, corners[1]), VertexAt(vertices, corners[2]), nullptr, nullptr);
}

void CheckMeshDist(double tol, boost::intrusive_ptr<const VyaMeshPrimitive> source,
                   boost::intrusive_ptr<const VyaMeshPrimitive> target, size_t count, std::vector<MeshDiff>& diffs)
{
    // Element i is target triangle i.
    const size_t targetTriangles = TrianglesOf(*target).size();
    // The elements are built from a raw mesh pointer, which the target parameter keeps alive for
    // the call. Thanks to the shared numbering, an index found by the tree goes into a record
    // unconverted.
    std::vector<VyaLooseOctreeTriangle> elements;
    elements.reserve(targetTriangles);
    for (size_t i = 0; i < targetTriangles; ++i)
        elements.emplace_back(target.get(), i);
    VyaLooseOctree<VyaLooseOctreeTriangle> tree;
    tree.Build(elements);

    const auto& vertices = VerticesOf(*source);
    const auto& triangles = TrianglesOf(*source);

    // Besides marking the vertices to sample, this pass checks every source index before the first
    // record is appended; the edge loop below relies on that when it indexes vertices directly.
    std::vector<bool> used(vertices.size(), false);
    for (const auto& triangle : triangles)
    {
        for (size_t corner = 0; corner < 3; ++corner)
        {
            if (triangle[corner] >= vertices.size())
                throw std::out_of_range(kSubscriptError);
            used[triangle[corner]] = true;
        }
    }

    for (size_t i = 0; i < vertices.size(); ++i)
    {
        if (!used[i])
            continue;
        const auto [element, best] = NearestTriangle(tree, vertices[i]);
        if (best > tol)
            diffs.emplace_back(i, element, best);
    }

    if (count == 0)
        return;

    std::vector<std::pair<size_t, size_t>> edges;
    edges.reserve(triangles.size() * 3);
    for (const auto& triangle : triangles)
    {
        for (size_t corner = 0; corner < 3; ++corner)
        {
            const size_t a = triangle[corner];
            const size_t b = triangle[(corner + 1) % 3];
            // Ordering the pair makes both directions of a shared edge equal, and sorting brings
            // equals together for unique. Triangles (0,1,2) and (2,1,3) list six pairs with (1,2)
            // twice, leaving five.
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    for (const auto& [a, b] : edges)
    {
        for (size_t j = 0; j < count; ++j)
        {
            // A count of 3 gives t = 0.25, 0.5 and 0.75; the ends are left out because the vertex
            // pass has sampled them. t runs from the smaller index.
            const double t = static_cast<double>(j + 1) / static_cast<double>(count + 1);
            const auto [element, best] = NearestTriangle(tree, PointBetween(vertices[a], vertices[b], t));
            if (best > tol)
                diffs.emplace_back(a, b, element, t, best);
        }
    }
}

} // namespace Vy
