#pragma once
// TestTriangleIntersection: whether two triangles in space cross, only touch,
// or lie apart; the exact test behind the collision engine.
//
// The triangles' planes meet in a line; each triangle covers an interval of
// that line, and the triangles cross when the intervals overlap. Corners that
// lie (within the tolerance) in the other triangle's plane are decided
// separately by segment crossings in that plane and point-in-triangle tests.
//
// Result codes (also of ClassifyPointInTriangle): 0 apart / outside,
// 1 crossing / strictly inside, 2 touching only / on the border.
//
// The tolerance is one absolute number, compared alike with distances, with
// lengths of cross products and with dot products; it is not scaled with the
// triangles' size. A degenerate triangle (zero area) never intersects
// anything. Pure functions: any thread, no allocation, nothing thrown.

#include <array>

#include "platform/opennurbs/ON_Point.h"

// Tolerance the collision engine uses.
inline constexpr double kTriangleIntersectionTolerance = 1e-5;

// 0, 1 or 2 as above for triangle A (a0, a1, a2) and triangle B (b0, b1, b2).
// Where an end of either triangle's interval sits on a corner lying in the
// other plane, that interval is narrowed by the tolerance, so that a corner
// touching the other triangle's border is a touch in either order.
int TestTriangleIntersection(const ON_3dPoint& a0, const ON_3dPoint& a1, const ON_3dPoint& a2,
                             const ON_3dPoint& b0, const ON_3dPoint& b1, const ON_3dPoint& b2,
                             double tolerance = kTriangleIntersectionTolerance);

// Whether the triangle has no area for the test (its sides' cross product
// has no direction): the test gives 0 for it against any triangle.
bool HasNoArea(const ON_3dPoint& a0, const ON_3dPoint& a1, const ON_3dPoint& a2);

// Triangle A of the test, with what the test derives from A alone (its unit
// normal and plane offset) computed once, for a triangle tested against many.
class PreparedTriangle
{
public:
    PreparedTriangle(const ON_3dPoint& a0, const ON_3dPoint& a1, const ON_3dPoint& a2);

    const ON_3dPoint& Corner(int k) const { return m_corners[k]; }

private:
    friend int TestTriangleIntersection(const PreparedTriangle& a, const PreparedTriangle& b, double tolerance);

    std::array<ON_3dPoint, 3> m_corners;
    ON_3dVector m_normal;   // unit; unset for a degenerate triangle
    double m_offset = 0.0;  // m_normal . a0
    bool m_degenerate = false;
};

// The same answer as the test of (a0, a1, a2) that `a` was prepared from.
int TestTriangleIntersection(const PreparedTriangle& a, const ON_3dPoint& b0, const ON_3dPoint& b1,
                             const ON_3dPoint& b2, double tolerance = kTriangleIntersectionTolerance);
// The same answer for two prepared triangles (B prepared from b0, b1, b2).
int TestTriangleIntersection(const PreparedTriangle& a, const PreparedTriangle& b,
                             double tolerance = kTriangleIntersectionTolerance);

// A cheap exact answer for neighbours in a flat sheet normal to an axis (what
// marching cubes makes of a flat face): true when the boxes of two triangles'
// corners (lo and hi per axis) are both flat along one axis, at the same
// coordinate (every corner of both has it), meet at most in their border
// along another axis (one box's high end at or below the other's low end),
// and lie within kFlatPairReach of the origin. TestTriangleIntersection then
// gives no crossing (1) for the two, in either order: their corners lie in
// each other's plane exactly, so only the segment and point tests in that
// plane can find one, and those find none between triangles on the two sides
// of a line (at this reach the rounding of their products stays far below
// the tolerance). False when this cannot tell; then the test must be run.
inline constexpr double kFlatPairReach = 4096.0;
bool FlatPairCannotCross(const double (&loA)[3], const double (&hiA)[3], const double (&loB)[3],
                         const double (&hiB)[3]);

// True when the segments p0-p1 and q0-q1, taken to lie in one plane, cross
// strictly inside both (touching, collinear overlap and an end on the other
// segment do not count). They are projected along the largest component of
// (p1 - p0) x (q0 - p0).
bool CoplanarSegmentsCross(const ON_3dPoint& p0, const ON_3dPoint& p1, const ON_3dPoint& q0,
                           const ON_3dPoint& q1, double tolerance);

// The same test in the plane. When true, *t receives the crossing's parameter
// along p0-p1 and *x the crossing point (either may be null); when false they
// are not written.
bool SegmentsCross2D(const ON_2dPoint& p0, const ON_2dPoint& p1, const ON_2dPoint& q0, const ON_2dPoint& q1,
                     double* t, ON_2dPoint* x, double tolerance);

// Where p lies relative to triangle (a, b, c), p taken to lie in its plane:
// 2 within the tolerance of a corner or over an edge, 1 inside, 0 outside.
int ClassifyPointInTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c,
                            double tolerance);

// True when p projects onto the segment a-b, its ends widened by the
// tolerance (measured on the dot product (p - a) . (b - a)).
bool IsPointOverSegment(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, double tolerance);
