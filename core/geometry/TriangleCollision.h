#pragma once
// The triangle collision engine: the pairs of intersecting triangles between
// two meshes (pair mode) or inside one mesh (self mode), their colour marks
// and counts.
//
// The triangles of one mesh go into a loose octree; every triangle of the
// other mesh (or of the same mesh) runs a box query over it, padded by 1e-8,
// followed by the exact TestTriangleIntersection with the tolerance 1e-5. In
// pair mode crossing and touching triangles count (results 1 and 2); in self
// mode only crossing ones (result 1), each unordered pair once as (larger
// index, smaller index), and triangles that share a vertex index are never
// paired. Degenerate triangles never collide.
//
// Pair lists: the engine appends to the caller's list and sorts what it
// appended ascending (by first, then second member), so the result does not
// depend on the threads' timing; every caller passes an empty list.
//
// Threads: each call builds and destroys its own octree and keeps no state
// between calls, so any number of threads may run the engine at once on the
// same or on different meshes; inside a call the work runs on OpenMP threads.
// The meshes are only read, except that CheckMeshCollision and
// CountSelfCollidingTriangles replace the colour arrays of their primitives
// (no other thread may use those primitives meanwhile).
//
// Errors: boost::numeric::positive_overflow ("bad numeric conversion: positive
// overflow") for a mesh with more than 2,147,483,647 triangles,
// std::out_of_range "vertex index out of range" for a triangle naming a
// missing vertex, std::invalid_argument for null meshes or a primitive list
// of other than one or two entries, std::bad_alloc.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_BoundingBox.h"

using CollisionPairList = std::vector<std::pair<size_t, size_t>>;

// The triangles around each vertex of a mesh, in the order they were added:
// triangle i at each of its corners, ascending i. Six triangles per vertex
// are kept inline; a vertex with more moves them to the heap. (The self mode
// of the search below names the same triangles by comparing corner indices,
// without this table.)
class VertexTriangleTable
{
public:
    // Throws the errors listed above.
    explicit VertexTriangleTable(const Vy::VyaMeshPrimitive& mesh);
    ~VertexTriangleTable();
    VertexTriangleTable(const VertexTriangleTable&) = delete;
    VertexTriangleTable& operator=(const VertexTriangleTable&) = delete;

    // Appends the triangles recorded at `vertex` (a repeated corner records a
    // triangle twice).
    void AppendTriangles(size_t vertex, std::vector<unsigned>& out) const;
    // Whether the vertex's triangles live on the heap.
    bool IsOverflow(size_t vertex) const;

private:
    struct VertexTriangleSlots;
    std::vector<VertexTriangleSlots> m_records;
};

// Self mode for exactly one primitive, pair mode (primitives 0 and 1)
// otherwise; then replaces the colour marks of every primitive: with pairs,
// a colour array and one colour index per triangle (0 not colliding; self
// mode: 1 orange for the first member of a pair, 2 pink for the second, the
// later pair in the list winning; pair mode: 1 on each mesh, orange on the
// first, pink on the second; index 0 is green, on the second mesh blue);
// without pairs, no colour arrays.
void CheckMeshCollision(const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& primitives,
                        CollisionPairList& pairs);

// CheckMeshCollision on this primitive alone, then the number of distinct
// first members of the pairs.
size_t CountSelfCollidingTriangles(boost::intrusive_ptr<Vy::VyaMeshPrimitive> primitive, CollisionPairList& pairs);

// The number of different values among the first (or second) members.
size_t CountDistinctTriangles(const CollisionPairList& pairs, bool first);
// The number of distinct triangles of a self-collision list: every triangle
// named by either member of a pair, once.
size_t CountTrianglesInPairs(const CollisionPairList& pairs);

// Appends the colliding pairs (triangle of a, triangle of b). The mesh with
// fewer triangles is indexed (b when the counts are equal).
void CollectMeshPairCollisions(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> a,
                               boost::intrusive_ptr<const Vy::VyaMeshPrimitive> b, CollisionPairList& pairs);

// Appends the self-colliding pairs (i, j), j < i, of triangles that share no
// vertex index. A large mesh of triangles of about one size (marching cubes
// output) is searched over a uniform grid instead of an octree: the same
// candidates and tests, in less time and memory.
void CollectSelfCollisions(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, CollisionPairList& pairs);

// The core both modes share: appends (triangle of queried, triangle of
// indexed) for every colliding pair; indexed null means the queried mesh
// itself. A table (built over the queried mesh) asks for self mode: a
// triangle is only tested against lower triangles that share no vertex index
// with it, and touching does not count. Those triangles are the ones the
// table lists at its corners; the search finds them by comparing the two
// triangles' corner indices, so the table itself is not read. Self mode over
// an indexed mesh other than the queried one throws std::invalid_argument.
void QueryTriangleOctreeCollisions(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> queried,
                                   boost::intrusive_ptr<const Vy::VyaMeshPrimitive> indexed,
                                   const VertexTriangleTable* table, CollisionPairList& pairs);

// The box of the three corners grown by 1e-8 on every side, or by a
// thousandth of the box's largest extent when that is less (a triangle far
// smaller than 1e-8 would meet every triangle near it).
ON_BoundingBox GetPaddedTriangleBox(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c);
