#pragma once
// Exact orientation and in-circle signs for points of the plane, and the
// orientation of four points in space.
//
// Each test first evaluates its determinant in double precision and accepts
// the sign when the value exceeds a static error bound proportional to the
// magnitudes of its terms (Shewchuk's bounds for the "stage A" filter); when
// the sign is uncertain, the determinant is evaluated again in exact rational
// arithmetic. The answers are exact for every finite input, so callers never
// see two tests contradict each other. Non-finite coordinates are the
// caller's to refuse; one that reaches a test throws std::invalid_argument
// ("coordinate is not finite").
//
// Pure functions; any thread.

#include "platform/opennurbs/ON_Point.h"

namespace Vy::RobustPredicates {

// +1 when c lies to the left of the directed line a->b (a, b, c counter-
// clockwise), -1 to the right, 0 when the three points are collinear.
int Orient2d(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c);

// For a, b, c counter-clockwise: +1 when d lies strictly inside their
// circumcircle, -1 strictly outside, 0 on it. (The sign flips for a
// clockwise triangle.)
int InCircle(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c, const ON_2dPoint& d);

// The sign of det[a - d; b - d; c - d]: +1 when d lies below the plane
// through a, b, c (a, b, c counter-clockwise seen from above, that is
// behind their normal (b - a) x (c - a)), -1 above it, 0 when the four
// points lie in one plane.
int Orient3d(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, const ON_3dPoint& d);

// How often the exact stage has run on this thread since it started, for
// tests and benchmarks that check the filter does its work.
unsigned long long ExactEvaluationCount();

} // namespace Vy::RobustPredicates
