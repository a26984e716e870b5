/*
 * Both functions throw std::logic_error unconditionally, without reading an argument or writing an
 * output.
 */
#include "core/nurbs/BezierNearestPoint.h"

#include <stdexcept>

namespace Vy {

// The exception leaves the caller's t and nearest as they were; false is never returned.
bool CalcNearestPointOnLinierBezierCurve(double, const ON_3dPoint&,
                                         const boost::container::small_vector<ON_4dPoint, 32>&, double&,
                                         ON_3dPoint&)
{
    throw std::logic_error("Bezier curve nearest-point refinement is not built yet");
}

void CalcPointNormal(const ON_BezierSurface*, const ON_2dPoint&, ON_3dPoint*, ON_3dVector*, ON_3dVector*,
                     ON_3dVector*)
{
    throw std::logic_error("Bezier surface evaluation is not built yet");
}

} // namespace Vy
