// ON_Surface: the abstract base of parametric surfaces.
//
// Only what polymorphic storage needs is declared here: the object type and a
// typed deep copy. The evaluation interface arrives with the concrete surface
// classes. Same threading and ownership rules as ON_Object.
#pragma once

#include "platform/opennurbs/ON_Geometry.h"

class ON_Surface : public ON_Geometry {
    ON_VIRTUAL_OBJECT_DECLARE(ON_Surface)

public:
    ON::object_type ObjectType() const override { return ON::surface_object; }
    // A deep copy of the most derived surface, owned by the caller.
    virtual ON_Surface* DuplicateSurface() const;
};
