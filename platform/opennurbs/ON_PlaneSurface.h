// ON_PlaneSurface: a rectangle of a plane as a parametric surface,
// openNURBS's conventions.
//
// m_plane gives the frame; the rectangle is
// m_plane.PointAt(x, y) for x in Extents(0), y in Extents(1). The evaluation
// domain Domain(dir) is separate from the extents and mapped linearly onto
// them, so S(s, t) = m_plane.PointAt(x(s), y(t)) with
// x(s) = Extents(0).ParameterAt(Domain(0).NormalizedParameterAt(s)), and
// likewise y(t). When domain and extents are equal the parameters are plane
// coordinates.
//
// A default-constructed plane surface has the world XY plane and empty
// (unset) domains and extents, and is not valid; constructing from a plane
// sets both domains and extents to [0, 1]. Transpose() swaps the plane's x
// and y axes (the normal flips) and the two directions. Transform() moves
// the plane; a transformation that changes lengths also maps the extents
// (through the images of two opposite corners). Plain value members;
// copies are deep. Same threading rules as ON_Object; nothing throws.
//
// The archive record (Write/Read) is openNURBS's version 1.1 plane surface
// record (plane, domains, extents); a version 1.0 record, which has no
// extents, reads with the extents equal to the domains.
#pragma once

#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Surface.h"

class ON_PlaneSurface : public ON_Surface {
    ON_OBJECT_DECLARE(ON_PlaneSurface)

public:
    ON_Plane m_plane;

    ON_PlaneSurface() = default;
    explicit ON_PlaneSurface(const ON_Plane& plane);
    // m_plane = plane, domains and extents [0, 1].
    ON_PlaneSurface& operator=(const ON_Plane& plane);
    ON_PlaneSurface(const ON_PlaneSurface&) = default;
    ON_PlaneSurface& operator=(const ON_PlaneSurface&) = default;

    // The rectangle's sides in plane coordinates.
    ON_Interval Extents(int dir) const;
    // Sets one side (increasing intervals only); with bSyncDomain the domain
    // of that direction becomes the same interval.
    bool SetExtents(int dir, ON_Interval extents, bool bSyncDomain = false);

    // ---- ON_Object / ON_Geometry.
    // The plane valid and both domains and extents increasing.
    bool IsValid() const override;
    int Dimension() const override { return 3; }
    // The box of the four corners; empty when the surface is not valid.
    ON_BoundingBox BoundingBox() const override;
    bool Transform(const ON_Xform& xform) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;

    // ---- ON_Surface. dir 0 or 1.
    ON_Interval Domain(int dir) const override;
    bool SetDomain(int dir, double t0, double t1) override;
    bool Transpose() override;
    // Reverses the domain and the extents of dir and turns the plane's axis
    // of that direction (and its normal) around.
    bool Reverse(int dir) override;
    // Exact: the partials are the plane's axes scaled by extent/domain
    // lengths; all higher partials are zero. False when a direction's domain
    // is not increasing or the result would not be finite.
    bool Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant = 0,
                  int* hint = nullptr) const override;
    // A rectangle is never closed and has no singular side.
    bool IsClosed(int) const override { return false; }
    bool IsSingular(int) const override { return false; }
    // A line curve over the domain of dir.
    ON_Curve* IsoCurve(int dir, double c) const override;
    // Exact: the lengths of the extents.
    bool GetSurfaceSize(double* width, double* height) const override;
    // Bilinear (order 2 x 2) through the four corners, knots the domains; 1.
    int GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance = 0.0) const override;
    int HasNurbForm() const override { return IsValid() ? 1 : 0; }

private:
    ON_Interval m_domain[2];
    ON_Interval m_extents[2];
};
