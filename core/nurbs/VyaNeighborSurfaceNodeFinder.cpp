#include "core/nurbs/VyaNeighborSurfaceNodeFinder.h"

#include <stdexcept>

#include "core/nurbs/SurfaceTree.h"

namespace Vy {

VyaNeighborSurfaceNodeFinder::VyaNeighborSurfaceNodeFinder(double tol, const ON_SurfaceTreeNode* node)
    : m_tol(tol)
    , m_root(node)
{
    while (m_root && m_root->m_up)
        m_root = m_root->m_up;
}

const ON_SurfaceTreeNode* VyaNeighborSurfaceNodeFinder::FindNeighborNode(const ON_SurfaceTreeNode*, int,
                                                                         int) const
{
    throw std::logic_error("surface tree neighbour search is not built yet");
}

} // namespace Vy
