#pragma once
// Consistent orientation of the faces of one body.

#include <boost/intrusive_ptr.hpp>

namespace Vy {

class VymBody;

// Makes the faces of `body` agree wherever two of them meet at an edge: their
// co-edges are to run the shared edge in opposite directions. Faces connected
// through shared edges are settled one component at a time; the first face of
// each component (in shape-list order) keeps its orientation, and a neighbour
// whose co-edge runs the shared edge the same way as the face it was reached
// from is flipped (VymFace::Reverse), each face at most once. Neighbours of a
// face are taken in identity order, depth first. Degenerate co-edges and
// co-edges without an edge connect nothing; a face without a surface cannot
// be flipped but still settles its neighbours.
// Always true (also for a null body or one without faces). Caller's thread.
bool AlignFaceDirection(boost::intrusive_ptr<VymBody> body);

} // namespace Vy
