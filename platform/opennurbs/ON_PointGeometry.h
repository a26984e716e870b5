// ON_Point: openNURBS's point object (a single location in a 3dm object
// table), as opposed to the point value classes of ON_Point.h.
//
// Plain value member; same threading rules as ON_Object.
#pragma once

#include "platform/opennurbs/ON_Geometry.h"
#include "platform/opennurbs/ON_Point.h"

class ON_Point : public ON_Geometry {
    ON_OBJECT_DECLARE(ON_Point)

public:
    ON_Point() = default;
    explicit ON_Point(const ON_3dPoint& p) : point(p) {}

    ON::object_type ObjectType() const override { return ON::point_object; }
    int Dimension() const override { return 3; }
    ON_BoundingBox BoundingBox() const override;
    bool Transform(const ON_Xform& xform) override;
    // Record: version 1.x, the point.
    bool Read(ON_BinaryArchive& archive) override;

    ON_3dPoint point;
};
