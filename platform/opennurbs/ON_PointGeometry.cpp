/*
 * Gives a point object its box, transform and archive reading, all acting on the one stored
 * location. The box covers just that location, and reading accepts major version 1 with any minor.
 */
#include "platform/opennurbs/ON_PointGeometry.h"

#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Xform.h"

ON_OBJECT_IMPLEMENT(ON_Point, ON_Geometry, "C3101A1D-F157-11d3-BFE7-0010830122F0")

ON_BoundingBox ON_Point::BoundingBox() const
{
    ON_BoundingBox box;
    box.Set(point, false);
    return box;
}

bool ON_Point::Transform(const ON_Xform& xform)
{
    point = xform * point;
    return true;
}

bool ON_Point::Read(ON_BinaryArchive& archive)
{
    int major = 0;
    int minor = 0;
    return archive.Read3dmChunkVersion(&major, &minor) && major == 1 && archive.ReadPoint(point);
}
