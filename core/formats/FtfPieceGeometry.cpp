// The geometry of an FTF piece: its axis, height, base box, base plane and
// centre.
#include "core/formats/FtfReader.h"

#include "core/geometry/PlanarFaceTriangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace FTF {

namespace {

// Indexed by direction minus one, so direction 1 finds X at index 0 and direction 3 finds Z at
// index 2.
const ON_3dVector kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

bool HasFixedDirection(const Piece& piece)
{
    return piece.m_nDirection >= 1 && piece.m_nDirection <= 3;
}

} // namespace

ON_3dVector Piece::GetAxis() const
{
    if (HasFixedDirection(*this))
        return kAxes[m_nDirection - 1];
    // Outside 1 to 4 there is no axis; the zero vector makes the sweep offset in GetCenter vanish
    // as well.
    if (m_nDirection != 4)
        return ON_3dVector(0, 0, 0);
    ON_3dVector axis = m_axis;
    if (!axis.Unitize())
        return ON_3dVector(0, 0, 0);
    return axis;
}

double Piece::GetHeight() const
{
    if (HasFixedDirection(*this))
        return m_size[m_nDirection - 1];
    // A free axis matches no single component, so the whole length counts: m_size (0, 3, 4) gives
    // 5.
    return m_nDirection == 4 ? m_size.Length() : 0.0;
}

ON_BoundingBox Piece::GetBaseBoundingBox() const
{
    ON_3dVector half(0, 0, 0);
    switch (m_nType) {
    case kCuboid:
        half = 0.5 * m_size;
        break;
    case kCylinder: {
        // Reads the radius from a vector that holds it in two components: (5, 5, 0) has length
        // 7.07 and gives 5.
        const double r = m_radiusVector.Length() / std::sqrt(2.0);
        half = ON_3dVector(r, r, r);
        break;
    }
    case kArcPrism: {
        // The width's y widens the reach beyond the radius: radius vector (5, 5, 0) with width y 2
        // gives 7.
        const double r = m_radiusVector.Length() / std::sqrt(2.0) + m_widthVector.y;
        half = ON_3dVector(r, r, r);
        break;
    }
    case kPolygonPrism: {
        ON_BoundingBox box;
        // The first point starts the box, since a new box is invalid, and the later ones grow it.
        // Without points it stays invalid.
        for (const ON_3dPoint& point : m_points)
            box.Set(point, box.IsValid());
        return box;
    }
    default:
        return ON_BoundingBox();
    }
    // Flattens the box into the base plane through m_origin: a cuboid of size (4, 6, 10) in
    // direction 3 has the half extents (2, 3, 0). Direction 4 has no component to clear and keeps
    // all three.
    if (HasFixedDirection(*this))
        half[m_nDirection - 1] = 0.0;
    return ON_BoundingBox(m_origin - half, m_origin + half);
}

bool Piece::GetBasePlane(ON_Plane& plane, double& width, double& height) const
{
    if (m_nType == kPolygonPrism)
        return GetPolygonBasePlane(plane, width, height);
    if (!HasFixedDirection(*this))
        return false;
    const ON_BoundingBox box = GetBaseBoundingBox();
    if (!box.IsValid())
        return false;
    const ON_3dVector d = box.Diagonal();
    // The axis pairs run cyclically (YZ, ZX, XY), so that each plane's normal is the positive
    // sweep axis. Width belongs to the first axis of the pair, which is why direction 2 takes it
    // from z and not from x.
    switch (m_nDirection) {
    case 1:
        plane = ON_Plane(box.m_min, kAxes[1], kAxes[2]);
        width = d.y;
        height = d.z;
        break;
    case 2:
        plane = ON_Plane(box.m_min, kAxes[2], kAxes[0]);
        width = d.z;
        height = d.x;
        break;
    default:
        plane = ON_Plane(box.m_min, kAxes[0], kAxes[1]);
        width = d.x;
        height = d.y;
        break;
    }
    return true;
}

bool Piece::GetPolygonBasePlane(ON_Plane& plane, double& width, double& height) const
{
    if (m_nType != kPolygonPrism || m_points.size() < 3)
        return false;
    // Newell's normal: the outline's area vector, right for concave outlines
    // too (a sum of corner cross products flips on some of them).
    ON_3dVector normal = Vy::NewellNormal(m_points);
    // Points on one line enclose no area and leave a zero normal, which cannot be unitised.
    if (!normal.Unitize())
        return false;
    ON_Plane through;
    if (!through.CreateFromNormal(m_points.front(), normal))
        return false;

    // Plane coordinates of the outline; the plane's origin moves to their
    // smallest corner, and the extents are measured from there.
    std::vector<ON_2dPoint> uv;
    uv.reserve(m_points.size());
    for (const ON_3dPoint& point : m_points) {
        double u = 0, v = 0;
        if (!through.ClosestPointTo(point, &u, &v))
            return false;
        uv.emplace_back(u, v);
    }
    double uMin = std::numeric_limits<double>::max(), vMin = uMin, uMax = -uMin, vMax = -uMin;
    for (const ON_2dPoint& p : uv) {
        uMin = std::min(uMin, p.x);
        vMin = std::min(vMin, p.y);
        uMax = std::max(uMax, p.x);
        vMax = std::max(vMax, p.y);
    }
    // The smallest corner is computed from the old origin, to which u and v refer, before it
    // replaces that origin. With u from -2 to 3 the origin moves by -2 along the plane's X axis
    // and the width is 5. Setting the origin directly leaves the stored equation behind, hence the
    // update.
    through.origin = through.PointAt(uMin, vMin);
    through.UpdateEquation();
    width = uMax - uMin;
    height = vMax - vMin;
    // The caller's plane is assigned only here, after the last test that can fail.
    plane = through;
    return true;
}

ON_3dPoint Piece::GetCenter() const
{
    // For the cuboid of size (4, 6, 10) at the origin in direction 3, the flat base box has its
    // centre at (0, 0, 0) and the result is (0, 0, 5).
    return GetBaseBoundingBox().Center() + GetAxis() * (0.5 * GetHeight());
}

} // namespace FTF
