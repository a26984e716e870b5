/*
 * Compares transforms entry by entry with no tolerance, and builds a rotation between two
 * directions straight from their sine and cosine, so no angle is ever computed.
 */
#include "core/view/VyvViewCamera.h"

#include <cmath>

namespace Vy {

bool SameXform(const ON_Xform& a, const ON_Xform& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a[i][j] != b[i][j])
                return false;
    return true;
}

ON_Xform RotationBetween(const ON_3dVector& start, const ON_3dVector& end, const ON_3dPoint& center)
{
    ON_Xform rotation = ON_Xform::IdentityTransformation;
    ON_3dVector a = start;
    ON_3dVector b = end;
    if (!a.Unitize() || !b.Unitize())
        return rotation;
    ON_3dVector axis = ON_CrossProduct(a, b);
    const double sine = axis.Length();
    const double cosine = ON_DotProduct(a, b);
    // Between unit vectors the cross product is as long as the sine: (1,0,0) to (0,1,0) gives sine
    // 1, cosine 0 and axis (0,0,1). Near zero its direction is unusable, so the cosine decides.
    if (sine > 1e-12) {
        axis = axis / sine;
        rotation.Rotation(sine, cosine, axis, center);
    } else if (cosine < 0.0) {
        // Opposite directions: half a turn about any perpendicular.
        ON_3dVector perpendicular = std::fabs(a.x) < 0.9 ? ON_CrossProduct(a, ON_3dVector(1, 0, 0))
                                                         : ON_CrossProduct(a, ON_3dVector(0, 1, 0));
        perpendicular.Unitize();
        rotation.Rotation(0.0, -1.0, perpendicular, center);
    }
    return rotation;
}

} // namespace Vy
