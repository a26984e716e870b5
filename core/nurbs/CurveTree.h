// The curve tree that the NURBS code builds over a curve (openNURBS's
// ON_CurveTreeNode): a binary tree of parameter intervals whose leaves hold
// nearly straight Bezier segments. The nearest-point search of the geometry
// library reads these records; the NURBS code that builds and walks the
// trees (ON_Curve tree construction, NextLeaf, PrevLeaf) is not built yet.
//
// Plain records with public members, as openNURBS keeps them. A tree owns
// its nodes and leaf segments elsewhere; the pointers here do not own. Read
// by any number of threads while nobody changes the tree.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

// A Bezier segment: m_order control points in homogeneous form (x w, y w,
// z w, w); w is 1 for a non-rational segment. Its parameter runs over [0, 1].
class ON_BezierCurve {
public:
    int m_order = 0;
    std::vector<ON_4dPoint> m_cv;

    int CVCount() const { return static_cast<int>(m_cv.size()); }
    // The Euclidean control point i (no range check beyond the vector's).
    ON_3dPoint CV(int i) const { return ON_3dPoint(m_cv[static_cast<std::size_t>(i)]); }
};

class ON_CurveTreeNode {
public:
    ON_Interval m_domain;                          // the curve parameters this node covers
    ON_BoundingBox m_bbox;                         // encloses the curve over m_domain
    ON_CurveTreeNode* m_up = nullptr;              // parent, null at the root
    ON_CurveTreeNode* m_down[2] = {nullptr, nullptr}; // children; none at a leaf
    const ON_BezierCurve* m_bez = nullptr;         // the leaf's segment over m_domain

    bool IsLeaf() const { return !m_down[0] && !m_down[1]; }
};
