#include "core/geometry/VyaLooseOctreeLight.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <exception>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include <boost/numeric/conversion/cast.hpp>


namespace {

// The float nearest to v on its lower (down) or upper side, v itself when it
// is a float; NaN stays NaN.
float FloatBelow(double v)
{
    const float f = static_cast<float>(v);
    return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float FloatAbove(double v)
{
    const float f = static_cast<float>(v);
    return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

} // namespace

VyaLooseOctreeTriangleLight<float>::VyaLooseOctreeTriangleLight(size_t triangle, const ON_BoundingBox& box)
    : m_nTriangle(static_cast<uint32_t>(triangle))
{
    bool tight = true;
    for (int k = 0; k < 3; ++k)
    {
        m_min[k] = FloatBelow(box.m_min[k]);
        m_max[k] = FloatAbove(box.m_max[k]);
        // (A NaN bound is never equal: such a box is found again from the corners.)
        tight = tight && static_cast<double>(m_min[k]) == box.m_min[k] && static_cast<double>(m_max[k]) == box.m_max[k];
    }
    if (tight)
        m_nTriangle |= kTightBit;
}

double MinimumDistanceTo(const ON_BoundingBox& box, const ON_3dPoint& point)
{
    return point.DistanceTo(box.ClosestPoint(point));
}

void CheckTriangleCorners(const Vy::VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    if (!triangles)
        return;
    const auto vertices = mesh.GetVertexArray();
    const size_t count = vertices ? vertices->size() : 0;
    for (const auto& t : *triangles)
        if (t[0] >= count || t[1] >= count || t[2] >= count)
            throw std::out_of_range("vertex index out of range");
}

// Nodes come in blocks (32 first, then each block twice the size of the one
// before) shared by the build threads; all go together with the octree.
template <class TElement>
class VyaLooseOctreeLight<TElement>::NodePool
{
public:
    Node* Allocate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nUsed == m_nBlockSize)
        {
            m_nBlockSize = m_blocks.empty() ? 32 : m_nBlockSize * 2;
            m_blocks.push_back(std::make_unique<Node[]>(m_nBlockSize));
            m_nUsed = 0;
        }
        return &m_blocks.back()[m_nUsed++];
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    size_t m_nBlockSize = 0;
    size_t m_nUsed = 0;
};

template <class TElement>
struct VyaLooseOctreeLight<TElement>::BuildContext
{
    double m_dThreshold = 0.0;       // squared diagonal below which a node is not split
    unsigned m_nHardwareThreads = 1; // thread budget of the whole build
    std::atomic<unsigned> m_nRunning{0};
};

namespace {

// Elements per chunk of the parallel fill and split. The chunks are fixed, so
// their partial results combine the same way whatever the number of threads.
constexpr size_t kChunk = 16384;
// The root's list is split on OpenMP threads from this many elements on
// (deeper nodes are built on threads of their own already).
constexpr size_t kParallelSplit = 65536;

// Octant code of a box at a node with this centre: a set bit means the box's
// centre lies on the lower side of that axis. (The centre is
// ON_BoundingBox::Center's, computed in place.)
int OctantCode(const ON_3dPoint& centre, const ON_BoundingBox& box)
{
    int code = 0;
    for (int k = 0; k < 3; ++k)
        if (centre[k] > 0.5 * (box.m_min[k] + box.m_max[k]))
            code |= 1 << k;
    return code;
}

size_t ChunkCount(size_t count)
{
    return (count + kChunk - 1) / kChunk;
}

} // namespace

template <class TElement>
VyaLooseOctreeLight<TElement>::VyaLooseOctreeLight(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                                                   double minCellRatio)
    : m_mesh(std::move(mesh)), m_pool(std::make_unique<NodePool>())
{
    if (!m_mesh)
        throw std::invalid_argument("triangle octree without a mesh");
    m_vertices = m_mesh->GetVertexArray();
    m_triangles = m_mesh->GetVertexIndexArray();
    if (!m_vertices)
        m_vertices = std::make_shared<const Vy::VyaMeshPrimitive::VertexArray>();
    if (!m_triangles)
        m_triangles = std::make_shared<const Vy::VyaMeshPrimitive::TriangleIndexArray>();
    const int count = boost::numeric_cast<int>(m_triangles->size());
    CheckTriangleCorners(*m_mesh);

    static_assert(std::is_trivially_destructible_v<TElement>, "the elements are freed without destructors");
    m_nElements = static_cast<size_t>(count);
    m_elements.reset(static_cast<TElement*>(::operator new(m_nElements * sizeof(TElement))));
    const auto& vertices = *m_vertices;
    const auto& triangles = *m_triangles;
    // The root's box unites the elements' boxes chunk by chunk, then the
    // chunks' boxes in order: the same box as one union in element order.
    // Nothing in the body throws: the corners were checked above.
    const auto chunks = static_cast<std::ptrdiff_t>(ChunkCount(m_nElements));
    std::vector<ON_BoundingBox> chunkBoxes(static_cast<size_t>(chunks));
#pragma omp parallel for schedule(static) if (count >= Vy::kParallelLoopMinItems)
    for (std::ptrdiff_t c = 0; c < chunks; ++c)
    {
        ON_BoundingBox& united = chunkBoxes[static_cast<size_t>(c)];
        const size_t end = std::min(m_nElements, static_cast<size_t>(c + 1) * kChunk);
        for (size_t i = static_cast<size_t>(c) * kChunk; i < end; ++i)
        {
            const auto& t = triangles[i];
            const ON_BoundingBox box = CornerBox(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
            new (&m_elements[i]) TElement(i, box);
            united.Union(box);
        }
    }

    m_pRoot = m_pool->Allocate();
    for (const ON_BoundingBox& box : chunkBoxes)
        m_pRoot->m_box.Union(box);

    std::vector<unsigned> list(m_nElements);
    std::iota(list.begin(), list.end(), 0u);
    BuildContext context;
    const double ratio2 = minCellRatio * minCellRatio;
    context.m_dThreshold = m_pRoot->m_box.IsValid() ? m_pRoot->m_box.Diagonal().LengthSquared() * ratio2 : 0.0;
    context.m_nHardwareThreads = std::max(1u, std::thread::hardware_concurrency());
    BuildNode(m_pRoot, context, std::move(list), m_pRoot->m_box, 0);
}

template <class TElement>
VyaLooseOctreeLight<TElement>::~VyaLooseOctreeLight() = default;

template <class TElement>
std::array<ON_BoundingBox, 8> VyaLooseOctreeLight<TElement>::ComputeLooseChildBoxes(const Node& node)
{
    const ON_BoundingBox& box = node.m_box;
    const ON_3dPoint c = box.Center();
    const ON_3dVector o = box.Diagonal() * kOverlap;
    std::array<ON_BoundingBox, 8> children;
    for (int code = 0; code < 8; ++code)
        for (int k = 0; k < 3; ++k)
        {
            if (code & (1 << k))
            {
                children[code].m_min[k] = box.m_min[k];
                children[code].m_max[k] = c[k] + o[k];
            }
            else
            {
                children[code].m_min[k] = c[k] - o[k];
                children[code].m_max[k] = box.m_max[k];
            }
        }
    return children;
}

template <class TElement>
void VyaLooseOctreeLight<TElement>::BuildNode(Node* node, BuildContext& context, std::vector<unsigned>&& list,
                                              const ON_BoundingBox& united, int depth)
{
    // Every list is ascending (the root's, and every split keeps the order).
    node->m_nFirstElement = list.empty() ? UINT32_MAX : list.front();
    if (list.size() <= kLeafSize)
    {
        node->m_elements = std::move(list);
        return;
    }
    if (depth > 0)
        node->m_box = united;
    // A node as deep as allowed or without extent keeps everything, and so
    // does one below the minimum cell unless it holds more than
    // kDenseNodeSize elements: a search near them would test every one.
    const double diagonal2 = node->m_box.Diagonal().LengthSquared();
    const bool belowMinimumCell = !(diagonal2 > context.m_dThreshold);
    if (depth >= kMaxDepth || !(diagonal2 > 0.0) || (belowMinimumCell && list.size() <= kDenseNodeSize))
    {
        node->m_elements = std::move(list);
        return;
    }

    std::array<std::vector<unsigned>, 8> childLists;
    std::array<ON_BoundingBox, 8> childUnions;
    SplitList(*node, list, node->m_elements, childLists, childUnions);
    list.clear();
    list.shrink_to_fit();
    const std::array<ON_BoundingBox, 8> childBoxes = ComputeLooseChildBoxes(*node);

    // Largest child first; among equal counts the higher octant first.
    std::array<int, 8> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return childLists[a].size() < childLists[b].size(); });

    std::array<std::thread, 8> threads;
    std::array<std::exception_ptr, 8> errors;
    std::exception_ptr error;
    try
    {
        for (int n = 7; n >= 0; --n)
        {
            const int code = order[n];
            if (childLists[code].empty())
                break;
            Node* child = m_pool->Allocate();
            child->m_box = childBoxes[code];
            node->m_children[code] = child;
            if (childLists[code].size() < kLeafSize)
            {
                BuildNode(child, context, std::move(childLists[code]), childUnions[code], depth + 1);
                continue;
            }
            const unsigned running = context.m_nRunning.fetch_add(1) + 1;
            if (running >= context.m_nHardwareThreads)
            {
                context.m_nRunning.fetch_sub(1);
                BuildNode(child, context, std::move(childLists[code]), childUnions[code], depth + 1);
                continue;
            }
            try
            {
                threads[code] = std::thread(
                    [this, child, &context, &errors, code, depth,
                     childUnion = childUnions[code]](std::vector<unsigned>&& childList) {
                        try
                        {
                            BuildNode(child, context, std::move(childList), childUnion, depth + 1);
                        }
                        catch (...)
                        {
                            errors[code] = std::current_exception();
                        }
                        context.m_nRunning.fetch_sub(1);
                    },
                    std::move(childLists[code]));
            }
            catch (...)
            {
                context.m_nRunning.fetch_sub(1);
                throw;
            }
        }
    }
    catch (...)
    {
        error = std::current_exception();
    }
    for (int code = 0; code < 8; ++code)
        if (threads[code].joinable())
            threads[code].join();
    if (error)
        std::rethrow_exception(error);
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

template <class TElement>
void VyaLooseOctreeLight<TElement>::SplitList(const Node& node, const std::vector<unsigned>& list,
                                              std::vector<unsigned>& kept,
                                              std::array<std::vector<unsigned>, 8>& childLists,
                                              std::array<ON_BoundingBox, 8>& childUnions) const
{
    const std::array<ON_BoundingBox, 8> childBoxes = ComputeLooseChildBoxes(node);
    const ON_3dPoint centre = node.m_box.Center();
    // 0 to 7: the child of that octant; 8: the node keeps the element.
    const auto placeOf = [&](unsigned e) {
        const auto& box = TightBox(e);
        const int code = OctantCode(centre, box);
        return Includes(childBoxes[code], box) ? code : 8;
    };
    if (&node != m_pRoot || list.size() < kParallelSplit)
    {
        for (unsigned e : list)
        {
            const int place = placeOf(e);
            if (place == 8)
            {
                kept.push_back(e);
                continue;
            }
            childLists[place].push_back(e);
            childUnions[place].Union(TightBox(e));
        }
        return;
    }

    // Every chunk finds its elements' places, counts them and unites their
    // boxes per child; the counts give each chunk its offsets in the lists,
    // where it writes its elements in list order, and the chunks' unions
    // unite in chunk order: the lists and boxes the loop above makes.
    const size_t count = list.size();
    const auto chunks = static_cast<std::ptrdiff_t>(ChunkCount(count));
    std::vector<uint8_t> places(count);
    std::vector<std::array<size_t, 9>> offsets(static_cast<size_t>(chunks));
    std::vector<std::array<ON_BoundingBox, 8>> chunkUnions(static_cast<size_t>(chunks));
    const bool parallel = static_cast<int64_t>(count) >= Vy::kParallelLoopMinItems;
#pragma omp parallel for schedule(static) if (parallel)
    for (std::ptrdiff_t c = 0; c < chunks; ++c)
    {
        std::array<size_t, 9>& counts = offsets[static_cast<size_t>(c)];
        std::array<ON_BoundingBox, 8>& unions = chunkUnions[static_cast<size_t>(c)];
        counts.fill(0);
        const size_t end = std::min(count, static_cast<size_t>(c + 1) * kChunk);
        for (size_t i = static_cast<size_t>(c) * kChunk; i < end; ++i)
        {
            const int place = placeOf(list[i]);
            places[i] = static_cast<uint8_t>(place);
            ++counts[place];
            if (place < 8)
                unions[place].Union(TightBox(list[i]));
        }
    }
    for (const std::array<ON_BoundingBox, 8>& unions : chunkUnions)
        for (int k = 0; k < 8; ++k)
            childUnions[k].Union(unions[k]);
    std::array<std::vector<unsigned>*, 9> targets;
    for (int k = 0; k < 8; ++k)
        targets[k] = &childLists[k];
    targets[8] = &kept;
    std::array<size_t, 9> totals{};
    for (std::array<size_t, 9>& counts : offsets)
        for (int k = 0; k < 9; ++k)
        {
            const size_t here = counts[k];
            counts[k] = totals[k];
            totals[k] += here;
        }
    for (int k = 0; k < 9; ++k)
        targets[k]->resize(totals[k]);
#pragma omp parallel for schedule(static) if (parallel)
    for (std::ptrdiff_t c = 0; c < chunks; ++c)
    {
        std::array<size_t, 9> next = offsets[static_cast<size_t>(c)];
        const size_t end = std::min(count, static_cast<size_t>(c + 1) * kChunk);
        for (size_t i = static_cast<size_t>(c) * kChunk; i < end; ++i)
            (*targets[places[i]])[next[places[i]]++] = list[i];
    }
}

template class VyaLooseOctreeLight<VyaLooseOctreeTriangleLight<double>>;
template class VyaLooseOctreeLight<VyaLooseOctreeTriangleLight<float>>;
