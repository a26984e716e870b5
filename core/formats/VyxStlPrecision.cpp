#include "core/formats/VyxStlPrecision.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <tbb/parallel_sort.h>

#include "platform/opennurbs/ON_BoundingBox.h"

namespace Vy {

namespace {

struct RoundedPoint
{
    float x, y, z;

    // Ascending (x, y, z); -0 and +0 compare equal.
    friend bool operator<(const RoundedPoint& a, const RoundedPoint& b)
    {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.z < b.z;
    }
    friend bool operator==(const RoundedPoint& a, const RoundedPoint& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

// A rounded vertex and its index in the source mesh, ordered by position,
// then by index. The index is 32 bits wide wherever the vertices allow:
// the sort then moves 16 bytes per vertex instead of 24.
template <class Index>
struct KeyedPoint
{
    RoundedPoint point;
    Index index;

    friend bool operator<(const KeyedPoint& a, const KeyedPoint& b)
    {
        if (a.point < b.point)
            return true;
        return a.point == b.point && a.index < b.index;
    }
};

float ToSingle(double value)
{
    const auto rounded = static_cast<float>(value);
    if (!std::isfinite(rounded))
        throw std::domain_error("a coordinate is not a finite number within single precision");
    return rounded;
}

} // namespace

namespace {

// For every source vertex the triangles use, the smallest source vertex whose
// rounded position is the same (its representative); unused ones are not set.
// Index holds every vertex number.
template <class Index>
std::vector<Index> RepresentativesOfUsedVertices(const VyaMeshPrimitive::VertexArray& source,
                                                  const VyaMeshPrimitive::TriangleIndexArray& triangles)
{
    // Only vertices that a triangle uses are written.
    const size_t vertexCount = source.size();
    const size_t triangleCount = triangles.size();
    std::vector<uint8_t> used(vertexCount, 0);
    bool outOfRange = false;
#pragma omp parallel for schedule(static) reduction(|| : outOfRange) if (triangleCount >= kParallelLoopMinItems)
    for (std::ptrdiff_t t = 0; t < static_cast<std::ptrdiff_t>(triangleCount); ++t)
        for (size_t corner = 0; corner < 3; ++corner)
        {
            const size_t v = triangles[static_cast<size_t>(t)][corner];
            if (v >= vertexCount)
                outOfRange = true;
            else
                std::atomic_ref<uint8_t>(used[v]).store(1, std::memory_order_relaxed);
        }
    if (outOfRange)
        throw std::out_of_range("a triangle names a vertex the mesh does not have");

    // The used vertices rounded, each with its index, sorted by position (equal
    // positions by index): one contiguous array, sorted in place; the first of
    // each run of equal positions is its representative.
    std::vector<KeyedPoint<Index>> keyed;
    keyed.reserve(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
        if (used[v])
        {
            const ON_3dPoint& p = source[v];
            keyed.push_back({RoundedPoint{ToSingle(p.x), ToSingle(p.y), ToSingle(p.z)}, static_cast<Index>(v)});
        }
    used = {};
    if (keyed.size() >= static_cast<size_t>(kParallelLoopMinItems))
        tbb::parallel_sort(keyed.begin(), keyed.end());
    else
        std::sort(keyed.begin(), keyed.end());
    std::vector<Index> representative(vertexCount, 0);
    Index current = 0;
    for (size_t k = 0; k < keyed.size(); ++k)
    {
        if (k == 0 || !(keyed[k - 1].point == keyed[k].point))
            current = keyed[k].index;
        representative[keyed[k].index] = current;
    }
    return representative;
}

// The rounded vertices in the order of their representatives in the source
// (equal positions made one), with the triangles' corners renumbered into
// `target` (target may be triangles). `reuse`, when given, is the source
// vertex array itself, which nothing else holds: the rounded vertices are
// written over it, so that the source and the result are not held at once.
// Index holds every vertex number and one more value.
template <class Index>
std::shared_ptr<VyaMeshPrimitive::VertexArray> RoundInSourceOrder(const VyaMeshPrimitive::VertexArray& source,
                                                                  const VyaMeshPrimitive::TriangleIndexArray& triangles,
                                                                  VyaMeshPrimitive::TriangleIndexArray& target,
                                                                  std::shared_ptr<VyaMeshPrimitive::VertexArray> reuse)
{
    const std::vector<Index> representative = RepresentativesOfUsedVertices<Index>(source, triangles);
    // The new numbers: each representative's rank among the representatives.
    constexpr Index kNone = std::numeric_limits<Index>::max();
    const size_t vertexCount = source.size();
    std::vector<Index> numberOf(vertexCount, kNone);
    const auto triangleCount = static_cast<std::ptrdiff_t>(triangles.size());
#pragma omp parallel for schedule(static) if (triangleCount >= kParallelLoopMinItems)
    for (std::ptrdiff_t t = 0; t < triangleCount; ++t)
        for (size_t corner = 0; corner < 3; ++corner)
            std::atomic_ref<Index>(numberOf[representative[triangles[static_cast<size_t>(t)][corner]]])
                .store(0, std::memory_order_relaxed);
    Index count = 0;
    for (size_t v = 0; v < vertexCount; ++v)
        if (numberOf[v] != kNone)
            numberOf[v] = count++;
    const auto rounded = [](const ON_3dPoint& p) { return ON_3dPoint(ToSingle(p.x), ToSingle(p.y), ToSingle(p.z)); };
    std::shared_ptr<VyaMeshPrimitive::VertexArray> vertices;
    if (reuse)
    {
        // A vertex's new number is never above its old one, so in ascending
        // order every vertex is read before its place is written over. (No
        // coordinate throws here: all were rounded once already.)
        vertices = std::move(reuse);
        for (size_t v = 0; v < vertexCount; ++v)
        {
            const Index number = numberOf[v];
            if (number != kNone)
                (*vertices)[number] = rounded((*vertices)[v]);
        }
        vertices->resize(count);
    }
    else
    {
        vertices = std::make_shared<VyaMeshPrimitive::VertexArray>(count);
#pragma omp parallel for schedule(static) if (vertexCount >= static_cast<size_t>(kParallelLoopMinItems))
        for (std::ptrdiff_t v = 0; v < static_cast<std::ptrdiff_t>(vertexCount); ++v)
        {
            const Index number = numberOf[static_cast<size_t>(v)];
            if (number != kNone)
                (*vertices)[number] = rounded(source[static_cast<size_t>(v)]);
        }
    }
#pragma omp parallel for schedule(static) if (triangleCount >= kParallelLoopMinItems)
    for (std::ptrdiff_t t = 0; t < triangleCount; ++t)
        for (size_t corner = 0; corner < 3; ++corner)
            target[static_cast<size_t>(t)][corner] =
                numberOf[representative[triangles[static_cast<size_t>(t)][corner]]];
    return vertices;
}

// RoundInSourceOrder with the narrowest index that holds the vertex numbers.
std::shared_ptr<VyaMeshPrimitive::VertexArray> RoundVertices(const VyaMeshPrimitive::VertexArray& source,
                                                             const VyaMeshPrimitive::TriangleIndexArray& triangles,
                                                             VyaMeshPrimitive::TriangleIndexArray& target,
                                                             std::shared_ptr<VyaMeshPrimitive::VertexArray> reuse)
{
    if (source.size() < std::numeric_limits<uint32_t>::max())
        return RoundInSourceOrder<uint32_t>(source, triangles, target, std::move(reuse));
    return RoundInSourceOrder<size_t>(source, triangles, target, std::move(reuse));
}

// A mesh of the two arrays only.
boost::intrusive_ptr<VyaMesh> MeshOf(std::shared_ptr<VyaMeshPrimitive::VertexArray> vertices,
                                     std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> triangles)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::move(vertices));
    mesh->SetVertexIndexArray(std::move(triangles));
    return mesh;
}

} // namespace

boost::intrusive_ptr<VyaMesh> RoundToStlPrecision(const VyaMeshPrimitive& mesh)
{
    const auto sourceVertices = mesh.GetVertexArray();
    const auto sourceTriangles = mesh.GetVertexIndexArray();
    if (!sourceTriangles || sourceTriangles->empty())
        return MeshOf(std::make_shared<VyaMeshPrimitive::VertexArray>(),
                      std::make_shared<VyaMeshPrimitive::TriangleIndexArray>());
    if (!sourceVertices)
        throw std::invalid_argument("a mesh with triangles has no vertices");
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(sourceTriangles->size());
    auto vertices = RoundVertices(*sourceVertices, *sourceTriangles, *triangles, nullptr);
    return MeshOf(std::move(vertices), std::move(triangles));
}

boost::intrusive_ptr<VyaMesh> RoundToStlPrecision(boost::intrusive_ptr<VyaMesh>&& mesh)
{
    boost::intrusive_ptr<VyaMesh> given = std::move(mesh);
    if (!given)
        throw std::invalid_argument("no mesh to round");
    std::shared_ptr<VyaMeshPrimitive::VertexArray> sourceVertices = given->GetModifiableVertexArray();
    std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> triangles = given->GetModifiableVertexIndexArray();
    if (!triangles || triangles->empty() || !sourceVertices)
        return RoundToStlPrecision(*given);
    given.reset();
    // Renumbered and rounded in place where nobody else holds the arrays
    // any more.
    if (triangles.use_count() != 1)
        triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(*triangles);
    std::shared_ptr<VyaMeshPrimitive::VertexArray> reuse;
    if (sourceVertices.use_count() == 1)
        reuse = sourceVertices;
    auto vertices = RoundVertices(*sourceVertices, *triangles, *triangles, std::move(reuse));
    return MeshOf(std::move(vertices), std::move(triangles));
}

double StlCoordinateSpacing(const ON_BoundingBox& box)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (!box.IsValid())
        return kInfinity;
    double largest = 0.0;
    for (const ON_3dPoint& corner : {box.m_min, box.m_max})
        for (double value : {corner.x, corner.y, corner.z})
            largest = std::max(largest, std::abs(value));
    if (!(largest <= std::numeric_limits<float>::max()))
        return kInfinity;
    // The gap above the single-precision number at or just above the largest
    // magnitude: the widest spacing met inside the box.
    auto single = static_cast<float>(largest);
    if (single < largest)
        single = std::nextafter(single, std::numeric_limits<float>::infinity());
    const float next = std::nextafter(single, std::numeric_limits<float>::infinity());
    return std::isfinite(next) ? double(next) - double(single)
                               : double(single) - double(std::nextafter(single, 0.0f));
}

} // namespace Vy
