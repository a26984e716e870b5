// VyaNeighborSurfaceNodeFinder: finds the leaf of a surface tree next to a
// node across one side of its parameter rectangle, wrapping across the seam
// of a surface closed in that direction. The nearest-point search over
// surface trees asks it where to continue when its best point lies on the
// border of the searched subtree.
//
// The constructor works (it keeps the tolerance and the tree's root);
// FindNeighborNode needs the tree walking of the NURBS code, which is not
// built yet, and raises std::logic_error until it is. One thread at a time.
#pragma once

class ON_SurfaceTreeNode;

namespace Vy {

class VyaNeighborSurfaceNodeFinder {
public:
    // Keeps tol and the root of node's tree (followed up the parent links);
    // node may be null.
    VyaNeighborSurfaceNodeFinder(double tol, const ON_SurfaceTreeNode* node);
    virtual ~VyaNeighborSurfaceNodeFinder() = default;

    const ON_SurfaceTreeNode* Root() const { return m_root; }
    double Tolerance() const { return m_tol; }

    // The leaf adjacent to node in direction 0 (u) or 1 (v), across the low
    // (end 0) or high (end 1) side; null when there is none.
    const ON_SurfaceTreeNode* FindNeighborNode(const ON_SurfaceTreeNode* node, int direction, int end) const;

private:
    double m_tol;
    const ON_SurfaceTreeNode* m_root;
};

} // namespace Vy
