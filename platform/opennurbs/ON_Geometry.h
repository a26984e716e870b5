// ON_Geometry: an ON_Object with a place in space, which can be measured
// (bounding box), moved (transformation) and has a dimension (2 or 3).
//
// Abstract; the concrete geometry classes implement the three queries. Same
// threading and ownership rules as ON_Object.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Object.h"

class ON_Xform;

class ON_Geometry : public ON_Object {
    ON_VIRTUAL_OBJECT_DECLARE(ON_Geometry)

public:
    // Dimension of the space the geometry lives in.
    virtual int Dimension() const = 0;
    // Smallest axis-aligned box that holds the geometry; the empty box when
    // there is nothing to hold.
    virtual ON_BoundingBox BoundingBox() const = 0;
    // Applies the transformation; false when the geometry cannot follow it
    // (the geometry is then unchanged).
    virtual bool Transform(const ON_Xform& xform) = 0;
};
