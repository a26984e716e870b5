/*
 * Finds the node beside a given one in a surface tree, treating a closed surface as if its two
 * opposite borders were joined. FindNeighborNode leaves inner sides to the tree and turns to
 * IsClosed only at the root's border. IsClosed compares two surface points from PointOnLeaf and
 * keeps a completed answer in m_closed for later calls.
 */
#include "core/nurbs/VyaNeighborSurfaceNodeFinder.h"

#include "core/nurbs/BezierEvaluation.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

#include <cmath>

namespace Vy {

namespace {

// Parameters within this of the root's end lie on the surface's border.
constexpr double kBorder = 1e-16;

// The surface point at uv on the patch of the leaf that holds it.
bool PointOnLeaf(const ON_SurfaceTreeNode* root, const ON_2dPoint& uv, ON_3dPoint& point)
{
    const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(uv, root);
    if (!leaf || !leaf->m_bez)
        return false;
    // A patch is evaluated on its own 0 to 1 range: on a leaf spanning u from 2 to 4, u = 2.5
    // becomes 0.25.
    const ON_2dPoint local(leaf->m_domain[0].NormalizedParameterAt(uv.x), leaf->m_domain[1].NormalizedParameterAt(uv.y));
    CalcPointNormal(leaf->m_bez, local, &point, nullptr, nullptr, nullptr);
    return true;
}

} // namespace

VyaNeighborSurfaceNodeFinder::VyaNeighborSurfaceNodeFinder(double tolerance, const ON_SurfaceTreeNode* node)
    : m_tolerance(tolerance)
    , m_root(node)
{
    // The border tests compare against the whole surface's domain, so the root must be the topmost
    // node whichever node came in.
    while (m_root && m_root->m_up)
        m_root = m_root->m_up;
}

const ON_SurfaceTreeNode* VyaNeighborSurfaceNodeFinder::FindNeighborNode(const ON_SurfaceTreeNode* node,
                                                                         int direction, int end) const
{
    if (!node || !m_root || (direction != 0 && direction != 1) || (end != 0 && end != 1))
        return nullptr;
    if (std::fabs(node->m_domain[direction][end] - m_root->m_domain[direction][end]) > kBorder)
        return node->NeighborNode(direction, end);
    if (!m_searchOverBorder || !IsClosed(direction))
        return nullptr;
    const ON_Interval& d = m_root->m_domain[direction];
    ON_2dPoint uv;
    // Leaving by the high side enters again just inside the low side: with the domain 0 to 1, end
    // 1 looks up 1e-16.
    uv[direction] = end == 1 ? d[0] + kBorder : d[1] - kBorder;
    uv[1 - direction] = node->m_domain[1 - direction].Mid();
    return FindLeafNodeInUV(uv, m_root);
}

bool VyaNeighborSurfaceNodeFinder::IsClosed(int direction) const
{
    if (direction != 0 && direction != 1)
        return false;
    // -1 marks a direction not worked out yet; 0 is open and 1 closed.
    if (m_closed[direction] >= 0)
        return m_closed[direction] == 1;
    if (!m_root)
        return false;
    ON_3dPoint ends[2];
    for (int end = 0; end < 2; ++end) {
        ON_2dPoint uv;
        uv[direction] = m_root->m_domain[direction][end];
        uv[1 - direction] = m_root->m_domain[1 - direction].Mid();
        if (!PointOnLeaf(m_root, uv, ends[end]))
            return false;
    }
    m_closed[direction] = ends[0].DistanceTo(ends[1]) < m_tolerance ? 1 : 0;
    return m_closed[direction] == 1;
}

void VyaNeighborSurfaceNodeFinder::SerchOverBorder(bool search)
{
    m_searchOverBorder = search;
}

} // namespace Vy
