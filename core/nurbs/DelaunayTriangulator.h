// Constrained Delaunay triangulation of points in a parameter plane, with
// constraint segments that bound the region to keep; the B-rep tessellation
// triangulates trimmed faces with it, and the polygon conversions split faces
// of more than three vertices with it.
//
// Not built yet: constructing a triangulator works, but Triangulate and
// RetrieveTriangles raise std::logic_error "constrained Delaunay
// triangulation is not built yet" rather than report a triangulation they
// cannot compute.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

namespace Vy::DelaunayTriangulator {

// One input point; the tag is copied into the vertex made for it (vertices
// the triangulator adds itself get 0).
struct Point
{
    ON_2dPoint m_point;
    uint64_t m_nTag = 0;
};

// A segment from point m_nStart to point m_nEnd (positions in the point
// list). Pass 0 is inserted before the others; a non-zero flag marks the
// segment as boundary of the region to keep.
struct Constraint
{
    uint64_t m_nStart = 0;
    uint64_t m_nEnd = 0;
    uint64_t m_nFlag = 0;
    uint64_t m_nPass = 0;
};

// Output records, by index into the lists RetrieveTriangles fills.
struct TriangleFace
{
    int32_t m_nHalfEdge = 0; // first half edge of the triangle
};

struct TriangleHalfEdge
{
    int32_t m_nVertex = 0;   // start vertex
    int32_t m_nTwin = -1;
    int32_t m_nFace = 0;
    int32_t m_nNext = 0;     // next half edge of the triangle
    int32_t m_nPrev = 0;
};

struct TriangleVertex
{
    ON_2dPoint m_point;
    uint64_t m_nTag = 0;     // the caller's tag, 0 for a vertex the triangulator added
    int32_t m_nHalfEdge = 0;
};

// The constraint segments as they ended up in the triangulation; its fields
// come with the triangulator.
struct ConstraintOutput
{
};

class DelaunayTriangulator
{
public:
    DelaunayTriangulator(bool, bool);
    virtual ~DelaunayTriangulator();
    DelaunayTriangulator(const DelaunayTriangulator&) = delete;
    DelaunayTriangulator& operator=(const DelaunayTriangulator&) = delete;

    // Triangulates the points and inserts the constraints; false on failure.
    bool Triangulate(const std::vector<Point>& points, const std::vector<Constraint>& constraints);
    // The triangles of the last triangulation inside the region bounded by
    // the flagged constraints, with their half edges and vertices.
    void RetrieveTriangles(std::vector<TriangleFace>& faces, std::vector<TriangleHalfEdge>& halfEdges,
                           std::vector<TriangleVertex>& vertices, std::vector<ConstraintOutput>& constraints) const;
};

} // namespace Vy::DelaunayTriangulator
