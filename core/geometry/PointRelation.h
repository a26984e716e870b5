#pragma once
// PointRelation: where a point lies relative to a triangle (a, b, c): off it,
// in its interior, on one of its corners or on one of its edges. Closest-point
// queries answer every value but Outside; the 2-D relation queries answer
// Outside as well. The numbers are part of the interface.

namespace Vy {

enum class PointRelation : int {
    Outside = 0,   // not on the triangle
    Inside = 1,    // interior
    OnVertex0 = 2, // corner a
    OnVertex1 = 3, // corner b
    OnVertex2 = 4, // corner c
    OnEdge01 = 5,  // edge a-b
    OnEdge12 = 6,  // edge b-c
    OnEdge20 = 7,  // edge c-a
};

} // namespace Vy
