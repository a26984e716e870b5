/*
 * Keeps a tensor-product B-spline surface as two knot vectors and one flat array of control
 * points, and evaluates, edits, archives and queries it. Methods that need the whole surface first
 * ask HasArrays whether sizes, strides and arrays agree, then reach points through CV(i, j), so
 * the strides alone decide the memory layout. Knot operations copy the control net into a
 * one-direction spline with ToSpline, change that copy and put it back with FromSpline, so a
 * failed operation leaves the net as it was. Edits to points or knots drop the surface tree, which
 * would otherwise describe the old shape.
 */
#include "platform/opennurbs/ON_NurbsSurface.h"

#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_SplineOps.h"
#include "platform/opennurbs/ON_EvaluateNurbs.h"
#include "platform/opennurbs/ON_Knot.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <climits>
#include <cstddef>
#include <utility>

// openNURBS's class id of ON_NurbsSurface.
ON_OBJECT_IMPLEMENT(ON_NurbsSurface, ON_Surface, "4ED7D4DE-E947-11d3-BFE5-0010830122F0")

namespace {

bool ValidDir(int dir)
{
    // Callers test this before indexing the two-element member arrays, and 1 - dir then gives the
    // other direction.
    return dir == 0 || dir == 1;
}

// Largest index into m_cv that control point (i, j) reaches, plus one.
std::size_t CvEnd(const ON_NurbsSurface& s, int i, int j)
{
    // Computed in size_t because the products can exceed an int. A rational 3D surface of 3 by 2
    // points has CVSize 4 and strides 8 and 4, so point (2, 1) ends at 2*8 + 1*4 + 4 = 24, the
    // full array length.
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(s.m_cv_stride[0]) +
           static_cast<std::size_t>(j) * static_cast<std::size_t>(s.m_cv_stride[1]) +
           static_cast<std::size_t>(s.CVSize());
}

// True when sizes, strides and stored arrays agree. Strides may be any
// layout that keeps the control points apart (openNURBS's packings and
// their transposes).
bool HasArrays(const ON_NurbsSurface& s)
{
    // An empty surface has CVSize 0 and stops here, before any stride or count is used.
    const int cv_size = s.CVSize();
    if (cv_size < 1)
        return false;
    for (int dir = 0; dir < 2; ++dir) {
        // A stride below the point size would make neighbouring points overlap, and fewer points
        // than the order leaves no complete span to evaluate.
        if (s.m_order[dir] < 2 || s.m_cv_count[dir] < s.m_order[dir] || s.m_cv_stride[dir] < cv_size)
            return false;
        if (s.m_knot[dir].size() < static_cast<std::size_t>(ON_KnotCount(s.m_order[dir], s.m_cv_count[dir])))
            return false;
    }
    // One direction must fit entirely inside a single step of the other. With 3 by 2 points and
    // strides 8 and 4, 8 >= 2*4 holds and j runs fastest; after Transpose the counts are 2 by 3
    // and the strides 4 and 8, and the second test holds instead. The products are taken in long
    // long so that they cannot wrap.
    const bool packed_01 = s.m_cv_stride[0] >= s.m_cv_count[1] * static_cast<long long>(s.m_cv_stride[1]);
    const bool packed_10 = s.m_cv_stride[1] >= s.m_cv_count[0] * static_cast<long long>(s.m_cv_stride[0]);
    if (!packed_01 && !packed_10)
        return false;
    // The last point reaches furthest into the array, since both strides are positive by now, so
    // checking it covers all the others.
    return s.m_cv.size() >= CvEnd(s, s.m_cv_count[0] - 1, s.m_cv_count[1] - 1);
}

// The surface along direction dir as a plain B-spline: point i is the whole
// row of control points with index i in dir (all indices of the other
// direction in order), homogeneous coordinates as stored.
ON_SplineData ToSpline(const ON_NurbsSurface& s, int dir)
{
    // The caller must have checked HasArrays, because the pointers from CV are used here without a
    // null test.
    const int size = s.CVSize();
    const int other = 1 - dir;
    ON_SplineData d;
    d.order = s.m_order[dir];
    d.cv_count = s.m_cv_count[dir];
    // Knot operations combine whole control points linearly, so treating a row as one long point
    // applies the same change to each of its points in a single pass. For 5 by 3 rational 3D
    // points and dir 0 this gives 5 points of 12 doubles.
    d.cv_dim = size * s.m_cv_count[other];
    d.knot.assign(s.m_knot[dir].begin(), s.m_knot[dir].begin() + ON_KnotCount(d.order, d.cv_count));
    d.cv.reserve(static_cast<std::size_t>(d.cv_count) * static_cast<std::size_t>(d.cv_dim));
    for (int i = 0; i < d.cv_count; ++i)
        for (int k = 0; k < s.m_cv_count[other]; ++k) {
            const double* P = dir == 0 ? s.CV(i, k) : s.CV(k, i);
            d.cv.insert(d.cv.end(), P, P + size);
        }
    return d;
}

// Takes the knots and control points of direction dir from d (made by
// ToSpline of this surface and changed along dir only); packs the control
// points anew with j fastest.
void FromSpline(ON_NurbsSurface& s, int dir, ON_SplineData&& d)
{
    // Sets counts, strides, points and the knots of dir, but not the order: a caller that changed
    // the order has to store it in m_order itself.
    const int size = s.CVSize();
    const int other = 1 - dir;
    const int count_other = s.m_cv_count[other];
    int count[2];
    count[dir] = d.cv_count;
    count[other] = count_other;
    // The new net is built in a separate array and the members change only after the copy, so an
    // allocation failure here leaves the surface intact.
    std::vector<double> cv(static_cast<std::size_t>(count[0]) * static_cast<std::size_t>(count[1]) *
                           static_cast<std::size_t>(size));
    for (int i = 0; i < d.cv_count; ++i)
        for (int k = 0; k < count_other; ++k) {
            const double* P = d.CV(i) + static_cast<std::ptrdiff_t>(k) * size;
            // Maps the spline's pair (point i, position k within it) back to surface indices,
            // undoing the ordering ToSpline used: for dir 1, point i = 4 and position k = 2 go to
            // control point (2, 4).
            const int a = dir == 0 ? i : k;
            const int b = dir == 0 ? k : i;
            std::copy(P, P + size, cv.data() + (static_cast<std::size_t>(a) * count[1] + b) * size);
        }
    s.m_cv_count[0] = count[0];
    s.m_cv_count[1] = count[1];
    s.m_cv_stride[1] = size;
    s.m_cv_stride[0] = size * count[1];
    s.m_cv = std::move(cv);
    s.m_knot[dir] = std::move(d.knot);
}

// openNURBS's side numbering: the direction a side runs along and the end of
// the other direction it lies at.
int SideDirection(int side)
{
    // Sides 0 and 2 run along the first parameter, at the start and end of the second; sides 1 and
    // 3 run along the second, at the end and start of the first.
    return (side == 0 || side == 2) ? 0 : 1;
}

int SideEnd(int side)
{
    return (side == 1 || side == 2) ? 1 : 0;
}

// With a nonzero entry here the resulting weight varies from point to point, which a non-rational
// net cannot store. The entry [3][3] is left out because it alone only scales all points by the
// same factor.
bool HasProjectiveRow(const ON_Xform& xform)
{
    return xform.m_xform[3][0] != 0.0 || xform.m_xform[3][1] != 0.0 || xform.m_xform[3][2] != 0.0;
}

} // namespace

// Create's result is dropped, so bad sizes leave the members at their defaults; check the sizes or
// IsValid afterwards.
ON_NurbsSurface::ON_NurbsSurface(int dimension, bool bIsRational, int order0, int order1, int cv_count0,
                                 int cv_count1)
{
    Create(dimension, bIsRational, order0, order1, cv_count0, cv_count1);
}

bool ON_NurbsSurface::Create(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1)
{
    // The limits keep dimension + 1 and both knot counts within an int, and the sums are formed in
    // long long so that the test itself cannot overflow.
    if (dimension < 1 || dimension >= INT_MAX || order0 < 2 || order1 < 2 || cv_count0 < order0 ||
        cv_count1 < order1 || static_cast<long long>(order0) + cv_count0 - 2 > INT_MAX ||
        static_cast<long long>(order1) + cv_count1 - 2 > INT_MAX)
        return false;
    const long long cv_size = bIsRational ? dimension + 1LL : dimension;
    if (cv_size * cv_count1 > INT_MAX)
        return false; // the row stride must fit an int
    DestroySurfaceTree();
    // All three arrays are allocated before any member is assigned, so running out of memory
    // cannot leave new sizes beside old arrays.
    std::vector<double> knot0(static_cast<std::size_t>(ON_KnotCount(order0, cv_count0)), 0.0);
    std::vector<double> knot1(static_cast<std::size_t>(ON_KnotCount(order1, cv_count1)), 0.0);
    std::vector<double> cv(static_cast<std::size_t>(cv_count0) * static_cast<std::size_t>(cv_count1) *
                               static_cast<std::size_t>(cv_size),
                           0.0);
    m_dim = dimension;
    m_is_rat = bIsRational ? 1 : 0;
    m_order[0] = order0;
    m_order[1] = order1;
    m_cv_count[0] = cv_count0;
    m_cv_count[1] = cv_count1;
    // Points are packed without gaps, j fastest: one step in j is one point, one step in i is a
    // whole row of cv_count1 points.
    m_cv_stride[1] = static_cast<int>(cv_size);
    m_cv_stride[0] = static_cast<int>(cv_size * cv_count1);
    m_knot[0] = std::move(knot0);
    m_knot[1] = std::move(knot1);
    m_cv = std::move(cv);
    return true;
}

void ON_NurbsSurface::Destroy()
{
    *this = ON_NurbsSurface();
}

// ------------------------------------------------------------ ON_Geometry

bool ON_NurbsSurface::IsValid() const
{
    // HasArrays comes first because the knot check and the CV calls below rely on arrays of the
    // declared size.
    if (m_dim < 1 || !HasArrays(*this))
        return false;
    for (int dir = 0; dir < 2; ++dir)
        if (!ON_IsValidKnotVector(m_order[dir], m_cv_count[dir], m_knot[dir].data()))
            return false;
    const int cv_size = CVSize();
    for (int i = 0; i < m_cv_count[0]; ++i) {
        for (int j = 0; j < m_cv_count[1]; ++j) {
            const double* P = CV(i, j);
            // The weight of a rational point lies within cv_size and so gets the same number test
            // as the coordinates.
            for (int c = 0; c < cv_size; ++c)
                if (!ON_IsValid(P[c]))
                    return false;
        }
    }
    return true;
}

ON_BoundingBox ON_NurbsSurface::BoundingBox() const
{
    if (!HasArrays(*this))
        return ON_BoundingBox();
    ON_BoundingBox box;
    for (int i = 0; i < m_cv_count[0]; ++i) {
        // Handles the points with equal i as one list with step m_cv_stride[1], which works for
        // either packing since only the stride is used.
        const ON_BoundingBox row =
            ON_PointListBoundingBox(m_dim, m_is_rat != 0, m_cv_count[1], m_cv_stride[1], CV(i, 0));
        // One row without a valid box makes the whole result empty, so a caller never gets a box
        // that covers only part of the net.
        if (!row.IsValid())
            return ON_BoundingBox();
        box.Union(row);
    }
    return box;
}

bool ON_NurbsSurface::Transform(const ON_Xform& xform)
{
    if (!HasArrays(*this) || m_dim > 3)
        return false;
    DestroySurfaceTree();
    // Must come before the loop: MakeRational replaces the array and the strides, and the loop
    // fetches both afresh for each row.
    if (!m_is_rat && HasProjectiveRow(xform) && !MakeRational())
        return false;
    for (int i = 0; i < m_cv_count[0]; ++i) {
        if (!ON_TransformPointList(m_dim, m_is_rat != 0, m_cv_count[1], m_cv_stride[1], CV(i, 0), xform))
            return false;
    }
    return true;
}

// ----------------------------------------------------------------- record

bool ON_NurbsSurface::Write(ON_BinaryArchive& archive) const
{
    // Decided once, so that both knot counts and the point count agree. When the arrays do not
    // match the sizes, all three counts are written as 0 and the record still has its full layout;
    // Read refuses such a record because its counts differ from those the sizes require.
    const bool arrays = HasArrays(*this);
    if (!archive.Write3dmChunkVersion(1, 0))
        return false;
    // Two reserved ints, then a bounding box that is written empty.
    if (!archive.WriteInt(m_dim) || !archive.WriteInt(m_is_rat) || !archive.WriteInt(m_order[0]) ||
        !archive.WriteInt(m_order[1]) || !archive.WriteInt(m_cv_count[0]) || !archive.WriteInt(m_cv_count[1]) ||
        !archive.WriteInt(0) || !archive.WriteInt(0) || !archive.WriteBoundingBox(ON_BoundingBox()))
        return false;
    for (int dir = 0; dir < 2; ++dir) {
        const int knot_count = arrays ? KnotCount(dir) : 0;
        if (!archive.WriteInt(knot_count) ||
            !archive.WriteDouble(static_cast<std::size_t>(knot_count), m_knot[dir].data()))
            return false;
    }
    const int cv_count = arrays ? CVCount() : 0;
    if (!archive.WriteInt(cv_count))
        return false;
    if (cv_count > 0) {
        // Points go out one at a time with j fastest, whatever the strides are, so a transposed or
        // padded surface gives the same record as a packed one.
        for (int i = 0; i < m_cv_count[0]; ++i)
            for (int j = 0; j < m_cv_count[1]; ++j)
                if (!archive.WriteDouble(static_cast<std::size_t>(CVSize()), CV(i, j)))
                    return false;
    }
    return true;
}

bool ON_NurbsSurface::Read(ON_BinaryArchive& archive)
{
    // The surface is emptied first and the members are filled only after the last read has
    // succeeded, so each early return leaves it empty.
    Destroy();
    int major = 0;
    int minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    int dim = 0, is_rat = 0, order[2] = {0, 0}, cv_count[2] = {0, 0}, reserved1 = 0, reserved2 = 0;
    ON_BoundingBox unused;
    if (!archive.ReadInt(&dim) || !archive.ReadInt(&is_rat) || !archive.ReadInt(&order[0]) ||
        !archive.ReadInt(&order[1]) || !archive.ReadInt(&cv_count[0]) || !archive.ReadInt(&cv_count[1]) ||
        !archive.ReadInt(&reserved1) || !archive.ReadInt(&reserved2) || !archive.ReadBoundingBox(unused))
        return false;
    if (dim < 1 || dim >= INT_MAX)
        return false;
    for (int dir = 0; dir < 2; ++dir)
        if (order[dir] < 2 || cv_count[dir] < order[dir])
            return false;
    // Widened before the addition, and the array sizes below are 64-bit too, so values from the
    // archive cannot wrap around.
    const ON__INT64 cv_size = is_rat ? static_cast<ON__INT64>(dim) + 1 : dim;

    // Every array must be present and sized as declared; each is checked
    // against the bytes left before it is allocated.
    std::vector<double> knot[2];
    for (int dir = 0; dir < 2; ++dir) {
        // Two knots fewer than order + count: order 4 with 6 points needs 8 knots. The stored
        // count has to match this exactly.
        const ON__INT64 knot_count = static_cast<ON__INT64>(order[dir]) + cv_count[dir] - 2;
        int count = 0;
        if (!archive.ReadInt(&count) || count != knot_count ||
            !archive.CountFitsInChunk(knot_count, sizeof(double)))
            return false;
        knot[dir].resize(static_cast<std::size_t>(knot_count));
        if (!archive.ReadDouble(knot[dir].size(), knot[dir].data()))
            return false;
    }
    // In 32 bits, 65536 by 65536 points would wrap to 0 and could match a stored count of 0; in 64
    // bits the product is 4294967296, which no int count can equal.
    const ON__INT64 point_count = static_cast<ON__INT64>(cv_count[0]) * cv_count[1];
    int count = 0;
    if (!archive.ReadInt(&count) || count != point_count ||
        !archive.CountFitsInChunk(point_count, static_cast<std::size_t>(cv_size) * sizeof(double)))
        return false;
    std::vector<double> cv(static_cast<std::size_t>(point_count * cv_size));
    if (!archive.ReadDouble(cv.size(), cv.data()))
        return false;

    m_dim = dim;
    // Any nonzero flag is stored as 1.
    m_is_rat = is_rat ? 1 : 0;
    for (int dir = 0; dir < 2; ++dir) {
        m_order[dir] = order[dir];
        m_cv_count[dir] = cv_count[dir];
        m_knot[dir] = std::move(knot[dir]);
    }
    // The record holds no strides, so the packed layout with j fastest is set up here to match the
    // order in which Write stores the points.
    m_cv_stride[1] = static_cast<int>(cv_size);
    m_cv_stride[0] = static_cast<int>(cv_size * cv_count[1]);
    m_cv = std::move(cv);
    return true;
}

// ------------------------------------------------------------- ON_Surface

ON_Interval ON_NurbsSurface::Domain(int dir) const
{
    ON_Interval d;
    // Only the knots of dir are needed, so this does not ask for control points as HasArrays
    // would. ValidDir must come first, as the later tests index with dir.
    if (!ValidDir(dir) || m_knot[dir].size() < static_cast<std::size_t>(KnotCount(dir)) ||
        !ON_GetKnotVectorDomain(m_order[dir], m_cv_count[dir], m_knot[dir].data(), &d.m_t[0], &d.m_t[1]))
        return ON_Interval();
    return d;
}

bool ON_NurbsSurface::SetDomain(int dir, double t0, double t1)
{
    if (!ValidDir(dir) || !HasArrays(*this))
        return false;
    DestroySurfaceTree();
    return ON_SetKnotVectorDomain(m_order[dir], m_cv_count[dir], m_knot[dir].data(), t0, t1);
}

bool ON_NurbsSurface::Transpose()
{
    // No point is copied, so the cost does not depend on the size of the net. Afterwards the
    // faster-running index changes from j to i or back, which is why other code must go through
    // the strides.
    if (!HasArrays(*this))
        return false;
    DestroySurfaceTree();
    // The control points stay where they are; swapping the strides makes
    // CV(i, j) the old CV(j, i).
    std::swap(m_order[0], m_order[1]);
    std::swap(m_cv_count[0], m_cv_count[1]);
    std::swap(m_cv_stride[0], m_cv_stride[1]);
    std::swap(m_knot[0], m_knot[1]);
    return true;
}

bool ON_NurbsSurface::Reverse(int dir)
{
    if (!ValidDir(dir) || !HasArrays(*this))
        return false;
    DestroySurfaceTree();
    // The knots are reversed first, so a failure there returns before any control point has moved.
    if (!ON_ReverseKnotVector(m_order[dir], m_cv_count[dir], m_knot[dir].data()))
        return false;
    const int size = CVSize();
    const int count = m_cv_count[dir];
    for (int k = 0; k < m_cv_count[1 - dir]; ++k) {
        // Swaps whole points from both ends towards the middle: with 5 points, 0 and 4 change
        // places, then 1 and 3, and point 2 stays. Weights move along, being part of the point.
        for (int i = 0, j = count - 1; i < j; ++i, --j) {
            double* a = dir == 0 ? CV(i, k) : CV(k, i);
            double* b = dir == 0 ? CV(j, k) : CV(k, j);
            std::swap_ranges(a, a + size, b);
        }
    }
    return true;
}

bool ON_NurbsSurface::Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant,
                               int* hint) const
{
    // A v_stride below the dimension would make successive result vectors overlap in v.
    if (!HasArrays(*this) || der_count < 0 || v_stride < m_dim || !v)
        return false;
    // The quadrant picks the side from which a knot is approached. Quadrant 2 takes s from below
    // and t from above, 3 takes both from below, 4 takes s from above and t from below; other
    // values, 0 included, mean from above in both.
    const int side0 = (quadrant == 2 || quadrant == 3) ? -1 : 1;
    const int side1 = (quadrant == 3 || quadrant == 4) ? -1 : 1;
    const int span0 = ON_NurbsSpanIndex(m_order[0], m_cv_count[0], m_knot[0].data(), s, side0, hint ? hint[0] : 0);
    const int span1 = ON_NurbsSpanIndex(m_order[1], m_cv_count[1], m_knot[1].data(), t, side1, hint ? hint[1] : 0);
    if (span0 < 0 || span1 < 0)
        return false;
    // The spans found are handed back so that the next call nearby can start its search from them;
    // hint needs room for two ints.
    if (hint) {
        hint[0] = span0;
        hint[1] = span1;
    }
    // The span index shifts knots and control points alike, so the evaluator sees just the order0
    // by order1 block of points that acts on this span.
    return ON_EvaluateNurbsSurfaceSpan(m_dim, m_is_rat != 0, m_order[0], m_order[1], m_knot[0].data() + span0,
                                       m_knot[1].data() + span1, m_cv_stride[0], m_cv_stride[1], CV(span0, span1),
                                       der_count, s, t, v_stride, v);
}

// ------------------------------------------------------------ data access

int ON_NurbsSurface::Order(int dir) const
{
    return ValidDir(dir) ? m_order[dir] : 0;
}

int ON_NurbsSurface::Degree(int dir) const
{
    return (ValidDir(dir) && m_order[dir] >= 2) ? m_order[dir] - 1 : 0;
}

int ON_NurbsSurface::CVCount(int dir) const
{
    return ValidDir(dir) ? m_cv_count[dir] : 0;
}

// Gives 0 instead of a wrapped number when the product does not fit an int, so 0 does not by
// itself mean an empty surface.
int ON_NurbsSurface::CVCount() const
{
    const long long n = static_cast<long long>(m_cv_count[0]) * m_cv_count[1];
    return n > INT_MAX ? 0 : static_cast<int>(n);
}

int ON_NurbsSurface::KnotCount(int dir) const
{
    return ValidDir(dir) ? ON_KnotCount(m_order[dir], m_cv_count[dir]) : 0;
}

// Shares the range checks of the const overload; casting const away is sound because this object
// is not const here.
double* ON_NurbsSurface::CV(int i, int j)
{
    return const_cast<double*>(static_cast<const ON_NurbsSurface*>(this)->CV(i, j));
}

const double* ON_NurbsSurface::CV(int i, int j) const
{
    if (i < 0 || j < 0 || i >= m_cv_count[0] || j >= m_cv_count[1] || CVSize() < 1 || m_cv_stride[0] < 0 ||
        m_cv_stride[1] < 0)
        return nullptr;
    // Indices within the counts are not enough, since m_cv may be shorter than the counts and
    // strides call for; the end of the point is compared with the real array size.
    if (CvEnd(*this, i, j) > m_cv.size())
        return nullptr;
    return m_cv.data() + (CvEnd(*this, i, j) - static_cast<std::size_t>(CVSize()));
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_3dPoint& point) const
{
    const double* P = CV(i, j);
    // A false result can mean a bad index or a point that ON_ReadControlPoint could not give in
    // Euclidean form.
    return P && ON_ReadControlPoint(P, m_dim, m_is_rat, point);
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_4dPoint& point) const
{
    const double* P = CV(i, j);
    if (!P)
        return false;
    ON_ReadControlPoint(P, m_dim, m_is_rat, point);
    return true;
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_3dPoint& point)
{
    double* P = CV(i, j);
    if (!P)
        return false;
    // Reached only with a valid index, so a refused call keeps the tree.
    DestroySurfaceTree();
    ON_WriteControlPoint(P, m_dim, m_is_rat, point);
    return true;
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_4dPoint& point)
{
    double* P = CV(i, j);
    if (!P)
        return false;
    DestroySurfaceTree();
    return ON_WriteControlPoint(P, m_dim, m_is_rat, point);
}

// A bad index also gives 1, so the result alone does not show that a point exists.
double ON_NurbsSurface::Weight(int i, int j) const
{
    const double* P = CV(i, j);
    return (P && m_is_rat) ? P[m_dim] : 1.0;
}

bool ON_NurbsSurface::SetWeight(int i, int j, double w)
{
    double* P = CV(i, j);
    if (!P)
        return false;
    // A non-rational surface has no place for a weight: 1 is accepted with nothing to store, and
    // any other value is refused instead of converting the surface.
    if (!m_is_rat)
        return w == 1.0;
    DestroySurfaceTree();
    // The stored coordinates are homogeneous and stay as they are, so the Euclidean point moves:
    // (2, 0, 0) with weight 1 becomes (1, 0, 0) once the weight is 2.
    P[m_dim] = w;
    return true;
}

double ON_NurbsSurface::Knot(int dir, int i) const
{
    if (!ValidDir(dir) || i < 0 || i >= KnotCount(dir) || static_cast<std::size_t>(i) >= m_knot[dir].size())
        return 0.0;
    return m_knot[dir][static_cast<std::size_t>(i)];
}

bool ON_NurbsSurface::SetKnot(int dir, int i, double knot_value)
{
    if (!ValidDir(dir) || i < 0 || i >= KnotCount(dir) || static_cast<std::size_t>(i) >= m_knot[dir].size())
        return false;
    DestroySurfaceTree();
    m_knot[dir][static_cast<std::size_t>(i)] = knot_value;
    return true;
}

bool ON_NurbsSurface::MakeClampedUniformKnotVector(int dir, double delta)
{
    // KnotCount is 0 for a bad dir, so this return also guards the indexing of m_knot below.
    const int knot_count = KnotCount(dir);
    if (knot_count == 0)
        return false;
    DestroySurfaceTree();
    // The array only grows; surplus knots past the expected count are kept.
    if (m_knot[dir].size() < static_cast<std::size_t>(knot_count))
        m_knot[dir].resize(static_cast<std::size_t>(knot_count), 0.0);
    return ON_MakeClampedUniformKnotVector(m_order[dir], m_cv_count[dir], m_knot[dir].data(), delta);
}

bool ON_NurbsSurface::MakeRational()
{
    if (m_is_rat)
        return true;
    if (!HasArrays(*this))
        return false;
    const int dim = m_dim;
    const long long stride1 = dim + 1LL;
    // The row stride grows by one double per point and must still fit an int; the test comes
    // before any change.
    if (stride1 * m_cv_count[1] > INT_MAX)
        return false;
    std::vector<double> cv(static_cast<std::size_t>(CVCount()) * static_cast<std::size_t>(stride1));
    for (int i = 0; i < m_cv_count[0]; ++i) {
        for (int j = 0; j < m_cv_count[1]; ++j) {
            const double* P = CV(i, j);
            // The new array is packed with j fastest even when the old one was transposed or
            // padded, so pointers and offsets into the old array no longer apply.
            double* Q = cv.data() + (static_cast<std::size_t>(i) * m_cv_count[1] + j) * stride1;
            std::copy(P, P + dim, Q);
            Q[dim] = 1.0;
        }
    }
    // Array, flag and strides change together and only after the copy, because CV reads the old
    // layout through the old members.
    m_cv = std::move(cv);
    m_is_rat = 1;
    m_cv_stride[1] = static_cast<int>(stride1);
    m_cv_stride[0] = static_cast<int>(stride1 * m_cv_count[1]);
    return true;
}

// --------------------------------------------------------- knot operations

bool ON_NurbsSurface::IsClamped(int dir, int end) const
{
    if (!ValidDir(dir) || !HasArrays(*this))
        return false;
    const ON_SplineData s = ToSpline(*this, dir);
    // An end value of 2 asks for both ends; anything other than 0, 1 or 2 gives false.
    if (end == 2)
        return ON_SplineIsClamped(s, 0) && ON_SplineIsClamped(s, 1);
    return (end == 0 || end == 1) && ON_SplineIsClamped(s, end);
}

bool ON_NurbsSurface::ClampEnd(int dir, int end)
{
    if (!ValidDir(dir) || !HasArrays(*this))
        return false;
    ON_SplineData s = ToSpline(*this, dir);
    if (!ON_SplineClampEnd(s, end))
        return false;
    DestroySurfaceTree();
    FromSpline(*this, dir, std::move(s));
    return true;
}

bool ON_NurbsSurface::InsertKnot(int dir, double knot_value, int knot_multiplicity)
{
    if (!ValidDir(dir) || !HasArrays(*this) || knot_multiplicity < 1 || knot_multiplicity >= m_order[dir])
        return false;
    ON_SplineData s = ToSpline(*this, dir);
    // The caller names a final multiplicity while the spline function takes a number of
    // insertions. If the knot is there once and 3 is asked for, 2 are inserted; if it is already
    // there 3 times, none are. Knots are matched by exact equality.
    const int have = static_cast<int>(std::count(s.knot.begin(), s.knot.end(), knot_value));
    if (!ON_SplineInsertKnot(s, knot_value, std::max(0, knot_multiplicity - have)))
        return false;
    DestroySurfaceTree();
    FromSpline(*this, dir, std::move(s));
    return true;
}

bool ON_NurbsSurface::IncreaseDegree(int dir, int desired_degree)
{
    if (!ValidDir(dir) || !HasArrays(*this) || desired_degree < Degree(dir))
        return false;
    ON_SplineData s = ToSpline(*this, dir);
    if (!ON_SplineIncreaseOrder(s, desired_degree + 1))
        return false;
    DestroySurfaceTree();
    // FromSpline does not touch the order, so it is stored here; the point count and knots that
    // fit it follow in the next call.
    m_order[dir] = desired_degree + 1;
    FromSpline(*this, dir, std::move(s));
    return true;
}

bool ON_NurbsSurface::ConvertSpanToBezier(int span_index0, int span_index1, ON_BezierSurface& bezier) const
{
    if (!HasArrays(*this))
        return false;
    // Along s first: each point is a whole row across t.
    std::vector<double> rows;
    // This pass leaves m_order[0] rows, each with the full m_cv_count[1] points. With order 4 and
    // 6 rational 3D points across t, rows holds 4*6*4 = 96 doubles and each row starts 24 after
    // the last.
    if (!ON_SplineSpanToBezier(ToSpline(*this, 0), span_index0, rows))
        return false;
    const int size = CVSize();
    ON_BezierSurface b(m_dim, m_is_rat != 0, m_order[0], m_order[1]);
    ON_SplineData row;
    row.order = m_order[1];
    row.cv_count = m_cv_count[1];
    row.cv_dim = size;
    // The knots across t are the same for every row, so they are set once and only the points are
    // replaced in the loop.
    row.knot.assign(m_knot[1].begin(), m_knot[1].begin() + KnotCount(1));
    std::vector<double> piece;
    for (int i = 0; i < m_order[0]; ++i) {
        const double* first = rows.data() + static_cast<std::size_t>(i) * m_cv_count[1] * size;
        row.cv.assign(first, first + static_cast<std::ptrdiff_t>(m_cv_count[1]) * size);
        if (!ON_SplineSpanToBezier(row, span_index1, piece))
            return false;
        for (int j = 0; j < m_order[1]; ++j)
            std::copy(piece.begin() + j * size, piece.begin() + (j + 1) * size, b.CV(i, j));
    }
    // Assigned only once both passes are complete, so the caller's patch is unchanged on failure.
    bezier = std::move(b);
    return true;
}

// ----------------------------------------------------------- shape queries

bool ON_NurbsSurface::IsClosed(int dir) const
{
    if (!ValidDir(dir) || !IsValid())
        return false;
    // Without clamping, the end rows of control points need not lie on the surface, so comparing
    // them would prove nothing and the base class decides.
    if (!IsClamped(dir, 2))
        return ON_Surface::IsClosed(dir);
    // Clamped: the first and last rows of control points must coincide, and
    // the side they form must not be a single point.
    const int last = m_cv_count[dir] - 1;
    bool side_is_point = true;
    for (int k = 0; k < m_cv_count[1 - dir]; ++k) {
        const double* a = dir == 0 ? CV(0, k) : CV(k, 0);
        const double* b = dir == 0 ? CV(last, k) : CV(k, last);
        if (!ON_PointsAreCoincident(m_dim, m_is_rat != 0, a, b))
            return false;
        // CV(0, 0) belongs to the first row for either dir. One point of the side that differs
        // from it shows that the side has some extent.
        if (!ON_PointsAreCoincident(m_dim, m_is_rat != 0, CV(0, 0), a))
            side_is_point = false;
    }
    if (!side_is_point)
        return true;
    return ON_Surface::IsClosed(dir);
}

bool ON_NurbsSurface::IsSingular(int side) const
{
    if (side < 0 || side > 3 || !IsValid())
        return false;
    const int dir = SideDirection(side);  // the side runs along dir
    const int end = SideEnd(side);        // at this end of the other direction
    // The side lies at an end of the direction across it, so the clamping that matters is that of
    // 1 - dir. Side 2, for example, runs along direction 0 and needs direction 1 clamped at its
    // end.
    if (!IsClamped(1 - dir, end))
        return ON_Surface::IsSingular(side);
    const int index = end == 0 ? 0 : m_cv_count[1 - dir] - 1;
    const double* first = dir == 0 ? CV(0, index) : CV(index, 0);
    // On a clamped end, the side's curve is built from this row alone, so it shrinks to a point
    // when all of the row's points coincide.
    for (int k = 1; k < m_cv_count[dir]; ++k) {
        const double* P = dir == 0 ? CV(k, index) : CV(index, k);
        if (!ON_PointsAreCoincident(m_dim, m_is_rat != 0, first, P))
            return false;
    }
    return true;
}

ON_Curve* ON_NurbsSurface::IsoCurve(int dir, double c) const
{
    if (!ValidDir(dir) || !IsValid() || !std::isfinite(c))
        return nullptr;
    // The basis of the other direction at c (the border span extended when c
    // lies outside the domain) combines the rows across it.
    const int other = 1 - dir;
    const int order = m_order[other];
    const int span = ON_NurbsSpanIndex(order, m_cv_count[other], m_knot[other].data(), c);
    if (span < 0)
        return nullptr;
    // The evaluator gets an order by order work table, but only its first order entries are used
    // as weights below: for order 4, 4 of 16.
    std::vector<double> N(static_cast<std::size_t>(order) * static_cast<std::size_t>(order));
    if (!ON_EvaluateNurbsBasis(order, m_knot[other].data() + span, c, N.data()))
        return nullptr;
    const int size = CVSize();
    auto curve = std::make_unique<ON_NurbsCurve>(m_dim, m_is_rat != 0, m_order[dir], m_cv_count[dir]);
    for (int i = 0; i < m_cv_count[dir]; ++i) {
        double* Q = curve->CV(i);
        for (int k = 0; k < order; ++k) {
            const double* P = dir == 0 ? CV(i, span + k) : CV(span + k, i);
            // Adding onto Q works because a newly created curve has all coordinates at 0. Weights
            // are combined like the other coordinates, which keeps a rational iso curve exact.
            for (int x = 0; x < size; ++x)
                Q[x] += N[static_cast<std::size_t>(k)] * P[x];
        }
    }
    // The knots of dir are taken over unchanged, so the curve has the same parameter along it as
    // the surface.
    for (int i = 0; i < KnotCount(dir); ++i)
        curve->SetKnot(i, Knot(dir, i));
    // Ownership passes to the caller, who must delete the curve.
    return curve.release();
}

bool ON_NurbsSurface::GetSurfaceSize(double* width, double* height) const
{
    if (!IsValid() || m_dim > 3)
        return false;
    double size[2] = {0.0, 0.0};
    // Measures the control net, not the surface: each size is the longest polygon of control
    // points along that direction. Points (0,0,0), (3,4,0) and (3,4,2) give 5 + 2 = 7.
    for (int dir = 0; dir < 2; ++dir) {
        for (int k = 0; k < m_cv_count[1 - dir]; ++k) {
            double length = 0.0;
            ON_3dPoint prev;
            for (int i = 0; i < m_cv_count[dir]; ++i) {
                ON_3dPoint p;
                if (!(dir == 0 ? GetCV(i, k, p) : GetCV(k, i, p)))
                    return false;
                if (i > 0)
                    length += p.DistanceTo(prev);
                prev = p;
            }
            size[dir] = std::max(size[dir], length);
        }
    }
    // Either pointer may be null, and neither is written unless every point could be read.
    if (width)
        *width = size[0];
    if (height)
        *height = size[1];
    return true;
}

// The copy is exact, so the tolerance is not used.
int ON_NurbsSurface::GetNurbForm(ON_NurbsSurface& nurbs_surface, double) const
{
    if (!HasArrays(*this))
        return 0;
    if (&nurbs_surface != this)
        nurbs_surface = *this;
    return 1;
}

bool ON_NurbsSurface::CreateRuledSurface(const ON_Curve& curveA, const ON_Curve& curveB,
                                         const ON_Interval* curveA_domain, const ON_Interval* curveB_domain)
{
    ON_NurbsCurve a;
    ON_NurbsCurve b;
    if (!curveA.GetNurbForm(a, 0.0, curveA_domain) || !curveB.GetNurbForm(b, 0.0, curveB_domain))
        return false;
    const int dim = std::max(a.Dimension(), b.Dimension());
    // The curve with fewer dimensions is filled up with zero coordinates so that both have points
    // of one size.
    if (!a.ChangeDimension(dim) || !b.ChangeDimension(dim))
        return false;
    // One domain, one degree, one kind of control point.
    const ON_Interval domain = a.Domain();
    // The second curve is reparametrized to the first one's domain, so straight lines join points
    // of equal parameter.
    if (!b.SetDomain(domain[0], domain[1]))
        return false;
    const bool rational = a.IsRational() || b.IsRational();
    if (rational && (!a.MakeRational() || !b.MakeRational()))
        return false;
    const int degree = std::max(a.Degree(), b.Degree());
    // Equal degree and clamped ends give both curves the same knots at the domain ends, so only
    // the interior knots can still differ.
    if (!a.IncreaseDegree(degree) || !b.IncreaseDegree(degree) || !a.ClampEnd(2) || !b.ClampEnd(2))
        return false;
    // The same knots in both: insert each one's interior knots into the
    // other, values closer than a relative 1e-12 counting as one.
    const double snap = 1e-12 * std::max(1.0, std::max(std::fabs(domain[0]), std::fabs(domain[1])));
    // With interior knots 0.5 in a and 0.25 in b, the first round puts 0.5 into b and the second
    // puts 0.25 into a; both then have the same knots and the same number of points.
    for (int round = 0; round < 2; ++round) {
        ON_NurbsCurve& from = round == 0 ? a : b;
        ON_NurbsCurve& to = round == 0 ? b : a;
        // Skips the degree knots at each end. A clamped cubic with 5 points has knots
        // 0,0,0,1,2,2,2, and the range from index 3 up to, but not including, 4 leaves just the 1.
        // The copy keeps the loop independent of later insertions.
        const std::vector<double> knots(from.m_knot.begin() + degree, from.m_knot.begin() + from.CVCount() - 1);
        for (std::size_t i = 0; i < knots.size();) {
            double x = knots[i];
            int m = 0;
            while (i < knots.size() && knots[i] == x)
                ++i, ++m;
            // Nearly equal knots are overwritten with exactly x, as the count below compares
            // exactly; otherwise a second knot would be inserted a tiny distance away. For a
            // domain of [0, 10] the limit is 1e-11.
            for (double& k : to.m_knot)
                if (std::fabs(k - x) <= snap)
                    k = x;
            const int have = static_cast<int>(std::count(to.m_knot.begin(), to.m_knot.end(), x));
            if (have < m && !to.InsertKnot(x, m))
                return false;
        }
    }
    // Points are paired by index below, so unequal counts cannot be joined.
    if (a.CVCount() != b.CVCount())
        return false;
    // Built in a local surface and moved into this one at the end, so the failures above leave
    // this surface unchanged.
    ON_NurbsSurface s(dim, rational, degree + 1, 2, a.CVCount(), 2);
    for (int i = 0; i < a.KnotCount(); ++i)
        s.SetKnot(0, i, a.Knot(i));
    // Order 2 with 2 points takes 2 + 2 - 2 = 2 knots, giving the straight direction the domain
    // [0, 1].
    s.SetKnot(1, 0, 0.0);
    s.SetKnot(1, 1, 1.0);
    for (int i = 0; i < a.CVCount(); ++i) {
        // Homogeneous points carry the weights of rational curves across unchanged; for
        // non-rational curves w is 1 and the coordinates are stored as they are.
        ON_4dPoint p;
        ON_4dPoint q;
        a.GetCV(i, p);
        b.GetCV(i, q);
        s.SetCV(i, 0, p);
        s.SetCV(i, 1, q);
    }
    *this = std::move(s);
    return true;
}
