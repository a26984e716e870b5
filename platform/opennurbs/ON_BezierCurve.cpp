/*
 * Stores a Bezier curve as a flat array of control points and evaluates, cuts and transforms it
 * there. Evaluate presents the points as a single NURBS span, while Trim computes new points by
 * blossoming and Split is two calls to Trim. Cutting works on the stored homogeneous coordinates,
 * so rational and plain curves take the same path. Trim and MakeRational replace the array, after
 * which pointers from CV no longer hold.
 */
#include "platform/opennurbs/ON_BezierCurve.h"

#include "platform/opennurbs/ON_EvaluateNurbs.h"
#include "platform/opennurbs/ON_SplineOps.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace {

// The blossom of the Bezier control points P (order points of size
// coordinates, stride size) at u[0 .. order-2] (de Casteljau with one
// argument per level).
void BezierBlossom(int order, int size, const double* P, const double* u, double* out)
{
    // Works on a copy because each round overwrites the points with the next level.
    std::vector<double> d(P, P + static_cast<std::ptrdiff_t>(order) * size);
    for (int r = 1; r < order; ++r) {
        // For order 3 and u = (0, 1), the first round keeps points 0 and 1 and the second picks
        // point 1, so the blossom is the middle control point.
        const double x = u[r - 1];
        for (int j = 0; j < order - r; ++j) {
            double* dj = d.data() + static_cast<std::ptrdiff_t>(j) * size;
            // The next point still holds the previous level's value, because j rises and that
            // point is overwritten later; the loop must not run backwards.
            const double* dj1 = dj + size;
            for (int c = 0; c < size; ++c)
                dj[c] = (1.0 - x) * dj[c] + x * dj1[c];
        }
    }
    std::copy(d.begin(), d.begin() + size, out);
}

} // namespace

ON_BezierCurve::ON_BezierCurve(int dimension, bool bIsRational, int order)
{
    Create(dimension, bIsRational, order);
}

ON_BezierCurve::ON_BezierCurve(const std::vector<ON_3dPoint>& points)
{
    // Fewer than two points make Create fail, and the curve then stays empty.
    if (Create(3, false, static_cast<int>(points.size())))
        for (int i = 0; i < m_order; ++i)
            SetCV(i, points[static_cast<std::size_t>(i)]);
}

bool ON_BezierCurve::Create(int dimension, bool bIsRational, int order)
{
    if (dimension < 1 || dimension > 1 << 20 || order < 2 || order > 1 << 20)
        return false;
    m_dim = dimension;
    m_is_rat = bIsRational ? 1 : 0;
    m_order = order;
    // CVSize reads m_dim and m_is_rat, so both must be set before this line.
    m_cv_stride = CVSize();
    m_cv.assign(static_cast<std::size_t>(order) * static_cast<std::size_t>(m_cv_stride), 0.0);
    return true;
}

bool ON_BezierCurve::IsValid() const
{
    // The last control point needs no padding after it: order 4 with stride 4 and size 3 needs 3 *
    // 4 + 3 = 15 doubles, not 16.
    if (m_dim < 1 || m_order < 2 || m_cv_stride < CVSize() ||
        m_cv.size() < static_cast<std::size_t>(m_order - 1) * static_cast<std::size_t>(m_cv_stride) +
                          static_cast<std::size_t>(CVSize()))
        return false;
    for (int i = 0; i < m_order; ++i) {
        const double* P = CV(i);
        for (int c = 0; c < CVSize(); ++c)
            if (!ON_IsValid(P[c]))
                return false;
        // A weight of 0 would mean dividing by zero to reach the Euclidean point.
        if (m_is_rat && P[m_dim] == 0.0)
            return false;
    }
    return true;
}

double* ON_BezierCurve::CV(int i)
{
    return const_cast<double*>(static_cast<const ON_BezierCurve*>(this)->CV(i));
}

const double* ON_BezierCurve::CV(int i) const
{
    const int size = CVSize();
    // A stride below the point size would make neighbouring points overlap, so no pointer is given
    // out.
    if (i < 0 || i >= m_order || size < 1 || m_cv_stride < size)
        return nullptr;
    const std::size_t start = static_cast<std::size_t>(i) * static_cast<std::size_t>(m_cv_stride);
    if (start + static_cast<std::size_t>(size) > m_cv.size())
        return nullptr;
    return m_cv.data() + start;
}

bool ON_BezierCurve::GetCV(int i, ON_4dPoint& point) const
{
    const double* P = CV(i);
    if (!P)
        return false;
    // The result is dropped on purpose: a homogeneous point is still usable at weight 0, where the
    // Euclidean overload reports failure.
    ON_ReadControlPoint(P, m_dim, m_is_rat, point);
    return true;
}

bool ON_BezierCurve::GetCV(int i, ON_3dPoint& point) const
{
    const double* P = CV(i);
    return P && ON_ReadControlPoint(P, m_dim, m_is_rat, point);
}

bool ON_BezierCurve::SetCV(int i, const ON_4dPoint& point)
{
    double* P = CV(i);
    if (!P)
        return false;
    return ON_WriteControlPoint(P, m_dim, m_is_rat, point);
}

bool ON_BezierCurve::SetCV(int i, const ON_3dPoint& point)
{
    double* P = CV(i);
    if (!P)
        return false;
    ON_WriteControlPoint(P, m_dim, m_is_rat, point);
    return true;
}

double ON_BezierCurve::Weight(int i) const
{
    const double* P = CV(i);
    return (P && m_is_rat) ? P[m_dim] : 1.0;
}

bool ON_BezierCurve::MakeRational()
{
    if (m_is_rat)
        return true;
    if (!IsValid())
        return false;
    // The points are repacked with a weight of 1 after each, which leaves the shape unchanged and
    // drops any padding the old stride had.
    std::vector<double> cv;
    cv.reserve(static_cast<std::size_t>(m_order) * static_cast<std::size_t>(m_dim + 1));
    for (int i = 0; i < m_order; ++i) {
        const double* P = CV(i);
        cv.insert(cv.end(), P, P + m_dim);
        cv.push_back(1.0);
    }
    m_cv = std::move(cv);
    m_is_rat = 1;
    m_cv_stride = m_dim + 1;
    return true;
}

bool ON_BezierCurve::Evaluate(double t, int der_count, int v_stride, double* v) const
{
    if (!IsValid())
        return false;
    // Order - 1 zeros followed by as many ones: order 4 gives 0, 0, 0, 1, 1, 1, a single span over
    // [0, 1].
    std::vector<double> knot(static_cast<std::size_t>(2 * m_order - 2), 0.0);
    std::fill(knot.begin() + (m_order - 1), knot.end(), 1.0);
    return ON_EvaluateNurbsSpan(m_dim, m_is_rat != 0, m_order, knot.data(), m_cv_stride, m_cv.data(), der_count, t,
                                v_stride, v);
}

ON_3dPoint ON_BezierCurve::PointAt(double t) const
{
    double v[3] = {0.0, 0.0, 0.0};
    // The buffer has room for three coordinates, so higher dimensions are refused; for lower ones
    // the missing coordinates stay 0.
    if (m_dim > 3 || !Evaluate(t, 0, 3, v))
        return ON_3dPoint::UnsetPoint;
    return ON_3dPoint(v[0], v[1], v[2]);
}

ON_3dVector ON_BezierCurve::DerivativeAt(double t) const
{
    double v[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (m_dim > 3 || !Evaluate(t, 1, 3, v))
        return ON_3dVector::ZeroVector;
    return ON_3dVector(v[3], v[4], v[5]);
}

bool ON_BezierCurve::Split(double t, ON_BezierCurve& left, ON_BezierCurve& right) const
{
    if (!IsValid() || !(t > 0.0 && t < 1.0))
        return false;
    // Both parts are cut from copies and moved out last, so a failure leaves left and right alone,
    // and either may be this curve itself.
    ON_BezierCurve l = *this;
    ON_BezierCurve r = *this;
    if (!l.Trim(0.0, t) || !r.Trim(t, 1.0))
        return false;
    left = std::move(l);
    right = std::move(r);
    return true;
}

bool ON_BezierCurve::Trim(double t0, double t1)
{
    if (!IsValid() || !(t0 < t1) || !std::isfinite(t0) || !std::isfinite(t1))
        return false;
    const int size = CVSize();
    const int p = m_order - 1;
    // BezierBlossom expects points with no gaps between them, so padding from a wider stride is
    // removed first.
    std::vector<double> packed;
    packed.reserve(static_cast<std::size_t>(m_order) * static_cast<std::size_t>(size));
    for (int i = 0; i < m_order; ++i)
        packed.insert(packed.end(), CV(i), CV(i) + size);
    std::vector<double> cv(packed.size());
    std::vector<double> u(static_cast<std::size_t>(std::max(p, 1)));
    // New point i is the blossom with p - i arguments t0 and i arguments t1. Trimming the
    // one-coordinate points 0, 2, 0 to [0, 0.5] takes the arguments (0, 0), (0, 0.5) and (0.5,
    // 0.5) and gives 0, 1, 1.
    for (int i = 0; i <= p; ++i) {
        std::fill(u.begin(), u.begin() + (p - i), t0);
        std::fill(u.begin() + (p - i), u.begin() + p, t1);
        BezierBlossom(m_order, size, packed.data(), u.data(), cv.data() + static_cast<std::ptrdiff_t>(i) * size);
    }
    m_cv = std::move(cv);
    m_cv_stride = size;
    return true;
}

bool ON_BezierCurve::Reverse()
{
    if (!IsValid())
        return false;
    const int size = CVSize();
    // Weights move with their points, and for an odd order the middle point stays in place.
    for (int i = 0, j = m_order - 1; i < j; ++i, --j)
        std::swap_ranges(CV(i), CV(i) + size, CV(j));
    return true;
}

bool ON_BezierCurve::Transform(const ON_Xform& xform)
{
    if (!IsValid() || m_dim > 3)
        return false;
    // Non-zero entries here make w vary from point to point, which a non-rational curve has no
    // place to store, so it gets weights first.
    const bool projective =
        xform.m_xform[3][0] != 0.0 || xform.m_xform[3][1] != 0.0 || xform.m_xform[3][2] != 0.0;
    if (!m_is_rat && projective && !MakeRational())
        return false;
    return ON_TransformPointList(m_dim, m_is_rat != 0, m_order, m_cv_stride, m_cv.data(), xform);
}

ON_BoundingBox ON_BezierCurve::BoundingBox() const
{
    if (!IsValid())
        return ON_BoundingBox();
    return ON_PointListBoundingBox(m_dim, m_is_rat != 0, m_order, m_cv_stride, m_cv.data());
}

void ON_Delete(ON_BezierCurve* bezier)
{
    delete bezier;
}
