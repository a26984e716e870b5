// VyaNeighborCurveNodeFinder: steps from a leaf of a curve tree to the
// adjacent leaf across one end of its interval, across the seam of a closed
// curve when searching over the border is on. The nearest-point search over
// curve trees asks it where to continue when its best point lies at the end
// of the searched subtree.
//
// The finder keeps the tree's root; the tree must outlive it. It works out
// once whether the curve is closed and remembers it, so one finder serves
// one thread. Nothing throws.
#pragma once

class ON_CurveTreeNode;

namespace Vy {

class VyaNeighborCurveNodeFinder {
public:
    // Keeps tolerance and the topmost ancestor of node (null node: no root).
    VyaNeighborCurveNodeFinder(double tolerance, const ON_CurveTreeNode* node);

    const ON_CurveTreeNode* Root() const { return m_root; }
    double Tolerance() const { return m_tolerance; }

    // The leaf next to node towards lower (direction 0) or higher (1)
    // parameters. At the end of the curve: the leaf at the curve's other end
    // when searching over the border is on and the curve is closed, else
    // null.
    const ON_CurveTreeNode* FindNeighborNode(const ON_CurveTreeNode* node, int direction) const;
    // Whether the first control point of the first leaf and the last control
    // point of the last leaf lie closer than the tolerance (false, and not
    // remembered, when a leaf or its Bezier piece is missing).
    bool IsClosed() const;
    // Turns searching over the border on or off (on after construction).
    void SerchOverBorder(bool search);

private:
    double m_tolerance;
    const ON_CurveTreeNode* m_root;
    mutable int m_closed = -1; // -1 unknown, 1 closed, 0 open
    bool m_searchOverBorder = true;
};

} // namespace Vy
