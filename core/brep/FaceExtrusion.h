#pragma once
// Sweeps of one B-rep face along a vector and around an axis.
//
// Both make a moved copy of the face (through a fresh duplicate map, so every
// part is new; reversed, so that it faces away from the solid), then one side
// face for every co-edge of the face's loops that is not degenerate, and
// append the new faces (the moved copy first, then the sides in loop and
// co-edge order) to `faces`, which is never cleared. Neighbouring side faces
// of one loop share the edge that runs from a vertex of the face to its moved
// copy: the first side makes it, the next uses it reversed. Side edges take
// the colour of the edge of the co-edge that made them; side faces' co-edges
// carry no UV curves. On success every face in `faces` (also those held on
// entry) gets the face's surface material (the same object) and the face's
// name. The face keeps its geometry and loops; its edges gain the side faces'
// co-edges. All new objects live in the face's model and belong to no body.
// On false, what was made before the failing step stays (in `faces` and in
// the model) and the material and name pass is not made. Caller's thread.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"

class ON_Arc;

namespace Vy {

class VymFace;

// The top is the face moved by v; each side is a ruled surface between an
// edge of the face and its moved copy, bounded by four co-edges. False when
// the face cannot be copied, moved or reversed, a co-edge has no copy, an
// edge has no curve, or a ruled surface cannot be built; false, making
// nothing, for a vector of no length or one that is not finite.
bool ExtrudeFace(boost::intrusive_ptr<VymFace> face, const ON_3dVector& v, std::vector<boost::intrusive_ptr<VymFace>>& faces);

// The sweep of `arc`: about the line through its centre along its plane's
// normal, by its angle. The end face is the face rotated by that angle; each
// side is the revolution of an edge. An edge end closer than axisTolerance to
// the axis gets no side edge (its side face has one co-edge fewer there), and
// a straight edge with both ends on the axis gets no side face. Side edges
// are arcs about the axis from a vertex to its rotated copy, turning with the
// sweep (also for a sweep of half a turn, which halfTurnTolerance recognises
// from the cosine between the two radial directions). False as ExtrudeFace,
// and when an edge end lies on the axis where a side edge is needed, or the
// sweep angle is 0 or a full turn (no arc direction).
bool RotateExtrudeFace(double halfTurnTolerance, double axisTolerance, boost::intrusive_ptr<VymFace> face,
                       const ON_Arc& arc, std::vector<boost::intrusive_ptr<VymFace>>& faces);

} // namespace Vy
