/*
 * Builds a sphere as a rational biquadratic surface, sweeping a pole-to-pole half circle around a
 * full circle of longitude. The first and last control columns coincide at the seam, and the
 * bottom and top rows each collapse to a pole.
 */
#include "core/geometry/SphereNurbsForm.h"

#include <cmath>

namespace Vy {

ON_NurbsSurface SphereNurbsForm(const ON_3dPoint& centre, double radius)
{
    ON_NurbsSurface surface(3, true, 3, 3, 9, 5);
    // Parameters are angles in radians, and doubled knots separate the quarter arcs. opennurbs
    // omits one knot at each end, so the count is 3 + 9 - 2 = 10.
    const double sKnots[10] = {0.0, 0.0, 0.5 * ON_PI, 0.5 * ON_PI, ON_PI, ON_PI, 1.5 * ON_PI, 1.5 * ON_PI,
                               2.0 * ON_PI, 2.0 * ON_PI};
    const double tKnots[6] = {-0.5 * ON_PI, -0.5 * ON_PI, 0.0, 0.0, 0.5 * ON_PI, 0.5 * ON_PI};
    for (int k = 0; k < 10; ++k)
        surface.SetKnot(0, k, sKnots[k]);
    for (int k = 0; k < 6; ++k)
        surface.SetKnot(1, k, tKnots[k]);

    const ON_3dVector x(radius, 0.0, 0.0), y(0.0, radius, 0.0), z(0.0, 0.0, radius);
    // The square around the equator: corners at the odd places.
    const ON_3dPoint ring[9] = {centre + x,     centre + x + y, centre + y,     centre - x + y, centre - x,
                                centre - x - y, centre - y,     centre + x - y, centre + x};
    // Cosine of 45 degrees, half a quarter arc; this middle weight makes each quadratic span
    // circular.
    const double w = 1.0 / std::sqrt(2.0);
    for (int i = 0; i < 9; ++i)
    {
        const double corner = (i % 2) ? w : 1.0;     // weight of the longitude arc
        const ON_3dPoint column[5] = {centre - z, ring[i] - z, ring[i], ring[i] + z, centre + z};
        const double weights[5] = {1.0, w, 1.0, w, 1.0}; // weights of the latitude arc
        for (int j = 0; j < 5; ++j)
        {
            const double wij = corner * weights[j];
            const ON_3dPoint& p = column[j];
            surface.SetCV(i, j, ON_4dPoint(p.x * wij, p.y * wij, p.z * wij, wij));
        }
    }
    return surface;
}

} // namespace Vy
