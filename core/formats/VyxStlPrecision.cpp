#include "core/formats/VyxStlPrecision.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <omp.h>

#include "platform/opennurbs/ON_BoundingBox.h"

namespace Vy {

namespace {

// A coordinate rounded to single precision, as a double again. The empty asm
// keeps the float a float: g++ 12 at -O2 turns the round trips of a point's
// x and y, side by side, into one vector copy of the unrounded doubles (its
// SLP vectoriser), so a plain cast there gave points that were not rounded.
double Single(double value)
{
    float single = static_cast<float>(value);
    asm("" : "+m"(single));
    return single;
}

// A vertex's rounded position as the bits of its three single-precision
// coordinates, -0 made +0: two positions are equal exactly where their keys
// are (the coordinates are finite).
struct PositionKey
{
    std::array<uint32_t, 3> bits;

    friend bool operator==(const PositionKey&, const PositionKey&) = default;

    static PositionKey Of(const ON_3dPoint& p)
    {
        const auto bitsOf = [](double value) {
            // (-0 + +0 is +0)
            return std::bit_cast<uint32_t>(static_cast<float>(value) + 0.0f);
        };
        return {{bitsOf(p.x), bitsOf(p.y), bitsOf(p.z)}};
    }

    // Well mixed in all 64 bits: the high ones pick a vertex's group, the
    // low ones its place in the group's table.
    uint64_t Hash() const
    {
        const auto mix = [](uint64_t h) {
            h ^= h >> 33;
            h *= 0xff51afd7ed558ccdULL;
            h ^= h >> 33;
            h *= 0xc4ceb9fe1a85ec53ULL;
            h ^= h >> 33;
            return h;
        };
        return mix((uint64_t(bits[0]) << 32 | bits[1]) ^ mix(bits[2] + 0x9e3779b97f4a7c15ULL));
    }
};

bool IsFinitePosition(const ON_3dPoint& p)
{
    return std::isfinite(Single(p.x)) && std::isfinite(Single(p.y)) && std::isfinite(Single(p.z));
}

// Marks in `numberOf` (0) every vertex a triangle uses; the others keep kNone.
template <class Index>
void MarkUsedVertices(const VyaMeshPrimitive::TriangleIndexArray& triangles, std::vector<Index>& numberOf)
{
    const size_t vertexCount = numberOf.size();
    const auto triangleCount = static_cast<std::ptrdiff_t>(triangles.size());
    bool outOfRange = false;
#pragma omp parallel for schedule(static) reduction(|| : outOfRange) if (triangleCount >= kParallelLoopMinItems)
    for (std::ptrdiff_t t = 0; t < triangleCount; ++t)
        for (size_t corner = 0; corner < 3; ++corner)
        {
            const size_t v = triangles[static_cast<size_t>(t)][corner];
            if (v >= vertexCount)
                outOfRange = true;
            else
                std::atomic_ref<Index>(numberOf[v]).store(0, std::memory_order_relaxed);
        }
    if (outOfRange)
        throw std::out_of_range("a triangle names a vertex the mesh does not have");
}

// A used vertex and the low bits of its position's hash.
template <class Index>
struct HashedVertex
{
    Index vertex;
    uint32_t hash;
};

// The used vertices (those with a number in `numberOf`, not kNone) in groups
// by the high `groupBits` bits of their position's hash, each group in source
// order: equal positions fall into one group, and a group is small enough
// for a table of its own to stay in the cache. `starts` gets each group's
// first place (and the end).
template <class Index>
std::vector<HashedVertex<Index>> GroupUsedVertices(const VyaMeshPrimitive::VertexArray& source,
                                                   const std::vector<Index>& numberOf, int groupBits,
                                                   std::vector<size_t>& starts)
{
    constexpr Index kNone = std::numeric_limits<Index>::max();
    const size_t vertexCount = source.size();
    const size_t groups = size_t(1) << groupBits;
    const auto groupOf = [groupBits](uint64_t hash) {
        return groupBits == 0 ? size_t(0) : static_cast<size_t>(hash >> (64 - groupBits));
    };
    const bool parallel = vertexCount >= static_cast<size_t>(kParallelLoopMinItems);
    // Each thread counts, then places, the vertices of its own stretch of
    // the source; the stretches in order, so every group keeps source order
    // whatever the number of threads.
    std::vector<std::vector<size_t>> counts;
    std::vector<HashedVertex<Index>> grouped;
    bool notFinite = false;
#pragma omp parallel if (parallel) reduction(|| : notFinite)
    {
        const auto team = static_cast<size_t>(omp_get_num_threads());
        const auto thread = static_cast<size_t>(omp_get_thread_num());
#pragma omp single
        counts.assign(team, std::vector<size_t>(groups, 0));
        const size_t from = vertexCount * thread / team;
        const size_t to = vertexCount * (thread + 1) / team;
        std::vector<size_t>& own = counts[thread];
        for (size_t v = from; v < to; ++v)
            if (numberOf[v] != kNone)
            {
                if (!IsFinitePosition(source[v]))
                    notFinite = true;
                else
                    ++own[groupOf(PositionKey::Of(source[v]).Hash())];
            }
#pragma omp barrier
#pragma omp single
        {
            size_t at = 0;
            starts.assign(groups + 1, 0);
            for (size_t g = 0; g < groups; ++g)
            {
                starts[g] = at;
                for (size_t t = 0; t < team; ++t)
                    at += std::exchange(counts[t][g], at);
            }
            starts[groups] = at;
            grouped.resize(at);
        }
        for (size_t v = from; v < to; ++v)
            if (numberOf[v] != kNone && IsFinitePosition(source[v]))
            {
                const uint64_t hash = PositionKey::Of(source[v]).Hash();
                grouped[own[groupOf(hash)]++] = {static_cast<Index>(v), static_cast<uint32_t>(hash)};
            }
    }
    if (notFinite)
        throw std::domain_error("a coordinate is not a finite number within single precision");
    return grouped;
}

// Sets `numberOf` of every used vertex to the smallest source vertex whose
// rounded position is the same (its representative).
template <class Index>
void FindRepresentatives(const VyaMeshPrimitive::VertexArray& source, std::vector<Index>& numberOf)
{
    constexpr Index kNone = std::numeric_limits<Index>::max();
    size_t used = 0;
    const auto vertexCount = static_cast<std::ptrdiff_t>(source.size());
#pragma omp parallel for schedule(static) reduction(+ : used) if (vertexCount >= kParallelLoopMinItems)
    for (std::ptrdiff_t v = 0; v < vertexCount; ++v)
        used += numberOf[static_cast<size_t>(v)] != kNone;
    // About a thousand vertices a group.
    const int groupBits = std::bit_width(used / 1024) > 0 ? static_cast<int>(std::bit_width(used / 1024)) - 1 : 0;
    std::vector<size_t> starts;
    const std::vector<HashedVertex<Index>> grouped = GroupUsedVertices(source, numberOf, groupBits, starts);
    const auto groups = static_cast<std::ptrdiff_t>(starts.size() - 1);
    // A group's positions in an open table (linear probing) twice its size:
    // each vertex meets the first of its position there, or is that first.
    // The points themselves are compared only where the hashes agree.
#pragma omp parallel if (groups > 1 && used >= static_cast<size_t>(kParallelLoopMinItems))
    {
        std::vector<HashedVertex<Index>> table;
#pragma omp for schedule(dynamic, 16)
        for (std::ptrdiff_t g = 0; g < groups; ++g)
        {
            const size_t begin = starts[static_cast<size_t>(g)];
            const size_t end = starts[static_cast<size_t>(g) + 1];
            if (begin == end)
                continue;
            const size_t size = std::bit_ceil(2 * (end - begin));
            table.assign(size, HashedVertex<Index>{kNone, 0});
            for (size_t k = begin; k < end; ++k)
            {
                const HashedVertex<Index> entry = grouped[k];
                size_t at = entry.hash & (size - 1);
                while (table[at].vertex != kNone &&
                       !(table[at].hash == entry.hash &&
                         PositionKey::Of(source[table[at].vertex]) == PositionKey::Of(source[entry.vertex])))
                    at = (at + 1) & (size - 1);
                if (table[at].vertex == kNone)
                    table[at] = entry;
                numberOf[entry.vertex] = table[at].vertex;
            }
        }
    }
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
    constexpr Index kNone = std::numeric_limits<Index>::max();
    const size_t vertexCount = source.size();
    std::vector<Index> numberOf(vertexCount, kNone);
    MarkUsedVertices(triangles, numberOf);
    FindRepresentatives(source, numberOf);
    // The new numbers: each representative's rank among the representatives,
    // in source order; a representative comes before the others of its
    // position, so theirs is known when they come. Each representative is
    // written at its number as it is met: the number is never above its
    // source index, so over the source array itself every vertex is read
    // before its place is written over. (No coordinate throws here: all were
    // checked already.)
    const auto rounded = [](const ON_3dPoint& p) { return ON_3dPoint(Single(p.x), Single(p.y), Single(p.z)); };
    std::shared_ptr<VyaMeshPrimitive::VertexArray> vertices = std::move(reuse);
    const bool inPlace = vertices != nullptr;
    if (!inPlace)
    {
        vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
        size_t representatives = 0;
        for (size_t v = 0; v < vertexCount; ++v)
            representatives += numberOf[v] == static_cast<Index>(v);
        vertices->reserve(representatives);
    }
    Index count = 0;
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const Index first = numberOf[v];
        if (first == kNone)
            continue;
        if (first != static_cast<Index>(v))
        {
            numberOf[v] = numberOf[first];
            continue;
        }
        numberOf[v] = count;
        if (inPlace)
            (*vertices)[count] = rounded((*vertices)[v]);
        else
            vertices->push_back(rounded(source[v]));
        ++count;
    }
    if (inPlace)
        vertices->resize(count);
    const auto triangleCount = static_cast<std::ptrdiff_t>(triangles.size());
#pragma omp parallel for schedule(static) if (triangleCount >= kParallelLoopMinItems)
    for (std::ptrdiff_t t = 0; t < triangleCount; ++t)
        for (size_t corner = 0; corner < 3; ++corner)
            target[static_cast<size_t>(t)][corner] = numberOf[triangles[static_cast<size_t>(t)][corner]];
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
