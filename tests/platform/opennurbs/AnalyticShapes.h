// Curves and surfaces whose geometry is known in closed form, with the
// distance of a point from the exact shape, shared by the tests of the NURBS
// forms, trees and nearest points. Each fixture names its shape; the
// distance functions are what a test compares against.
#pragma once

#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_PlaneSurface.h"
#include "platform/opennurbs/ON_PolyCurve.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "platform/opennurbs/ON_SumSurface.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Shapes {

// ------------------------------------------------------------------ curves

// A circle of radius r about c in the plane through c with normal n.
inline ON_Circle CircleAbout(const ON_3dPoint& c, const ON_3dVector& n, double r)
{
    return ON_Circle(ON_Plane(c, n), r);
}

// Distance of p from the circle.
inline double DistanceFromCircle(const ON_Circle& circle, const ON_3dPoint& p)
{
    const ON_3dVector d = p - circle.Center();
    const double h = d * circle.Normal();
    const double rho = (d - h * circle.Normal()).Length();
    return std::hypot(h, rho - circle.Radius());
}

// 401 points around an ellipse of half-axes 10 and 0.05 (a thin closed slot)
// about the origin, the last one equal to the first.
inline std::vector<ON_3dPoint> ThinSlotPoints()
{
    std::vector<ON_3dPoint> slot;
    for (int i = 0; i <= 400; ++i) {
        const double a = ON_2PI * i / 400;
        slot.emplace_back(10 * std::cos(a), 0.05 * std::sin(a), 0);
    }
    slot.back() = slot.front();
    return slot;
}

// A tilted circle of radius 2.5 about (1, -2, 3).
inline ON_Circle TiltedCircle()
{
    return CircleAbout(ON_3dPoint(1, -2, 3), ON_3dVector(1, 2, 2), 2.5);
}

// Arcs of the tilted circle over angles that give one to four NURBS spans.
inline std::vector<ON_Arc> TiltedArcs()
{
    const ON_Circle c = TiltedCircle();
    return {ON_Arc(c, ON_Interval(0.2, 1.4)), ON_Arc(c, ON_Interval(-1.0, 1.9)), ON_Arc(c, ON_Interval(0.5, 4.6)),
            ON_Arc(c, ON_Interval(0.0, ON_2PI))};
}

// A polycurve: a line, a quarter arc continuing it, then a line.
inline ON_PolyCurve LineArcLine()
{
    ON_PolyCurve pc;
    pc.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0)));
    const ON_Plane plane(ON_3dPoint(2, 1, 0), ON_3dVector(0, -1, 0), ON_3dVector(1, 0, 0));
    pc.Append(new ON_ArcCurve(ON_Arc(ON_Circle(plane, 1.0), ON_HALFPI)));
    pc.Append(new ON_LineCurve(ON_3dPoint(3, 1, 0), ON_3dPoint(3, 4, 1)));
    return pc;
}

// A cubic NURBS curve with a double and a simple interior knot.
inline ON_NurbsCurve WavyCubic()
{
    const ON_3dPoint cv[7] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 3, 0}, {4, 0, -1}, {5, 1, 0}, {6, 0, 2}};
    ON_NurbsCurve c(3, false, 4, 7);
    const double knots[9] = {0, 0, 0, 1, 2, 2, 3, 3, 3};
    for (int i = 0; i < 7; ++i)
        c.SetCV(i, cv[i]);
    for (int i = 0; i < 9; ++i)
        c.SetKnot(i, knots[i]);
    return c;
}

// A rational quadratic with unequal weights and an unclamped knot vector.
inline ON_NurbsCurve UnclampedRational()
{
    ON_NurbsCurve c(3, true, 3, 5);
    const double cv[5][4] = {{0, 0, 0, 1}, {2, 4, 0, 2}, {3, -1, 1.5, 0.5}, {4, 2, 0, 1}, {10, 0, 3, 2}};
    const double knots[6] = {-1, 0, 1, 2.5, 3, 4};
    for (int i = 0; i < 5; ++i)
        c.SetCV(i, ON_4dPoint(cv[i][0], cv[i][1], cv[i][2], cv[i][3]));
    for (int i = 0; i < 6; ++i)
        c.SetKnot(i, knots[i]);
    return c;
}

// ---------------------------------------------------------------- surfaces

// A plane rectangle [-1, 3] x [0, 2] of a tilted plane, with domains that
// differ from the extents.
inline ON_PlaneSurface TiltedRectangle()
{
    ON_PlaneSurface s(ON_Plane(ON_3dPoint(1, 1, 1), ON_3dVector(1, 0, 1), ON_3dVector(0, 1, 0)));
    s.SetExtents(0, ON_Interval(-1, 3));
    s.SetExtents(1, ON_Interval(0, 2));
    s.SetDomain(0, 0.0, 1.0);
    s.SetDomain(1, 5.0, 7.0);
    return s;
}

// The revolution of profile about the z axis (full turn unless given).
inline ON_RevSurface Revolve(ON_Curve* profile, double angle = ON_2PI)
{
    ON_RevSurface s;
    s.m_curve = profile;
    s.m_angle.Set(0.0, angle);
    s.m_t = s.m_angle;
    return s;
}

// Cylinder of radius 2 about z from z = -1 to z = 3.
inline ON_RevSurface Cylinder()
{
    return Revolve(new ON_LineCurve(ON_3dPoint(2, 0, -1), ON_3dPoint(2, 0, 3)));
}

inline double DistanceFromCylinder(const ON_3dPoint& p)
{
    return std::fabs(std::hypot(p.x, p.y) - 2.0);
}

// Cone with its apex at (0, 0, 2) and base radius 1 at z = 0 (the profile
// runs from the base to the apex, so side 2 is the pole).
inline ON_RevSurface Cone()
{
    return Revolve(new ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 2)));
}

// Sphere of radius 1.5 about the origin: a half circle from the south pole
// to the north pole (sides 0 and 2 are poles).
inline ON_RevSurface Sphere()
{
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, -1), ON_3dVector(1, 0, 0));
    return Revolve(new ON_ArcCurve(ON_Arc(ON_Circle(plane, 1.5), ON_PI)));
}

inline double DistanceFromSphere(const ON_3dPoint& p)
{
    return std::fabs(ON_3dVector(p).Length() - 1.5);
}

// Torus about z: tube radius 0.5 around the circle of radius 2.
inline ON_RevSurface Torus()
{
    return Revolve(new ON_ArcCurve(ON_Circle(ON_Plane(ON_3dPoint(2, 0, 0), ON_3dVector(0, 1, 0)), 0.5)));
}

inline double DistanceFromTorus(const ON_3dPoint& p)
{
    return std::fabs(std::hypot(std::hypot(p.x, p.y) - 2.0, p.z) - 0.5);
}

// The extrusion of a half circle of radius 1 about the origin along (0, 0, 3).
inline ON_SumSurface HalfPipe()
{
    ON_SumSurface s;
    s.Create(ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_PI)), ON_3dVector(0, 0, 3));
    return s;
}

inline double DistanceFromHalfPipe(const ON_3dPoint& p)
{
    return std::fabs(std::hypot(p.x, p.y) - 1.0);
}

// A bicubic NURBS patch with interior knots in both directions.
inline ON_NurbsSurface WavyPatch()
{
    ON_NurbsSurface s(3, false, 4, 3, 6, 5);
    const double k0[8] = {0, 0, 0, 1, 2, 3, 3, 3};
    const double k1[6] = {0, 0, 1, 1.5, 2, 2};
    for (int i = 0; i < 8; ++i)
        s.SetKnot(0, i, k0[i]);
    for (int i = 0; i < 6; ++i)
        s.SetKnot(1, i, k1[i]);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j)
            s.SetCV(i, j, ON_3dPoint(i, j, std::sin(1.3 * i) * std::cos(0.7 * j) + 0.1 * i * j));
    return s;
}

} // namespace Shapes
