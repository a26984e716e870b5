// ON_Intersect: the line intersections of openNURBS that the program calls.
//
// Line and plane: the parameter t on the (infinite) line of the point where
// it meets the plane, so that line.PointAt(t) lies on it. False (t left
// unchanged) when the line runs parallel to the plane or has no length, or
// the plane has no equation.
//
// Line and line: the parameters a and b of the closest points of the two
// (infinite) lines, lineA.PointAt(a) and lineB.PointAt(b) (equal where the
// lines cross). False (a and b left unchanged) for parallel lines or a line
// without length.
#pragma once

#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Plane.h"

bool ON_Intersect(const ON_Line& line, const ON_Plane& plane, double* line_parameter);
bool ON_Intersect(const ON_Line& lineA, const ON_Line& lineB, double* a, double* b);
