// ON_Surface: the abstract base of parametric surfaces, openNURBS's
// conventions.
//
// A surface maps Domain(0) x Domain(1) (parameters s and t) into a space of
// Dimension() coordinates. Concrete classes implement Domain and Evaluate;
// the queries here are built on them:
//
//   Evaluate(s, t, der_count, v_stride, v, quadrant, hint) writes the point
//   and all partial derivatives up to total order der_count, each row of
//   Dimension() coordinates starting at v[row*v_stride]: row 0 the point,
//   then for each total order i the i+1 partials with j = 0..i derivatives
//   taken in t at row i*(i+1)/2 + j (so rows 1, 2 are Ds, Dt and rows 3, 4, 5
//   are Dss, Dst, Dtt). quadrant picks the side at a seam or crease: 0 any,
//   1 from s+ t+, 2 from s- t+, 3 from s- t-, 4 from s+ t-. hint is an
//   optional in/out cache of two ints kept by the caller (may be nullptr).
//
// The surface normal is Ds x Dt, unitised. Where that cross product vanishes
// (a pole, such as the tip of a revolved profile touching its axis) the
// normal is the limit of the normals met when approaching the point, found
// from the second partials: on an edge of the domain from inside the domain,
// elsewhere from the quadrant asked for (the first quadrant by default).
//
// DuplicateSurface() returns a deep copy of the most derived surface,
// owned by the caller. Same threading and ownership rules as ON_Object; no
// member throws except std::bad_alloc. The surface tree is the exception to
// the threading rule: SurfaceTree() builds it on first use and refinement
// changes it, so one thread at a time may use the tree of one surface.
// Copies never share a tree; assignment and DestroyRuntimeCache drop it.
//
// Sides of the parameter rectangle (IsSingular, openNURBS's numbering):
// 0 south (t at its minimum), 1 east (s at its maximum), 2 north (t at its
// maximum), 3 west (s at its minimum). GetNurbForm gives the surface as a
// NURBS surface: 0 when it cannot, 1 with the same parameterisation, 2 over
// the same domain with a different parameterisation.
#pragma once

#include "platform/opennurbs/ON_Geometry.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

class ON_Curve;
class ON_NurbsSurface;
class ON_SurfaceTree;

class ON_Surface : public ON_Geometry {
    ON_VIRTUAL_OBJECT_DECLARE(ON_Surface)

public:
    ON_Surface() = default;
    // The tree is not copied.
    ON_Surface(const ON_Surface& src);
    // Drops this surface's tree (DestroyRuntimeCache) and copies the data.
    ON_Surface& operator=(const ON_Surface& src);
    ~ON_Surface() override;

    ON::object_type ObjectType() const override { return ON::surface_object; }
    // Deletes the surface tree.
    void DestroyRuntimeCache(bool bDelete = true) override;
    // A deep copy of the most derived surface, owned by the caller.
    virtual ON_Surface* DuplicateSurface() const;

    // ---- Parameterisation. dir 0 is s, 1 is t.
    virtual ON_Interval Domain(int dir) const = 0;
    // Reparameterises direction dir linearly onto [t0, t1]; false (surface
    // unchanged) unless t0 < t1 and the surface supports it. The base class
    // supports nothing.
    virtual bool SetDomain(int dir, double t0, double t1);
    // Exchanges the roles of s and t (the normal flips). The base class
    // cannot and returns false.
    virtual bool Transpose();
    // The ends of Domain(dir); false when that domain does not increase.
    bool GetDomain(int dir, double* t0, double* t1) const;
    // Runs direction dir the other way: its domain [a, b] becomes [-b, -a]
    // and the new surface at -s (dir 0) or -t (dir 1) is the old one at s or
    // t, so the point set stays and the normal flips. The base class cannot
    // and returns false.
    virtual bool Reverse(int dir);

    // ---- Evaluation (see above).
    virtual bool Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant = 0,
                          int* hint = nullptr) const = 0;
    // The point at (s, t); ON_3dPoint::UnsetPoint when the surface cannot be
    // evaluated there.
    ON_3dPoint PointAt(double s, double t) const;
    // Unit normal at (s, t); the zero vector when there is none.
    ON_3dVector NormalAt(double s, double t) const;
    bool EvPoint(double s, double t, ON_3dPoint& point, int quadrant = 0, int* hint = nullptr) const;
    bool Ev1Der(double s, double t, ON_3dPoint& point, ON_3dVector& ds, ON_3dVector& dt, int quadrant = 0,
                int* hint = nullptr) const;
    // Point and unit normal; false when the surface cannot be evaluated or
    // has no normal there.
    bool EvNormal(double s, double t, ON_3dPoint& point, ON_3dVector& normal, int quadrant = 0,
                  int* hint = nullptr) const;

    // The bounding box as coordinate arrays of Dimension() doubles each (at
    // most 3 are written). With bGrowBox the box already in boxmin/boxmax is
    // grown (when it is a valid box); false when the surface has no valid
    // box.
    bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const;

    // ---- Shape queries (sides numbered as above).
    // Whether the surface meets itself across direction dir: the points at
    // the two ends of Domain(dir) coincide (to ON_ZERO_TOLERANCE, relative to
    // their size) all along the other direction, and that side is not a
    // single point. The base samples the sides.
    virtual bool IsClosed(int dir) const;
    // Whether side (0..3) collapses to one point. The base samples the side.
    virtual bool IsSingular(int side) const;
    // Which seams (s, t) lies on: 1 when direction 0 is closed and s is an
    // end of Domain(0), plus 2 when direction 1 is closed and t is an end of
    // Domain(1); 0 otherwise.
    virtual int IsAtSeam(double s, double t) const;
    // The iso-curve of direction dir at the parameter c of the other
    // direction, a new curve owned by the caller: dir 0 runs along s at
    // t = c (its point at x is the surface's point at (x, c)), dir 1 along t
    // at s = c. A c outside the domain gives the curve of the extended
    // surface. Null for a bad dir or a surface that cannot give one; the base
    // takes it from the NURBS form.
    virtual ON_Curve* IsoCurve(int dir, double c) const;
    // Estimates of the surface's extent along s (width) and t (height);
    // either pointer may be null. The base measures polylines through a
    // grid of surface points and takes the longest in each direction. False
    // when the surface cannot be evaluated.
    virtual bool GetSurfaceSize(double* width, double* height) const;

    // ---- NURBS form (see above). The base has none.
    virtual int GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance = 0.0) const;
    virtual int HasNurbForm() const;

    // ---- Surface tree (see ON_SurfaceTree.h).
    // The surface's tree, built from the NURBS form on first use; null when
    // the surface has no NURBS form.
    ON_SurfaceTree* SurfaceTree() const;
    // Drops the tree through DestroyRuntimeCache.
    void DestroySurfaceTree();

private:
    // Evaluates all partials up to der_count into rows of 3 coordinates.
    bool EvaluateRows(double s, double t, int der_count, ON_3dVector* rows, int quadrant, int* hint) const;

    mutable ON_SurfaceTree* m_stree = nullptr; // run-time cache, owned
};
