#pragma once
// VyaUVPolylineLoopCreator: the (u, v) loop on a NURBS surface of one closed
// loop of 3-D points sampled along the trim edges of a B-rep face.
//
// The points are projected in loop order, each search starting at the leaf
// where the previous point was found, so the parameters stay continuous: on
// a surface closed in a direction the surface is extended periodically (to
// three periods, the middle one the base domain) and a loop that runs across
// the seam simply runs on past the base domain. The walk starts at the point
// farthest from seams and poles. A point on a pole (a side of the parameter
// rectangle the surface collapses to one point) takes the pole's parameters
// and, at the end, becomes two points along the collapsed side, one with its
// predecessor's free coordinate and one with its successor's.
//
// The surface information (extension, poles, seams, tree, UV tolerances) is
// worked out by the first Execute and kept. The creator extends the shared
// surface in place. One thread at a time; nothing throws but std::bad_alloc
// (a failing openNURBS step makes Execute return false).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

class ON_NurbsCurve;
class ON_NurbsSurface;

namespace Vy {

class VymModelObject;

class VyaUVPolylineLoopCreator
{
public:
    struct Point
    {
        ON_3dPoint m_point{0, 0, 0};
        ON_2dPoint m_uv{0, 0};
        // Distance from the nearest pole's tangent plane, then from the
        // surface point found.
        double m_dDistance = 1e12;
        // 0 ordinary; on a collapsed side: 1 u-min, 2 u-max, 3 v-min, 4 v-max.
        int32_t m_nState = 0;
        // The caller's reference (the B-rep vertex or edge the point came
        // from), carried along unchanged.
        VymModelObject* m_pSource = nullptr;
    };

    VyaUVPolylineLoopCreator(double tolerance, std::shared_ptr<ON_NurbsSurface> surface);
    virtual ~VyaUVPolylineLoopCreator();
    VyaUVPolylineLoopCreator(const VyaUVPolylineLoopCreator&) = delete;
    VyaUVPolylineLoopCreator& operator=(const VyaUVPolylineLoopCreator&) = delete;

    // Fills uv, distance and state of the loop (first point not repeated at
    // the end) and divides its pole points; false when the surface tree
    // cannot be built, there are fewer than three points, a point cannot be
    // projected, the loop jumps by half a period or does not close.
    bool Execute(std::vector<Point>& points);

private:
    struct Pole
    {
        ON_3dPoint m_point;
        ON_2dPoint m_uv;
        ON_3dVector m_normal;
        int32_t m_nState = 0;
    };

    bool InitializeSurfaceInfo();
    void SetSurfaceDegenInfo();
    void SetSeemCurve();
    void SetDistFromDegenPoint(Point& p) const;
    // The start index and whether every point lies near a seam or pole.
    std::pair<size_t, bool> FindStartPoint(const std::vector<Point>& points) const;
    bool CreateUVLoop(std::vector<Point>& points) const;
    void DivideLoopAtDegenPoint(std::vector<Point>& points) const;

    double m_dTolerance;
    std::shared_ptr<ON_NurbsSurface> m_pSurface;
    ON_Interval m_baseDomain[2];
    bool m_bExtended[2] = {false, false};
    std::vector<Pole> m_poles;
    double m_dUVTolerance[2] = {1e-6, 1e-6};
    std::vector<std::shared_ptr<ON_NurbsCurve>> m_seams;
};

} // namespace Vy
