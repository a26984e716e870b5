#pragma once
// The two planar shape operations of the simulation commands, on closed
// loops of 2-D points (the last point joins the first).
//
// BuildEnvelopeLoop2D rounds the corners of a loop with arcs of radius 1
// inside it (whichever way the loop runs);
// ExpandLoop2D lets a shape grow along its radial directions like a
// membrane inside an obstacle loop. ReadLoop2D reads the loop file of the
// commands. Pure functions of their arguments: any thread may call them,
// the expansion runs its loops over the points in parallel (OpenMP) and its
// result does not depend on the number of threads.

#include <iosfwd>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

// The step observer of ExpandLoop2D.
class CallbackOnStep
{
public:
    virtual ~CallbackOnStep() = default;
    // The shape after `step` steps (0: the initial shape).
    virtual void OnStep(const std::vector<ON_2dPoint>& shape, int step) = 0;
};

// `count` points on the circle of the radius about the origin, point i at
// angle 2πi/count (the first on +x, counter-clockwise): the start of the
// expansions.
std::vector<ON_2dPoint> MakeStartCircle(int count, double radius);

// The loop file: a count n, then x, y and z of n points (z is ignored), as
// white-space separated tokens. std::runtime_error when the count is not a
// positive integer, a coordinate is missing, not a number or not finite;
// nothing is reserved from the count before its points have been read.
std::vector<ON_2dPoint> ReadLoop2D(std::istream& in);

// One rounded corner of the envelope: the feet of the perpendiculars from
// the arc's centre on the incoming and the outgoing edge (as parameters t1
// along the incoming edge from its start, t2 along the outgoing edge from
// the corner, and as points), the centre, and the arc of `radius` from the
// incoming foot over `sweep` radians (positive: counter-clockwise, the turn
// of the corner) starting at angle `start` seen from the centre. A corner
// that turns away from the loop's inside stays sharp: both feet, the centre
// and the arc are the corner itself (t1 1, t2 0, radius and sweep 0).
struct EnvelopeCorner2D
{
    size_t corner = 0; // index in the loop as cleaned (below)
    double t1 = 0.0;
    ON_2dPoint incoming;
    double t2 = 0.0;
    ON_2dPoint outgoing;
    ON_2dPoint centre;
    double radius = 0.0;
    double start = 0.0;
    double sweep = 0.0;
};

// The rounded corners of the loop, radius `radius`, on the loop's inside:
// the left of its edges when it runs counter-clockwise (positive area),
// the right when it runs clockwise. The loop is cleaned
// first: a point equal to the one before it, or where the loop goes on in
// a straight line or turns straight back, is no corner and is left out (in
// passes until none is left). A corner whose arc ends beyond the start of
// the next corner's arc on their common edge is removed, in passes until
// no such pair is left or two corners remain. std::invalid_argument when
// fewer than three corners remain after cleaning, a point is not finite or
// the radius is not positive.
std::vector<EnvelopeCorner2D> BuildEnvelopeCorners2D(const std::vector<ON_2dPoint>& loop, double radius);

// Points per rounded corner in the envelope: the incoming foot, 98 points
// inside the arc, the outgoing foot.
inline constexpr size_t kEnvelopeArcPoints = 100;

// The envelope of radius 1: for each corner of BuildEnvelopeCorners2D in
// order its kEnvelopeArcPoints arc points. Throws as that function.
std::vector<ON_2dPoint> BuildEnvelopeLoop2D(const std::vector<ON_2dPoint>& loop);

// The expansion of `initial` (n points) inside the closed `obstacle`: point
// i moves from its place along the radial direction (cos 2πi/n, sin 2πi/n)
// in steps. Every step moves all free points by the same travel: as far as
// the nearest hit of a free point's ray with the obstacle, or less (found
// by bisection to 0.01) when an edge next to a free point would become
// longer than 1.05 times the mean edge length. After a step a point within
// 0.01 of its hit is placed exactly on the obstacle and stops; a point next
// to such an over-long edge stops where it is; when no free ray meets the
// obstacle every point stops. The result has n points in the order of
// `initial`. The observer, when given, sees the initial shape as step 0 and
// the shape after each step with its number.
std::vector<ON_2dPoint> ExpandLoop2D(const std::vector<ON_2dPoint>& obstacle, const std::vector<ON_2dPoint>& initial,
                                     CallbackOnStep* observer);
