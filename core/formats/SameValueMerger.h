#pragma once
// SameValueMerger<T>: turns one per-vertex array and the triangles that
// number into it into the array of its distinct values and triangles that
// number into those.
//
// values holds each distinct input value once, in ascending order; triangles
// is a new copy of the input triangles (same order, none removed) with every
// corner renumbered into values. Values are merged only when exactly equal:
// points and vectors coordinate by coordinate in dictionary order (x, then
// y, then z), colours by their packed 32-bit value (alpha included). Positive
// and negative zero are equal; NaN sorts after every number and all NaNs are
// one value, so scans that carry NaN positions merge safely. Of a group of
// equal values the one that came first in the input represents it, so the
// result does not depend on the sort or the number of threads.
//
// The work is done in the constructor (OpenMP loops, a parallel sort above
// 2048 values). std::invalid_argument when a triangle corner is not below
// the number of input values. Instances: ON_3dPoint, ON_3dVector,
// ON_3fPoint, ON_3fVector, ON_Color.

#include <vector>

#include <boost/shared_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

template <class T>
class SameValueMerger
{
public:
    using TriangleArray = std::vector<VyaMeshPrimitive::TriangleIndex>;

    SameValueMerger(const std::vector<T>& input, boost::shared_ptr<const TriangleArray> triangles);

    std::vector<T> values;
    boost::shared_ptr<TriangleArray> triangles;
};

} // namespace Vy
