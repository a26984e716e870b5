// Box3D: an axis-aligned box given by its lower and upper corners, which the
// 3-D view transforms and grows when it fits the model and computes its depth
// range; TransformBox encloses a transformed box.
//
// Nothing enforces lower <= upper: the box is whatever its constructor and
// operations made it (Expand with a negative amount can invert it). A
// default-constructed box has both corners at the origin (the default of
// ON_3dPoint here). Plain value; no member throws; any thread may read a box
// nobody writes.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

class ON_Xform;

namespace Vy {

class Box3D {
public:
    Box3D() = default;
    // Lower corner a, upper corner b, as given (not sorted).
    Box3D(const ON_3dPoint& a, const ON_3dPoint& b) : m_lower(a), m_upper(b) {}
    // The bounding box's minimum and maximum corners.
    explicit Box3D(const ON_BoundingBox& box) : m_lower(box.m_min), m_upper(box.m_max) {}

    const ON_3dPoint& Lower() const { return m_lower; }
    const ON_3dPoint& Upper() const { return m_upper; }

    // Lower corner minus d and upper corner plus d on every axis.
    void Expand(double d) { Expand(d, d, d); }
    void Expand(double dx, double dy, double dz);
    // Per axis: the lower coordinate takes other's lower one when that is
    // smaller, the upper coordinate other's upper one when that is larger.
    void Extend(const Box3D& other);
    // Per axis: lower = p when p is smaller, upper = p when p is larger.
    void Extend(const ON_3dPoint& p);
    // Corner i (0 to 7): x from the upper corner when bit 0 of i is set, y
    // when bit 1 is set, z when bit 2 is set, otherwise from the lower corner.
    // Any other i gives a default-constructed point.
    ON_3dPoint GetCorner(int i) const;

private:
    ON_3dPoint m_lower;
    ON_3dPoint m_upper;
};

// The axis-aligned box of the eight corners of box transformed by m (points,
// with the homogeneous division).
Box3D TransformBox(const ON_Xform& m, const Box3D& box);

} // namespace Vy
