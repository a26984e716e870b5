#pragma once
// TriangleDistanceTree: the distance from a point to a triangle mesh, and in
// signed mode on which side of the surface the point lies; built once over
// one mesh, then queried point by point.
//
// Signed mode (0): the mesh must be closed and consistently oriented (every
// edge used by exactly two triangles running it in opposite directions). The
// distance is negative in front of the surface (the side the triangle normals
// point to), positive behind it: the side of the offset from the closest
// point along the closest feature's normal (at an edge the sum of its two
// faces' normals, at a corner its faces' normals weighted by their angles
// there), which does not depend on which of equally near triangles the search
// keeps. Unsigned mode (1): any triangle soup; a degenerate (zero-area)
// triangle is measured as the segments of its corners, so meshes that still
// need healing can be measured (a triangle with a non-finite corner is
// nowhere).
//
// The search runs over a loose octree of the triangles, nearest box first,
// pruned by the best distance found. It compares squared distances, so points
// farther than about 1e154 from every triangle count as nowhere ("invalid
// point"). A caller that knows a bound on the distance (a neighbouring
// sample's distance plus the step to it: the distance changes no faster than
// the point moves) passes it to prune the search from its start; the answer
// is the same as without it.
//
// Ownership: the tree holds its mesh and shares the mesh's vertex and index
// arrays (they must not change while the tree lives); copies share those and
// the octree and copy the per-triangle tables. GetOctree hands out the octree
// for box queries (element i = triangle i); it stays valid while any holder
// keeps it. Its elements keep single-precision boxes rounded outward (28
// bytes a triangle where double boxes take 56): they hold the triangles, so
// every pruning by them stays on the safe side and the distances are those
// of the tight boxes, to the bit. Trees name no mesh outside themselves: any number may live at
// once, on any threads.
//
// Threads: construction runs OpenMP loops; Distance only reads the tree, so
// any number of threads may query one tree at once.
//
// Errors, std::runtime_error unless said otherwise (no partial tree is left):
//   kEmptyMeshText ("ポリゴンが空です")
//                                 the mesh has no triangles (both modes)
//   kDegenerateTriangleText ("縮退三角形が存在します")
//                                 mode 0: a triangle with |(p1 - p0) x (p2 - p1)| < 1e-32
//                                 or with a corner that is not finite
//   kDoubledEdgeText ("多重エッジが存在します")
//                                 mode 0: an edge used twice in one direction
//   kFreeEdgeText ("フリーエッジが存在します")
//                                 mode 0: an edge with only one triangle
//   "Tree is empty"               a query on an octree without root
//   "invalid triangle pos"        a closest-point region outside the seven known
// std::invalid_argument for a null mesh, a mode other than 0 or 1, or a query
// point with a non-finite coordinate; std::out_of_range "vertex index out of
// range"; boost::numeric::positive_overflow for more than 2^31 - 1 triangles
// or more than 2^32 vertices.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/geometry/VyaLooseOctreeLight.h"
#include "mesh/VyaMeshPrimitive.h"

// What a distance tree measures: signed distances (the mesh closed and
// oriented) or unsigned ones (any triangle soup). The values are those of the
// mode numbers 0 and 1.
enum class DistanceMode : int {
    Signed = 0,
    Unsigned = 1,
};

class TriangleDistanceTree
{
public:
    // The refusals of a mesh (std::runtime_error texts).
    static constexpr const char* kEmptyMeshText = "ポリゴンが空です";
    static constexpr const char* kDegenerateTriangleText = "縮退三角形が存在します";
    static constexpr const char* kDoubledEdgeText = "多重エッジが存在します";
    static constexpr const char* kFreeEdgeText = "フリーエッジが存在します";

    TriangleDistanceTree(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, DistanceMode mode);

    // The checks the signed mode makes of its mesh, without building a tree:
    // throws what the constructor throws for the mesh in mode 0, in the same
    // order (a mesh it passes is closed, consistently oriented and without
    // degenerate triangles).
    static void CheckSignedMesh(const Vy::VyaMeshPrimitive& mesh);

    // Distance from the point to the nearest triangle; in mode 0 negated in
    // front of the surface.
    double Distance(const ON_3dPoint& point) const;
    // The same, told that no triangle is farther than upperBound from the
    // nearest one (a bound that is too small only costs a second search).
    double Distance(const ON_3dPoint& point, double upperBound) const;

    // For many points close together (a block of voxels): the triangles that
    // can be nearest to some point of `box` when no point of it lies farther
    // than `reach` from the mesh, appended to `triangles` in octree order.
    void CollectCandidates(const ON_BoundingBox& box, double reach, std::vector<unsigned>& triangles) const;
    // Puts the candidates in the order of their boxes' distance from the
    // point, nearest first (ties by triangle number): searched in that order
    // from a point near `point`, the nearest triangle comes early and prunes
    // the rest. The distances among them do not depend on the order.
    // With `boxDistances`, these are set to the distances of the ordered
    // candidates' boxes from the point (ascending).
    void OrderCandidatesFrom(const ON_3dPoint& point, std::vector<unsigned>& candidates,
                             std::vector<double>* boxDistances = nullptr) const;

    // A point whose distance is wanted, and how far it lies at most from the
    // point the candidates were ordered from.
    struct CandidateQuery
    {
        ON_3dPoint point;
        double offset = std::numeric_limits<double>::infinity();
    };
    // For every query, the unsigned distance from its point to the nearest
    // of the candidate triangles, into `distances` (as many as queries):
    // |Distance(point)| when the candidates are those CollectCandidates gave
    // for a box holding the points and a reach no smaller than their
    // distances. Each point searches the candidates in their order, a
    // triangle measured when its box is nearer than the best so far (the
    // tree's own test). With `boxDistances` (the candidates in
    // OrderCandidatesFrom(from)'s order, `offset` no less than
    // |point - from|) a point's search ends once a box lies farther from
    // `from` than its best distance plus its offset: that box and every later
    // one lie beyond its best. The values are those of the full search; the
    // candidates are read once for all the points. With `within` finite,
    // only distances up to it are wanted: a point with no candidate within it
    // gets +infinity, and the candidates need only be those within `within`
    // of the box (CollectCandidates with that reach). Throws
    // std::invalid_argument "invalid point" when a point has no candidate
    // nearer than about 1e154 (and no bound), std::invalid_argument when the
    // counts differ.
    void UnsignedDistancesAmong(std::span<const CandidateQuery> queries, const std::vector<unsigned>& candidates,
                                const std::vector<double>* boxDistances, std::span<double> distances,
                                double within = std::numeric_limits<double>::infinity()) const;

    // The square of |p - VyaClosestPointOnTriangle(p, a, b, c)|: what every
    // search compares.
    static double SquaredDistanceToTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                            const ON_3dPoint& c);

    std::shared_ptr<const CompactTriangleOctree> GetOctree() const { return m_octree; }
    DistanceMode GetMode() const { return m_mode; }

private:
    // The nearest triangle and its squared distance, searched among those
    // nearer than sqrt(limit2); kNoTriangle when there is none.
    size_t SearchNearestTriangle(const ON_3dPoint& point, double limit2, double& best2) const;
    void SearchNode(const LooseOctreeNode& node, const ON_3dPoint& point, size_t& bestIndex, double& best2) const;
    void CollectNode(const LooseOctreeNode& node, const ON_BoundingBox& box, double reach2,
                     std::vector<unsigned>& triangles) const;
    double TriangleSquaredDistance(size_t triangle, const ON_3dPoint& point) const;
    double SignedResult(const ON_3dPoint& point, size_t triangle, double distance2) const;

    boost::intrusive_ptr<const Vy::VyaMeshPrimitive> m_mesh;
    std::shared_ptr<const Vy::VyaMeshPrimitive::VertexArray> m_vertices;
    std::shared_ptr<const Vy::VyaMeshPrimitive::TriangleIndexArray> m_triangles;
    std::vector<uint8_t> m_measures;        // per triangle: as a triangle, as its sides, or nowhere
    std::vector<ON_3dVector> m_faceNormals;   // mode 0: unit
    std::vector<uint32_t> m_edgeNeighbours;   // mode 0: the triangle across each edge slot (3 t + j)
    std::vector<ON_3dVector> m_vertexNormals; // mode 0: angle-weighted sums of the faces' normals
    std::shared_ptr<const CompactTriangleOctree> m_octree;
    DistanceMode m_mode = DistanceMode::Signed;
};
