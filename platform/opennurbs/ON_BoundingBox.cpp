/*
 * Boxes the transformed corners in a local box first, so a corner that maps to an invalid point
 * leaves the original box unchanged.
 */
#include "platform/opennurbs/ON_BoundingBox.h"

#include "platform/opennurbs/ON_Xform.h"

const ON_BoundingBox ON_BoundingBox::EmptyBoundingBox{};

bool ON_BoundingBox::Transform(const ON_Xform& xform)
{
    if (!IsValid())
        return false;
    ON_BoundingBox box;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                if (!box.Set(xform * Corner(i, j, k), true))
                    return false;
    *this = box;
    return true;
}
