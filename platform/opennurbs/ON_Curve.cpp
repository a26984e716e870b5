#include "platform/opennurbs/ON_Curve.h"

// openNURBS's class id of ON_Curve.
ON_VIRTUAL_OBJECT_IMPLEMENT(ON_Curve, ON_Geometry, "4ED7D4D7-E947-11d3-BFE5-0010830122F0")

ON_Curve* ON_Curve::DuplicateCurve() const
{
    // The copy has the dynamic type of *this, so the cast cannot fail.
    return static_cast<ON_Curve*>(Duplicate());
}
