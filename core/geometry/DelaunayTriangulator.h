#pragma once
// Vy::DelaunayTriangulator: constrained Delaunay triangulation of points in
// the plane or in the (u, v) parameter plane of a surface.
//
// Points are located in a history tree of triangles and inserted one by one
// (splitting the triangle or edge that holds them, then flipping edges until
// the triangulation is Delaunay again); constraint segments between points
// are then forced in by flipping or splitting the edges they cross.
// Constraints with a nonzero loop tag bound a region: RetrieveTriangles drops
// what lies on their right.
//
// Ways to start a run: Triangulate (points inside a super triangle),
// GridTriangulate (a structured grid, DelaunayGrid.h) and MeshTriangulate
// (the leaf patches of a refined surface tree, DelaunayMeshTriangulate.cpp).
// The result is read with RetrieveTriangles and FindIncludingTriangle.
//
// Robustness: every orientation and in-circle decision is exact
// (RobustPredicates.h). A point within the snap tolerance of a vertex is not
// inserted (the duplicate map sends it to that vertex); a point within it of
// an edge is put on the edge when every triangle made stays counter-
// clockwise. The snap tolerance is the length tolerance, but at most 1e-7 of
// the input's extent, so tiny inputs are not collapsed. Each constraint step
// must make progress (the distance to the constraint's end shrinks, or an
// edge crossing it disappears); when it cannot, IsFailedToInsertConstraint
// is set. Points with a non-finite coordinate make a run return false.
// Insertion order is shuffled by a generator of the triangulator's own with
// a fixed seed, so equal input gives equal output on every run and thread.
//
// Failures inside a run return false; nothing escapes. An object serves one
// thread; it may run again (each run resets everything).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "core/geometry/DoublyConnectedEdgeList.h"
#include "core/geometry/DelaunayTriangleTree.h"
#include "platform/opennurbs/ON_Point.h"

class ON_SurfaceTreeNode;

namespace Vy::Tessellator {
class Boundary;
class Factory;
} // namespace Vy::Tessellator

namespace Vy::DelaunayTriangulator {

class Grid;
struct PatchRun;
namespace GridImple {
class DelaunayGrid;
class DelaunayGridFactory;
class TwinGridFactory;
class CrossGridFactory;
} // namespace GridImple

// Input point; the datum (0 = none) travels to the output vertex.
struct Point
{
    double m_dX = 0.0;
    double m_dY = 0.0;
    uint64_t m_nDatum = 0;
};

// Input segment between two points (positions in the point list). A nonzero
// loop tag marks a loop constraint: what lies on its right is not handed
// out. Loop tag and datum travel to the output pieces.
struct Constraint
{
    size_t m_nStart = 0;
    size_t m_nEnd = 0;
    uint64_t m_nLoopTag = 0;
    uint64_t m_nDatum = 0;
};

// Output records; indices are positions in the vectors RetrieveTriangles
// fills.
struct TriangleHalfEdge
{
    int32_t m_nVertex = 0; // origin
    int32_t m_nFace = 0;   // 0 when no faces were asked for
    int32_t m_nTwin = -1;  // -1 when missing or not handed out
    int32_t m_nNext = 0;
    int32_t m_nPrev = 0;
};

struct TriangleFace
{
    int32_t m_nHalfEdge = 0;

    // The origin of the half edge k steps along next from m_nHalfEdge:
    // k = 0, 1, 2 give the corners counter-clockwise.
    int32_t GetVertex(const std::vector<TriangleHalfEdge>& halfEdges, char k) const;
};

struct TriangleVertex
{
    ON_2dPoint m_point;
    uint64_t m_nDatum = 0;  // the input datum, 0 for points made by the run
    int32_t m_nHalfEdge = 0; // one outgoing half edge
};

struct ConstraintOutput
{
    int32_t m_nHalfEdge = 0;
    uint64_t m_nLoopTag = 0;
    uint64_t m_nDatum = 0;
};

using Traits = DoublyConnectedEdgeList::Triangle_DoublyConnectedEdgeList_traits<ON_2dPoint>;
using VertexT = DoublyConnectedEdgeList::VertexT<Traits>;
using HalfEdgeT = DoublyConnectedEdgeList::HalfEdgeT<Traits>;
using FaceT = DoublyConnectedEdgeList::FaceT<Traits>;

// Constraint identifier of the sides of grid cells and surface patches:
// never flipped, never reported.
constexpr int32_t kFixedEdgeId = 0x7fffffff;

// A triangle of the point-location history. A leaf (no first child) stands
// for a live face; the children of a replaced triangle cover it. Corners are
// copied from the face at creation, starting with its recorded half edge.
struct TriangleNode
{
    FaceT* m_pFace = nullptr;
    TriangleNode* m_pChildren[4] = {nullptr, nullptr, nullptr, nullptr}; // null-terminated
    ON_2dPoint m_corners[3];
    uint64_t m_nVisit = 0; // descent stamp (visited set)
};

// The half-edge list of a run, with the pool of its history nodes.
class Factory : public DoublyConnectedEdgeList::Factory<Traits>
{
public:
    // A new leaf for `face`; the face records it.
    TriangleNode* CreateNode(FaceT* face);

private:
    boost::object_pool<TriangleNode> m_nodePool;
};

// The switches of a triangulator, named at the call site:
// DelaunayTriangulator t({.loopCornerCrossing = true}).
struct TriangulatorOptions {
    // Keep the face map for FindIncludingTriangle.
    bool triangleSearch = false;
    // Let a constraint leave a vertex through the corner triangle of a loop
    // (both sides loop pieces).
    bool loopCornerCrossing = false;
};

class DelaunayTriangulator : private boost::noncopyable
{
public:
    explicit DelaunayTriangulator(TriangulatorOptions options = {});
    virtual ~DelaunayTriangulator();

    // Length tolerance tol (snapping), zero threshold eps.
    void SetTolerance(double tol, double eps);
    // Inserts points in input order (Triangulate only).
    void DontShufflePointOrder();

    bool Triangulate(const std::vector<Point>& points, const std::vector<Constraint>& constraints);
    // Starts from a structured grid: two triangles per cell along the cell's
    // diagonal code (0: bottom-left to top-right, 1: top-left to bottom-
    // right; one code per cell, row by row) or, without codes, four around
    // the cell centre. False when the code count is not the cell count.
    bool GridTriangulate(const Grid& grid, const std::vector<Point>& points,
                         const std::vector<Constraint>& constraints, const std::vector<char>* diagonalCodes);

    // Starts from the leaf patches of a refined surface tree (each patch two
    // triangles whose sides are never flipped; boundary midpoints shared
    // with the neighbours), then inserts the points and the constraints, in
    // list order. Constraint indices count in `points`. False with fewer
    // than three constraints or on any failure.
    bool MeshTriangulate(const ON_SurfaceTreeNode* root, const Tessellator::Factory* factory,
                         const std::vector<Point>& points, const std::vector<Constraint>& constraints);

    bool IsLoopIntersected() const { return m_bLoopIntersected; }
    bool IsFailedToInsertConstraint() const { return m_bFailedToInsertConstraint; }
    bool IsFailedToTraceLoop() const { return m_bFailedToTraceLoop; }

    // The triangles of the last run without the region right of loop
    // constraints and without triangles touching the super triangle, their
    // half edges and vertices, and the constraint pieces (loop pieces first,
    // loop by loop in walking order; plain pieces after them). The vectors
    // are cleared first. Writes removal marks, the face map and the trace-
    // failure flag.
    void RetrieveTriangles(std::vector<TriangleHalfEdge>& halfEdges, std::vector<TriangleVertex>& vertices,
                           std::vector<ConstraintOutput>& constraints);
    void RetrieveTriangles(std::vector<TriangleFace>& faces, std::vector<TriangleHalfEdge>& halfEdges,
                           std::vector<TriangleVertex>& vertices);
    void RetrieveTriangles(std::vector<TriangleFace>& faces, std::vector<TriangleHalfEdge>& halfEdges,
                           std::vector<TriangleVertex>& vertices, std::vector<ConstraintOutput>& constraints);

    // The output triangle holding `point` (tolerance: a squared distance), or
    // -1 (also for a point with a coordinate that is not finite).
    // std::runtime_error "enabled triangle search!" without the
    // triangle-search flag.
    int FindIncludingTriangle(const ON_2dPoint& point, double tolerance) const;

    // SVG pictures of an input or a result, for inspection; nothing is
    // written when the file cannot be opened.
    static void DebugSVG(const std::wstring& path, const std::vector<Point>& points,
                         const std::vector<Constraint>& constraints);
    static void DebugSVG(const std::wstring& path, const std::vector<TriangleFace>& faces,
                         const std::vector<TriangleHalfEdge>& halfEdges, const std::vector<TriangleVertex>& vertices);

    // -1, -2, -3 for the super-triangle corners, 0 for any other vertex.
    int GetSpecialVertexIndex(const VertexT* vertex) const;

protected:
    friend class GridImple::DelaunayGridFactory;
    friend class GridImple::TwinGridFactory;
    friend class GridImple::CrossGridFactory;

    // Where a located point lies relative to its leaf triangle.
    struct Location
    {
        TriangleNode* m_pNode = nullptr;
        int m_nRelation = 0; // 1 inside, 2 + i on corner i, 5 + i on edge i (corner i to i + 1)
    };

    // Empties lists, tree, maps and flags and copies the inputs. False when
    // a point has a non-finite coordinate.
    bool Reset(const std::vector<Point>& points, const std::vector<Constraint>& constraints);
    // Descends from `start` to the leaf that holds p: exactly when
    // tolerance is 0, else accepting triangles within that squared distance.
    // False for a p with a coordinate that is not finite.
    bool Locate(const ON_2dPoint& p, TriangleNode* start, double tolerance, Location& location) const;
    // Locates v from `start` (location tolerance, squared) and inserts it,
    // snapping within snapTolerance (squared); false when not located or not
    // insertable.
    bool InsertPoint(double locateTolerance, double snapTolerance, VertexT* vertex, TriangleNode* start);
    // Inserts constraint k of the copied list, its indices shifted by offset.
    void InsertConstraint(size_t k, size_t offset);
    // Shuffled insertion order 0 .. n-1 from the run's own generator.
    std::vector<size_t> ShuffledOrder(size_t n);
    // Squared snap tolerance for an input of the given extent.
    void SetSnapTolerance(double extent);
    // Every outgoing half edge of v that has a face, clockwise round v (on a
    // border from one border side to the other, so both ways are walked);
    // bounded by the half-edge count.
    void CollectFan(VertexT* vertex, std::vector<HalfEdgeT*>& fan) const;
    VertexT* Resolve(VertexT* vertex) const;

    // Splits the triangle at an interior point; v becomes the new corner.
    void SplitTriangle(HalfEdgeT* recorded, VertexT* v);
    struct EdgeSplit
    {
        HalfEdgeT* m_pToVertex = nullptr;   // from the corner opposite e to v; null when refused
        HalfEdgeT* m_pSecondHalf = nullptr; // v -> e's end (e keeps its origin and now ends at v)
    };
    // Splits edge e (and its twin when it has a face) at v; the halves keep
    // the identifiers. Refused, changing nothing, when a new triangle would
    // not be counter-clockwise. Legalises the outer edges.
    EdgeSplit SplitEdge(HalfEdgeT* e, VertexT* v);
    // Whether splitting e at p keeps every new triangle counter-clockwise.
    bool CanSplitEdge(const HalfEdgeT* e, const ON_2dPoint& p) const;
    void LegalizeEdge(VertexT* v, HalfEdgeT* e);
    bool IsIllegalEdge(const VertexT* v, const HalfEdgeT* e) const;
    // Flips e; returns the two edges of the far triangle that now face the
    // vertex opposite e.
    std::pair<HalfEdgeT*, HalfEdgeT*> FlipEdge(HalfEdgeT* e);
    bool CanFlipNearestIntersectEdge(const VertexT* v, const HalfEdgeT* e) const;
    // One step of a constraint: true when complete, else `next` is the vertex
    // to continue from (it may equal start after a flip).
    bool InsertConstraintImpl(VertexT* start, VertexT* end, int32_t id, VertexT*& next);
    // Gives h the identifier; a different loop identifier there means loops
    // meet along it.
    void MarkConstraintEdge(HalfEdgeT* h, int32_t id);
    // Constraint id runs on through p, which lies inside it: a loop
    // constraint passing where another loop constraint passed means the
    // loops cross or overlap there.
    void PassThrough(const VertexT* p, int32_t id);

    void RetrieveImple(std::vector<TriangleFace>* faces, std::vector<TriangleHalfEdge>& halfEdges,
                       std::vector<TriangleVertex>& vertices, std::vector<ConstraintOutput>* constraints);

    // Two triangles per leaf patch, recursively from node.
    void TriangulateLeafPatch(const ON_SurfaceTreeNode* node, PatchRun& run);
    void InsertBoundaryMidPoints(const Tessellator::Boundary* boundary, HalfEdgeT* h, bool reversed,
                                 PatchRun& run);
    // Locates a point in the leaf patch holding it and inserts it;
    // std::runtime_error when there is no leaf or no insertion succeeds.
    void InsertPointForPatch(VertexT* vertex, const ON_SurfaceTreeNode* root, const PatchRun& run);

    // Locates a point in the grid (its cell's triangle first) and inserts it;
    // std::runtime_error "failed to insert delaunay point." when it cannot.
    void InsertPointForGrid(VertexT* vertex, GridImple::DelaunayGrid& grid);

    // The run's half-edge list, made new for every run.
    Factory& GetFactory() { return *m_pFactory; }
    const Factory& GetFactory() const { return *m_pFactory; }
    TriangleTree& GetTree() { return m_tree; }
    const TriangleTree& GetTree() const { return m_tree; }
    const std::vector<Point>& GetPoints() const { return m_points; }
    const std::vector<Constraint>& GetConstraints() const { return m_constraints; }
    bool IsTriangleSearch() const { return m_bTriangleSearch; }
    double GetSnapTolerance2() const { return m_dSnapTolerance2; }

private:
    // One side of an edge split: e's triangle (P, Q, R) becomes (P, v, R)
    // and (v, Q, R); nothing is legalised or linked across e yet.
    struct SideSplit
    {
        TriangleNode* m_pOldNode = nullptr;
        TriangleNode* m_pNodes[2] = {nullptr, nullptr};
        HalfEdgeT* m_pSecondHalf = nullptr; // v -> Q
        HalfEdgeT* m_pToVertex = nullptr;   // R -> v
        HalfEdgeT* m_pOuter[2] = {nullptr, nullptr};
    };
    SideSplit SplitSide(HalfEdgeT* e, VertexT* v);
    void CreateInitialTriangle();
    void SetFace(FaceT* face, HalfEdgeT* h0, HalfEdgeT* h1, HalfEdgeT* h2);
    void LinkTwins(HalfEdgeT* a, HalfEdgeT* b);
    // Counter-clockwise test of three vertices' positions.
    static bool IsCounterClockwise(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c);
    // The triangles around an interior point's corner after a split or flip
    // become the children of the replaced nodes.
    static void AddChildren(TriangleNode* node, std::initializer_list<TriangleNode*> children);
    uint64_t NextRandom();

    bool m_bTriangleSearch;
    std::vector<Point> m_points;
    std::vector<Constraint> m_constraints;
    TriangleTree m_tree;
    std::unique_ptr<Factory> m_pFactory;
    VertexT* m_specialVertices[3] = {nullptr, nullptr, nullptr};
    std::vector<VertexT*> m_duplicates; // by vertex list position: the vertex a duplicate stands for
    std::vector<int32_t> m_loopThrough; // by vertex list position: the loop constraint passing through, or 0
    bool m_bLoopIntersected = false;
    bool m_bFailedToInsertConstraint = false;
    std::vector<int> m_faceMap; // by face list position: output triangle index or -1
    bool m_bShuffle = true;
    double m_dLengthTolerance = 1e-8;
    double m_dZeroThreshold = 1e-24;
    double m_dLengthTolerance2 = 1e-16;
    bool m_bFailedToTraceLoop = false;
    bool m_bLoopCornerCrossing;

    double m_dSnapTolerance2 = 1e-16;
    uint64_t m_nRandomState = 0;
    mutable uint64_t m_nVisitStamp = 0;
    mutable std::vector<TriangleNode*> m_searchStack;
};

} // namespace Vy::DelaunayTriangulator
