// ON_LineCurve: a line segment as a curve, openNURBS's conventions.
//
// The curve runs from m_line.from at m_t[0] to m_line.to at m_t[1], linearly
// in between (and beyond, on the extended line). m_dim is 2 or 3; a 2-D line
// curve ignores the z coordinates of m_line. The constructors that take only
// points parameterise by arc length, [0, length] (or [0, 1] for a line of
// length at most ON_ZERO_TOLERANCE). A default-constructed line curve has
// both ends at the origin, domain [0, 1] and dimension 3 (not valid).
//
// Record (chunk version 1.0): the line, the domain, the dimension as int.
// Reading accepts any 1.x record and refuses a dimension other than 2 or 3.
// Plain value with public members; copying copies everything. Same threading
// rules as ON_Object; nothing throws.
#pragma once

#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Line.h"

class ON_LineCurve : public ON_Curve {
    ON_OBJECT_DECLARE(ON_LineCurve)

public:
    ON_Line m_line;
    ON_Interval m_t{0.0, 1.0};
    int m_dim = 3;

    ON_LineCurve() = default;
    // 2-D line curve from a to b (z = 0).
    ON_LineCurve(const ON_2dPoint& a, const ON_2dPoint& b);
    ON_LineCurve(const ON_3dPoint& a, const ON_3dPoint& b);
    explicit ON_LineCurve(const ON_Line& line);
    // Domain [t0, t1] as given.
    ON_LineCurve(const ON_Line& line, double t0, double t1);
    // Takes the line, 3-D, parameterised by arc length.
    ON_LineCurve& operator=(const ON_Line& line);

    // Increasing domain and a line of positive length.
    bool IsValid() const override;
    int Dimension() const override { return m_dim; }
    ON_BoundingBox BoundingBox() const override;
    bool Transform(const ON_Xform& xform) override;

    ON_Interval Domain() const override { return m_t; }
    bool SetDomain(double t0, double t1) override;
    using ON_Curve::SetDomain;
    bool Reverse() override;
    // A segment never closes.
    bool IsClosed() const override { return false; }
    // Fails for a domain that does not increase.
    bool Evaluate(double t, int der_count, int v_stride, double* v, int side = 0,
                  int* hint = nullptr) const override;

    // Order 2, two control points, knots at the domain's ends; 1.
    int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                    const ON_Interval* subdomain = nullptr) const override;
    int HasNurbForm() const override { return 1; }
    // Exact: the segment's length (scaled to the sub-domain).
    bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                   const ON_Interval* sub_domain = nullptr) const override;
    // A valid segment longer than the tolerance.
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    // Two line curves meeting at the point of t.
    bool Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const override;
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;
};
