// VyaNurbsCurve: the NURBS form of a curve together with a polyline that
// follows it within a distance tolerance, refined through the curve's curve
// tree. The curve offset of the geometry library turns curves into
// polylines through it.
//
// Not built yet: the curve tree and its refinement belong to the NURBS code,
// so the constructor raises std::logic_error "NURBS curve tree is not built
// yet" until that code exists; no object can be made before then. Once
// built: the constructor throws std::domain_error "cannot create curve tree"
// when the tree cannot be built. An object is used by one thread at a time.
#pragma once

#include <vector>

#include "platform/opennurbs/ON_Point.h"

class ON_Curve;

namespace Vy {

class VyaNurbsCurve {
public:
    // The NURBS form of curve (a copy when it already is a VyaNurbsCurve),
    // then RefinePolyline(distTole, secondTole): the cached polyline holds
    // the first control point of every leaf Bezier segment of the curve tree
    // followed by the last control point of the last segment (two equal
    // points for a curve of zero length).
    VyaNurbsCurve(double distTole, const ON_Curve& curve, double secondTole);
    virtual ~VyaNurbsCurve();
    VyaNurbsCurve(const VyaNurbsCurve&) = delete;
    VyaNurbsCurve& operator=(const VyaNurbsCurve&) = delete;

    // The cached polyline.
    const std::vector<ON_3dPoint>& GetPolyline() const { return m_polyline; }
    // The distance tolerance the cached polyline was last refined to.
    double GetDistTole() const { return m_dDistTole; }

private:
    double m_dDistTole = 0.0;
    std::vector<ON_3dPoint> m_polyline;
};

} // namespace Vy
