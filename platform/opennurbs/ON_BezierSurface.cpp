/*
 * Stores a tensor-product Bezier surface as a grid of control points in one flat array and
 * evaluates, cuts and transforms it. Trim reduces the work to curves: it lifts each line of
 * control points along a direction into an ON_BezierCurve, trims that and writes it back, and
 * Split is two such trims. Transform and BoundingBox go through the grid row by row along the
 * second direction. Operations that rebuild the grid fill a separate surface and move it in at the
 * end, so pointers from CV do not outlast them.
 */
#include "platform/opennurbs/ON_BezierSurface.h"

#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_EvaluateNurbs.h"
#include "platform/opennurbs/ON_SplineOps.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// 2p knots of a Bezier of order `order` over [0, 1].
std::vector<double> BezierKnots(int order)
{
    // Order 3 gives 0, 0, 1, 1.
    std::vector<double> knot(static_cast<std::size_t>(2 * order - 2), 0.0);
    std::fill(knot.begin() + (order - 1), knot.end(), 1.0);
    return knot;
}

} // namespace

ON_BezierSurface::ON_BezierSurface(int dimension, bool bIsRational, int order0, int order1)
{
    Create(dimension, bIsRational, order0, order1);
}

bool ON_BezierSurface::Create(int dimension, bool bIsRational, int order0, int order1)
{
    if (dimension < 1 || dimension > 1 << 20 || order0 < 2 || order1 < 2 || order0 > 1 << 12 || order1 > 1 << 12)
        return false;
    m_dim = dimension;
    m_is_rat = bIsRational ? 1 : 0;
    m_order[0] = order0;
    m_order[1] = order1;
    // The second index runs fastest, and its stride must be set first because the other is derived
    // from it. With orders 3 and 4 and size 3 the strides are 12 and 3, so CV(1, 2) starts at 12 +
    // 6 = 18.
    m_cv_stride[1] = CVSize();
    m_cv_stride[0] = order1 * m_cv_stride[1];
    m_cv.assign(static_cast<std::size_t>(order0) * static_cast<std::size_t>(m_cv_stride[0]), 0.0);
    return true;
}

bool ON_BezierSurface::IsValid() const
{
    const int size = CVSize();
    if (m_dim < 1 || m_order[0] < 2 || m_order[1] < 2 || m_cv_stride[0] < size || m_cv_stride[1] < size)
        return false;
    for (int i = 0; i < m_order[0]; ++i) {
        for (int j = 0; j < m_order[1]; ++j) {
            // CV returns null when a point would run past the end of m_cv, so this loop also
            // checks the array's size.
            const double* P = CV(i, j);
            if (!P)
                return false;
            for (int c = 0; c < size; ++c)
                if (!ON_IsValid(P[c]))
                    return false;
            if (m_is_rat && P[m_dim] == 0.0)
                return false;
        }
    }
    return true;
}

int ON_BezierSurface::Order(int dir) const
{
    // Any direction other than 0 or 1 gives order 0, which Degree in turn reports as degree 0.
    return (dir == 0 || dir == 1) ? m_order[dir] : 0;
}

int ON_BezierSurface::Degree(int dir) const
{
    const int order = Order(dir);
    return order >= 2 ? order - 1 : 0;
}

double* ON_BezierSurface::CV(int i, int j)
{
    return const_cast<double*>(static_cast<const ON_BezierSurface*>(this)->CV(i, j));
}

const double* ON_BezierSurface::CV(int i, int j) const
{
    const int size = CVSize();
    if (i < 0 || j < 0 || i >= m_order[0] || j >= m_order[1] || size < 1 || m_cv_stride[0] < 1 ||
        m_cv_stride[1] < 1)
        return nullptr;
    const std::size_t start = static_cast<std::size_t>(i) * static_cast<std::size_t>(m_cv_stride[0]) +
                              static_cast<std::size_t>(j) * static_cast<std::size_t>(m_cv_stride[1]);
    // Checks the end of the point, not just its start, so all its coordinates and the weight lie
    // inside the array.
    if (start + static_cast<std::size_t>(size) > m_cv.size())
        return nullptr;
    return m_cv.data() + start;
}

bool ON_BezierSurface::GetCV(int i, int j, ON_4dPoint& point) const
{
    const double* P = CV(i, j);
    if (!P)
        return false;
    // Weight 0 is not an error for the homogeneous form, so the result of the read is not passed
    // on.
    ON_ReadControlPoint(P, m_dim, m_is_rat, point);
    return true;
}

bool ON_BezierSurface::GetCV(int i, int j, ON_3dPoint& point) const
{
    const double* P = CV(i, j);
    return P && ON_ReadControlPoint(P, m_dim, m_is_rat, point);
}

bool ON_BezierSurface::SetCV(int i, int j, const ON_4dPoint& point)
{
    double* P = CV(i, j);
    if (!P)
        return false;
    return ON_WriteControlPoint(P, m_dim, m_is_rat, point);
}

bool ON_BezierSurface::SetCV(int i, int j, const ON_3dPoint& point)
{
    double* P = CV(i, j);
    if (!P)
        return false;
    ON_WriteControlPoint(P, m_dim, m_is_rat, point);
    return true;
}

double ON_BezierSurface::Weight(int i, int j) const
{
    const double* P = CV(i, j);
    // An index out of range gives 1, the same as a point of a non-rational surface.
    return (P && m_is_rat) ? P[m_dim] : 1.0;
}

bool ON_BezierSurface::MakeRational()
{
    if (m_is_rat)
        return true;
    if (!IsValid())
        return false;
    // The new surface has its own packed strides, so both sides are addressed through CV and never
    // by a shared offset.
    ON_BezierSurface r(m_dim, true, m_order[0], m_order[1]);
    for (int i = 0; i < m_order[0]; ++i) {
        for (int j = 0; j < m_order[1]; ++j) {
            std::copy(CV(i, j), CV(i, j) + m_dim, r.CV(i, j));
            r.CV(i, j)[m_dim] = 1.0;
        }
    }
    *this = std::move(r);
    return true;
}

bool ON_BezierSurface::Evaluate(double s, double t, int der_count, int v_stride, double* v) const
{
    if (!IsValid())
        return false;
    // Each direction needs its own knots, since the two orders may differ.
    const std::vector<double> k0 = BezierKnots(m_order[0]);
    const std::vector<double> k1 = BezierKnots(m_order[1]);
    return ON_EvaluateNurbsSurfaceSpan(m_dim, m_is_rat != 0, m_order[0], m_order[1], k0.data(), k1.data(),
                                       m_cv_stride[0], m_cv_stride[1], m_cv.data(), der_count, s, t, v_stride, v);
}

ON_3dPoint ON_BezierSurface::PointAt(double s, double t) const
{
    double v[3] = {0.0, 0.0, 0.0};
    if (m_dim > 3 || !Evaluate(s, t, 0, 3, v))
        return ON_3dPoint::UnsetPoint;
    return ON_3dPoint(v[0], v[1], v[2]);
}

bool ON_BezierSurface::Split(int dir, double t, ON_BezierSurface& left, ON_BezierSurface& right) const
{
    if (!IsValid() || (dir != 0 && dir != 1) || !(t > 0.0 && t < 1.0))
        return false;
    // Trimming copies keeps this surface intact and lets left or right be the surface being split.
    ON_BezierSurface l = *this;
    ON_BezierSurface r = *this;
    if (!l.Trim(dir, 0.0, t) || !r.Trim(dir, t, 1.0))
        return false;
    left = std::move(l);
    right = std::move(r);
    return true;
}

bool ON_BezierSurface::Trim(int dir, double t0, double t1)
{
    if (!IsValid() || (dir != 0 && dir != 1) || !(t0 < t1))
        return false;
    // Each row across dir is a Bezier curve along dir; trim them one by one
    // as non-rational curves of the homogeneous coordinates.
    const int size = CVSize();
    // Results go here while the source points are still being read; a failed trim leaves the
    // surface unchanged.
    ON_BezierSurface r(m_dim, m_is_rat != 0, m_order[0], m_order[1]);
    const int other = 1 - dir;
    for (int k = 0; k < m_order[other]; ++k) {
        // The weight is carried as one more plain coordinate: a rational 3-D surface gives 4-D
        // non-rational rows. That works because trimming only forms linear combinations of the
        // homogeneous points.
        ON_BezierCurve row(size, false, m_order[dir]);
        for (int i = 0; i < m_order[dir]; ++i) {
            // Here i runs along dir and k across it, so the two indices swap places when dir is 1.
            const double* P = dir == 0 ? CV(i, k) : CV(k, i);
            std::copy(P, P + size, row.CV(i));
        }
        // The curve's Trim also refuses infinite ends, which the test at the top lets through.
        if (!row.Trim(t0, t1))
            return false;
        for (int i = 0; i < m_order[dir]; ++i) {
            double* Q = dir == 0 ? r.CV(i, k) : r.CV(k, i);
            std::copy(row.CV(i), row.CV(i) + size, Q);
        }
    }
    *this = std::move(r);
    return true;
}

bool ON_BezierSurface::GetRow(int dir, int index, ON_BezierCurve& curve) const
{
    // index counts across dir, so it is checked against the order of the other direction.
    if (!IsValid() || (dir != 0 && dir != 1) || index < 0 || index >= m_order[1 - dir])
        return false;
    // Unlike the rows in Trim, this curve keeps the surface's dimension and rational flag, so its
    // last coordinate is still read as a weight. The first and last rows are the surface's edge
    // curves; those between are control rows that the surface need not pass through.
    ON_BezierCurve c(m_dim, m_is_rat != 0, m_order[dir]);
    for (int i = 0; i < m_order[dir]; ++i) {
        const double* P = dir == 0 ? CV(i, index) : CV(index, i);
        std::copy(P, P + CVSize(), c.CV(i));
    }
    curve = std::move(c);
    return true;
}

bool ON_BezierSurface::Transform(const ON_Xform& xform)
{
    if (!IsValid() || m_dim > 3)
        return false;
    const bool projective =
        xform.m_xform[3][0] != 0.0 || xform.m_xform[3][1] != 0.0 || xform.m_xform[3][2] != 0.0;
    // Weights must be in place before any row is transformed, as MakeRational replaces the array
    // and its strides.
    if (!m_is_rat && projective && !MakeRational())
        return false;
    // The helper steps through points with one stride, so it is given one row at a time, starting
    // at CV(i, 0).
    for (int i = 0; i < m_order[0]; ++i)
        if (!ON_TransformPointList(m_dim, m_is_rat != 0, m_order[1], m_cv_stride[1], CV(i, 0), xform))
            return false;
    return true;
}

ON_BoundingBox ON_BezierSurface::BoundingBox() const
{
    ON_BoundingBox box;
    if (!IsValid())
        return box;
    for (int i = 0; i < m_order[0]; ++i) {
        const ON_BoundingBox row =
            ON_PointListBoundingBox(m_dim, m_is_rat != 0, m_order[1], m_cv_stride[1], CV(i, 0));
        // A box missing one row might not hold the surface, so an empty box is returned instead of
        // a partial one.
        if (!row.IsValid())
            return ON_BoundingBox();
        box.Union(row);
    }
    return box;
}

void ON_Delete(ON_BezierSurface* bezier)
{
    // Deleting a null pointer does nothing, so null may be passed.
    delete bezier;
}
