#pragma once
// VyaClosestPointOnTriangle: the point of triangle (a, b, c) nearest to p, the
// distance kernel of every point-to-mesh measurement.
//
// The triangle is searched region by region (the three corners, the three
// edges, the interior) with exact comparisons; a point on the border of two
// regions goes to the region tested first (corner a, corner b, edge ab,
// corner c, edge ca, edge bc, interior). When `relation` is not null it
// receives the region of the result; when `parameters` is not null it
// receives (s, t) with result = a + s (b - a) + t (c - a). A zero-length
// edge takes the parameter 0.5 along itself; a triangle whose corners are all
// equal returns that corner. Pure function: any thread, never throws.
// Inline: distance searches run it in their inner loops (with null outputs
// it reduces to the walk itself).

#include <utility>

#include "core/geometry/PointRelation.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

namespace ClosestPointDetail {

inline ON_3dPoint Answer(const ON_3dPoint& point, PointRelation region, double s, double t, PointRelation* relation,
                         std::pair<double, double>* parameters)
{
    if (relation)
        *relation = region;
    if (parameters)
        *parameters = {s, t};
    return point;
}

} // namespace ClosestPointDetail

// Voronoi-region walk after Ericson, Real-Time Collision Detection, 5.1.5,
// with the edge parameters guarded against zero-length edges.
inline ON_3dPoint VyaClosestPointOnTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                            const ON_3dPoint& c, PointRelation* relation,
                                            std::pair<double, double>* parameters)
{
    const ON_3dVector ab = b - a;
    const ON_3dVector ac = c - a;

    const ON_3dVector ap = p - a;
    const double d1 = ab * ap;
    const double d2 = ac * ap;
    if (d1 <= 0.0 && d2 <= 0.0)
        return ClosestPointDetail::Answer(a, PointRelation::OnVertex0, 0.0, 0.0, relation, parameters);

    const ON_3dVector bp = p - b;
    const double d3 = ab * bp;
    const double d4 = ac * bp;
    if (d3 >= 0.0 && d4 <= d3)
        return ClosestPointDetail::Answer(b, PointRelation::OnVertex1, 1.0, 0.0, relation, parameters);

    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
    {
        const double v = d1 == d3 ? 0.5 : d1 / (d1 - d3);
        return ClosestPointDetail::Answer(a + v * ab, PointRelation::OnEdge01, v, 0.0, relation, parameters);
    }

    const ON_3dVector cp = p - c;
    const double d5 = ab * cp;
    const double d6 = ac * cp;
    if (d6 >= 0.0 && d5 <= d6)
        return ClosestPointDetail::Answer(c, PointRelation::OnVertex2, 0.0, 1.0, relation, parameters);

    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
    {
        const double w = d2 == d6 ? 0.5 : d2 / (d2 - d6);
        return ClosestPointDetail::Answer(a + w * ac, PointRelation::OnEdge20, 0.0, w, relation, parameters);
    }

    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
    {
        const double w = (d3 == d4 && d5 == d6) ? 0.5 : (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return ClosestPointDetail::Answer(b + w * (c - b), PointRelation::OnEdge12, 1.0 - w, w, relation, parameters);
    }

    const double denominator = 1.0 / (va + vb + vc);
    const double v = vb * denominator;
    const double w = vc * denominator;
    return ClosestPointDetail::Answer(a + v * ab + w * ac, PointRelation::Inside, v, w, relation, parameters);
}

} // namespace Vy
