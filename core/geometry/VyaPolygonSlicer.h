// VyaPolygonSlicer: cuts a triangle set with one plane and returns the
// section as polylines on the plane, each marked open or closed.
//
// The whole computation runs in the constructor; afterwards the object only
// serves its result. Besides triangles whose edges cross the plane it handles
// vertices within the tolerance of the plane, triangle edges lying in the
// plane, whole triangles lying in the plane (the outline of such a region
// becomes part of the section) and sections that touch themselves at a vertex
// (the touching loop comes out as a closed polyline of its own). The result
// lists the sections found through crossing triangles first, then the
// outlines of on-plane regions. A closed polyline lists each point once; the
// closing segment from the last point back to the first is implied. Points on
// a straight run whose neighbouring triangles share their normals are
// dropped.
//
// Each walk from triangle to triangle is bounded by 16 steps per triangle
// that meets the plane; a walk that reached the limit (never seen, even on
// scrambled triangle soups) would end its chain there as an open polyline.
//
// Every output point carries a normal interpolated from the mesh's normals
// (unitised, or projected into the plane and unitised); the short
// constructor gives every point the zero normal.
//
// Ownership: points, triangles and plane are referenced, read only during
// construction and may be released afterwards; normals and their index
// triples are copied. Threads: an instance is used by one thread; any number
// of slicers may be built at once over the same read-only arrays.
//
// Limits and errors: at most 2^31 - 1 triangles and vertex indices below
// 2^31. The constructor throws std::out_of_range when a vertex index is not
// below the point count or a normal index not below the normal count,
// std::invalid_argument when the normal index triples are not one per
// triangle, and boost::numeric::positive_overflow beyond the 2^31 limits, all
// before any work. Empty points, no triangles, a zero plane normal or a plane
// whose origin or normal is not finite give an empty result. Nothing else is thrown but std::bad_alloc.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/geometry/PositionRegistry.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

class VyaPolygonSlicer
{
public:
    // Where a vertex lies relative to the plane.
    enum PlainSideType {
        OnPlain = 0,    // within the tolerance of the plane
        UnderPlain = 1, // on the side opposite the normal
        OverPlain = 2,  // on the normal's side (or exactly on the plane, outside the tolerance)
    };

    // How a triangle meets the plane, by its corners on the plane (c) and
    // the sides of the others.
    enum TrianglePlainCrossType {
        NoCross = 0,         // c = 0, all on one side
        CrossTwoEdges = 1,   // c = 0, both sides: two edges crossed
        TouchVertex = 2,     // c = 1, the other two on one side
        EdgeOnPlain = 3,     // c = 2
        CrossVertexEdge = 4, // c = 1, one on each side: the opposite edge crossed
        TriangleOnPlain = 5, // c = 3
    };

    // Where a split point lies in one triangle: corner k is position k of
    // the index triple, edge k runs from corner k to corner (k + 1) mod 3.
    enum SplitTriangleType {
        SplitNone = 0,
        SplitVertex0 = 1,
        SplitVertex1 = 2,
        SplitVertex2 = 3,
        SplitEdge01 = 4,
        SplitEdge12 = 5,
        SplitEdge20 = 6,
    };

    // Bit k set: edge k of a triangle is not an outline edge of an on-plane
    // region (0: all three are, 7: none is).
    using UsedEdgeType = unsigned int;

    // A vertex pair, smaller index first.
    struct Edge
    {
        int32_t m_nVertex0 = 0;
        int32_t m_nVertex1 = 0;
    };
    struct CompEdge
    {
        bool operator()(const Edge& a, const Edge& b) const
        {
            return a.m_nVertex0 != b.m_nVertex0 ? a.m_nVertex0 < b.m_nVertex0 : a.m_nVertex1 < b.m_nVertex1;
        }
    };

    // One split point seen from the two triangles that share it; in a chain,
    // triangle 0 is walked through before the point and triangle 1 after it.
    // A missing triangle is kNoIndex with type SplitNone. The point is
    // identified by triangle 0 unless m_type0 is SplitNone.
    struct SplitInfo
    {
        uint64_t m_nTriangle0 = kNoIndex;
        uint64_t m_nTriangle1 = kNoIndex;
        SplitTriangleType m_type0 = SplitNone;
        SplitTriangleType m_type1 = SplitNone;

        friend bool operator==(const SplitInfo&, const SplitInfo&) = default;
    };

    // One output point. m_bRemovable: the point may be dropped where it lies
    // on a straight run. m_bTwoNormals: the triangles on its two sides use
    // different normals; m_normal2 is then the second side's normal
    // (otherwise it is the zero vector).
    struct PointInfo
    {
        ON_3dPoint m_point;
        bool m_bRemovable = false;
        bool m_bTwoNormals = false;
        ON_3dVector m_normal;
        ON_3dVector m_normal2;
    };

    using Polyline = std::pair<std::vector<PointInfo>, bool>; // (points, closed)
    using PolylineArray = std::vector<Polyline>;

    static constexpr uint64_t kNoIndex = ~uint64_t{0};

    // normalTriangles holds one triple of indices into normals per triangle.
    VyaPolygonSlicer(double tolerance, const std::vector<ON_3dPoint>& points,
                     const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles,
                     const std::vector<VyaMeshPrimitive::TriangleIndex>& normalTriangles,
                     const std::vector<ON_3dVector>& normals, const ON_Plane& plane, bool projectNormal);
    // Every triangle uses one zero normal (projection on): all output normals
    // are zero and every point between two triangles is removable.
    VyaPolygonSlicer(double tolerance, const std::vector<ON_3dPoint>& points,
                     const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles, const ON_Plane& plane);
    ~VyaPolygonSlicer();
    VyaPolygonSlicer(const VyaPolygonSlicer&) = delete;
    VyaPolygonSlicer& operator=(const VyaPolygonSlicer&) = delete;

    const PolylineArray& GetPolyline() const { return m_polylines; }

private:
    // Which triangles a walk has passed through (kNoIndex may be marked too).
    class TriangleSet
    {
    public:
        explicit TriangleSet(size_t triangles) : m_marks(triangles, 0) {}
        bool count(uint64_t triangle) const { return triangle < m_marks.size() ? m_marks[triangle] != 0 : m_beyond; }
        void insert(uint64_t triangle)
        {
            if (triangle < m_marks.size())
                m_marks[triangle] = 1;
            else
                m_beyond = true;
        }
        void clear();

    private:
        std::vector<unsigned char> m_marks;
        bool m_beyond = false;
    };

    using Chain = std::vector<SplitInfo>;
    using ChainArray = std::vector<std::pair<Chain, bool>>;
    using ContiguousTriangle = std::pair<uint64_t, SplitTriangleType>;
    using PointIndexPair = std::pair<uint64_t, uint64_t>;

    // The chain positions of the split points registered in the chain being
    // walked, at a vertex (key: the vertex) and on an edge (key: its two
    // vertices), so that a walk that comes back to a point finds where it was.
    struct Registries
    {
        PositionRegistry vertices;
        PositionRegistry edges;
    };

    void Validate() const;
    void Execute();

    // Classification and per-triangle queries.
    void CreatePointSideArray();
    void CreateTrianglePlainCrossTypeMapAndOnPlainTriangleSet();
    PlainSideType PtOnPlane(const ON_3dPoint& point, const ON_Plane& plane) const;
    static ON_3dPoint GetEdgeCrossPoint(const ON_3dPoint& start, const ON_3dVector& direction, const ON_Plane& plane,
                                        bool* crossed = nullptr);
    TrianglePlainCrossType GetTrianglePlainCrossType(uint64_t triangle) const;
    // The crossing type of a triangle the crossing pass walks through
    // (CrossTwoEdges, EdgeOnPlain, CrossVertexEdge); NoCross for every other.
    TrianglePlainCrossType CrossTypeOf(uint64_t triangle) const
    {
        return triangle < m_crossTypes.size() ? static_cast<TrianglePlainCrossType>(m_crossTypes[triangle]) : NoCross;
    }
    bool IsOnPlainTriangle(uint64_t triangle) const
    {
        return triangle < m_onPlainMarks.size() && m_onPlainMarks[triangle] != 0;
    }
    std::pair<SplitTriangleType, SplitTriangleType> GetSplitTriangleTypePair(uint64_t triangle) const;
    SplitTriangleType GetOtherCrossType(uint64_t triangle, SplitTriangleType entry) const;
    PointIndexPair GetUsePointIndexPair(uint64_t triangle, SplitTriangleType type) const;
    ON_3dPoint GetCrossPoint(uint64_t triangle, SplitTriangleType type) const;
    ON_3dVector GetNormalVector(uint64_t triangle, SplitTriangleType type, const ON_3dPoint& point) const;
    bool IsSameSplitPoint(uint64_t triangleA, SplitTriangleType typeA, uint64_t triangleB,
                          SplitTriangleType typeB) const;
    bool HaveSameNormal(const SplitInfo& info) const;
    PolylineArray SplitInfoArrayToSplitPolylineArray(const ChainArray& chains) const;
    static void RemoveMidPoint(bool closed, std::vector<PointInfo>& points);

    // Chaining of split points into polylines.
    void CreateVertexTriMap();
    void CreateSplitLineEdgeSet();
    ChainArray GetSlicePolyline(uint64_t start, TriangleSet& used);
    ChainArray GetSlicePolylineOnPlain(uint64_t start, TriangleSet& used);
    Edge OnPlainEdgeOf(uint64_t triangle) const;
    void AddOnPlainEdge(uint64_t triangle);
    bool IsUsedEdgeTriangle(uint64_t triangle) const;
    bool HasSameOnPlainEdge(uint64_t triangleA, uint64_t triangleB) const;
    UsedEdgeType GetUsedEdge(uint64_t triangle) const;
    static void GetOtherVertexIndex(SplitTriangleType entry, UsedEdgeType used, SplitTriangleType& middle,
                                    SplitTriangleType& exit);
    ContiguousTriangle GetContiguousTriangle(uint64_t triangle, SplitTriangleType type, const TriangleSet& used,
                                             const PointIndexPair& use) const;
    ContiguousTriangle GetContiguousTriangleOnPlain(uint64_t triangle, SplitTriangleType type,
                                                    const TriangleSet& used, uint64_t previous) const;
    SplitTriangleType IsContiguousTriangle(SplitTriangleType type, uint64_t triangleA, uint64_t triangleB) const;
    SplitTriangleType IsContiguousTriangleByEdge(SplitTriangleType type, uint64_t triangleA,
                                                 uint64_t triangleB) const;
    SplitTriangleType IsContiguousTriangleByVertex(SplitTriangleType type, uint64_t triangleA,
                                                   uint64_t triangleB) const;
    int PushInfo(Chain& chain, const SplitInfo& info, Registries& registries) const;
    void CutRoop(int position, SplitInfo& info, Registries& registries, Chain& chain, ChainArray& results) const;
    static void ReverseSplitInfoArray(Chain& chain, Registries& registries);
    size_t WalkStepLimit() const;

    // Small helpers over the referenced arrays.
    uint64_t VertexAt(uint64_t triangle, int corner) const
    {
        return m_pTriangles[static_cast<size_t>(triangle)][static_cast<size_t>(corner % 3)];
    }
    size_t NormalIndexAt(uint64_t triangle, int corner) const
    {
        return m_normalTriangles[static_cast<size_t>(triangle)][static_cast<size_t>(corner % 3)];
    }
    Edge MakeEdge(uint64_t vertexA, uint64_t vertexB) const;
    // The triangles of the two passes that have `vertex` as a corner (once
    // per corner), crossing ones ascending, then on-plane ones ascending.
    std::pair<const uint64_t*, const uint64_t*> TrianglesAt(uint64_t vertex) const;

    // The private form of both public constructors: the normal arrays moved in.
    struct MovedNormals
    {
    };
    VyaPolygonSlicer(MovedNormals, double tolerance, const std::vector<ON_3dPoint>& points,
                     const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles,
                     std::vector<VyaMeshPrimitive::TriangleIndex>&& normalTriangles,
                     std::vector<ON_3dVector>&& normals, const ON_Plane& plane, bool projectNormal);

    const std::vector<ON_3dPoint>& m_pPoints;
    const std::vector<VyaMeshPrimitive::TriangleIndex>& m_pTriangles;
    std::vector<VyaMeshPrimitive::TriangleIndex> m_normalTriangles;
    std::vector<ON_3dVector> m_normals;
    const ON_Plane& m_pPlane;
    bool m_bProjectNormal;
    PolylineArray m_polylines;
    std::vector<PlainSideType> m_pointSides;
    // Per vertex (offsets, one more than the points) the triangles at it.
    std::vector<size_t> m_vertexTriOffsets;
    std::vector<uint64_t> m_vertexTris;
    std::set<Edge, CompEdge> m_onPlainEdges;
    std::set<Edge, CompEdge> m_splitLineEdges;
    // Per triangle its TrianglePlainCrossType as CrossTypeOf gives it, and
    // the crossing pass's triangles ascending.
    std::vector<unsigned char> m_crossTypes;
    std::vector<uint64_t> m_crossingTriangles;
    // Per triangle whether it lies in the plane, and those ascending.
    std::vector<unsigned char> m_onPlainMarks;
    std::vector<uint64_t> m_onPlainTriangles;
    double m_dTolerance;
};

} // namespace Vy
