#pragma once
// Two planar helpers of the expansion simulation, applied per point inside
// its parallel loops. Pure functions: any thread may call them at once.

#include <vector>

#include "platform/opennurbs/ON_Point.h"

// What IntersectRayWithSegments2D answers when the ray meets no segment.
inline constexpr double kNoRayHit = 1e23;

// The ray parameter t of the nearest hit (point origin + t direction) of the
// ray with the segments starts[i] .. starts[i] + edges[i], both ends of a
// segment and the ray's origin included (an end also when the segment's
// parameter rounds past it by the rounding of its computation, so that a ray
// through a corner of a closed loop hits it); kNoRayHit without a hit. A segment
// parallel to the ray (|edge x direction| < 1e-10) is never hit, even when it
// lies on the ray; of equal parameters the first segment's stands.
// std::invalid_argument when there are fewer starts than edges.
double IntersectRayWithSegments2D(const std::vector<ON_2dPoint>& starts, const std::vector<ON_2dVector>& edges,
                                  const ON_2dPoint& origin, const ON_2dVector& direction);

// The point moved by direction x distance, or the point itself when keep.
ON_2dPoint OffsetPoint2D(const double& distance, const ON_2dPoint& point, const ON_2dVector& direction, bool keep);
