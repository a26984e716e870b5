/*
 * Derives points, normals, shape queries and box arrays from a concrete surface's Domain, Evaluate
 * and BoundingBox. EvPoint, Ev1Der and EvNormal go through EvaluateRows, which hands back 3-D
 * vectors whatever the surface's dimension. The closed, singular and size queries sample points
 * through EvPoint, so they judge the surface at those samples alone. IsoCurve, and SurfaceTree for
 * a surface that is not itself NURBS, depend on GetNurbForm. The lazily built tree describes the
 * shape at the time it was built, so code that changes the shape has to drop it.
 */
#include "platform/opennurbs/ON_Surface.h"

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// openNURBS's class id of ON_Surface.
ON_VIRTUAL_OBJECT_IMPLEMENT(ON_Surface, ON_Geometry, "4ED7D4E1-E947-11d3-BFE5-0010830122F0")

namespace {

// Samples taken along a side or a grid line by the generic queries.
constexpr int kSamples = 8;

// Every coordinate agrees to ON_ZERO_TOLERANCE scaled by its size.
bool SamePoint(const ON_3dPoint& a, const ON_3dPoint& b)
{
    for (int i = 0; i < 3; ++i) {
        // The scale never falls below 1, so the tolerance is absolute near the origin and relative
        // farther out: at coordinate 1000 it is 1000 * ON_ZERO_TOLERANCE. The negated comparison
        // below makes a NaN coordinate count as different.
        const double scale = std::max({1.0, std::fabs(a[i]), std::fabs(b[i])});
        if (!(std::fabs(a[i] - b[i]) <= ON_ZERO_TOLERANCE * scale))
            return false;
    }
    return true;
}

// The surface point at parameter x of direction dir and y of the other.
bool PointAtDir(const ON_Surface& s, int dir, double x, double y, ON_3dPoint& p)
{
    // EvPoint takes s first, so the arguments swap for dir 1; callers can then treat both
    // directions with one loop.
    return dir == 0 ? s.EvPoint(x, y, p) : s.EvPoint(y, x, p);
}

// True when Ds and Dt do not span a plane to working precision: one of them
// is negligible next to the other, or they are (nearly) parallel.
bool IsDegenerateFrame(const ON_3dVector& Ds, const ON_3dVector& Dt)
{
    const double ss = Ds * Ds;
    const double tt = Dt * Dt;
    const double st = Ds * Dt;
    // This equals ss * tt times the squared sine of the angle between the vectors, so the last
    // test below does not depend on their lengths. The negated comparisons also report zero and
    // NaN vectors as degenerate.
    const double det = ss * tt - st * st;
    return !(ss > ON_EPSILON * tt) || !(tt > ON_EPSILON * ss) || !(det > ON_SQRT_EPSILON * ss * tt);
}

} // namespace

// m_stree is left to its null initialiser; sharing the pointer would make both destructors delete
// the same tree.
ON_Surface::ON_Surface(const ON_Surface& src)
    : ON_Geometry(src)
{
}

ON_Surface& ON_Surface::operator=(const ON_Surface& src)
{
    if (this != &src) {
        // The call is virtual, so caches added by derived classes go too. The self-assignment test
        // above keeps a tree that still fits.
        DestroyRuntimeCache(true);
        ON_Geometry::operator=(src);
    }
    return *this;
}

ON_Surface::~ON_Surface()
{
    delete m_stree;
}

void ON_Surface::DestroyRuntimeCache(bool)
{
    // Pointers handed out by SurfaceTree() dangle from here on. Resetting the member makes the
    // next SurfaceTree() call build a new tree.
    delete m_stree;
    m_stree = nullptr;
}

void ON_Surface::DestroySurfaceTree()
{
    DestroyRuntimeCache(true);
}

ON_SurfaceTree* ON_Surface::SurfaceTree() const
{
    if (m_stree)
        return m_stree;
    // A NURBS surface is read in place; any other is converted into the local form, which only has
    // to live until Create returns because the leaves hold their own patches.
    const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(this);
    ON_NurbsSurface form;
    if (!nurbs) {
        if (!GetNurbForm(form))
            return nullptr;
        nurbs = &form;
    }
    // A failed build is freed here and m_stree stays null, so a later call tries again.
    auto tree = std::make_unique<ON_SurfaceTree>();
    if (!tree->Create(*nurbs))
        return nullptr;
    m_stree = tree.release();
    return m_stree;
}

bool ON_Surface::GetDomain(int dir, double* t0, double* t1) const
{
    if (dir != 0 && dir != 1)
        return false;
    // The ends are written even when the domain does not increase and the result is false; only a
    // bad dir leaves the outputs alone.
    const ON_Interval d = Domain(dir);
    if (t0)
        *t0 = d[0];
    if (t1)
        *t1 = d[1];
    return d.IsIncreasing();
}

bool ON_Surface::IsClosed(int dir) const
{
    if (dir != 0 && dir != 1)
        return false;
    const ON_Interval d = Domain(dir);
    const ON_Interval o = Domain(1 - dir);
    if (!d.IsIncreasing() || !o.IsIncreasing())
        return false;
    // Stays true only while every end sample equals the first one and every midpoint sample equals
    // its end. A surface that leaves a single point and returns to it is therefore still reported
    // as closed.
    bool side_is_point = true;
    ON_3dPoint first;
    for (int k = 0; k <= kSamples; ++k) {
        const double y = o.ParameterAt(static_cast<double>(k) / kSamples);
        ON_3dPoint a;
        ON_3dPoint b;
        ON_3dPoint m;
        if (!PointAtDir(*this, dir, d[0], y, a) || !PointAtDir(*this, dir, d[1], y, b) ||
            !PointAtDir(*this, dir, d.Mid(), y, m))
            return false;
        if (!SamePoint(a, b))
            return false;
        if (k == 0)
            first = a;
        else if (!SamePoint(first, a))
            side_is_point = false;
        if (!SamePoint(a, m))
            side_is_point = false;
    }
    return !side_is_point;
}

bool ON_Surface::IsSingular(int side) const
{
    if (side < 0 || side > 3)
        return false;
    // The side runs along direction dir at the fixed end `end` of the other.
    const int dir = (side == 0 || side == 2) ? 0 : 1;
    // Side 1, for example, gives dir 1 and end 1: t runs while s stays at its maximum.
    const int end = (side == 1 || side == 2) ? 1 : 0;
    const ON_Interval d = Domain(dir);
    const ON_Interval o = Domain(1 - dir);
    if (!d.IsIncreasing() || !o.IsIncreasing())
        return false;
    ON_3dPoint first;
    for (int k = 0; k <= kSamples; ++k) {
        ON_3dPoint p;
        if (!PointAtDir(*this, dir, d.ParameterAt(static_cast<double>(k) / kSamples), o[end], p))
            return false;
        // Comparing with the first sample, not the previous one, keeps small steps from adding up
        // unnoticed.
        if (k == 0)
            first = p;
        else if (!SamePoint(first, p))
            return false;
    }
    return true;
}

int ON_Surface::IsAtSeam(double s, double t) const
{
    int rc = 0;
    for (int dir = 0; dir < 2; ++dir) {
        const double p = dir == 0 ? s : t;
        const ON_Interval d = Domain(dir);
        // The exact comparison comes first because the base IsClosed may evaluate 27 points. A
        // parameter merely close to an end is not on the seam. A corner of a surface closed both
        // ways gives 1 + 2 = 3.
        if ((p == d[0] || p == d[1]) && IsClosed(dir))
            rc += dir == 0 ? 1 : 2;
    }
    return rc;
}

ON_Curve* ON_Surface::IsoCurve(int dir, double c) const
{
    ON_NurbsSurface nurbs;
    // A bad dir is refused before the conversion is attempted.
    if ((dir != 0 && dir != 1) || !GetNurbForm(nurbs))
        return nullptr;
    return nurbs.IsoCurve(dir, c);
}

bool ON_Surface::GetSurfaceSize(double* width, double* height) const
{
    const ON_Interval d[2] = {Domain(0), Domain(1)};
    if (!d[0].IsIncreasing() || !d[1].IsIncreasing())
        return false;
    // The 9 x 9 points are evaluated once and used for both directions; at(i, j) has i along s and
    // j along t.
    std::vector<ON_3dPoint> grid(static_cast<std::size_t>((kSamples + 1) * (kSamples + 1)));
    auto at = [&](int i, int j) -> ON_3dPoint& { return grid[static_cast<std::size_t>(i * (kSamples + 1) + j)]; };
    for (int i = 0; i <= kSamples; ++i)
        for (int j = 0; j <= kSamples; ++j)
            if (!EvPoint(d[0].ParameterAt(static_cast<double>(i) / kSamples),
                         d[1].ParameterAt(static_cast<double>(j) / kSamples), at(i, j)))
                return false;
    double size[2] = {0.0, 0.0};
    for (int k = 0; k <= kSamples; ++k) {
        double along_s = 0.0;
        double along_t = 0.0;
        for (int m = 1; m <= kSamples; ++m) {
            // Swapping the indices measures the s polyline at t station k and the t polyline at s
            // station k in one pass. Chords cut corners, so the sums do not exceed the true
            // lengths: a unit circle sampled at equal angles gives 8 * 0.765 = 6.12, not 6.28.
            along_s += at(m, k).DistanceTo(at(m - 1, k));
            along_t += at(k, m).DistanceTo(at(k, m - 1));
        }
        size[0] = std::max(size[0], along_s);
        size[1] = std::max(size[1], along_t);
    }
    if (width)
        *width = size[0];
    if (height)
        *height = size[1];
    return true;
}

int ON_Surface::GetNurbForm(ON_NurbsSurface&, double) const
{
    // Zero makes the base IsoCurve and SurfaceTree return null for a class that does not override
    // this.
    return 0;
}

int ON_Surface::HasNurbForm() const
{
    return 0;
}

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
    // Total order i contributes i + 1 partials, so der_count 2 gives 1 + 2 + 3 = 6 rows. The
    // caller's rows array must have room for that many.
    const std::size_t row_count = static_cast<std::size_t>(der_count + 1) * static_cast<std::size_t>(der_count + 2) / 2;
    const std::size_t n = row_count * static_cast<std::size_t>(dim);
    // Second order in 3-D needs 6 * 3 = 18 doubles, so the usual calls avoid the heap.
    double local[18] = {};
    std::vector<double> heap;
    double* v = local;
    if (n > std::size(local)) {
        heap.assign(n, 0.0);
        v = heap.data();
    }
    // The stride is dim, which packs the rows tightly. On failure the caller's rows are untouched.
    if (!Evaluate(s, t, der_count, dim, v, quadrant, hint))
        return false;
    for (std::size_t k = 0; k < row_count; ++k) {
        const double* row = v + k * static_cast<std::size_t>(dim);
        // Missing coordinates become 0 and those past the third are dropped.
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
    // The first pass fills three rows; the other three are for the second partials of the
    // degenerate case.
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
        // The inverse of the sign choice above. Evaluating from this quadrant keeps the one-sided
        // partials on the side the walk comes from.
        const int from = (b > 0.0) ? (a > 0.0 ? 1 : 2) : (a > 0.0 ? 4 : 3);
        if (!EvaluateRows(s, t, 2, rows, from, hint))
            return false;
        const ON_3dVector U = a * rows[3] + b * rows[4];
        const ON_3dVector V = a * rows[4] + b * rows[5];
        // For the disc (t cos s, t sin s, 0) with t from 0, at s = t = 0: Ds is 0, Dt is (1,0,0)
        // and Dst is (0,1,0). With b = 1, U is (0,1,0) and U x Dt is (0,0,-1), the direction Ds x
        // Dt has for small t > 0.
        N = ON_CrossProduct(U, rows[2]) + ON_CrossProduct(rows[1], V);
        // With tolerance 0 only an exactly vanishing first-order term gives way to the
        // second-order one; short vectors still carry a direction.
        if (N.IsTiny(0.0))
            N = ON_CrossProduct(U, V);
    }
    normal = N;
    // When this fails the point has already been set, but normal holds no usable direction;
    // NormalAt replaces it with the zero vector.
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
    // The arrays hold Dimension() values, so a planar surface must not touch a third entry.
    const int dim = std::min(Dimension(), 3);
    if (bGrowBox) {
        ON_BoundingBox given;
        for (int i = 0; i < dim; ++i) {
            given.m_min[i] = boxmin[i];
            given.m_max[i] = boxmax[i];
        }
        // An invalid incoming box is ignored, so a caller can start accumulating from an empty
        // one.
        if (given.IsValid())
            box.Union(given);
    }
    for (int i = 0; i < dim; ++i) {
        boxmin[i] = box.m_min[i];
        boxmax[i] = box.m_max[i];
    }
    return true;
}
