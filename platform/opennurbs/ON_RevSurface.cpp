/*
 * Models the surface swept by turning a profile curve about an axis through a range of angles. One
 * parameter runs over m_t and is mapped linearly onto m_angle; the other is the profile's own
 * parameter. m_bTransposed only swaps which direction is which, so methods translate dir, or s and
 * t, before touching the data. The surface owns m_curve: copies duplicate it and the destructor
 * deletes it. Evaluation, boxes, iso-curves and the NURBS form are all derived from this state.
 */
#include "platform/opennurbs/ON_RevSurface.h"

#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_RecordIO.h"
#include "platform/opennurbs/ON_Xform.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// openNURBS's class id of ON_RevSurface.
ON_OBJECT_IMPLEMENT(ON_RevSurface, ON_Surface, "A16220D3-163B-11d4-8000-0010830122F0")

namespace {

// Right-handed orthonormal frame X, Y, Z with Z along the axis; false for a
// degenerate axis.
bool AxisFrame(const ON_Line& axis, ON_3dVector& X, ON_3dVector& Y, ON_3dVector& Z)
{
    // X may be any direction square to the axis. It cancels out in Evaluate, which takes the
    // profile apart and puts it back together in the same frame. Y needs no scaling because Z and
    // X are perpendicular unit vectors.
    Z = axis.Tangent();
    if (Z.IsZero() || !X.PerpendicularTo(Z) || !X.Unitize())
        return false;
    Y = ON_CrossProduct(Z, X);
    return true;
}

// The foot of p on the axis line and p's offset from it.
void AxisFootAndOffset(const ON_Line& axis, const ON_3dPoint& p, ON_3dPoint& foot, ON_3dVector& offset)
{
    const ON_3dVector Z = axis.Tangent();
    // The inner product with the unit tangent is the height along the axis. For the z axis through
    // the origin, p = (3, 4, 5) gives foot (0, 0, 5) and offset (3, 4, 0).
    foot = axis.from + ((p - axis.from) * Z) * Z;
    offset = p - foot;
}

// Whether p lies on the axis, to ON_ZERO_TOLERANCE relative to its size.
bool IsOnAxis(const ON_Line& axis, const ON_3dPoint& p)
{
    ON_3dPoint foot;
    ON_3dVector offset;
    AxisFootAndOffset(axis, p, foot, offset);
    // The allowance grows with the point: with a largest coordinate of 1000 it is 1000 times the
    // tolerance, and below 1 it stays at the tolerance.
    return offset.Length() <= ON_ZERO_TOLERANCE * std::max(1.0, p.MaximumCoordinate());
}

} // namespace

// The profile is duplicated rather than shared, since each surface deletes its own in the
// destructor.
ON_RevSurface::ON_RevSurface(const ON_RevSurface& src)
    : ON_Surface(src),
      m_curve(src.m_curve ? src.m_curve->DuplicateCurve() : nullptr),
      m_axis(src.m_axis),
      m_angle(src.m_angle),
      m_t(src.m_t),
      m_bTransposed(src.m_bTransposed),
      m_bbox(src.m_bbox)
{
}

ON_RevSurface& ON_RevSurface::operator=(const ON_RevSurface& src)
{
    if (this != &src) {
        // The copy is made before anything here changes, so if duplicating throws, this surface
        // still has its old profile.
        ON_Curve* copy = src.m_curve ? src.m_curve->DuplicateCurve() : nullptr;
        ON_Surface::operator=(src);
        delete m_curve;
        m_curve = copy;
        m_axis = src.m_axis;
        m_angle = src.m_angle;
        m_t = src.m_t;
        m_bTransposed = src.m_bTransposed;
        m_bbox = src.m_bbox;
    }
    return *this;
}

ON_RevSurface::~ON_RevSurface()
{
    delete m_curve;
}

void ON_RevSurface::Destroy()
{
    DestroySurfaceTree();
    delete m_curve;
    m_curve = nullptr;
    m_axis = ON_Line(ON_3dPoint(0.0, 0.0, 0.0), ON_3dPoint(0.0, 0.0, 1.0));
    m_angle.Set(0.0, ON_2PI);
    // With m_t equal to m_angle the parameter is the angle itself, the case Evaluate handles
    // without scaling.
    m_t = m_angle;
    m_bTransposed = false;
    m_bbox.Destroy();
}

bool ON_RevSurface::SetAngleRadians(double start_angle_radians, double end_angle_radians)
{
    DestroySurfaceTree();
    const double d = end_angle_radians - start_angle_radians;
    // Written as a negation so that a NaN angle is refused along with a decreasing range.
    if (!(d >= 0.0))
        return false;
    // A range of almost nothing or of more than one turn becomes one full turn: 1 to 1 gives [1, 1
    // + 2 pi].
    if (d <= ON_ZERO_TOLERANCE || d > ON_2PI)
        end_angle_radians = start_angle_radians + ON_2PI;
    // m_t is not touched, so the parameter range stays and is simply spread over the new angles.
    m_angle.Set(start_angle_radians, end_angle_radians);
    return true;
}

bool ON_RevSurface::IsValid() const
{
    if (!m_curve || !m_curve->IsValid() || m_curve->Dimension() != 3 || !m_axis.IsValid())
        return false;
    // The upper limit has some slack because start + 2 pi minus start can round to slightly more
    // than 2 pi.
    const double length = m_angle.Length();
    return m_angle.IsIncreasing() && length > ON_ZERO_TOLERANCE && length <= ON_2PI + ON_ZERO_TOLERANCE &&
           m_t.IsIncreasing();
}

ON_BoundingBox ON_RevSurface::BoundingBox() const
{
    // A valid stored box wins; otherwise one is computed for this call and not kept.
    return m_bbox.IsValid() ? m_bbox : ComputeBoundingBox();
}

ON_BoundingBox ON_RevSurface::ComputeBoundingBox() const
{
    ON_BoundingBox box;
    ON_3dVector X, Y, Z;
    if (!m_curve || !AxisFrame(m_axis, X, Y, Z))
        return box;
    const ON_BoundingBox profile_box = m_curve->BoundingBox();
    if (!profile_box.IsValid())
        return box;
    // Every surface point is a profile point turned about the axis, and the
    // turn is affine, so it stays in the hull of the turned box corners.
    ON_Interval sweep = m_angle;
    // An unusable sweep is widened to a full turn, which can only enlarge the box.
    if (!sweep.IsIncreasing() || sweep.Length() > ON_2PI)
        sweep.Set(0.0, ON_2PI);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                // The result encloses the surface but need not be tight, since a box corner can
                // lie farther from the axis than the profile does. About the z axis, corner (3, 4,
                // 5) in a full turn adds a circle of radius 5 at height 5.
                const ON_3dPoint P = profile_box.Corner(i, j, k);
                double t = 0.0;
                m_axis.ClosestPointTo(P, &t);
                const ON_3dPoint O = m_axis.PointAt(t);
                ON_3dVector radial = P - O;
                const double r = radial.Length();
                if (!(r > 0.0) || !radial.Unitize()) {
                    box.Set(P, true); // on the axis: the turn keeps it in place
                    continue;
                }
                ON_Arc arc;
                arc.plane.origin = O;
                // The arc's angle 0 points at the corner itself, so running it over the sweep
                // gives the positions that corner takes.
                arc.plane.xaxis = radial;
                arc.plane.yaxis = ON_CrossProduct(Z, radial);
                arc.plane.yaxis.Unitize();
                arc.plane.zaxis = Z;
                arc.plane.UpdateEquation();
                arc.radius = r;
                arc.m_angle = sweep;
                if (!arc.IsValid())
                    arc.m_angle.Set(0.0, ON_2PI);
                box.Union(ON_ArcCurve(arc).BoundingBox());
            }
        }
    }
    return box;
}

bool ON_RevSurface::Transform(const ON_Xform& xform)
{
    DestroySurfaceTree();
    bool ok = m_curve && m_curve->Transform(xform);
    ON_3dVector X, Y, Z;
    // The frame is taken before the axis is mapped, because both repairs below need the old
    // directions.
    const bool had_frame = AxisFrame(m_axis, X, Y, Z);
    if (!m_axis.Transform(xform))
        ok = false;
    const ON_3dVector new_z = m_axis.Tangent();
    // The mapped X and Y show which way the turn now goes. Mirroring z about a z axis keeps X
    // cross Y at +Z but maps the axis to -Z; the product is negative and the axis is turned back
    // to +Z.
    if (had_frame) {
        if (new_z.IsZero()) {
            m_axis.to = m_axis.from + Z; // the transformation collapsed the axis
        } else if (ON_CrossProduct(xform * X, xform * Y) * new_z < 0.0) {
            // Orientation reversed: turning the same way about the mapped
            // axis would sweep the mirror image the other way round.
            m_axis.to = m_axis.from - m_axis.Direction();
        }
    }
    // Must come last, as it uses the moved profile and the corrected axis.
    m_bbox = ComputeBoundingBox();
    return ok;
}

ON_Interval ON_RevSurface::Domain(int dir) const
{
    // Swaps 0 and 1 and keeps any other value outside that pair, so a wrong dir still ends at the
    // empty interval.
    if (m_bTransposed)
        dir = 1 - dir;
    if (dir == 0)
        return m_t;
    if (dir == 1 && m_curve)
        return m_curve->Domain();
    return {};
}

bool ON_RevSurface::SetDomain(int dir, double t0, double t1)
{
    DestroySurfaceTree();
    if (m_bTransposed)
        dir = 1 - dir;
    if (dir == 0) {
        if (!(t0 < t1))
            return false;
        // Only the parameter range changes; m_angle and with it the shape stay.
        m_t.Set(t0, t1);
        return true;
    }
    return dir == 1 && m_curve && m_curve->SetDomain(t0, t1);
}

bool ON_RevSurface::Transpose()
{
    DestroySurfaceTree();
    // No geometry moves; the flag alone exchanges the directions, and a second call restores them.
    m_bTransposed = !m_bTransposed;
    return true;
}

bool ON_RevSurface::Reverse(int dir)
{
    DestroySurfaceTree();
    if (m_bTransposed)
        dir = 1 - dir;
    if (dir == 0) {
        // An angle a about the axis is the same turn as 2 pi - a about the reversed axis. So [0,
        // pi/2] becomes [3 pi/2, 2 pi], with the old end first. Axis, angles and m_t must all
        // change together to keep the shape while the direction flips.
        m_axis.Reverse();
        m_angle.Set(ON_2PI - m_angle[1], ON_2PI - m_angle[0]);
        m_t.Reverse();
        return true;
    }
    return dir == 1 && m_curve && m_curve->Reverse();
}

bool ON_RevSurface::Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant,
                             int* hint) const
{
    if (!v || der_count < 0 || v_stride < 3 || !m_curve)
        return false;
    // From here on s is the angle parameter and t the profile parameter; only the output order
    // further down looks at the flag again.
    if (m_bTransposed) {
        std::swap(s, t);
        // Swapping s and t swaps the quadrants s- t+ and s+ t-.
        if (quadrant == 2)
            quadrant = 4;
        else if (quadrant == 4)
            quadrant = 2;
    }
    double rate = 1.0; // d angle / d s
    double angle = s;
    // Equal ranges use s as the angle directly and so avoid rounding.
    if (m_t != m_angle) {
        if (!(m_t.Length() != 0.0))
            return false;
        // For m_t = [0, 1] and angles [0, pi] the rate is pi, and s = 0.5 is the angle pi/2.
        rate = m_angle.Length() / m_t.Length();
        angle = m_angle.ParameterAt(m_t.NormalizedParameterAt(s));
    }
    ON_3dVector X, Y, Z;
    if (!AxisFrame(m_axis, X, Y, Z))
        return false;

    // The profile's point and derivatives, in the axis frame.
    const int dim = m_curve->Dimension();
    if (dim != 2 && dim != 3)
        return false;
    // Quadrants 1 and 2 lie above t and 3 and 4 below it, so they choose the side from which the
    // profile is evaluated.
    const int curve_side = (quadrant == 1 || quadrant == 2) ? 1 : ((quadrant == 3 || quadrant == 4) ? -1 : 0);
    std::vector<double> c(static_cast<std::size_t>(der_count + 1) * static_cast<std::size_t>(dim), 0.0);
    if (!m_curve->Evaluate(t, der_count, dim, c.data(), curve_side, hint))
        return false;
    std::vector<ON_3dVector> local(static_cast<std::size_t>(der_count) + 1);
    for (int j = 0; j <= der_count; ++j) {
        const double* row = c.data() + static_cast<std::size_t>(j) * dim;
        ON_3dVector w(row[0], row[1], dim == 3 ? row[2] : 0.0);
        // Only the point is measured from the axis origin; derivatives are directions and have no
        // origin.
        if (j == 0)
            w = ON_3dPoint(w) - m_axis.from;
        local[static_cast<std::size_t>(j)] = ON_3dVector(w * X, w * Y, w * Z);
    }

    // d^m/da^m (cos a, sin a) is the pair turned m quarter turns.
    const double ca = std::cos(angle);
    const double sa = std::sin(angle);
    // Derivatives of sine and cosine repeat after four steps, hence m % 4. For m = 2 the pair is
    // (-cos, -sin).
    const double cos_der[4] = {ca, -sa, -ca, sa};
    const double sin_der[4] = {sa, ca, -sa, -ca};
    // For total order i, each m splits the order into m angle derivatives and i - m profile
    // derivatives. By the chain rule each angle derivative brings one factor of rate, so factor is
    // rate to the power m when it is used.
    for (int i = 0; i <= der_count; ++i) {
        double factor = 1.0;
        for (int m = 0; m <= i; ++m) {
            // m derivatives in the angle, j = i - m in the profile.
            const int j = i - m;
            const ON_3dVector& L = local[static_cast<std::size_t>(j)];
            const double cm = factor * cos_der[m % 4];
            const double sm = factor * sin_der[m % 4];
            const double x = cm * L.x - sm * L.y;
            const double y = sm * L.x + cm * L.y;
            // Turning does not change the height along the axis, so any angle derivative has no Z
            // part.
            const double z = (m == 0) ? L.z : 0.0;
            ON_3dVector P = x * X + y * Y + z * Z;
            if (i == 0)
                P = ON_3dVector(m_axis.from + P);
            // Within an order, results are sorted by the number of t derivatives, counted in the
            // caller's s and t. Order 2 fills rows 3, 4 and 5 with ss, st and tt, so v needs (n +
            // 1)(n + 2) / 2 rows for n = der_count.
            const int t_partials = m_bTransposed ? m : j;
            double* out = v + static_cast<std::size_t>(i * (i + 1) / 2 + t_partials) * static_cast<std::size_t>(v_stride);
            out[0] = P.x;
            out[1] = P.y;
            out[2] = P.z;
            factor *= rate;
        }
    }
    return true;
}

bool ON_RevSurface::Write(ON_BinaryArchive& archive) const
{
    if (!archive.Write3dmChunkVersion(2, 0) || !archive.WriteLine(m_axis) || !archive.WriteInterval(m_angle) ||
        !archive.WriteInterval(m_t) || !archive.WriteBoundingBox(m_bbox) || !archive.WriteInt(m_bTransposed ? 1 : 0))
        return false;
    // A one-byte flag tells Read whether a profile object follows.
    if (!m_curve)
        return archive.WriteChar(static_cast<char>(0));
    return archive.WriteChar(static_cast<char>(1)) && archive.WriteObject(*m_curve);
}

bool ON_RevSurface::Read(ON_BinaryArchive& archive)
{
    DestroySurfaceTree();
    int major = 0;
    int minor = 0;
    ON_Line axis;
    ON_Interval angle;
    ON_Interval t;
    ON_BoundingBox bbox;
    int transposed = 0;
    char have_curve = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || (major != 1 && major != 2) || !archive.ReadLine(axis) ||
        !archive.ReadInterval(angle))
        return false;
    // Records of major version 1 carry no parameter range, so the angles serve as parameters. The
    // fields after it are read alike for both versions.
    if (major == 2) {
        if (!archive.ReadInterval(t))
            return false;
    } else {
        t.Set(angle.Min(), angle.Max());
    }
    if (!archive.ReadBoundingBox(bbox) || !archive.ReadInt(&transposed) || !archive.ReadChar(&have_curve))
        return false;
    std::unique_ptr<ON_Curve> curve;
    // A set flag promises a profile, so a null object here fails the read.
    if (have_curve && !ON_ReadCurveObject(archive, curve, false))
        return false;
    // The old profile is deleted only after the whole record was read, so a failure keeps the
    // former data.
    delete m_curve;
    m_curve = curve.release();
    m_axis = axis;
    m_angle = angle;
    m_t = t;
    m_bbox = bbox;
    m_bTransposed = (transposed != 0);
    return true;
}

bool ON_RevSurface::IsClosed(int dir) const
{
    if ((dir != 0 && dir != 1) || !IsValid())
        return false;
    const int angle_dir = m_bTransposed ? 1 : 0;
    // Each profile point is turned by the same angle along this direction, so the surface closes
    // just when the profile does.
    if (dir != angle_dir)
        return m_curve->IsClosed();
    if (std::fabs(m_angle.Length() - ON_2PI) > ON_ZERO_TOLERANCE)
        return false;
    // A profile that lies on the axis turns into a line, not a loop.
    const ON_Interval d = m_curve->Domain();
    // Samples both ends and the three quarter points; one point off the axis is enough to sweep a
    // loop.
    for (int k = 0; k <= 4; ++k)
        if (!IsOnAxis(m_axis, m_curve->PointAt(d.ParameterAt(k / 4.0))))
            return true;
    return false;
}

bool ON_RevSurface::IsSingular(int side) const
{
    if (side < 0 || side > 3 || !IsValid())
        return false;
    // The side runs along direction dir at the end `end` of the other one.
    const int dir = (side == 0 || side == 2) ? 0 : 1;
    // Sides 1 and 2 lie at the upper end of the other direction, 0 and 3 at the lower end.
    const int end = (side == 1 || side == 2) ? 1 : 0;
    const int angle_dir = m_bTransposed ? 1 : 0;
    if (dir != angle_dir)
        return ON_Surface::IsSingular(side); // a profile side is a point only for a point profile
    const ON_Interval d = m_curve->Domain();
    // This side is the circle of a profile end point, which shrinks to a point when that end is on
    // the axis. A cone whose profile starts at the apex is singular on side 0, or on side 3 when
    // transposed.
    return IsOnAxis(m_axis, m_curve->PointAt(d[end]));
}

ON_Curve* ON_RevSurface::IsoCurve(int dir, double c) const
{
    // The returned curve belongs to the caller; null means failure.
    if ((dir != 0 && dir != 1) || !IsValid() || !std::isfinite(c))
        return nullptr;
    const int angle_dir = m_bTransposed ? 1 : 0;
    if (dir == angle_dir) {
        // The circle of the profile point at c about the axis.
        ON_3dPoint p;
        if (!m_curve->EvPoint(c, p))
            return nullptr;
        ON_3dPoint foot;
        ON_3dVector offset;
        AxisFootAndOffset(m_axis, p, foot, offset);
        const double radius = offset.Length();
        // Near the axis the radius is too small to divide by, so the result is a segment with both
        // ends at p. It still spans m_t, matching the surface's parameter.
        if (!(radius > ON_ZERO_TOLERANCE * std::max(1.0, p.MaximumCoordinate()))) {
            auto point = std::make_unique<ON_NurbsCurve>(3, false, 2, 2);
            point->SetCV(0, p);
            point->SetCV(1, p);
            point->SetKnot(0, m_t[0]);
            point->SetKnot(1, m_t[1]);
            return point.release();
        }
        const ON_3dVector Z = m_axis.Tangent();
        ON_Plane plane;
        plane.origin = foot;
        // The X axis points from the foot to p, so angle 0 is the profile's own position and
        // m_angle can be used as it stands.
        plane.xaxis = offset / radius;
        plane.zaxis = Z;
        plane.yaxis = ON_CrossProduct(Z, plane.xaxis);
        plane.UpdateEquation();
        ON_Arc arc;
        arc.plane = plane;
        arc.radius = radius;
        arc.m_angle = m_angle;
        return new ON_ArcCurve(arc, m_t[0], m_t[1]);
    }
    // The profile turned to the angle of c.
    const double angle = m_angle.ParameterAt(m_t.NormalizedParameterAt(c));
    // The rotation is applied to a duplicate, so the surface keeps its profile unturned.
    std::unique_ptr<ON_Curve> profile(m_curve->DuplicateCurve());
    ON_Xform rotation;
    rotation.Rotation(angle, m_axis.Tangent(), m_axis.from);
    if (!profile->Transform(rotation))
        return nullptr;
    return profile.release();
}

int ON_RevSurface::GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance) const
{
    if (!IsValid())
        return 0;
    ON_NurbsCurve profile;
    if (!m_curve->GetNurbForm(profile, tolerance) || !profile.ChangeDimension(3))
        return 0;
    // The turn of a unit radius in the plane z = 0: arc control point i is
    // (x_i, y_i) with weight a_i.
    ON_Arc unit;
    // The angles keep their true start, because angle 0 must stand for the unturned profile in the
    // products below.
    unit.m_angle = m_angle;
    ON_NurbsCurve turn;
    if (!unit.GetNurbForm(turn) || !turn.SetDomain(m_t[0], m_t[1]))
        return 0;
    const ON_3dVector Z = m_axis.Tangent();
    const int na = turn.CVCount();
    const int np = profile.CVCount();
    const int angle_dir = m_bTransposed ? 1 : 0;
    ON_NurbsSurface n;
    if (angle_dir == 0 ? !n.Create(3, true, turn.Order(), profile.Order(), na, np)
                       : !n.Create(3, true, profile.Order(), turn.Order(), np, na))
        return 0;
    for (int i = 0; i < na; ++i) {
        ON_3dPoint a;
        turn.GetCV(i, a);
        const double wa = turn.Weight(i);
        for (int j = 0; j < np; ++j) {
            ON_3dPoint p;
            if (!profile.GetCV(j, p))
                return 0;
            const double wp = profile.Weight(j);
            ON_3dPoint foot;
            ON_3dVector offset;
            AxisFootAndOffset(m_axis, p, foot, offset);
            // Scales and turns the unit arc's control point by the profile point's offset. With
            // offset (2, 0, 0) about the z axis and a = (1, 1), q is foot + (2, 2, 0). A point on
            // the axis has no offset and gives foot for each i.
            const ON_3dPoint q = foot + a.x * offset + a.y * ON_CrossProduct(Z, offset);
            const double w = wa * wp;
            // The surface takes homogeneous control points, so the position is multiplied by its
            // weight, the product of the arc's and the profile's.
            const ON_4dPoint h(q.x * w, q.y * w, q.z * w, w);
            if (angle_dir == 0)
                n.SetCV(i, j, h);
            else
                n.SetCV(j, i, h);
        }
    }
    // The arc's knots go to the angle direction and the profile's to the other, in step with the
    // order of the indices above.
    for (int k = 0; k < turn.KnotCount(); ++k)
        n.SetKnot(angle_dir, k, turn.Knot(k));
    for (int k = 0; k < profile.KnotCount(); ++k)
        n.SetKnot(1 - angle_dir, k, profile.Knot(k));
    nurbs_surface = std::move(n);
    // In openNURBS a result of 2 means the shape matches but the parameters may not: a rational
    // arc does not turn at constant speed.
    return 2;
}
