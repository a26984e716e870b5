// VyaNurbsCurve: an openNURBS NURBS curve with run-time caches for fast
// geometric queries: a polyline that follows the curve within a distance
// tolerance, the arc length of every polyline point from the first, and one
// Bezier piece of the curve tree per polyline segment. Edge curves of B-rep
// models become this class; tessellation, trim loops, checks, drawing and
// picking read points, closest points and lengths from the caches.
//
// Cache queries take a normalised parameter t in [0, 1]: t x L is the arc
// length along the cached polyline (L its length), unrelated to the NURBS
// parameter of the base. A cache is built (RefinePolyline) from the curve
// tree at a distance tolerance and only ever made finer; Transform rebuilds
// it at the same tolerance, Reverse reverses it. Queries on a curve whose
// cache was never built need at least two polyline points and are not
// supported.
//
// VyaNurbsUVCurve is a trim curve in the UV space of a surface: its cached
// polyline is exactly the UV points given (z = 0), each with the parameter
// of the 3-D edge curve there; it builds no curve tree.
//
// Copies are deep (each copy owns copies of the Bezier pieces). No locking:
// the caches change through RefinePolyline, Transform, Reverse, the
// set-point members, DestroyRuntimeCache and assignment, and concurrent
// readers of one curve need the caller's exclusion. Errors: RefinePolyline
// (and so the constructor from a curve and Transform) throws
// std::domain_error "cannot create curve tree"; the VyaNurbsUVCurve
// constructor throws std::domain_error "point num and parameter num is
// different.".
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_Point.h"

class ON_BezierCurve;

namespace Vy {

class VyaNurbsCurve : public ON_NurbsCurve {
    ON_OBJECT_DECLARE(VyaNurbsCurve)

public:
    // An empty curve, distance and second tolerance 1.0, no cache.
    VyaNurbsCurve();
    // A copy when curve is a VyaNurbsCurve (its cache is kept when it is at
    // least as fine), else curve's NURBS form; then RefinePolyline with the
    // two tolerances, so a curve of another class always gets its cache (a
    // NaN or infinite distTole, which can give none, throws the refinement's
    // std::domain_error "cannot create curve tree").
    VyaNurbsCurve(double distTole, const ON_Curve& curve, double secondTole);
    VyaNurbsCurve(const VyaNurbsCurve& src);
    // Drops this curve's tree, copies the NURBS data, the distance
    // tolerance, the point-curve flag, the polyline, its parameters and
    // copies of the Bezier pieces. The second tolerance stays this curve's.
    VyaNurbsCurve& operator=(const VyaNurbsCurve& src);
    ~VyaNurbsCurve() override;

    // A new copy, owned by the caller.
    VyaNurbsCurve* Duplicate() const;

    double GetDistTole() const { return m_dDistTole; }
    double GetSecondTole() const { return m_dSecondTole; }
    bool IsPointCurve() const { return m_bPointCurve; }
    const std::vector<ON_3dPoint>& GetPolyline() const { return m_polyline; }
    // The Bezier piece of each polyline segment; empty without a Bezier
    // cache.
    const std::vector<const ON_BezierCurve*>& GetBezierSegments() const { return m_bezier; }

    // Rebuilds the caches from the curve tree refined to distTole (with
    // secondTole as its polygon-length ratio) when distTole is smaller than
    // the current tolerance; otherwise nothing.
    void RefinePolyline(double distTole, double secondTole);
    // The polyline parameters divided by L (0 ... 1); out unchanged when the
    // cache is empty or of length 0.
    void GetPolylineParam(std::vector<double>& out) const;

    // The polyline point at t; tangent (may be null) receives the unit
    // direction of its segment.
    ON_3dPoint GetPointByPolyline(double t, ON_3dVector* tangent) const;
    // The same point on the segment's Bezier piece (the polyline point
    // without a Bezier cache).
    ON_3dPoint GetPointByBezier(double t) const;
    // The local closest point to point on the polyline, walking segment by
    // segment from t_start; always true (0.5 for a point curve).
    bool CalcLocalClosestPointByPolyline(const ON_3dPoint& point, double t_start, double* t) const;
    // The polyline result refined on the Bezier pieces to the distance
    // tolerance; false when a Bezier refinement fails (t may then hold an
    // intermediate value).
    bool CalcLocalClosestPointByBezier(double tolerance, const ON_3dPoint& point, double t_start,
                                       double* t) const;
    // Whether both curves run along each other (first point against first
    // point) within the smaller distance tolerance; distance (may be null)
    // receives the largest distance measured.
    bool IsSameGeometry(const VyaNurbsCurve& other, double* distance) const;

    // Moves the Bezier pieces hanging in the curve tree into this curve's
    // own list before the tree goes, so the cache stays valid.
    void DestroyRuntimeCache(bool bDelete = true) override;
    // Transforms the NURBS data and rebuilds the caches at the same
    // tolerance.
    bool Transform(const ON_Xform& xform) override;
    // Whether the polyline's ends lie closer than the distance tolerance.
    bool IsClosed() const override;
    // Reverses the caches (parameters L - s, pieces reversed) and the NURBS
    // data.
    bool Reverse() override;
    // Move the cached start (end) and the first (last) Bezier piece's end
    // control point, keeping its weight; the NURBS data stay.
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
    // Without a sub-domain the cached length (0 for a point curve); with one
    // the NURBS curve's.
    bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                   const ON_Interval* sub_domain = nullptr) const override;

protected:
    // An empty curve with that distance tolerance, second tolerance 1.0.
    explicit VyaNurbsCurve(double distTole);
    // Segment index and the fraction within that segment of t.
    void ConvertToLocalParam(double t, std::size_t& segment, double& local) const;
    // Sets the polyline and the cumulative parameters from points; a
    // polyline of length 0 becomes a point curve of two equal points.
    void SetPolyline(std::vector<ON_3dPoint> points);

    double m_dDistTole = 1.0;
    double m_dSecondTole = 1.0;
    bool m_bPointCurve = false;
    std::vector<ON_3dPoint> m_polyline;
    std::vector<double> m_polylineParam;
    std::vector<const ON_BezierCurve*> m_bezier;
    std::vector<std::shared_ptr<ON_BezierCurve>> m_ownedBezier;

private:
    // Copies src's caches (not the NURBS data, not the second tolerance).
    void CopyCaches(const VyaNurbsCurve& src);
    double Length() const { return m_polylineParam.empty() ? 0.0 : m_polylineParam.back(); }
};

class VyaNurbsUVCurve : public VyaNurbsCurve {
    ON_OBJECT_DECLARE(VyaNurbsUVCurve)

public:
    VyaNurbsUVCurve() = default;
    // The polyline through the UV points (z = 0) with the edge parameter of
    // each; the NURBS data are those of the polyline. Throws
    // std::domain_error "point num and parameter num is different." when the
    // lists differ in length.
    VyaNurbsUVCurve(double distTole, const std::vector<ON_2dPoint>& uvPoints, const std::vector<double>& edgeParams);
    VyaNurbsUVCurve(const VyaNurbsUVCurve& src);
    VyaNurbsUVCurve& operator=(const VyaNurbsUVCurve& src);
    ~VyaNurbsUVCurve() override;

    VyaNurbsUVCurve* Duplicate() const;
    const std::vector<double>& GetEdgeParams() const { return m_edgeParams; }
    // Reverses the order of the edge parameters (their values stay), then
    // the curve.
    bool Reverse() override;

private:
    std::vector<double> m_edgeParams;
};

} // namespace Vy
