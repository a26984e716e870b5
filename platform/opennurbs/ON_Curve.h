// ON_Curve: the abstract base of parametric curves.
//
// Only what polymorphic storage needs is declared here: the object type and a
// typed deep copy. The evaluation interface arrives with the concrete curve
// classes. Same threading and ownership rules as ON_Object.
#pragma once

#include "platform/opennurbs/ON_Geometry.h"

class ON_Curve : public ON_Geometry {
    ON_VIRTUAL_OBJECT_DECLARE(ON_Curve)

public:
    ON::object_type ObjectType() const override { return ON::curve_object; }
    // A deep copy of the most derived curve, owned by the caller.
    virtual ON_Curve* DuplicateCurve() const;
};
