#include "platform/opennurbs/ON_Geometry.h"

// openNURBS's class id of ON_Geometry.
ON_VIRTUAL_OBJECT_IMPLEMENT(ON_Geometry, ON_Object, "4ED7D4DA-E947-11d3-BFE5-0010830122F0")
