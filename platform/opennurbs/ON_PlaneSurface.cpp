/*
 * Implements a rectangle cut out of a plane as a parametric surface. Three pieces of state work
 * together: the frame m_plane, the extents that bound the rectangle in plane coordinates, and the
 * domains over which callers' parameters run. Evaluate goes from domain to extents to plane, while
 * BoundingBox, Transform and GetNurbForm take the corners straight from the extents. SetExtents,
 * SetDomain, Transform, Transpose, Reverse and Read drop the surface tree as their first step,
 * even when they then refuse their input.
 */
#include "platform/opennurbs/ON_PlaneSurface.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <cmath>
#include <utility>

// openNURBS's class id of ON_PlaneSurface.
ON_OBJECT_IMPLEMENT(ON_PlaneSurface, ON_Surface, "4ED7D4DF-E947-11d3-BFE5-0010830122F0")

namespace {

bool ValidDir(int dir)
{
    return dir == 0 || dir == 1;
}

} // namespace

ON_PlaneSurface::ON_PlaneSurface(const ON_Plane& plane)
{
    *this = plane;
}

ON_PlaneSurface& ON_PlaneSurface::operator=(const ON_Plane& plane)
{
    m_plane = plane;
    for (int dir = 0; dir < 2; ++dir) {
        m_domain[dir].Set(0.0, 1.0);
        m_extents[dir] = m_domain[dir];
    }
    return *this;
}

ON_Interval ON_PlaneSurface::Extents(int dir) const
{
    // Any direction but 0 or 1 yields a default interval instead of an index outside the
    // two-element array.
    return ValidDir(dir) ? m_extents[dir] : ON_Interval();
}

bool ON_PlaneSurface::SetExtents(int dir, ON_Interval extents, bool bSyncDomain)
{
    DestroySurfaceTree();
    if (!ValidDir(dir) || !extents.IsIncreasing())
        return false;
    m_extents[dir] = extents;
    // Without the sync the old domain stays, and Evaluate stretches it linearly over the new
    // extents.
    if (bSyncDomain)
        m_domain[dir] = extents;
    return true;
}

// ------------------------------------------------------------ ON_Geometry

bool ON_PlaneSurface::IsValid() const
{
    return m_plane.IsValid() && m_domain[0].IsIncreasing() && m_domain[1].IsIncreasing() &&
           m_extents[0].IsIncreasing() && m_extents[1].IsIncreasing();
}

ON_BoundingBox ON_PlaneSurface::BoundingBox() const
{
    ON_BoundingBox box;
    if (!IsValid())
        return box;
    // Only the corner i = j = 0 passes false and starts the box; the other three pass true and
    // grow it. Corners suffice because a flat rectangle is their convex hull.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            box.Set(m_plane.PointAt(m_extents[0][i], m_extents[1][j]), i + j > 0);
    return box;
}

bool ON_PlaneSurface::Transform(const ON_Xform& xform)
{
    DestroySurfaceTree();
    // The low and high corners must be taken here, while m_plane and the extents still describe
    // the old position.
    const ON_3dPoint p = m_plane.PointAt(m_extents[0][0], m_extents[1][0]);
    const ON_3dPoint q = m_plane.PointAt(m_extents[0][1], m_extents[1][1]);
    // Work goes on in copies, so that a failure further down leaves the plane and extents as they
    // were.
    ON_Plane plane = m_plane;
    if (!plane.Transform(xform))
        return false;
    ON_Interval extents[2] = {m_extents[0], m_extents[1]};
    // The outer absolute value lets a mirror image, determinant -1, keep its extents like a
    // rotation. A uniform scale by 2 has determinant 8 and enters the branch: on the world XY
    // plane the corner (1, 1, 0) moves to (2, 2, 0), the axes stay unit length, and extents [0, 1]
    // become [0, 2].
    if (std::fabs(std::fabs(xform.Determinant()) - 1.0) > ON_SQRT_EPSILON) {
        // Lengths change: the rectangle's corners tell the new extents.
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        if (!plane.ClosestPointTo(xform * p, &x0, &y0) || !plane.ClosestPointTo(xform * q, &x1, &y1))
            return false;
        // Negated so that NaN coordinates are refused along with a collapsed or reversed
        // rectangle; the extents must stay increasing for IsValid.
        if (!(x0 < x1 && y0 < y1))
            return false;
        extents[0].Set(x0, x1);
        extents[1].Set(y0, y1);
    }
    m_plane = plane;
    m_extents[0] = extents[0];
    m_extents[1] = extents[1];
    return true;
}

// ----------------------------------------------------------------- record

bool ON_PlaneSurface::Write(ON_BinaryArchive& archive) const
{
    // The order of the fields is the record format and has to match Read; the chain stops at the
    // first write that fails.
    return archive.Write3dmChunkVersion(1, 1) && archive.WritePlane(m_plane) &&
           archive.WriteInterval(m_domain[0]) && archive.WriteInterval(m_domain[1]) &&
           archive.WriteInterval(m_extents[0]) && archive.WriteInterval(m_extents[1]);
}

bool ON_PlaneSurface::Read(ON_BinaryArchive& archive)
{
    DestroySurfaceTree();
    int major = 0;
    int minor = 0;
    // Any minor version is accepted under major version 1.
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    ON_Plane plane;
    ON_Interval domain[2];
    if (!archive.ReadPlane(plane) || !archive.ReadInterval(domain[0]) || !archive.ReadInterval(domain[1]))
        return false;
    // Seeding with the domains supplies the extents of a minor version 0 record, for which the
    // next read is skipped.
    ON_Interval extents[2] = {domain[0], domain[1]};
    if (minor >= 1 && (!archive.ReadInterval(extents[0]) || !archive.ReadInterval(extents[1])))
        return false;
    // Members are assigned only after every field has been read, so a truncated record cannot
    // leave a half-replaced surface.
    m_plane = plane;
    for (int dir = 0; dir < 2; ++dir) {
        m_domain[dir] = domain[dir];
        m_extents[dir] = extents[dir];
    }
    return true;
}

// ------------------------------------------------------------- ON_Surface

ON_Interval ON_PlaneSurface::Domain(int dir) const
{
    return ValidDir(dir) ? m_domain[dir] : ON_Interval();
}

bool ON_PlaneSurface::SetDomain(int dir, double t0, double t1)
{
    DestroySurfaceTree();
    // Written as !(t0 < t1) so that a NaN end is refused as well as an empty or reversed interval.
    if (!ValidDir(dir) || !(t0 < t1) || !ON_IsValid(t0) || !ON_IsValid(t1))
        return false;
    m_domain[dir].Set(t0, t1);
    return true;
}

bool ON_PlaneSurface::Transpose()
{
    DestroySurfaceTree();
    // Flip swaps the plane's axes, so domains and extents must be swapped with them for each
    // interval to stay with its own axis.
    m_plane.Flip();
    std::swap(m_domain[0], m_domain[1]);
    std::swap(m_extents[0], m_extents[1]);
    return true;
}

bool ON_PlaneSurface::Reverse(int dir)
{
    DestroySurfaceTree();
    if (dir != 0 && dir != 1)
        return false;
    m_domain[dir].Reverse();
    m_extents[dir].Reverse();
    if (dir == 0)
        m_plane.xaxis = -m_plane.xaxis;
    else
        m_plane.yaxis = -m_plane.yaxis;
    // Turning one axis around makes the frame left handed; negating the normal restores x cross y
    // = z. The cached equation holds that normal and is recomputed afterwards.
    m_plane.zaxis = -m_plane.zaxis;
    m_plane.UpdateEquation();
    return true;
}

bool ON_PlaneSurface::Evaluate(double s, double t, int der_count, int v_stride, double* v, int /*quadrant*/,
                               int* /*hint*/) const
{
    // Each output row takes three coordinates, so a stride below 3 would make rows overlap.
    if (der_count < 0 || v_stride < 3 || !v)
        return false;
    double x[2] = {s, t};
    double scale[2] = {1.0, 1.0};
    for (int dir = 0; dir < 2; ++dir) {
        if (m_extents[dir] == m_domain[dir])
            continue;
        if (!m_domain[dir].IsIncreasing())
            return false;
        x[dir] = m_extents[dir].ParameterAt(m_domain[dir].NormalizedParameterAt(x[dir]));
        // Chain rule factor for the first partial. With domain [0, 2] and extents [0, 10], s = 0.5
        // maps to x = 2.5 and the partial is 5 times the axis.
        scale[dir] = m_extents[dir].Length() / m_domain[dir].Length();
    }
    const ON_3dPoint P = m_plane.PointAt(x[0], x[1]);
    const ON_3dVector Ds = scale[0] * m_plane.xaxis;
    const ON_3dVector Dt = scale[1] * m_plane.yaxis;
    if (!P.IsValid() || !Ds.IsValid() || !Dt.IsValid())
        return false;
    const ON_3dVector first[3] = {ON_3dVector(P), Ds, Dt};
    // Value plus all partials up to der_count: 1, 3, 6 rows for 0, 1, 2. The sum is done in long
    // long so that a large der_count does not overflow int.
    const long long rows = (der_count + 1LL) * (der_count + 2LL) / 2;
    for (long long r = 0; r < rows; ++r) {
        double* out = v + r * v_stride;
        for (int c = 0; c < 3; ++c)
            out[c] = r < 3 ? first[r][c] : 0.0;
    }
    return true;
}

// dir names the parameter that varies; c fixes the other one. The caller owns the returned curve,
// and null means a bad dir, an invalid surface or an end point that is not valid.
ON_Curve* ON_PlaneSurface::IsoCurve(int dir, double c) const
{
    if ((dir != 0 && dir != 1) || !IsValid())
        return nullptr;
    const ON_Interval d = Domain(dir);
    const ON_3dPoint a = dir == 0 ? PointAt(d[0], c) : PointAt(c, d[0]);
    const ON_3dPoint b = dir == 0 ? PointAt(d[1], c) : PointAt(c, d[1]);
    if (!a.IsValid() || !b.IsValid())
        return nullptr;
    return new ON_LineCurve(ON_Line(a, b), d[0], d[1]);
}

bool ON_PlaneSurface::GetSurfaceSize(double* width, double* height) const
{
    if (!IsValid())
        return false;
    // Either pointer may be null when the caller wants only one size.
    if (width)
        *width = m_extents[0].Length() * m_plane.xaxis.Length();
    if (height)
        *height = m_extents[1].Length() * m_plane.yaxis.Length();
    return true;
}

int ON_PlaneSurface::GetNurbForm(ON_NurbsSurface& nurbs_surface, double) const
{
    if (!IsValid())
        return 0;
    // Dimension 3, not rational, order 2 and two control points each way; openNURBS stores order +
    // count - 2 = 2 knots per direction, which the loop below fills with the domain's ends.
    ON_NurbsSurface n(3, false, 2, 2, 2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            n.SetCV(i, j, m_plane.PointAt(m_extents[0][i], m_extents[1][j]));
    for (int dir = 0; dir < 2; ++dir) {
        n.SetKnot(dir, 0, m_domain[dir][0]);
        n.SetKnot(dir, 1, m_domain[dir][1]);
    }
    // Assigned last, so an invalid surface leaves the caller's object untouched.
    nurbs_surface = std::move(n);
    return 1;
}
