/*
 * Searches triangle meshes for degenerate triangles and free edges, and turns the edges found into
 * selection records. The Collect functions do the geometric and topological work on a mesh
 * primitive; the Find functions call them per shape, skip shapes without a primitive, and ask for
 * edge pairs only when the caller wants selection records. Both searches run in parallel but
 * gather results per thread or per chunk and put them in order afterwards, so the output is the
 * same for any schedule. Triangle corners are checked before any vertex is read through them.
 */
#include "core/drawer/MeshDefectFinders.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include <boost/numeric/conversion/cast.hpp>

#include "core/base/ParallelExceptionTrap.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "core/geometry/TriangleEdgeBuckets.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"

using Vy::VyaMeshPrimitive;

namespace {

// The cross product's length is twice the triangle's area, so this bounds the squared double area.
// A right triangle with legs of 1e-9 gives 1e-36 and is degenerate; legs of 1e-7 give 1e-28 and it
// is kept.
constexpr double kDegenerateSquaredLength = 1e-32;

MeshEdgePair SortedPair(size_t a, size_t b)
{
    // Narrowing comes before comparing so that the pair is sorted by the values it stores: 2^32 +
    // 3 and 7 give (3, 7), where comparing the full indices would give (7, 3).
    const auto ua = static_cast<uint32_t>(a);
    const auto ub = static_cast<uint32_t>(b);
    return ua < ub ? MeshEdgePair(ua, ub) : MeshEdgePair(ub, ua);
}

// Appends the record that marks `edges` (sorted, without repeats) on the
// shape in its view: an edge portion under the shape's instance path.
void AppendEdgeSelection(boost::intrusive_ptr<Vy::VymMesh> mesh, const std::vector<MeshEdgePair>& edges,
                         std::vector<Vy::VyvSelectionInfo>& selections)
{
    // Takes the pairs as they are, so sorting and removing repeats is the caller's duty.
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

size_t CollectDegenerateTriangles(boost::intrusive_ptr<const VyaMeshPrimitive> mesh,
                                  std::vector<size_t>& triangles, std::vector<MeshEdgePair>* edges)
{
    if (!mesh)
        throw std::invalid_argument("degenerate-triangle search without a mesh");
    const auto indices = mesh->GetVertexIndexArray();
    const auto vertices = mesh->GetVertexArray();
    if (!indices || indices->empty())
        return triangles.size();
    // Must precede the loop, which indexes the vertex array with the corners unchecked.
    CheckTriangleCorners(*mesh);
    const auto count = boost::numeric_cast<std::ptrdiff_t>(indices->size());

    std::vector<size_t> found;
    // An exception must not leave an OpenMP region, so the steps that allocate run through the
    // trap and a failure is thrown again after the threads have joined.
    ParallelExceptionTrap trap;
#pragma omp parallel if (count >= Vy::kParallelLoopMinItems)
    {
        std::vector<size_t> local;
#pragma omp for schedule(static)
        for (std::ptrdiff_t t = 0; t < count; ++t)
        {
            const auto& tri = (*indices)[static_cast<size_t>(t)];
            const ON_3dPoint& p0 = (*vertices)[tri[0]];
            const ON_3dPoint& p1 = (*vertices)[tri[1]];
            const ON_3dPoint& p2 = (*vertices)[tri[2]];
            // The comparison is false for NaN, so a triangle with NaN coordinates is not reported.
            if (ON_CrossProduct(p1 - p0, p2 - p1).LengthSquared() < kDegenerateSquaredLength)
                trap.Run([&] { local.push_back(static_cast<size_t>(t)); });
        }
#pragma omp critical(DegenerateTriangleMerge)
        trap.Run([&] { found.insert(found.end(), local.begin(), local.end()); });
    }
    trap.Rethrow();
    // The threads' lists are merged in whatever order the threads arrive; sorting restores
    // ascending triangle order.
    std::sort(found.begin(), found.end());

    if (edges)
    {
        for (size_t t : found)
        {
            const auto& tri = (*indices)[t];
            // A triangle (5, 5, 9) adds (5, 5), (5, 9) and (5, 9); the unique step below leaves
            // (5, 5) and (5, 9). Neighbouring degenerate triangles that share an edge are reduced
            // the same way.
            edges->push_back(SortedPair(tri[0], tri[1]));
            edges->push_back(SortedPair(tri[1], tri[2]));
            edges->push_back(SortedPair(tri[2], tri[0]));
        }
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    // The caller's triangle list is extended last, so an exception from the search or the edge
    // step leaves it as it was.
    triangles.insert(triangles.end(), found.begin(), found.end());
    return triangles.size();
}

size_t CollectFreeEdges(boost::intrusive_ptr<const VyaMeshPrimitive> mesh, std::vector<MeshEdgePair>* edges)
{
    if (!mesh)
        throw std::invalid_argument("free-edge search without a mesh");
    CheckTriangleCorners(*mesh);
    const auto indices = mesh->GetVertexIndexArray();
    if (!indices || indices->empty())
        return 0;
    const auto vertices = mesh->GetVertexArray();
    const size_t vertexCount = vertices->size();

    // Every half-edge between two different vertices a < b goes into a bucket
    // of a: bucket 2a for a -> b, bucket 2a + 1 for b -> a, holding b. An edge
    // is free when the two buckets of its smaller vertex name the larger one
    // a different number of times. The buckets are made for one range of
    // smaller vertices at a time, so that what is held at once stays near
    // kEntriesPerPass entries however large the mesh (all at once, a surface
    // of millions of triangles held four bytes per corner and eight per
    // vertex beside the self-intersection search that runs at the same time).
    constexpr size_t kEntriesPerPass = size_t(1) << 23;
    // Rounded up: 10 million triangles have 30 million half-edges, which at 8,388,608 per pass
    // makes 4 passes. The split is by vertex, not by entry, so a single pass can hold more or less
    // than that.
    const size_t passes = std::max<size_t>(1, (3 * indices->size() + kEntriesPerPass - 1) / kEntriesPerPass);
    // At least 1, since a checked mesh with a triangle has a vertex; otherwise the loop over the
    // ranges would not advance.
    const size_t rangeSize = (vertexCount + passes - 1) / passes;
    std::atomic<bool> tooWide{false};
    std::vector<uint32_t> ends;
    std::vector<uint32_t> larger;
    size_t freeCount = 0;
    for (size_t first = 0; first < vertexCount; first += rangeSize) {
        const size_t rangeEnd = std::min(vertexCount, first + rangeSize);
        Vy::BucketTriangleEdges(
            indices->data(), indices->size(), 2 * (rangeEnd - first),
            [&tooWide, first, rangeEnd](size_t from, size_t to, uint32_t, size_t& bucket, uint32_t& entry) {
                if (from == to)
                    return false;
                // Tested before the range check, so the first pass already notices such an index
                // on an edge of a later range, and the throw comes before any pair is appended.
                if (std::max(from, to) > std::numeric_limits<uint32_t>::max())
                    tooWide.store(true, std::memory_order_relaxed);
                // An edge belongs to the range of its smaller vertex alone, so both its directions
                // are counted in the same pass and no edge is counted in two.
                const size_t a = std::min(from, to);
                if (a < first || a >= rangeEnd)
                    return false;
                // With first = 100, the half-edge 103 -> 107 goes to bucket 6 and 107 -> 103 to
                // bucket 7, both holding 107.
                bucket = 2 * (a - first) + (from < to ? 0 : 1);
                entry = static_cast<uint32_t>(std::max(from, to));
                return true;
            },
            ends, larger);
        // The 32-bit pairs cannot name such a vertex.
        if (tooWide.load())
            throw boost::numeric::positive_overflow();

        // Vertex chunks of a fixed size, each listing its free edges in order.
        constexpr size_t kVertexChunk = 16384;
        const size_t rangeCount = rangeEnd - first;
        // 40,000 vertices make 3 chunks, the last one holding the remaining 7,232.
        const auto chunks = static_cast<std::ptrdiff_t>((rangeCount + kVertexChunk - 1) / kVertexChunk);
        // One list per chunk, joined in chunk order after the loop, keeps the pairs ascending
        // although chunks finish in any order. Without an edge list only the count is kept.
        std::vector<std::vector<MeshEdgePair>> chunkEdges(edges ? static_cast<size_t>(chunks) : 0);
#pragma omp parallel for schedule(dynamic) reduction(+ : freeCount) if (chunks > 1)
        for (std::ptrdiff_t c = 0; c < chunks; ++c) {
            const size_t last = std::min(rangeCount, static_cast<size_t>(c + 1) * kVertexChunk);
            for (size_t r = static_cast<size_t>(c) * kVertexChunk; r < last; ++r) {
                // ends[k] is where bucket k stops and bucket k + 1 starts; bucket 0 has no
                // predecessor and starts at 0. Here r counts from the start of the range, as the
                // buckets do.
                const uint32_t* const forward = larger.data() + (r == 0 ? 0 : ends[2 * r - 1]);
                const uint32_t* const backward = larger.data() + ends[2 * r];
                const uint32_t* const end = larger.data() + ends[2 * r + 1];
                const uint32_t* f = forward;
                const uint32_t* b = backward;
                while (f != backward || b != end) {
                    // Merges the two buckets by their smallest remaining vertex, which relies on
                    // each being in ascending order. When b is at its end the loop condition
                    // guarantees that f can still be read.
                    const uint32_t other = b == end || (f != backward && *f < *b) ? *f : *b;
                    // Forward {5, 5, 8} against backward {5, 9} leaves 5 at +1, 8 at +1 and 9 at
                    // -1: three free edges. An edge counts once, however large its imbalance.
                    std::ptrdiff_t balance = 0;
                    for (; f != backward && *f == other; ++f)
                        ++balance;
                    for (; b != end && *b == other; ++b)
                        --balance;
                    if (balance == 0)
                        continue;
                    ++freeCount;
                    if (edges)
                        chunkEdges[static_cast<size_t>(c)].emplace_back(static_cast<uint32_t>(first + r), other);
                }
            }
        }
        if (edges)
            for (const std::vector<MeshEdgePair>& list : chunkEdges)
                edges->insert(edges->end(), list.begin(), list.end());
    }
    return freeCount;
}

size_t FindDegenerateTriangles(boost::intrusive_ptr<Vy::VymMesh> mesh, std::vector<size_t>& triangles,
                               std::vector<Vy::VyvSelectionInfo>* selections)
{
    if (!mesh || !mesh->GetPrimitive())
        return triangles.size();
    // The list may already hold triangles from earlier calls; only growth here justifies a record.
    const size_t before = triangles.size();
    std::vector<MeshEdgePair> edges;
    CollectDegenerateTriangles(mesh->GetPrimitive(), triangles, selections ? &edges : nullptr);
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
        // Fresh for each mesh, because vertex indices mean something only within their own mesh.
        std::vector<MeshEdgePair> edges;
        const size_t count = CollectFreeEdges(mesh->GetPrimitive(), selections ? &edges : nullptr);
        total += count;
        if (selections && count > 0)
            AppendEdgeSelection(mesh, edges, *selections);
    }
    return total;
}

size_t FindMeshDegenerateTriangles(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                                   std::vector<Vy::VyvSelectionInfo>* selections)
{
    size_t total = 0;
    for (const auto& mesh : meshes) {
        // The call returns the size of the list, so a list shared by all meshes would count
        // earlier triangles again in the sum.
        std::vector<size_t> triangles;
        total += FindDegenerateTriangles(mesh, triangles, selections);
    }
    return total;
}
