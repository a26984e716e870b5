// Thinning of a dense 3-D polyline (a tessellated trim edge or curve) to the
// points that hold its shape within a tolerance, tightening the tolerance
// when the thinned polyline loses too much length or, for a closed one, too
// much swept area.
//
// Pure function; any thread; nothing throws except std::bad_alloc.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// Fills kept with the indices of the points to keep, increasing, always the
// first and the last; every point left out lies within the tolerance of the
// segment between the kept points around it (so the thinned polyline stays
// within the tolerance of the whole input polyline). lengthRatio and areaRatio (each in [0, 1]) are the
// fractions of the polyline's length and, for a closed polyline (its ends
// within the tolerance of each other, more than three points), of its swept
// area sum |p_i x p_i+1| that the result may lose; 1 switches a criterion
// off. While a criterion fails the tolerance is halved, at most 30 times.
// kept is empty for fewer than two points, a ratio outside [0, 1] or a
// tolerance that is negative or NaN.
void ApproximatePolyline(double tolerance, const std::vector<ON_3dPoint>& points, std::vector<std::size_t>& kept,
                         double lengthRatio, double areaRatio);

} // namespace Vy
