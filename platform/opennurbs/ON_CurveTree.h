// ON_CurveTree: the curve tree of openNURBS, a binary tree of parameter
// intervals over a curve whose leaves carry the curve's Bezier pieces.
//
// A new tree (ON_CurveTree::Create, reached through ON_Curve::CurveTree)
// has one leaf per non-empty span of the curve's NURBS form, over that
// span's interval; inner nodes halve the run of spans below them and carry
// no Bezier piece. Refinement (the NURBS toolkit's CreateCurveTree) splits
// leaves further with ON_CurveTreeNode::Split; a split node keeps its piece.
// Every node holds the box of its piece's control points (inner nodes: the
// union of their children's boxes), which encloses the curve over its
// interval for positive weights.
//
// The tree owns its nodes and every Bezier piece a node points to (deleted
// with the tree); a caller may take a piece over by clearing the node's
// m_bez. m_tolerance is the finest tolerance the tree has been refined to,
// ON_UNSET_VALUE until the first refinement. Node addresses stay fixed for
// the tree's life. Reading from several threads is safe while nobody splits;
// refining is for one thread at a time.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Interval.h"

#include <deque>

class ON_BezierCurve;
class ON_CurveTree;
class ON_NurbsCurve;

class ON_CurveTreeNode {
public:
    ON_Interval m_domain;                               // the curve parameters this node covers
    ON_BoundingBox m_bbox;                              // encloses the curve over m_domain
    ON_BezierCurve* m_bez = nullptr;                    // the piece over m_domain (owned by the tree)
    int m_straight = 0;                                 // 1 when refinement found the piece straight
    ON_CurveTreeNode* m_up = nullptr;                   // parent, null at the root
    ON_CurveTreeNode* m_down[2] = {nullptr, nullptr};   // children; none at a leaf

    bool IsLeaf() const { return !m_down[0] && !m_down[1]; }

    // Splits a leaf with a Bezier piece at the normalised parameter t
    // (0 < t < 1) of its interval into two children carrying the two halves
    // of the piece. False (nothing changed) for an inner node, a node
    // without a piece or a t outside (0, 1).
    bool Split(ON_CurveTree& tree, double t);

    // The leaf that follows (precedes) this node's interval in the tree; null
    // at the end (start) of the tree.
    const ON_CurveTreeNode* NextLeaf() const;
    const ON_CurveTreeNode* PrevLeaf() const;
    // The first (last) leaf below this node.
    const ON_CurveTreeNode* FirstLeaf() const;
    const ON_CurveTreeNode* LastLeaf() const;
};

class ON_CurveTree {
public:
    ON_CurveTreeNode* m_root = nullptr;
    double m_tolerance = ON_UNSET_VALUE;

    ON_CurveTree() = default;
    ~ON_CurveTree();
    ON_CurveTree(const ON_CurveTree&) = delete;
    ON_CurveTree& operator=(const ON_CurveTree&) = delete;

    // Builds the tree of the curve (one leaf per non-empty span); false, and
    // no root, for a curve that is not valid.
    bool Create(const ON_NurbsCurve& curve);
    // A new node owned by the tree, its members at their defaults.
    ON_CurveTreeNode* NewNode();
    // Number of nodes made so far.
    std::size_t NodeCount() const { return m_nodes.size(); }

private:
    std::deque<ON_CurveTreeNode> m_nodes;
};
