// The openNURBS value layer in one include: constants, points and vectors,
// colours, intervals, boxes, transformations, planes, lines, matrices,
// circles, arcs, cones, cylinders, uuids, the object classes and the binary
// archive. Each header documents its own contract.
#pragma once

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_CRC32.h"
#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Cone.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Cylinder.h"
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Geometry.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Matrix.h"
#include "platform/opennurbs/ON_Object.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Surface.h"
#include "platform/opennurbs/ON_Uuid.h"
#include "platform/opennurbs/ON_Xform.h"
