/*
 * Sets up a cylinder from a circle and a signed height and evaluates its points and normals.
 */
#include "platform/opennurbs/ON_Cylinder.h"

ON_Cylinder::ON_Cylinder(const ON_Circle& c, double h)
{
    Create(c, h);
}

bool ON_Cylinder::Create(const ON_Circle& c, double h)
{
    circle = c;
    if (h > 0.0) {
        height[0] = 0.0;
        height[1] = h;
    } else {
        height[0] = h;
        height[1] = 0.0;
    }
    return IsValid();
}

ON_3dPoint ON_Cylinder::PointAt(double s, double t) const
{
    return circle.PointAt(s) + t * circle.plane.zaxis;
}

ON_3dVector ON_Cylinder::NormalAt(double s, double /*t*/) const
{
    // Tangent cross axis points outward: at angle 0 of the default circle, (0,1,0) x (0,0,1) =
    // (1,0,0).
    ON_3dVector N = ON_CrossProduct(circle.TangentAt(s), circle.plane.zaxis);
    N.Unitize();
    return N;
}
