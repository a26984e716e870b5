#include "core/nurbs/VyaNeighborCurveNodeFinder.h"

#include <stdexcept>

#include "core/nurbs/CurveTree.h"

namespace Vy {

VyaNeighborCurveNodeFinder::VyaNeighborCurveNodeFinder(double tol, const ON_CurveTreeNode* node)
    : m_tol(tol)
    , m_root(node)
{
    while (m_root && m_root->m_up)
        m_root = m_root->m_up;
}

const ON_CurveTreeNode* VyaNeighborCurveNodeFinder::FindNeighborNode(const ON_CurveTreeNode*, int) const
{
    throw std::logic_error("curve tree neighbour search is not built yet");
}

} // namespace Vy
