// VyaNeighborCurveNodeFinder: finds the leaf of a curve tree next to a node
// across one end of its interval, wrapping across the seam of a closed curve.
// The nearest-point search over curve trees asks it where to continue when
// its best point lies at the end of the searched subtree.
//
// The constructor works (it keeps the tolerance and the tree's root);
// FindNeighborNode needs the tree walking of the NURBS code, which is not
// built yet, and raises std::logic_error until it is. One thread at a time
// (the closed-curve answer is decided once and remembered).
#pragma once

class ON_CurveTreeNode;

namespace Vy {

class VyaNeighborCurveNodeFinder {
public:
    // Keeps tol and the root of the tree that holds node (followed up the
    // parent links); node may be null (then there is no root).
    VyaNeighborCurveNodeFinder(double tol, const ON_CurveTreeNode* node);
    virtual ~VyaNeighborCurveNodeFinder() = default;

    const ON_CurveTreeNode* Root() const { return m_root; }
    double Tolerance() const { return m_tol; }

    // The leaf adjacent to node across the start (end 0) or the end (end 1)
    // of its interval; null when there is none.
    const ON_CurveTreeNode* FindNeighborNode(const ON_CurveTreeNode* node, int end) const;

private:
    double m_tol;
    const ON_CurveTreeNode* m_root;
};

} // namespace Vy
