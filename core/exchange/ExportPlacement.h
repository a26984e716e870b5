// Where the scene exporters (3dm, VRML) write a body: where the model shows
// it, under the transforms of the instances above it.
//
// A placement is the product of those transforms, outer times inner, as the
// drawer multiplies them; none while no instance above carries one, and the
// body is then written at its own coordinates exactly as it is stored.
// Points go through the placement, normals through its inverse transpose
// (made unit again). Plain values; no function throws.
#pragma once

#include "core/model/VymInstance.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

#include <boost/optional.hpp>

namespace Vy {

// The placement of what lies beneath `instance`, for an instance placed by
// `above`.
inline boost::optional<ON_Xform> PlacementBeneath(const boost::optional<ON_Xform>& above, const VymInstance& instance)
{
    const boost::optional<ON_Xform>& own = instance.GetTransform();
    if (!own)
        return above;
    return above ? *above * *own : *own;
}

// Whether `placement` mirrors (its determinant is negative): triangles
// written through it are turned back, and faces reversed, so that a closed
// body keeps facing out, as the drawer's mirrored matrix shows it.
inline bool PlacementMirrors(const boost::optional<ON_Xform>& placement)
{
    return placement && placement->Determinant() < 0.0;
}

// The transform of normals under `placement`: its inverse transposed. A
// placement that cannot be inverted (it flattens the body) leaves normals as
// they are.
inline ON_Xform NormalPlacement(const ON_Xform& placement)
{
    ON_Xform normal = placement;
    if (!normal.Invert())
        return ON_Xform::IdentityTransformation;
    normal.Transpose();
    return normal;
}

// A normal through the normal transform, of unit length again (a zero
// normal stays zero).
inline ON_3dVector PlaceNormal(const ON_Xform& normalPlacement, const ON_3dVector& normal)
{
    ON_3dVector placed = normalPlacement * normal;
    placed.Unitize();
    return placed;
}

} // namespace Vy
