#include "platform/opennurbs/ON_Cone.h"

#include <cmath>

ON_Cone::ON_Cone(const ON_Plane& p, double h, double r)
{
    Create(p, h, r);
}

bool ON_Cone::Create(const ON_Plane& p, double h, double r)
{
    plane = p;
    height = h;
    radius = r;
    return IsValid();
}

bool ON_Cone::IsValid() const
{
    return plane.IsValid() && height != 0.0 && radius != 0.0;
}

ON_Circle ON_Cone::BaseCircle() const
{
    return ON_Circle(plane, BasePoint(), radius);
}

ON_3dPoint ON_Cone::PointAt(double radial_parameter, double height_parameter) const
{
    double r = 0.0;
    if (height != 0.0)
        r = (radius / height) * height_parameter;
    else
        r = (height_parameter == 0.0) ? 0.0 : radius;
    return plane.PointAt(r * std::cos(radial_parameter), r * std::sin(radial_parameter)) +
           height_parameter * plane.zaxis;
}

ON_3dVector ON_Cone::NormalAt(double radial_parameter, double /*height_parameter*/) const
{
    const double c = std::cos(radial_parameter);
    const double s = std::sin(radial_parameter);
    // Direction in which the ring point moves as the angle grows, crossed
    // with the ruling from the apex through that point. The ring radius has
    // the sign of `radius`, so a negative radius reverses the travel.
    ON_3dVector travel = c * plane.yaxis - s * plane.xaxis;
    if (radius < 0.0)
        travel = -travel;
    const ON_3dVector ruling = plane.PointAt(radius * c, radius * s, height) - plane.origin;
    ON_3dVector N = ON_CrossProduct(travel, ruling);
    N.Unitize();
    return N;
}
