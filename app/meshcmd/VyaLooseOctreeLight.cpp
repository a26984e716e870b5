/*
 * Sorts the triangles of a mesh into an octree whose child boxes overlap, so that a triangle lying
 * across a dividing plane can still go down into a child. The constructor checks the corner
 * indices, boxes the triangles, sizes the root and hands BuildNode the full index list. BuildNode
 * passes each index to one child or keeps it, then recurses, on new threads while the budget
 * lasts. Those threads share the node pool, the build context and the element array, which is
 * complete before the first of them starts.
 */
#include "app/meshcmd/VyaLooseOctreeLight.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include <boost/numeric/conversion/cast.hpp>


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
        // Both counters start at 0, so the first call already makes a block; the 33rd makes one of
        // 64. Growing m_blocks moves only the owning pointers, so nodes handed out earlier keep
        // their addresses.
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

// One per build, on the constructor's stack and shared by reference. That holds because BuildNode
// joins the threads it started before it returns or throws.
template <class TElement>
struct VyaLooseOctreeLight<TElement>::BuildContext
{
    double m_dThreshold = 0.0;       // squared diagonal below which a node is not split
    unsigned m_nHardwareThreads = 1; // thread budget of the whole build
    std::atomic<unsigned> m_nRunning{0};
};

namespace {

// Below this many triangles the element boxes are filled on one thread.
constexpr int kParallelThreshold = 4096;

ON_BoundingBox CornerBox(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    ON_BoundingBox box(a, a);
    for (const ON_3dPoint* p : {&b, &c})
        for (int k = 0; k < 3; ++k)
        {
            box.m_min[k] = std::min(box.m_min[k], (*p)[k]);
            box.m_max[k] = std::max(box.m_max[k], (*p)[k]);
        }
    return box;
}

// Octant code of a box at a node with this centre: a set bit means the box's
// centre lies on the lower side of that axis.
int OctantCode(const ON_3dPoint& centre, const ON_BoundingBox& box)
{
    const ON_3dPoint e = box.Center();
    // For a node centre of (0, 0, 0) and a box centre of (-1, 2, -3), bits 0 and 2 are set: code
    // 5. A tie leaves the bit clear and counts as the upper side.
    int code = 0;
    for (int k = 0; k < 3; ++k)
        if (centre[k] > e[k])
            code |= 1 << k;
    return code;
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
    // Has to precede the loop, where vertices are indexed unchecked and an exception could not
    // leave the parallel region.
    CheckTriangleCorners(*m_mesh);

    m_elements.resize(static_cast<size_t>(count));
    const auto& vertices = *m_vertices;
    const auto& triangles = *m_triangles;
    // Nothing in the body throws: the corners were checked above.
#pragma omp parallel for schedule(static) if (count >= kParallelThreshold)
    for (int i = 0; i < count; ++i)
    {
        const auto& t = triangles[static_cast<size_t>(i)];
        m_elements[static_cast<size_t>(i)] =
            TElement(static_cast<size_t>(i), CornerBox(vertices[t[0]], vertices[t[1]], vertices[t[2]]));
    }

    m_pRoot = m_pool->Allocate();
    for (const TElement& element : m_elements)
        m_pRoot->m_box.Union(element.GetBoundingBox());

    std::vector<unsigned> list(m_elements.size());
    std::iota(list.begin(), list.end(), 0u);
    BuildContext context;
    const double ratio2 = minCellRatio * minCellRatio;
    // Kept squared to spare square roots: a ratio of 0.01 and a root diagonal of 100 give 10000 *
    // 0.0001 = 1, so nodes with a diagonal of 1 or less are not split.
    context.m_dThreshold = m_pRoot->m_box.IsValid() ? m_pRoot->m_box.Diagonal().LengthSquared() * ratio2 : 0.0;
    context.m_nHardwareThreads = std::max(1u, std::thread::hardware_concurrency());
    BuildNode(m_pRoot, context, std::move(list), 0);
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
    // Must agree with OctantCode: a set bit is the lower half. Each half reaches past the centre
    // by kOverlap of the full side; with an overlap of 0.1, a side from 0 to 10 would give 0 to 6
    // and 4 to 10.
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
                                              int depth)
{
    if (list.size() <= kLeafSize)
    {
        // A leaf below the root keeps the loose box its parent gave it; only nodes that get past
        // this test are fitted to their triangles.
        node->m_elements = std::move(list);
        return;
    }
    if (depth > 0)
    {
        ON_BoundingBox box;
        for (unsigned e : list)
            box.Union(m_elements[e].GetBoundingBox());
        node->m_box = box;
    }
    // A node too small to split, or as deep as allowed, keeps everything.
    if (!(node->m_box.Diagonal().LengthSquared() > context.m_dThreshold) || depth >= kMaxDepth)
    {
        node->m_elements = std::move(list);
        return;
    }

    const std::array<ON_BoundingBox, 8> childBoxes = ComputeLooseChildBoxes(*node);
    const ON_3dPoint centre = node->m_box.Center();
    std::array<std::vector<unsigned>, 8> childLists;
    for (unsigned e : list)
    {
        const ON_BoundingBox& box = m_elements[e].GetBoundingBox();
        const int code = OctantCode(centre, box);
        // A box too big for the loose child stays here, so inner nodes hold triangles too, and
        // each index ends up in exactly one node.
        if (Includes(childBoxes[code], box))
            childLists[code].push_back(e);
        else
            node->m_elements.push_back(e);
    }
    list.clear();
    list.shrink_to_fit();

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
        // Counts of 5, 0, 9, 5, 0, 0, 0, 0 are visited as octants 2, 3, 0; the first empty list
        // ends the loop, since the rest are empty too.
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
                BuildNode(child, context, std::move(childLists[code]), depth + 1);
                continue;
            }
            // The slot is claimed before the test, so two threads cannot both take the last one.
            // The thread that runs the constructor is not counted: a budget of 8 allows 7 more, a
            // budget of 1 none.
            const unsigned running = context.m_nRunning.fetch_add(1) + 1;
            if (running >= context.m_nHardwareThreads)
            {
                context.m_nRunning.fetch_sub(1);
                BuildNode(child, context, std::move(childLists[code]), depth + 1);
                continue;
            }
            try
            {
                threads[code] = std::thread(
                    [this, child, &context, &errors, code, depth](std::vector<unsigned>&& childList) {
                        try
                        {
                            BuildNode(child, context, std::move(childList), depth + 1);
                        }
                        catch (...)
                        {
                            // An exception leaving a thread would end the program. Each thread
                            // writes its own slot, read only after the joins, so no lock is
                            // needed.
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
        // Held back until the joins below: running threads use errors and context by reference,
        // and destroying a joinable std::thread calls std::terminate.
        error = std::current_exception();
    }
    for (int code = 0; code < 8; ++code)
        if (threads[code].joinable())
            threads[code].join();
    if (error)
        std::rethrow_exception(error);
    // Only one exception can go on: this thread's own first, else that of the lowest octant.
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

template class VyaLooseOctreeLight<VyaLooseOctreeTriangleLight<double>>;
