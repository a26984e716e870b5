// The surface tree that the NURBS code builds over a surface (openNURBS's
// ON_SurfaceTreeNode): a binary tree of parameter rectangles whose leaves
// hold nearly flat Bezier patches. The nearest-point search of the geometry
// library reads these records; the NURBS code that builds and walks the
// trees (ON_Surface::SurfaceTree, NeighborNode) is not built yet.
//
// Plain records with public members. The pointers do not own. Read by any
// number of threads while nobody changes the tree.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

// A Bezier patch: m_order[0] x m_order[1] control points in homogeneous form,
// control point (i, j) (i along u, j along v) at m_cv[i * m_order[1] + j].
// Its parameters run over [0, 1] x [0, 1].
class ON_BezierSurface {
public:
    int m_order[2] = {0, 0};
    std::vector<ON_4dPoint> m_cv;

    // Control point (i, j) as it is stored (homogeneous).
    const ON_4dPoint& CV(int i, int j) const { return m_cv[static_cast<std::size_t>(i * m_order[1] + j)]; }
    // Whether m_cv holds the m_order[0] x m_order[1] points, each order >= 2.
    bool HasControlNet() const
    {
        return m_order[0] >= 2 && m_order[1] >= 2 &&
               m_cv.size() == static_cast<std::size_t>(m_order[0]) * static_cast<std::size_t>(m_order[1]);
    }
};

// The leaf patch with what the tree keeps of its flatness: the patch points at
// its four parameter corners and the unit normal of its plane.
class ON_SurfaceTreeBezier : public ON_BezierSurface {
public:
    ON_3dPoint m_corner[4]; // S(0,0), S(1,0), S(1,1), S(0,1)
    ON_3dVector m_normal;
};

class ON_SurfaceTreeNode {
public:
    ON_Interval m_domain[2];                             // u and v parameters covered
    ON_BoundingBox m_bbox;                               // encloses the surface over them
    ON_SurfaceTreeNode* m_up = nullptr;                  // parent, null at the root
    ON_SurfaceTreeNode* m_down[2] = {nullptr, nullptr};  // children; none at a leaf
    const ON_SurfaceTreeBezier* m_bez = nullptr;         // the leaf's patch

    bool IsLeaf() const { return !m_down[0] && !m_down[1]; }
};
