// ON_ArcCurve: a circular arc (or full circle) as a curve, openNURBS's
// conventions.
//
// The curve runs over m_arc's angle interval as the parameter runs over m_t,
// linearly: the point at t is m_arc.PointAt(angle), angle =
// m_arc.m_angle.ParameterAt(m_t.NormalizedParameterAt(t)). m_dim is 2 or 3; a
// 2-D arc curve ignores z. The constructors without a domain parameterise by
// arc length, [0, length] (or [0, 1] for a zero-length arc). A
// default-constructed arc curve is the unit circle in the world XY plane
// with domain [0, 2pi] and dimension 3.
//
// Record (chunk version 1.0): the arc (see ON_BinaryArchive::WriteArc), the
// domain, the dimension as int. Reading accepts any 1.x record; a dimension
// other than 2 or 3 is read as 3, as openNURBS does. Plain value with public
// members. Same threading rules as ON_Object; nothing throws.
#pragma once

#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_Curve.h"

class ON_ArcCurve : public ON_Curve {
    ON_OBJECT_DECLARE(ON_ArcCurve)

public:
    ON_Arc m_arc;
    ON_Interval m_t{0.0, ON_2PI};
    int m_dim = 3;

    ON_ArcCurve() = default;
    explicit ON_ArcCurve(const ON_Arc& arc);
    // The full circle.
    explicit ON_ArcCurve(const ON_Circle& circle);
    // Domain [t0, t1] as given.
    ON_ArcCurve(const ON_Arc& arc, double t0, double t1);
    ON_ArcCurve(const ON_Circle& circle, double t0, double t1);
    // Take the arc or full circle, 3-D, parameterised by arc length.
    ON_ArcCurve& operator=(const ON_Arc& arc);
    ON_ArcCurve& operator=(const ON_Circle& circle);

    // Increasing domain and a valid arc.
    bool IsValid() const override;
    int Dimension() const override { return m_dim; }
    // The exact box of the arc (its ends and the extremes of each
    // coordinate inside the angle interval); empty for an invalid arc.
    ON_BoundingBox BoundingBox() const override;
    bool Transform(const ON_Xform& xform) override;

    ON_Interval Domain() const override { return m_t; }
    bool SetDomain(double t0, double t1) override;
    using ON_Curve::SetDomain;
    bool Reverse() override;
    // The arc is a full circle (angle 2pi to ON_ZERO_TOLERANCE).
    bool IsClosed() const override;
    // Fails for a domain that does not increase.
    bool Evaluate(double t, int der_count, int v_stride, double* v, int side = 0,
                  int* hint = nullptr) const override;

    // The arc's NURBS form (see ON_Arc::GetNurbForm) over the domain m_t; 2
    // (its parameter is not the arc's). With a subdomain (inside m_t), the
    // form of the part of the arc the curve runs over there, over that
    // subdomain.
    int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                    const ON_Interval* subdomain = nullptr) const override;
    int HasNurbForm() const override { return 2; }
    // Exact: radius times the angle (of the sub-domain).
    bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                   const ON_Interval* sub_domain = nullptr) const override;
    // An arc never is.
    bool IsLinear(double = ON_ZERO_TOLERANCE) const override { return false; }
    // Its own arc (already oriented as the curve runs); with a plane, only
    // when the whole arc lies within tolerance of it.
    bool IsArc(const ON_Plane* plane = nullptr, ON_Arc* arc = nullptr,
               double tolerance = ON_ZERO_TOLERANCE) const override;
    // Two arcs of the same circle meeting at the point of t.
    bool Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;
};
