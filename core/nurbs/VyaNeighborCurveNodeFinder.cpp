/*
 * Moves from one leaf of a curve tree to its neighbour, wrapping round at the ends of a closed
 * curve. The constructor climbs to the root, whose domain tells FindNeighborNode whether a leaf
 * end is also a curve end. Only there does it consult IsClosed, which compares the end points and
 * caches the answer.
 */
#include "core/nurbs/VyaNeighborCurveNodeFinder.h"

#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_CurveTree.h"

#include <cmath>

namespace Vy {

namespace {

// Parameters within this of the root's end lie on the curve's end.
constexpr double kBorder = 1e-16;

} // namespace

VyaNeighborCurveNodeFinder::VyaNeighborCurveNodeFinder(double tolerance, const ON_CurveTreeNode* node)
    : m_tolerance(tolerance)
    , m_root(node)
{
    while (m_root && m_root->m_up)
        m_root = m_root->m_up;
}

const ON_CurveTreeNode* VyaNeighborCurveNodeFinder::FindNeighborNode(const ON_CurveTreeNode* node,
                                                                     int direction) const
{
    if (!node || !m_root || (direction != 0 && direction != 1))
        return nullptr;
    // Direction doubles as the index of the interval end: in a root over [0, 1], the leaf [0.25,
    // 0.5] going up compares 0.5 with 1 and takes the next leaf.
    if (std::fabs(node->m_domain[direction] - m_root->m_domain[direction]) > kBorder)
        return direction == 1 ? node->NextLeaf() : node->PrevLeaf();
    if (!m_searchOverBorder || !IsClosed())
        return nullptr;
    const ON_Interval& d = m_root->m_domain;
    return FindLeafNodeInParam(direction == 1 ? d[0] + kBorder : d[1] - kBorder, m_root);
}

bool VyaNeighborCurveNodeFinder::IsClosed() const
{
    if (m_closed >= 0)
        return m_closed == 1;
    if (!m_root)
        return false;
    const ON_CurveTreeNode* first = FindLeafNodeInParam(m_root->m_domain[0], m_root);
    const ON_CurveTreeNode* last = FindLeafNodeInParam(m_root->m_domain[1], m_root);
    ON_3dPoint a;
    ON_3dPoint b;
    if (!first || !last || !first->m_bez || !last->m_bez || !first->m_bez->GetCV(0, a) ||
        !last->m_bez->GetCV(last->m_bez->CVCount() - 1, b))
        return false;
    // The comparison is strict, so a tolerance of 0 makes even coinciding ends count as open.
    m_closed = a.DistanceTo(b) < m_tolerance ? 1 : 0;
    return m_closed == 1;
}

void VyaNeighborCurveNodeFinder::SerchOverBorder(bool search)
{
    m_searchOverBorder = search;
}

} // namespace Vy
