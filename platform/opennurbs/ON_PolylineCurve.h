// ON_PolylineCurve: a polyline as a curve, openNURBS's conventions.
//
// m_pline holds the points and m_t the parameter of each point (strictly
// increasing, as many as points); segment i runs linearly from m_pline[i]
// at m_t[i] to m_pline[i+1] at m_t[i+1]. At an inner point the curve is
// evaluated on the segment after it, or the one before it when evaluated
// from below (side < 0). m_dim is 2 or 3; a 2-D polyline ignores z. A
// polyline curve built from points has the parameters 0, 1, 2, ...; a
// default-constructed one is empty (not valid) and 3-D.
//
// Record (chunk version 1.0): the point array (int count, then x, y, z of
// each point), the parameter array (int count, then the doubles), the
// dimension as int. Reading accepts any 1.x record and refuses arrays of
// different lengths and a dimension other than 2 or 3. Plain value with
// public members. Same threading rules as ON_Object; nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_Curve.h"

#include <vector>

class ON_PolylineCurve : public ON_Curve {
    ON_OBJECT_DECLARE(ON_PolylineCurve)

public:
    std::vector<ON_3dPoint> m_pline;
    std::vector<double> m_t;
    int m_dim = 3;

    ON_PolylineCurve() = default;
    // 3-D, parameters 0, 1, 2, ...
    explicit ON_PolylineCurve(const std::vector<ON_3dPoint>& points);
    ON_PolylineCurve& operator=(const std::vector<ON_3dPoint>& points);

    int PointCount() const { return static_cast<int>(m_pline.size()); }

    // At least two valid points, as many parameters, strictly increasing,
    // and a dimension of 2 or 3.
    bool IsValid() const override;
    int Dimension() const override { return m_dim; }
    ON_BoundingBox BoundingBox() const override;
    bool Transform(const ON_Xform& xform) override;

    // [m_t.front(), m_t.back()]; the empty interval when there are fewer than
    // two points, the arrays differ in length or the ends do not increase.
    ON_Interval Domain() const override;
    // Maps the parameters linearly onto [t0, t1].
    bool SetDomain(double t0, double t1) override;
    using ON_Curve::SetDomain;
    // Reverses the points and negates and reverses the parameters.
    bool Reverse() override;
    // At least four points, the last exactly equal to the first, and some
    // point in between different from both.
    bool IsClosed() const override;
    // Fails for fewer than two points or arrays of different lengths.
    bool Evaluate(double t, int der_count, int v_stride, double* v, int side = 0,
                  int* hint = nullptr) const override;

    // One span per segment (parameters m_t).
    int SpanCount() const override;
    bool GetSpanVector(double* span_vector) const override;
    // Order 2 through the points with knots m_t; 1.
    int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                    const ON_Interval* subdomain = nullptr) const override;
    int HasNurbForm() const override { return 1; }
    // Exact: the segment lengths (the parts inside the sub-domain).
    bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                   const ON_Interval* sub_domain = nullptr) const override;
    // Two polylines meeting at the point of t (a vertex when t is one).
    bool Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const override;
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;
};
