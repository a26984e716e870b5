#pragma once
// BucketTriangleEdges: the edges of a triangle list sorted into buckets, for
// questions that need only the edges at one vertex (which edges are free,
// which triangles meet at an edge) without a table of all edges sorted
// together.
//
// Every edge (corner j to corner j + 1 of triangle t) is offered to
// place(from, to, t, bucket, entry), which returns false to leave it out or
// sets its bucket (below bucketCount) and the entry the bucket holds for it.
// Afterwards bucket b is entries[b == 0 ? 0 : ends[b - 1], ends[b]), sorted
// ascending. From kParallelLoopMinItems triangles on, the counting,
// the placing and the sorting run on all threads; the sorting makes the
// result independent of the order in which the threads placed the entries.
// `place` is called twice per edge and must not throw.
//
// Errors: boost::numeric::positive_overflow for more than 1,431,655,765
// triangles (the positions are 32 bits wide); nothing is changed then.

#include <algorithm>
#include "mesh/ParallelLoop.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <boost/numeric/conversion/converter_policies.hpp>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

template <class Entry, class Place>
void BucketTriangleEdges(const VyaMeshPrimitive::TriangleIndex* triangles, std::size_t triangleCount,
                         std::size_t bucketCount, const Place& place, std::vector<uint32_t>& ends,
                         std::vector<Entry>& entries)
{
    if (triangleCount > std::numeric_limits<uint32_t>::max() / 3)
        throw boost::numeric::positive_overflow();
    const auto count = static_cast<std::ptrdiff_t>(triangleCount);
    const auto forEachEdge = [&](auto&& body) {
#pragma omp parallel for schedule(static) if (count >= kParallelLoopMinItems)
        for (std::ptrdiff_t t = 0; t < count; ++t)
            for (int j = 0; j < 3; ++j)
            {
                std::size_t bucket = 0;
                Entry entry{};
                if (place(triangles[t][j], triangles[t][(j + 1) % 3], static_cast<uint32_t>(t), bucket, entry))
                    body(bucket, entry);
            }
    };
    ends.assign(bucketCount, 0);
    forEachEdge([&](std::size_t bucket, const Entry&) {
        std::atomic_ref<uint32_t>(ends[bucket]).fetch_add(1, std::memory_order_relaxed);
    });
    // Each bucket's start; the placing below moves it to the bucket's end.
    uint32_t total = 0;
    for (uint32_t& end : ends)
        total += std::exchange(end, total);
    entries.resize(total);
    forEachEdge([&](std::size_t bucket, const Entry& entry) {
        entries[std::atomic_ref<uint32_t>(ends[bucket]).fetch_add(1, std::memory_order_relaxed)] = entry;
    });
    const auto buckets = static_cast<std::ptrdiff_t>(bucketCount);
#pragma omp parallel for schedule(dynamic, 4096) if (count >= kParallelLoopMinItems)
    for (std::ptrdiff_t b = 0; b < buckets; ++b)
        std::sort(entries.begin() + (b == 0 ? 0 : ends[static_cast<std::size_t>(b) - 1]),
                  entries.begin() + ends[static_cast<std::size_t>(b)]);
}

} // namespace Vy
