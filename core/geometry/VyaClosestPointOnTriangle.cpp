/*
 * Finds the nearest point by testing the triangle's regions in a fixed order and returning at the
 * first match, so the later tests rely on the earlier ones having failed. Dot products of the
 * sides ab and ac with the offsets from the corners decide the corner regions, and differences of
 * their products decide the edges. What is left is the interior. Results leave through Answer,
 * which fills the optional outputs.
 */
#include "core/geometry/VyaClosestPointOnTriangle.h"

namespace Vy {

namespace {

ON_3dPoint Answer(const ON_3dPoint& point, PointRelation region, double s, double t, PointRelation* relation,
                  std::pair<double, double>* parameters)
{
    if (relation)
        *relation = region;
    if (parameters)
        *parameters = {s, t};
    return point;
}

} // namespace

// Voronoi-region walk after Ericson, Real-Time Collision Detection, 5.1.5,
// with the edge parameters guarded against zero-length edges.
ON_3dPoint VyaClosestPointOnTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                     const ON_3dPoint& c, PointRelation* relation,
                                     std::pair<double, double>* parameters)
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

    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
    {
        // d1 - d3 is the squared length of ab. Under the test above the two are equal only when
        // both are 0, and the division would be 0 / 0.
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
        // The point equals a + (1 - w) ab + w ac, hence the parameter pair.
        return Answer(b + w * (c - b), PointRelation::OnEdge12, 1.0 - w, w, relation, parameters);
    }

    // va, vb and vc are the unscaled weights of a, b and c. For a = (0,0,0), b = (4,0,0), c =
    // (0,4,0) and p = (1,1,5) they are 128, 64 and 64, so v = w = 0.25 and the result is (1,1,0).
    const double denominator = 1.0 / (va + vb + vc);
    const double v = vb * denominator;
    const double w = vc * denominator;
    return Answer(a + v * ab + w * ac, PointRelation::Inside, v, w, relation, parameters);
}

} // namespace Vy
