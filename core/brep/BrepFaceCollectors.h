#pragma once
// Collectors of a model's B-rep faces and of the edges a face or loop uses
// (the face check and face count commands, the FTF piece builder).
//
// Nothing is removed, sorted or made unique: an edge that a face uses twice
// (a seam) stands twice, and a body reached through several instances gives
// its faces once per instance. Null arguments add nothing. Read only; any
// thread that owns the model at the time.

#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymEdge;
class VymFace;
class VymLoop;
class VymModel;
} // namespace Vy

// Appends, for every co-edge of the loop in its order, the edge it uses;
// co-edges without an edge add nothing.
void CollectLoopEdges(boost::intrusive_ptr<Vy::VymLoop> loop, std::vector<boost::intrusive_ptr<Vy::VymEdge>>& edges);

// Appends the edges of every loop of the face in the face's loop order.
void CollectFaceEdges(boost::intrusive_ptr<Vy::VymFace> face, std::vector<boost::intrusive_ptr<Vy::VymEdge>>& edges);

// Appends the face shapes of every body below the model's root instance, in
// the walk order (an instance's child assembly, whose instances in order, or
// else its child body; a body's shapes in order). Proxy meshes, other shapes
// and user objects add nothing.
void CollectAllFaces(boost::intrusive_ptr<Vy::VymModel> model, std::vector<boost::intrusive_ptr<Vy::VymFace>>& faces);
