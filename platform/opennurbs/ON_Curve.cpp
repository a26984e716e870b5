#include "platform/opennurbs/ON_Curve.h"

#include "platform/opennurbs/ON_BoundingBox.h"

#include <algorithm>
#include <cmath>
#include <vector>

// openNURBS's class id of ON_Curve.
ON_VIRTUAL_OBJECT_IMPLEMENT(ON_Curve, ON_Geometry, "4ED7D4D7-E947-11d3-BFE5-0010830122F0")

bool ON_Curve::PointsAreCoincident(const ON_3dPoint& a, const ON_3dPoint& b)
{
    for (int i = 0; i < 3; ++i) {
        const double scale = std::max({1.0, std::fabs(a[i]), std::fabs(b[i])});
        if (!(std::fabs(a[i] - b[i]) <= ON_ZERO_TOLERANCE * scale))
            return false;
    }
    return true;
}

ON_Curve* ON_Curve::DuplicateCurve() const
{
    // The copy has the dynamic type of *this, so the cast cannot fail.
    return static_cast<ON_Curve*>(Duplicate());
}

bool ON_Curve::SetDomain(double, double)
{
    return false;
}

bool ON_Curve::GetDomain(double* t0, double* t1) const
{
    const ON_Interval d = Domain();
    if (t0)
        *t0 = d[0];
    if (t1)
        *t1 = d[1];
    return d.IsIncreasing();
}

bool ON_Curve::IsClosed() const
{
    const ON_Interval d = Domain();
    if (!d.IsIncreasing())
        return false;
    ON_3dPoint start, end, a, b;
    if (!EvPoint(d[0], start, 1) || !EvPoint(d[1], end, -1) || !PointsAreCoincident(start, end))
        return false;
    // A curve that never leaves its start point is a point, not a loop.
    if (!EvPoint(d.ParameterAt(1.0 / 3.0), a) || !EvPoint(d.ParameterAt(2.0 / 3.0), b))
        return false;
    return !PointsAreCoincident(start, a) && !PointsAreCoincident(start, b);
}

bool ON_Curve::EvaluateRows(double t, int der_count, ON_3dVector* rows, int side, int* hint) const
{
    const int dim = Dimension();
    if (dim < 1 || der_count < 0 || !rows)
        return false;
    const std::size_t n = static_cast<std::size_t>(der_count + 1) * static_cast<std::size_t>(dim);
    double local[12] = {};
    std::vector<double> heap;
    double* v = local;
    if (n > std::size(local)) {
        heap.assign(n, 0.0);
        v = heap.data();
    }
    if (!Evaluate(t, der_count, dim, v, side, hint))
        return false;
    for (int k = 0; k <= der_count; ++k) {
        const double* row = v + static_cast<std::size_t>(k) * dim;
        rows[k] = ON_3dVector(row[0], dim > 1 ? row[1] : 0.0, dim > 2 ? row[2] : 0.0);
    }
    return true;
}

bool ON_Curve::EvPoint(double t, ON_3dPoint& point, int side, int* hint) const
{
    ON_3dVector row;
    if (!EvaluateRows(t, 0, &row, side, hint))
        return false;
    point = ON_3dPoint(row);
    return true;
}

bool ON_Curve::Ev1Der(double t, ON_3dPoint& point, ON_3dVector& derivative, int side, int* hint) const
{
    ON_3dVector rows[2];
    if (!EvaluateRows(t, 1, rows, side, hint))
        return false;
    point = ON_3dPoint(rows[0]);
    derivative = rows[1];
    return true;
}

ON_3dPoint ON_Curve::PointAt(double t) const
{
    ON_3dPoint p;
    return EvPoint(t, p) ? p : ON_3dPoint::UnsetPoint;
}

ON_3dPoint ON_Curve::PointAtStart() const
{
    return PointAt(Domain()[0]);
}

ON_3dPoint ON_Curve::PointAtEnd() const
{
    return PointAt(Domain()[1]);
}

ON_3dVector ON_Curve::DerivativeAt(double t) const
{
    ON_3dPoint p;
    ON_3dVector d;
    return Ev1Der(t, p, d) ? d : ON_3dVector::ZeroVector;
}

ON_3dVector ON_Curve::TangentAt(double t) const
{
    ON_3dVector d = DerivativeAt(t);
    d.Unitize();
    return d;
}

bool ON_Curve::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const
{
    ON_BoundingBox box = BoundingBox();
    if (!box.IsValid() || !boxmin || !boxmax)
        return false;
    const int dim = std::min(Dimension(), 3);
    if (bGrowBox) {
        ON_BoundingBox given;
        for (int i = 0; i < dim; ++i) {
            given.m_min[i] = boxmin[i];
            given.m_max[i] = boxmax[i];
        }
        if (given.IsValid())
            box.Union(given);
    }
    for (int i = 0; i < dim; ++i) {
        boxmin[i] = box.m_min[i];
        boxmax[i] = box.m_max[i];
    }
    return true;
}
