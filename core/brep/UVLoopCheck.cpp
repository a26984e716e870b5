#include "core/brep/UVLoopCheck.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/tessellation/CurvePolyline.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymLoop.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/nurbs/BezierEvaluation.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_SurfaceTree.h"

namespace Vy {

namespace {

// Largest parameter tolerance.
constexpr double kParameterToleranceCap = 100.0;

struct UVPolyline
{
    std::vector<ON_3dPoint> points;
    std::vector<double> params;
};

double ParameterTolerance(const ON_Interval& domain, double T, double size)
{
    const double length = domain.Length();
    if (length > 0.0)
    {
        const double tol = length * T / size;
        if (tol <= kParameterToleranceCap)
            return tol;
    }
    return kParameterToleranceCap;
}

// Twice the signed area of the loop made of its polylines in order, each
// polyline's end joined to the next one's start, measured from the first
// point. Closure lets those ends lie a parameter tolerance apart: left out,
// the joins would add twice the area they sweep about the parameter origin
// (a gap of 0.005 at u = -1e4 outweighing a unit square), and products of
// absolute coordinates far from the origin would lose the area's digits.
double TwiceSignedArea(const std::vector<UVPolyline>& polylines)
{
    if (polylines.empty() || polylines.front().points.empty())
        return 0.0;
    const ON_3dPoint& origin = polylines.front().points.front();
    double a2 = 0.0;
    const ON_3dPoint* previous = &origin;
    const auto add = [&](const ON_3dPoint& next) {
        const double ax = previous->x - origin.x, ay = previous->y - origin.y;
        const double bx = next.x - origin.x, by = next.y - origin.y;
        a2 += ax * by - bx * ay;
        previous = &next;
    };
    for (const UVPolyline& polyline : polylines)
        for (const ON_3dPoint& point : polyline.points)
            add(point);
    add(origin);
    return a2;
}

} // namespace

bool IsFineUVLoop(double T, const ON_NurbsSurface& surface, bool outer, boost::intrusive_ptr<const VymLoop> loop,
                  double second)
{
    // A tolerance that is no distance measures nothing (at zero the
    // polylines of curved loops were refined without end).
    if (!loop || !(T > 0.0))
        return false;
    const ON_SurfaceTree* tree = surface.SurfaceTree();
    if (!tree || !tree->m_root)
        return false;
    double W = 0.0, H = 0.0;
    if (!surface.GetSurfaceSize(&W, &H))
        return false;
    const ON_Interval Du = tree->m_root->m_domain[0];
    const ON_Interval Dv = tree->m_root->m_domain[1];
    const double tu = ParameterTolerance(Du, T, W);
    const double tv = ParameterTolerance(Dv, T, H);

    const std::vector<boost::intrusive_ptr<VymTEdge>> tedges(loop->GetTEdges().begin(), loop->GetTEdges().end());
    std::vector<UVPolyline> polylines;
    polylines.reserve(tedges.size());
    for (const auto& tedge : tedges)
    {
        const auto uv = tedge->GetUVCurve();
        const std::shared_ptr<const ON_Curve> primitive = uv ? uv->GetPrimitive() : nullptr;
        if (!primitive)
            return false;
        try
        {
            const VyaNurbsCurve polyline(std::min(tu, tv), *primitive, 1.0);
            UVPolyline entry;
            entry.points = polyline.GetPolyline();
            polyline.GetPolylineParam(entry.params);
            polylines.push_back(std::move(entry));
        }
        catch (const std::domain_error&)
        {
            return false;
        }
    }

    // Closure: each polyline ends where the next one starts.
    const size_t n = polylines.size();
    for (size_t k = 0; k < n; ++k)
    {
        if (polylines[k].points.empty() || polylines[(k + 1) % n].points.empty())
            return false;
        const ON_3dPoint& end = polylines[k].points.back();
        const ON_3dPoint& start = polylines[(k + 1) % n].points.front();
        if (std::fabs(end.x - start.x) > tu || std::fabs(end.y - start.y) > tv)
            return false;
    }

    const double a2 = TwiceSignedArea(polylines);
    if (outer ? !(a2 > 0.0) : !(a2 < 0.0))
        return false;

    const ON_SurfaceTreeNode* hint = tree->m_root;
    for (size_t k = 0; k < n; ++k)
    {
        const auto& tedge = tedges[k];
        UVPolyline& polyline = polylines[k];
        const auto edge = tedge->GetEdge();
        if (!edge)
        {
            // A side collapsed to one point (a pole): both ends must map to
            // the same place.
            const ON_3dPoint& a = polyline.points.front();
            const ON_3dPoint& b = polyline.points.back();
            if (surface.PointAt(a.x, a.y).DistanceTo(surface.PointAt(b.x, b.y)) > T)
                return false;
            continue;
        }
        const auto curve = edge->GetCurve();
        if (!curve || !GetPolylineAndUpdatePrimitive(0.1 * T, second, curve, nullptr, nullptr))
            return false;
        const auto E = std::dynamic_pointer_cast<const VyaNurbsCurve>(curve->GetPrimitive());
        if (!E)
            return false;

        if (polyline.points.size() == 2)
        {
            // A straight segment is tested at five points.
            const ON_3dPoint q0 = polyline.points[0];
            const ON_3dPoint q1 = polyline.points[1];
            polyline.points.clear();
            polyline.params.clear();
            for (double s : {0.0, 0.25, 0.5, 0.75, 1.0})
            {
                polyline.points.push_back((1.0 - s) * q0 + s * q1);
                polyline.params.push_back(s);
            }
        }
        if (polyline.params.size() != polyline.points.size())
            return false;

        for (size_t i = 0; i < polyline.points.size(); ++i)
        {
            double u = polyline.points[i].x;
            double v = polyline.points[i].y;
            if (u < Du.Min() - tu || u > Du.Max() + tu || v < Dv.Min() - tv || v > Dv.Max() + tv)
                return false;
            u = std::clamp(u, Du.Min(), Du.Max());
            v = std::clamp(v, Dv.Min(), Dv.Max());
            const ON_SurfaceTreeNode* leaf = FindLeafNodeInUV(ON_2dPoint(u, v), hint);
            if (!leaf || !leaf->m_bez)
                return false;
            hint = leaf;
            const ON_2dPoint st(leaf->m_domain[0].NormalizedParameterAt(u), leaf->m_domain[1].NormalizedParameterAt(v));
            ON_3dPoint P;
            ON_3dVector N;
            CalcPointNormal(leaf->m_bez, st, &P, nullptr, nullptr, &N);
            const double s = polyline.params[i];
            const double start = tedge->IsReverse3D() ? 1.0 - s : s;
            double t = 0.0;
            if (!E->CalcLocalClosestPointByPolyline(P, start, &t))
                return false;
            ON_3dVector d = E->GetPointByPolyline(t, nullptr) - P;
            d = d - (d * N) * N;
            if (d.Length() > T)
                return false;
        }
    }
    return true;
}

} // namespace Vy
