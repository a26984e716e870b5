// VyaNeighborSurfaceNodeFinder: steps from a node of a surface tree to the
// node next to it across one side of its parameter rectangle, across the
// seam of a surface closed in that direction when searching over the border
// is on. The nearest-point search over surface trees and the trim-loop code
// walk leaves with it.
//
// The finder keeps the tree's root; the tree must outlive it. It works out
// once per direction whether the surface is closed and remembers it, so one
// finder serves one thread. Nothing throws.
#pragma once

class ON_SurfaceTreeNode;

namespace Vy {

class VyaNeighborSurfaceNodeFinder {
public:
    // Keeps tolerance and the topmost ancestor of node (null node: no root).
    VyaNeighborSurfaceNodeFinder(double tolerance, const ON_SurfaceTreeNode* node);

    const ON_SurfaceTreeNode* Root() const { return m_root; }
    double Tolerance() const { return m_tolerance; }

    // The node next to node in direction 0 (u) or 1 (v) across its low (end
    // 0) or high (end 1) side (ON_SurfaceTreeNode::NeighborNode). At the
    // border of the surface: with searching over the border on and the
    // surface closed in that direction, the leaf across the seam at the
    // middle of node's interval in the other direction; otherwise null.
    const ON_SurfaceTreeNode* FindNeighborNode(const ON_SurfaceTreeNode* node, int direction, int end) const;
    // Whether the surface points at the two ends of the root's interval in
    // direction (at the middle of the other direction) lie closer than the
    // tolerance; false, not remembered, when a leaf or patch is missing.
    // Searching over the border does not enter into it.
    bool IsClosed(int direction) const;
    // Stores whether to search over the border (on after construction); the
    // closed states worked out so far stay.
    void SerchOverBorder(bool search);

private:
    double m_tolerance;
    const ON_SurfaceTreeNode* m_root;
    mutable int m_closed[2] = {-1, -1};
    bool m_searchOverBorder = true;
};

} // namespace Vy
