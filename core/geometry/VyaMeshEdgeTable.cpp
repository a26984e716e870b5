#include "core/geometry/VyaMeshEdgeTable.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>
#include <tbb/info.h>
#include <tbb/parallel_sort.h>

namespace Vy {

namespace {

// Below this many records the serial sort is faster than spreading the work.
constexpr size_t kParallelSortThreshold = 2048;

} // namespace

VyaMeshEdgeTable::VyaMeshEdgeTable(boost::intrusive_ptr<const VyaMeshPrimitive> mesh)
{
    if (!mesh)
        throw std::invalid_argument("VyaMeshEdgeTable: null mesh");
    const std::shared_ptr<const VyaMeshPrimitive::TriangleIndexArray> indices = mesh->GetVertexIndexArray();
    mesh.reset(); // nothing of the mesh itself is needed past this point
    if (!indices || indices->empty())
        return;

    const size_t n = indices->size();
    // The last triangle index must fit the 31 bits beside the direction bit,
    // and the last sorted position the 32-bit m_nOrder.
    (void)boost::numeric_cast<int32_t>(n - 1);
    if (n > std::numeric_limits<size_t>::max() / 3)
        throw boost::numeric::positive_overflow();
    (void)boost::numeric_cast<uint32_t>(3 * n - 1);

    m_triangles.resize(n);
    m_sorted.resize(3 * n);

    // A vertex index of 2^32 or more would alias another pair's key; it is
    // noted inside the loop (exceptions must not leave an OpenMP region) and
    // refused after it.
    std::atomic<bool> tooWide{false};
    const VyaMeshPrimitive::TriangleIndex* triangles = indices->data();
    const auto count = static_cast<int64_t>(n);
#pragma omp parallel for schedule(static) if (count >= kParallelLoopMinItems)
    for (int64_t i = 0; i < count; ++i)
    {
        const VyaMeshPrimitive::TriangleIndex& triangle = triangles[i];
        boost::array<Edge, 3>& records = m_triangles[static_cast<size_t>(i)];
        for (int j = 0; j < 3; ++j)
        {
            const uint64_t a = triangle[j];
            const uint64_t b = triangle[(j + 1) % 3];
            if (a > std::numeric_limits<uint32_t>::max() || b > std::numeric_limits<uint32_t>::max())
                tooWide.store(true, std::memory_order_relaxed);
            Edge& edge = records[j];
            if (a < b)
            {
                edge.m_nKey = (a << 32) | b;
                edge.m_nTriangle = static_cast<int32_t>(i);
            }
            else
            {
                edge.m_nKey = (b << 32) | a;
                edge.m_nTriangle = static_cast<int32_t>(i) | kReversed;
            }
            edge.m_nOrder = 0;
            m_sorted[3 * static_cast<size_t>(i) + static_cast<size_t>(j)] = &edge;
        }
    }
    if (tooWide.load())
    {
        m_triangles.clear();
        m_sorted.clear();
        throw boost::numeric::positive_overflow();
    }

    // Equal keys are ordered by the records' places in the per-triangle array
    // (triangle, then slot), which makes the order a total one: the result is
    // the same whichever sort runs and however many threads it uses.
    const Edge* base = &m_triangles.front()[0];
    const auto byKey = [base](const Edge* l, const Edge* r) {
        if (l->m_nKey != r->m_nKey)
            return l->m_nKey < r->m_nKey;
        return (l - base) < (r - base);
    };
    if (m_sorted.size() > kParallelSortThreshold && tbb::info::default_concurrency() >= 2)
        tbb::parallel_sort(m_sorted.begin(), m_sorted.end(), byKey);
    else
        std::sort(m_sorted.begin(), m_sorted.end(), byKey);

    uint32_t order = 0;
    for (Edge* edge : m_sorted)
        edge->m_nOrder = order++;
}

VyaMeshEdgeTable::~VyaMeshEdgeTable() = default;

const VyaMeshEdgeTable::Edge* VyaMeshEdgeTable::GetFrontEdge() const
{
    return m_sorted.empty() ? nullptr : m_sorted.front();
}

const VyaMeshEdgeTable::Edge* VyaMeshEdgeTable::GetBackEdge() const
{
    return m_sorted.empty() ? nullptr : m_sorted.back();
}

const VyaMeshEdgeTable::Edge* VyaMeshEdgeTable::GetNextEdge(const Edge& edge) const
{
    const size_t next = static_cast<size_t>(edge.m_nOrder) + 1;
    return next < m_sorted.size() ? m_sorted[next] : nullptr;
}

const VyaMeshEdgeTable::Edge* VyaMeshEdgeTable::GetPrevEdge(const Edge& edge) const
{
    return edge.m_nOrder == 0 ? nullptr : m_sorted[edge.m_nOrder - 1];
}

} // namespace Vy
