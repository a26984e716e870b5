#include "platform/opennurbs/ON_Surface.h"

#include "platform/opennurbs/ON_BoundingBox.h"

#include <algorithm>
#include <vector>

// openNURBS's class id of ON_Surface.
ON_VIRTUAL_OBJECT_IMPLEMENT(ON_Surface, ON_Geometry, "4ED7D4E1-E947-11d3-BFE5-0010830122F0")

namespace {

// True when Ds and Dt do not span a plane to working precision: one of them
// is negligible next to the other, or they are (nearly) parallel.
bool IsDegenerateFrame(const ON_3dVector& Ds, const ON_3dVector& Dt)
{
    const double ss = Ds * Ds;
    const double tt = Dt * Dt;
    const double st = Ds * Dt;
    const double det = ss * tt - st * st;
    return !(ss > ON_EPSILON * tt) || !(tt > ON_EPSILON * ss) || !(det > ON_SQRT_EPSILON * ss * tt);
}

} // namespace

ON_Surface* ON_Surface::DuplicateSurface() const
{
    // The copy has the dynamic type of *this, so the cast cannot fail.
    return static_cast<ON_Surface*>(Duplicate());
}

bool ON_Surface::SetDomain(int, double, double)
{
    return false;
}

bool ON_Surface::Transpose()
{
    return false;
}

bool ON_Surface::Reverse(int)
{
    return false;
}

bool ON_Surface::EvaluateRows(double s, double t, int der_count, ON_3dVector* rows, int quadrant,
                              int* hint) const
{
    const int dim = Dimension();
    if (dim < 1 || der_count < 0 || !rows)
        return false;
    const std::size_t row_count = static_cast<std::size_t>(der_count + 1) * static_cast<std::size_t>(der_count + 2) / 2;
    const std::size_t n = row_count * static_cast<std::size_t>(dim);
    double local[18] = {};
    std::vector<double> heap;
    double* v = local;
    if (n > std::size(local)) {
        heap.assign(n, 0.0);
        v = heap.data();
    }
    if (!Evaluate(s, t, der_count, dim, v, quadrant, hint))
        return false;
    for (std::size_t k = 0; k < row_count; ++k) {
        const double* row = v + k * static_cast<std::size_t>(dim);
        rows[k] = ON_3dVector(row[0], dim > 1 ? row[1] : 0.0, dim > 2 ? row[2] : 0.0);
    }
    return true;
}

bool ON_Surface::EvPoint(double s, double t, ON_3dPoint& point, int quadrant, int* hint) const
{
    ON_3dVector row;
    if (!EvaluateRows(s, t, 0, &row, quadrant, hint))
        return false;
    point = ON_3dPoint(row);
    return true;
}

bool ON_Surface::Ev1Der(double s, double t, ON_3dPoint& point, ON_3dVector& ds, ON_3dVector& dt, int quadrant,
                        int* hint) const
{
    ON_3dVector rows[3];
    if (!EvaluateRows(s, t, 1, rows, quadrant, hint))
        return false;
    point = ON_3dPoint(rows[0]);
    ds = rows[1];
    dt = rows[2];
    return true;
}

bool ON_Surface::EvNormal(double s, double t, ON_3dPoint& point, ON_3dVector& normal, int quadrant,
                          int* hint) const
{
    ON_3dVector rows[6];
    if (!EvaluateRows(s, t, 1, rows, quadrant, hint))
        return false;
    point = ON_3dPoint(rows[0]);
    ON_3dVector N = ON_CrossProduct(rows[1], rows[2]);
    if (IsDegenerateFrame(rows[1], rows[2])) {
        // Walk in from the quadrant: at (s + a*h, t + b*h) the partials are
        // Ds + h*U and Dt + h*V, so the normal is the first non-vanishing
        // term of Ds x Dt + h*(U x Dt + Ds x V) + h^2*(U x V).
        // On an edge of the domain the walk comes from inside.
        double a = (quadrant == 2 || quadrant == 3) ? -1.0 : 1.0;
        double b = (quadrant == 3 || quadrant == 4) ? -1.0 : 1.0;
        const ON_Interval sdom = Domain(0);
        const ON_Interval tdom = Domain(1);
        if (s == sdom.Min())
            a = 1.0;
        else if (s == sdom.Max())
            a = -1.0;
        if (t == tdom.Min())
            b = 1.0;
        else if (t == tdom.Max())
            b = -1.0;
        const int from = (b > 0.0) ? (a > 0.0 ? 1 : 2) : (a > 0.0 ? 4 : 3);
        if (!EvaluateRows(s, t, 2, rows, from, hint))
            return false;
        const ON_3dVector U = a * rows[3] + b * rows[4];
        const ON_3dVector V = a * rows[4] + b * rows[5];
        N = ON_CrossProduct(U, rows[2]) + ON_CrossProduct(rows[1], V);
        if (N.IsTiny(0.0))
            N = ON_CrossProduct(U, V);
    }
    normal = N;
    return normal.Unitize();
}

ON_3dPoint ON_Surface::PointAt(double s, double t) const
{
    ON_3dPoint p;
    return EvPoint(s, t, p) ? p : ON_3dPoint::UnsetPoint;
}

ON_3dVector ON_Surface::NormalAt(double s, double t) const
{
    ON_3dPoint p;
    ON_3dVector n;
    return EvNormal(s, t, p, n) ? n : ON_3dVector::ZeroVector;
}

bool ON_Surface::GetBBox(double* boxmin, double* boxmax, bool bGrowBox) const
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
