// Refinement of the curve and surface trees of openNURBS until every leaf is
// straight (curves) or flat (surfaces) within a tolerance, and the search of
// the leaf that holds a parameter value.
//
// CreateCurveTree splits every leaf whose Bezier piece is not straight
// within the tolerance (IsBezierCurveLinear, with `ratio` as its polygon
// length test), at most 30 levels deep; a tolerance below a ten-billionth
// of the size of the curve's control polygon (zero, negative, NaN) is taken
// as that ten-billionth, so that the refinement ends. Both trees raise a
// tolerance below what the doubles resolve where the geometry lies (sixteen
// units in the last place of its largest coordinate, 3.6e-7 at 1e8) to that
// resolution: finer, no piece would ever count straight or flat. CreateSurfaceTree
// splits leaves whose patch sides are curved (across those sides) or whose
// corners leave the centre's tangent plane (in both directions), at most 30
// levels deep; with a tessellation factory it builds, while it splits, the
// patch of every node, the boundaries and the grid vertices, so that neighbouring leaves
// share their boundary vertices. Without a factory a temporary one serves
// the refinement, and the tree keeps no user pointers afterwards. Only
// leaves keep their Bezier patches.
//
// Refinement only goes finer: a tree already refined to a tolerance at
// least as fine returns at once, unless a factory is given whose patches the
// tree does not hold yet; then the patches are built over the existing tree
// (walking it again at the requested tolerance). The trees belong to the
// curve or surface (ON_Curve::CurveTree, ON_Surface::SurfaceTree); refining
// one tree from two threads at once is not allowed. Nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_Point.h"

class ON_CurveTreeNode;
class ON_NurbsCurve;
class ON_NurbsSurface;
class ON_SurfaceTreeNode;

namespace Vy {

namespace Tessellator {
class Factory;
}

// False when the curve yields no tree.
bool CreateCurveTree(double tolerance, const ON_NurbsCurve& curve, double ratio);

// The leaf holding t (closed intervals, the first child first), climbing
// from start as far as needed; null when t lies outside the root.
const ON_CurveTreeNode* FindLeafNodeInParam(double t, const ON_CurveTreeNode* start);

// False when the surface yields no tree or the tolerance is not a positive
// number (zero, negative or NaN; nothing is refined then). factory may be
// null. The tree records the tolerance it was refined to.
bool CreateSurfaceTree(double tolerance, const ON_NurbsSurface& surface, Tessellator::Factory* factory);

// The leaf holding uv (both closed intervals), climbing from start as far as
// needed; null when uv lies outside the root.
const ON_SurfaceTreeNode* FindLeafNodeInUV(const ON_2dPoint& uv, const ON_SurfaceTreeNode* start);

} // namespace Vy
