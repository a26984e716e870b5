#pragma once
// Outer-shell extraction: a surface polygonised from a voxel volume usually
// falls into several closed pieces (the outer skin, skins around cavities,
// islands inside); ExtractOuterShells keeps the outer ones.
//
// The meshes are split into groups of edge-connected triangles. Pieces whose
// signed enclosed volume (about the origin) is not positive are dropped: open
// pieces whose volume comes out so and inward-facing ones. The others are
// taken largest volume first (equal volumes in input order); the first is
// kept, and each further piece is kept unless every piece kept so far
// contains it. A piece is contained in another when none of its triangles'
// first vertices lies in front of (outside) the other's closed, outward
// oriented surface, as a signed TriangleDistanceTree tells: the side of a
// vertex is found by the parity of the surface's crossings along a ray from
// it, and the tree (built when first needed) answers only where a ray passes
// within rounding of an edge or a corner or a vertex lies on the surface, so
// the answers are the tree's. One test per kept piece, made when it is first
// needed, which checks the piece as the tree does.
//
// Threads: the calling thread (the tests run OpenMP loops inside).
// The pieces share the input meshes' vertex arrays. Errors: the distance
// tree's (std::runtime_error with its messages when a kept piece is not a
// closed, consistently oriented mesh without degenerate triangles), the mesh
// utilities', std::invalid_argument for a null mesh, std::bad_alloc.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"

class TriangleDistanceTree;

// The kept pieces, in the order they were kept. counts[0] receives the
// number of pieces found, counts[1] the number kept; with no piece of
// positive volume the result is empty and the counts are left as they were.
std::vector<boost::intrusive_ptr<Vy::VyaMesh>> ExtractOuterShells(
    const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes, std::array<uint64_t, 2>& counts);

// The number of pieces of the mesh's triangles joined through shared vertex
// indices (0 without triangles). Where the triangles around every vertex form
// one fan, as on a marching cubes surface, these are the groups of edge-
// connected triangles that ExtractOuterShells takes apart. On all threads;
// the count does not depend on them. std::out_of_range for a triangle naming
// a vertex the mesh does not have.
std::size_t CountPiecesJoinedAtVertices(const Vy::VyaMeshPrimitive& mesh);

// True when no first vertex of the piece's triangles lies in front of the
// container's surface (a vertex on the surface counts as inside), the first
// triangle whose vertex lies in front or cannot be placed deciding (its
// failure is thrown); the container is checked as the signed distance tree
// checks its mesh (the tree's errors).
bool IsContainedIn(boost::intrusive_ptr<const Vy::VyaMesh> container, boost::intrusive_ptr<const Vy::VyaMesh> piece);
// The same against a container's signed distance tree.
bool IsContainedIn(const TriangleDistanceTree& container, const Vy::VyaMesh& piece);

// Resets the model (its old contents are released) and puts the pieces,
// each given one normal per triangle, as mesh shapes into one new body under
// a new instance named after the model, appended to the root assembly after
// "Work body".
void ReplaceModelMeshes(boost::intrusive_ptr<Vy::VymModel> model,
                        const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& kept);

// Takes the shapes the pieces were made of out of their bodies and puts the
// pieces in as ReplaceModelMeshes does, without resetting the model: hidden
// meshes and shapes of other kinds stay where they were. The pieces, in the
// coordinates of the bodies' own data, are shown where the input was: the new
// instance takes the placement of the visible instances that showed it, when
// they all place it alike.
void ReplaceInputMeshes(boost::intrusive_ptr<Vy::VymModel> model,
                        const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& input,
                        const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& kept);
