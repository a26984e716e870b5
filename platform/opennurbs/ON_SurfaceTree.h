// ON_SurfaceTree: the surface tree of openNURBS, a binary tree of parameter
// rectangles over a surface whose leaves carry the surface's Bezier patches.
//
// A new tree (ON_SurfaceTree::Create, reached through
// ON_Surface::SurfaceTree) is built over the non-empty spans of the
// surface's NURBS form: a node covering several spans is split, across the
// direction with more spans, at the middle span boundary, and each single
// span is a leaf holding its Bezier patch. Refinement (the NURBS toolkit's
// CreateSurfaceTree) splits leaves further in the direction it chooses with
// ON_SurfaceTreeNode::Split.
//
// Every node holds the box of its patch's control points (inner nodes: the
// union of their children's), which encloses the surface over its rectangle
// for positive weights. Each node made with a patch also gets its corners
// (the patch's corner points S(0,0), S(1,0), S(1,1), S(0,1)) and the unit
// normal at the patch's centre; refinement may replace them with its own
// flattened corners.
//
// The tree owns its nodes and every patch a node points to (deleted with the
// tree, or by whoever clears a node's m_bez after deleting it). m_user is
// the caller's: the tree never reads it. m_tolerance is the finest
// tolerance refined to (ON_UNSET_VALUE until the first refinement), and
// m_user_owner a number the owner of the user pointers may keep to tell its
// own pointers from stale ones (0 at creation). Node addresses stay fixed.
// Reading from several threads is safe while nobody splits.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

#include <cstdint>
#include <deque>

class ON_BezierSurface;
class ON_NurbsSurface;
class ON_SurfaceTree;

class ON_SurfaceTreeNode {
public:
    ON_Interval m_domain[2];                              // the u and v parameters covered
    ON_BoundingBox m_bbox;                                // encloses the surface over them
    ON_BezierSurface* m_bez = nullptr;                    // the patch over them (owned by the tree)
    int m_split_dir = -1;                                 // 0 split in u, 1 in v, -1 never split
    ON_3dPoint m_corners[4];                              // S(0,0), S(1,0), S(1,1), S(0,1)
    ON_3dVector m_normal;                                 // unit normal at the centre
    int m_flat = 0;                                       // 1 when refinement found the patch flat
    ON_SurfaceTreeNode* m_up = nullptr;                   // parent, null at the root
    ON_SurfaceTreeNode* m_down[2] = {nullptr, nullptr};   // children; none at a leaf
    void* m_user = nullptr;                               // the caller's record of this node

    bool IsLeaf() const { return !m_down[0] && !m_down[1]; }

    // Splits a leaf with a patch in direction m_split_dir (0 or 1) at the
    // normalised parameter t (0 < t < 1) into two children carrying the two
    // halves of the patch (children's m_user null). The node keeps its
    // patch. False (nothing changed) for an inner node, a node without a
    // patch, a split direction other than 0 or 1 or a t outside (0, 1).
    bool Split(ON_SurfaceTree& tree, double t);

    // The node next to this one across its low (end 0) or high (end 1) side
    // in direction dir: the smallest node of the tree that lies against that
    // side and spans this node's interval in the other direction (a leaf
    // when the tree beyond the side is not finer than this node). Null at
    // the border of the tree or for a bad dir or end.
    const ON_SurfaceTreeNode* NeighborNode(int dir, int end) const;

    // Sets m_bbox, m_corners and m_normal from m_bez (nothing without one).
    void SetFrameFromPatch();
};

class ON_SurfaceTree {
public:
    ON_SurfaceTreeNode* m_root = nullptr;
    double m_tolerance = ON_UNSET_VALUE;
    std::uint64_t m_user_owner = 0;

    ON_SurfaceTree() = default;
    ~ON_SurfaceTree();
    ON_SurfaceTree(const ON_SurfaceTree&) = delete;
    ON_SurfaceTree& operator=(const ON_SurfaceTree&) = delete;

    // Builds the tree over the surface's spans; false, and no root, for a
    // surface that is not valid.
    bool Create(const ON_NurbsSurface& surface);
    ON_SurfaceTreeNode* NewNode();
    std::size_t NodeCount() const { return m_nodes.size(); }
    // Calls f(node) for every node in creation order (parents before
    // children).
    template <class F>
    void ForEachNode(F f)
    {
        for (ON_SurfaceTreeNode& node : m_nodes)
            f(node);
    }

private:
    std::deque<ON_SurfaceTreeNode> m_nodes;
};
