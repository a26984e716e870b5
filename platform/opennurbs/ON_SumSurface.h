// ON_SumSurface: the sum of two curves, openNURBS's conventions.
//
// The point at (s, t) is m_curve[0](s) + m_curve[1](t) + m_basepoint; the
// curves are owned. A translational (extruded) surface is the sum of a
// profile and a line. The surface's domains are the curves' domains; the
// mixed partials vanish.
//
// m_bbox caches the bounding box: BoundingBox() returns it when it is valid
// and otherwise computes a fresh box (the sum of the curve boxes and the
// basepoint) without storing it, so const members stay safe to call from
// several threads. Create and Transform recompute it, Read takes the stored
// one and ClearBoundingBox empties it.
//
// A default-constructed surface has no curves and a zero basepoint. Copying
// duplicates the curves. Record (chunk version 1.0): the basepoint, the
// bounding box, then each curve as an object (a missing curve as the null
// object). Reading accepts any 1.x record and refuses a curve frame that
// holds anything but a curve or the null object. Same threading rules as
// ON_Object otherwise; nothing throws except std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Surface.h"

class ON_Curve;

class ON_SumSurface : public ON_Surface {
    ON_OBJECT_DECLARE(ON_SumSurface)

public:
    ON_Curve* m_curve[2] = {nullptr, nullptr}; // owned
    ON_3dVector m_basepoint;
    ON_BoundingBox m_bbox;

    ON_SumSurface() = default;
    ON_SumSurface(const ON_SumSurface& src);
    ON_SumSurface& operator=(const ON_SumSurface& src);
    ~ON_SumSurface() override;

    // Deletes the curves and returns to the default state.
    void Destroy();
    // The extrusion of curve along vector: m_curve[0] is the curve (a
    // duplicate, or the curve itself, taking ownership, for the pointer
    // form), m_curve[1] the line from the origin to vector with domain
    // [0, |vector|]. False for a zero vector or a null curve; the pointer
    // form then leaves the curve with the caller.
    bool Create(const ON_Curve& curve, ON_3dVector vector);
    bool Create(ON_Curve* curve, ON_3dVector vector);
    // The sweep of curve along path_curve: the surface starts at the curve
    // (m_basepoint is minus the path's start). The pointer form takes
    // ownership of both; false (nothing taken) when either is null.
    bool Create(const ON_Curve& curve, const ON_Curve& path_curve);
    bool Create(ON_Curve* curve, ON_Curve* path_curve);
    // Empties the cached box.
    void ClearBoundingBox() { m_bbox.Destroy(); }

    // Two valid 3-D curves and a valid basepoint.
    bool IsValid() const override;
    // The curves' common dimension; 0 when a curve is missing or they differ.
    int Dimension() const override;
    ON_BoundingBox BoundingBox() const override;
    // Transforms both curves and moves the basepoint so that the sum is the
    // image of the old sum for any affine transformation. The cached box is
    // recomputed.
    bool Transform(const ON_Xform& xform) override;

    // Domain of m_curve[dir].
    ON_Interval Domain(int dir) const override;
    bool SetDomain(int dir, double t0, double t1) override;
    // Exchanges the two curves.
    bool Transpose() override;
    // Reverses m_curve[dir].
    bool Reverse(int dir) override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant = 0,
                  int* hint = nullptr) const override;
    // Direction dir is closed when m_curve[dir] is.
    bool IsClosed(int dir) const override;
    // The curve of dir moved by the other curve's point at c and the
    // basepoint.
    ON_Curve* IsoCurve(int dir, double c) const override;
    // The tensor product of the curves' NURBS forms: control point (i, j)
    // is A_i + B_j + basepoint with weight a_i * b_j, which is the sum
    // exactly. The larger of the curves' answers.
    int GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance = 0.0) const override;
    int HasNurbForm() const override;

    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;

private:
    ON_BoundingBox ComputeBoundingBox() const;
};
