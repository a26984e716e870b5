#include "platform/opennurbs/ON_Surface.h"

// openNURBS's class id of ON_Surface.
ON_VIRTUAL_OBJECT_IMPLEMENT(ON_Surface, ON_Geometry, "4ED7D4E1-E947-11d3-BFE5-0010830122F0")

ON_Surface* ON_Surface::DuplicateSurface() const
{
    // The copy has the dynamic type of *this, so the cast cannot fail.
    return static_cast<ON_Surface*>(Duplicate());
}
