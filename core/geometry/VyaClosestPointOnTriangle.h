#pragma once
// VyaClosestPointOnTriangle: the point of triangle (a, b, c) nearest to p, the
// distance kernel of every point-to-mesh measurement.
//
// The triangle is searched region by region (the three corners, the three
// edges, the interior) with exact comparisons; a point on the border of two
// regions goes to the region tested first (corner a, corner b, edge ab,
// corner c, edge ca, edge bc, interior). When `relation` is not null it
// receives the region of the result; when `parameters` is not null it
// receives (s, t) with result = a + s (b - a) + t (c - a).
//
// A thin triangle (IsThinTriangle: no area, two corners equal, three corners
// on a line, or a height over its longest side below kThinTriangle of that
// side) is measured as its three sides: the edge and interior regions are
// told apart by differences of products that cancel for such a triangle, and
// the walk picked a wrong edge (or a zero-length one) up to the triangle's
// whole length too far. Its sides are nearer to any point than the triangle
// by at most that height. Among equally near sides edge ab comes before edge
// ca before edge bc; the end of a side is a corner. A triangle whose corners
// are all equal returns that corner. A point or corner with a NaN coordinate
// gives a NaN point.
//
// Pure functions: any thread, never throw. Inline: distance searches run
// them in their inner loops (with null outputs they reduce to the walk).

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/geometry/PointRelation.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// The height over the longest side, relative to that side, below which a
// triangle is measured as its sides. For a point close to such a triangle
// (a millionth of its size) the walk's error grows as the triangle thins,
// 1e-8 of the size at this height and 3e-6 at a third of it, while the
// sides' error is the height itself: here both stay within 1e-7 of the size.
constexpr double kThinTriangle = 1e-7;

// Whether the triangle with sides ab and ac is thin in the sense above:
// |ab x ac| = L h for the longest side L and the height h over it.
inline bool IsThinTriangle(const ON_3dVector& ab, const ON_3dVector& ac)
{
    const ON_3dVector bc = ac - ab;
    const ON_3dVector n = ON_CrossProduct(ab, ac);
    const double longest2 = std::max({ab * ab, ac * ac, bc * bc});
    return n * n <= (kThinTriangle * kThinTriangle) * longest2 * longest2;
}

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

// The Voronoi-region walk after Ericson, Real-Time Collision Detection, 5.1.5.
// kMayBeThin: test for a thin triangle once the corners a and b are passed
// (their tests hold for any triangle); without it the caller has found the
// triangle not thin.
template <bool kMayBeThin>
ON_3dPoint Walk(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c,
                PointRelation* relation, std::pair<double, double>* parameters);

} // namespace ClosestPointDetail

// The point of the triangle's sides nearest to p, as described above.
inline ON_3dPoint ClosestPointOnTriangleSides(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                              const ON_3dPoint& c, PointRelation* relation,
                                              std::pair<double, double>* parameters)
{
    using ClosestPointDetail::Answer;
    struct Side
    {
        const ON_3dPoint& from;
        const ON_3dPoint& to;
        PointRelation edge, start, end;
    };
    // In the walk's order of the edges: ab, ca, bc.
    const Side sides[3] = {
        {a, b, PointRelation::OnEdge01, PointRelation::OnVertex0, PointRelation::OnVertex1},
        {c, a, PointRelation::OnEdge20, PointRelation::OnVertex2, PointRelation::OnVertex0},
        {b, c, PointRelation::OnEdge12, PointRelation::OnVertex1, PointRelation::OnVertex2},
    };
    int best = 0;
    double bestS = 0.0;
    double best2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        const ON_3dVector along = sides[i].to - sides[i].from;
        const double length2 = along * along;
        // A zero-length side is its start corner, which another side ends at.
        const double s = length2 > 0.0 ? std::clamp(((p - sides[i].from) * along) / length2, 0.0, 1.0) : 0.0;
        const ON_3dVector offset = p - (sides[i].from + s * along);
        const double distance2 = offset * offset;
        if (i == 0 || distance2 < best2) {
            best = i;
            bestS = s;
            best2 = distance2;
        }
    }
    if (std::isnan(best2)) {
        // A NaN coordinate: no point, as the walk answers.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return Answer(ON_3dPoint(nan, nan, nan), PointRelation::Inside, nan, nan, relation, parameters);
    }
    const Side& side = sides[best];
    const double s = bestS;
    if (s == 0.0 || s == 1.0) {
        const PointRelation corner = s == 0.0 ? side.start : side.end;
        const int k = static_cast<int>(corner) - static_cast<int>(PointRelation::OnVertex0);
        return Answer(s == 0.0 ? side.from : side.to, corner, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, relation,
                      parameters);
    }
    const ON_3dPoint point = side.from + s * (side.to - side.from);
    switch (best) {
    case 0:
        return Answer(point, side.edge, s, 0.0, relation, parameters);
    case 1:
        return Answer(point, side.edge, 0.0, 1.0 - s, relation, parameters);
    default:
        return Answer(point, side.edge, 1.0 - s, s, relation, parameters);
    }
}

// The point of any triangle nearest to p.
inline ON_3dPoint VyaClosestPointOnTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                            const ON_3dPoint& c, PointRelation* relation,
                                            std::pair<double, double>* parameters)
{
    return ClosestPointDetail::Walk<true>(p, a, b, c, relation, parameters);
}

// The same for a triangle that IsThinTriangle(b - a, c - a) has found not
// thin, without testing it again: for searches that measure each triangle
// once and then many points against it.
inline ON_3dPoint ClosestPointOnTriangleWithArea(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                                 const ON_3dPoint& c, PointRelation* relation,
                                                 std::pair<double, double>* parameters)
{
    return ClosestPointDetail::Walk<false>(p, a, b, c, relation, parameters);
}

template <bool kMayBeThin>
ON_3dPoint ClosestPointDetail::Walk(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c,
                                    PointRelation* relation, std::pair<double, double>* parameters)
{
    const ON_3dVector ab = b - a;
    const ON_3dVector ac = c - a;

    const ON_3dVector ap = p - a;
    const double d1 = ab * ap;
    const double d2 = ac * ap;
    if (d1 <= 0.0 && d2 <= 0.0)
        return Answer(a, PointRelation::OnVertex0, 0.0, 0.0, relation, parameters);

    const ON_3dVector bp = p - b;
    const double d3 = ab * bp;
    const double d4 = ac * bp;
    if (d3 >= 0.0 && d4 <= d3)
        return Answer(b, PointRelation::OnVertex1, 1.0, 0.0, relation, parameters);

    if constexpr (kMayBeThin) {
        if (IsThinTriangle(ab, ac))
            return ClosestPointOnTriangleSides(p, a, b, c, relation, parameters);
    }

    // The 0.5 guards below keep a division by zero out where rounding makes
    // two values of a short edge equal.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
    {
        const double v = d1 == d3 ? 0.5 : d1 / (d1 - d3);
        return Answer(a + v * ab, PointRelation::OnEdge01, v, 0.0, relation, parameters);
    }

    const ON_3dVector cp = p - c;
    const double d5 = ab * cp;
    const double d6 = ac * cp;
    if (d6 >= 0.0 && d5 <= d6)
        return Answer(c, PointRelation::OnVertex2, 0.0, 1.0, relation, parameters);

    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
    {
        const double w = d2 == d6 ? 0.5 : d2 / (d2 - d6);
        return Answer(a + w * ac, PointRelation::OnEdge20, 0.0, w, relation, parameters);
    }

    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
    {
        const double w = (d3 == d4 && d5 == d6) ? 0.5 : (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return Answer(b + w * (c - b), PointRelation::OnEdge12, 1.0 - w, w, relation, parameters);
    }

    const double denominator = 1.0 / (va + vb + vc);
    const double v = vb * denominator;
    const double w = vc * denominator;
    return Answer(a + v * ab + w * ac, PointRelation::Inside, v, w, relation, parameters);
}

// |p - q|, NaN when either has a NaN coordinate. ON_3dPoint::DistanceTo, as
// openNURBS's, reads the length of a vector with a NaN component as 0, which
// would put a point without position on every triangle it is measured to.
inline double DistanceOrNaN(const ON_3dPoint& p, const ON_3dPoint& q)
{
    const ON_3dVector offset = p - q;
    if (std::isnan(offset.x) || std::isnan(offset.y) || std::isnan(offset.z))
        return std::numeric_limits<double>::quiet_NaN();
    return offset.Length();
}

// The distance from p to triangle (a, b, c); NaN when p or a corner has a
// NaN coordinate, so that a search never takes it for a nearest one.
inline double VyaDistanceToTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    return DistanceOrNaN(p, VyaClosestPointOnTriangle(p, a, b, c, nullptr, nullptr));
}

} // namespace Vy
