// ON_BezierSurface: a (rational) tensor-product Bezier patch, openNURBS's
// data layout.
//
// m_order[0] x m_order[1] control points of m_dim coordinates, each followed
// by its weight when m_is_rat (homogeneous form); control point (i, j) (i
// along the first parameter s, j along t) starts at m_cv[i*m_cv_stride[0] +
// j*m_cv_stride[1]]; Create packs them with j fastest. Both parameters run
// over [0, 1]. Patches come from NURBS spans
// (ON_NurbsSurface::ConvertSpanToBezier) and from the surface trees, whose
// leaves hold them.
//
// A default-constructed patch is empty and not valid. Plain value: copies are
// deep. Pure members are safe from several threads; nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

#include <vector>

class ON_BezierCurve;
class ON_Xform;

class ON_BezierSurface {
public:
    int m_dim = 0;
    int m_is_rat = 0;
    int m_order[2] = {0, 0};
    int m_cv_stride[2] = {0, 0};
    std::vector<double> m_cv;

    ON_BezierSurface() = default;
    // See Create.
    ON_BezierSurface(int dimension, bool bIsRational, int order0, int order1);

    // Sizes the patch (dimension >= 1, orders >= 2); coordinates and weights
    // are 0. False, patch unchanged, for bad sizes.
    bool Create(int dimension, bool bIsRational, int order0, int order1);
    bool IsValid() const;

    int Dimension() const { return m_dim; }
    bool IsRational() const { return m_is_rat != 0; }
    // dir 0 or 1; 0 for any other dir.
    int Order(int dir) const;
    int Degree(int dir) const;
    int CVSize() const { return m_dim > 0 ? (m_is_rat ? m_dim + 1 : m_dim) : 0; }

    // Stored coordinates of control point (i, j); nullptr out of range.
    double* CV(int i, int j);
    const double* CV(int i, int j) const;
    // Homogeneous point (w = 1 for a non-rational patch).
    bool GetCV(int i, int j, ON_4dPoint& point) const;
    // Euclidean point; false for weight 0.
    bool GetCV(int i, int j, ON_3dPoint& point) const;
    // Homogeneous point; a non-rational patch stores it divided by w.
    bool SetCV(int i, int j, const ON_4dPoint& point);
    // Euclidean point; a rational control point gets weight 1.
    bool SetCV(int i, int j, const ON_3dPoint& point);
    double Weight(int i, int j) const;
    bool MakeRational();

    // Point and partials up to total order der_count at (s, t), rows as
    // ON_Surface::Evaluate orders them.
    bool Evaluate(double s, double t, int der_count, int v_stride, double* v) const;
    // ON_3dPoint::UnsetPoint when the patch cannot be evaluated.
    ON_3dPoint PointAt(double s, double t) const;

    // de Casteljau in direction dir: the part over [0, t] into left and over
    // [t, 1] into right, each reparameterised onto [0, 1]. 0 < t < 1.
    bool Split(int dir, double t, ON_BezierSurface& left, ON_BezierSurface& right) const;
    // The part over [t0, t1] in direction dir (t0 < t1) reparameterised onto
    // [0, 1].
    bool Trim(int dir, double t0, double t1);
    // The control points of row j (dir 0: points (i, j) for all i, the curve
    // along s at the side t = 0 for j = 0 and t = 1 for j = order-1) or of
    // column i (dir 1: points (i, j) for all j) as a Bezier curve.
    bool GetRow(int dir, int index, ON_BezierCurve& curve) const;
    bool Transform(const ON_Xform& xform);
    // The box of the Euclidean control points, which holds the patch when
    // the weights are positive.
    ON_BoundingBox BoundingBox() const;
};

// Deletes a Bezier patch made with new (openNURBS's ON_Delete).
void ON_Delete(ON_BezierSurface* bezier);
