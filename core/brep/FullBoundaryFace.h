#pragma once
// A B-rep face trimmed by the whole parameter rectangle of a surface.

#include <memory>

#include <boost/intrusive_ptr.hpp>

class ON_Curve;
class ON_Surface;

namespace Vy {

class VymFace;
class VymModel;

// Builds in `model` a face on a copy of `surface` with one loop of four
// co-edges, one per side of the domain rectangle [s0, s1] x [t0, t1], running
// counter-clockwise: side 0 (s0,t0)->(s1,t0), side 1 (s1,t0)->(s1,t1), side 2
// (s1,t1)->(s0,t1), side 3 (s0,t1)->(s0,t0). Each co-edge has a straight UV
// curve over [0, 1]; a side whose iso-curve is missing or shorter than 1e-12
// (a pole) becomes a degenerate co-edge without edge. Consecutive edges share
// their corner vertex where their ends lie closer than 1e-12. Far from the
// origin both bounds grow to 32 units in the last place of the surface's
// largest coordinate (7e-10 at 1e5), the rounding of its points there.
// Where sides k and k + 2 both lie on a seam, co-edge k + 2 uses the edge of co-edge k
// reversed (a closed direction has one seam edge used twice); when side k is
// degenerate itself, co-edge k + 2 keeps what it was given.
// `face` is replaced by the new face first. Every object is made with
// VymModel::Create; the face is added to no body. Always true; false only for
// a null model (then nothing is made and `face` is cleared).
bool CreateFullBoundaryFace(const ON_Surface& surface, boost::intrusive_ptr<VymModel> model,
                            boost::intrusive_ptr<VymFace>& face);

// The 3-D curve of side 0..3 (sides 2 and 3 reversed so that all run with
// the loop); empty for another index or when the surface gives no iso-curve.
std::shared_ptr<ON_Curve> GetBoundaryIsoCurve(const ON_Surface& surface, int side);
// The UV line of side 0..3 with domain [0, 1]; empty for another index.
std::shared_ptr<ON_Curve> CreateBoundaryUVLine(const ON_Surface& surface, int side);
// Whether both corners of side 0..3 lie on the seam of the direction the
// side runs across (sides 0 and 2: the seam of the second parameter, sides 1
// and 3: of the first); false for another index.
bool IsBoundaryOnSeam(const ON_Surface& surface, int side);

} // namespace Vy
