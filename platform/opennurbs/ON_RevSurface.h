// ON_RevSurface: a surface of revolution, openNURBS's conventions.
//
// The profile curve m_curve (owned) is turned about the axis m_axis (right
// hand about m_axis.from -> m_axis.to) through the angles m_angle (radians,
// increasing, at most 2pi long), which the angle parameter runs over as it
// runs over m_t, linearly. The profile at angle 0 is the curve itself. The
// surface parameters are (angle, curve) or, when m_bTransposed, (curve,
// angle). A 2-D profile is taken in the world XY plane.
//
// m_bbox caches the bounding box: BoundingBox() returns it when it is valid
// and otherwise computes a fresh box without storing it (so const members
// stay safe to call from several threads); Transform recomputes it, Read
// takes the stored one and ClearBoundingBox empties it. Change the members directly and the cache is
// stale until ClearBoundingBox. The computed box holds the profile's box
// turned through the angle interval (each corner of it swept as an arc), so
// it contains the surface but may be larger.
//
// A default-constructed surface has no profile, the axis from the origin
// along +z and m_angle = m_t = [0, 2pi]. Copying duplicates the profile.
// Record (chunk version 2.0): axis, angle interval, parameter interval,
// bounding box, transposed flag as int, a byte 1/0 telling whether a
// profile follows, then the profile as an object. Reading also accepts
// version 1 records (no parameter interval: it becomes the angle interval)
// and refuses a profile that is announced but missing or not a curve. Same
// threading rules as ON_Object otherwise; nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Surface.h"

class ON_Curve;

class ON_RevSurface : public ON_Surface {
    ON_OBJECT_DECLARE(ON_RevSurface)

public:
    ON_Curve* m_curve = nullptr; // owned
    ON_Line m_axis{ON_3dPoint(0.0, 0.0, 0.0), ON_3dPoint(0.0, 0.0, 1.0)};
    ON_Interval m_angle{0.0, ON_2PI};
    ON_Interval m_t{0.0, ON_2PI};
    bool m_bTransposed = false;
    ON_BoundingBox m_bbox;

    ON_RevSurface() = default;
    ON_RevSurface(const ON_RevSurface& src);
    ON_RevSurface& operator=(const ON_RevSurface& src);
    ~ON_RevSurface() override;

    // Deletes the profile and returns to the default state.
    void Destroy();
    // Sets m_angle to [a0, a1]; a1 - a0 at most ON_ZERO_TOLERANCE or above
    // 2pi gives the full turn from a0. False (unchanged) when a1 < a0.
    bool SetAngleRadians(double start_angle_radians, double end_angle_radians);
    // Empties the cached box.
    void ClearBoundingBox() { m_bbox.Destroy(); }

    // A valid 3-D profile, a valid axis, an increasing angle interval longer
    // than ON_ZERO_TOLERANCE and at most 2pi (+ ON_ZERO_TOLERANCE), and an
    // increasing parameter interval.
    bool IsValid() const override;
    int Dimension() const override { return 3; }
    ON_BoundingBox BoundingBox() const override;
    // Transforms the profile and the axis; a transformation that turns the
    // orientation around (a mirror) reverses the axis so that the surface
    // stays the image of the old one. The cached box is recomputed.
    bool Transform(const ON_Xform& xform) override;

    ON_Interval Domain(int dir) const override;
    bool SetDomain(int dir, double t0, double t1) override;
    // Toggles m_bTransposed.
    bool Transpose() override;
    // The angle direction: the axis is turned around and the angles become
    // [2pi - a1, 2pi - a0] over the reversed parameter interval (a turn by
    // 2pi - a about the reversed axis is a turn by a about the old one). The
    // profile direction: the profile is reversed.
    bool Reverse(int dir) override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant = 0,
                  int* hint = nullptr) const override;
    // The angle direction when the turn is a full one (and the profile is
    // not all on the axis); the profile direction when the profile is
    // closed.
    bool IsClosed(int dir) const override;
    // The sides at the profile's ends where that end lies on the axis.
    bool IsSingular(int side) const override;
    // Along the angle: an arc curve about the axis (a point-sized NURBS line
    // when the profile point lies on the axis); along the profile: the
    // profile turned to the angle of c.
    ON_Curve* IsoCurve(int dir, double c) const override;
    // The tensor product of the profile's NURBS form and the NURBS form of
    // the turn (ON_Arc::GetNurbForm): every profile control point turned
    // through the arc's control points, weights multiplied; the angle
    // direction's knots mapped onto m_t. 2 (the angle parameter differs).
    int GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance = 0.0) const override;
    int HasNurbForm() const override { return IsValid() ? 2 : 0; }

    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;

private:
    ON_BoundingBox ComputeBoundingBox() const;
};
