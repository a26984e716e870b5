#pragma once
// Edge splitting and vertex fitting on the B-rep of a model.
//
// All three change the model only through the model objects' setters (so
// every change is reported) and create objects only with VymModel::Create
// or VymModelObject::Duplicate. They throw nothing of their own; what they
// changed before a failure stays. Caller's thread.

#include <boost/intrusive_ptr.hpp>

namespace Vy {

class VymEdge;
class VymFace;
class VymVertex;

// Cuts `edge` at parameter t of its curve's domain into `first` (vertex 0 of
// the old edge to the new `vertex`) and `second` (`vertex` to the old vertex
// 1), copies of the old edge with the two curve pieces. In every loop, each
// co-edge of the old edge is replaced in its place by two new co-edges (on
// first then second; on second then first, both reversed, for a reversed
// co-edge). The new co-edges have no UV curve; the old edge is left as it
// was (it still lists its vertices) and the new edges join no body.
// False, nothing changed and nothing written, when the edge has no curve or
// geometry. False after the new vertex is made (at the point at t, written
// to `vertex`, linked to no edge) when the curve cannot be split at t (t not
// strictly inside its domain); first and second are then not written.
// A co-edge that belongs to no loop (one replaced by an earlier split) is
// left alone.
bool SplitEdge(boost::intrusive_ptr<VymEdge> edge, double t, boost::intrusive_ptr<VymVertex>& vertex,
               boost::intrusive_ptr<VymEdge>& first, boost::intrusive_ptr<VymEdge>& second);

// Gives the loops of `face` separate vertices: where a loop uses a vertex
// that an earlier loop of the face already uses, its edges move to a new
// vertex at the same point (one per shared vertex, shared by all later
// loops). Then each shared vertex and its replacement are fitted to the curve
// ends that meet at them (FitVertexToCurveTerminal). The edges are changed,
// so the change is seen by their co-edges in other faces too.
void SplitSharedVertexInDifferentLoop(boost::intrusive_ptr<VymFace> face);

// Moves `vertex` to the mean of the ends of its edges' curves that meet at
// it (the start of an edge whose vertex 0 it is, else the end; an edge with
// the vertex at both ends counts twice with its start). Edges without a curve
// or without geometry do not count; with none left the vertex stays.
void FitVertexToCurveTerminal(boost::intrusive_ptr<VymVertex> vertex);

} // namespace Vy
