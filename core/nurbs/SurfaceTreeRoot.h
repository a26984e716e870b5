#pragma once
// The root node of a surface's tree (built on first use), or null when the
// surface gives no tree; and the search radius the trim-loop code passes to
// the nearest-point searches ("anywhere").

#include "platform/opennurbs/ON_Surface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

namespace Vy {

inline const ON_SurfaceTreeNode* SurfaceTreeRoot(const ON_Surface& surface)
{
    const ON_SurfaceTree* tree = surface.SurfaceTree();
    return tree ? tree->m_root : nullptr;
}

constexpr double kUnboundedSearch = 1e12;

} // namespace Vy
