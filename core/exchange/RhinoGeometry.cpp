#include "core/exchange/RhinoGeometry.h"

#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Vy {

namespace {

std::unique_ptr<ON_NurbsCurve> PolylineForm(const std::vector<ON_3dPoint>& points, const std::vector<double>& t,
                                            int dimension)
{
    const int count = static_cast<int>(points.size());
    auto nurbs = std::make_unique<ON_NurbsCurve>();
    if (count < 2 || t.size() != points.size() || !nurbs->Create(dimension, false, 2, count))
        return nullptr;
    for (int i = 0; i < count; ++i) {
        nurbs->SetCV(i, points[static_cast<std::size_t>(i)]);
        nurbs->SetKnot(i, t[static_cast<std::size_t>(i)]);
    }
    return nurbs;
}

bool SameParameter(double a, double b, const ON_Interval& domain)
{
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(domain.Length()));
}

// Control points closer than a relative 1e-12 count as one.
bool SamePoint(const ON_3dPoint& a, const ON_3dPoint& b)
{
    const double size = std::max({1.0, std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
    return a.DistanceTo(b) <= 1e-12 * size;
}

bool IsClampedAt(const ON_NurbsSurface& surface, int dir, bool atEnd)
{
    const int order = surface.m_order[dir];
    const int count = surface.KnotCount(dir);
    if (order < 2 || count < 2 * (order - 1))
        return false;
    const int first = atEnd ? count - order + 1 : 0;
    for (int i = first + 1; i < first + order - 1; ++i) {
        if (surface.Knot(dir, i) != surface.Knot(dir, first))
            return false;
    }
    return true;
}

bool SetEndCV(ON_Curve& curve, bool atEnd, const ON_3dPoint& point)
{
    ON_NurbsCurve* nurbs = ON_NurbsCurve::Cast(&curve);
    if (!nurbs || nurbs->m_cv_count < 1)
        return false;
    const int i = atEnd ? nurbs->m_cv_count - 1 : 0;
    if (!nurbs->IsRational())
        return nurbs->SetCV(i, point);
    const double w = nurbs->Weight(i);
    return nurbs->SetCV(i, ON_4dPoint(point.x * w, point.y * w, point.z * w, w));
}

} // namespace

std::unique_ptr<ON_NurbsCurve> NurbsFormOfCurve(const ON_Curve& curve)
{
    if (const ON_NurbsCurve* nurbs = ON_NurbsCurve::Cast(&curve))
        return std::make_unique<ON_NurbsCurve>(*nurbs);
    if (const ON_LineCurve* line = ON_LineCurve::Cast(&curve))
        return PolylineForm({line->m_line.from, line->m_line.to}, {line->m_t[0], line->m_t[1]}, line->m_dim);
    if (const ON_PolylineCurve* polyline = ON_PolylineCurve::Cast(&curve))
        return PolylineForm(polyline->m_pline, polyline->m_t, polyline->m_dim);
    throw std::logic_error(std::string("NURBS forms of ") + curve.ClassId()->ClassName() + " curves are not built yet");
}

std::unique_ptr<ON_NurbsCurve> NurbsFormOfEdge(const ON_BrepEdge& edge, const ON_Curve& curve)
{
    std::unique_ptr<ON_NurbsCurve> nurbs = NurbsFormOfCurve(curve);
    if (!nurbs)
        return nullptr;
    const ON_Interval whole = nurbs->Domain();
    if (edge.m_proxy_domain.IsValid() && !(SameParameter(edge.m_proxy_domain[0], whole[0], whole) &&
                                           SameParameter(edge.m_proxy_domain[1], whole[1], whole)))
        throw std::logic_error("cutting a B-rep edge's curve to the part it uses is not built yet");
    if (edge.m_bReversed)
        nurbs->Reverse();
    if (edge.m_domain.IsValid() && edge.m_domain.IsIncreasing())
        nurbs->SetDomain(edge.m_domain[0], edge.m_domain[1]);
    return nurbs;
}

std::unique_ptr<ON_NurbsSurface> NurbsFormOfSurface(const ON_Surface& surface)
{
    if (const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(&surface))
        return std::make_unique<ON_NurbsSurface>(*nurbs);
    return nullptr;
}

bool IsShortCurve(const ON_Curve& curve, const ON_Interval& domain, double tolerance)
{
    constexpr int kSegments = 64;
    double length = 0.0;
    ON_3dPoint previous = curve.PointAt(domain[0]);
    for (int i = 1; i <= kSegments; ++i) {
        const ON_3dPoint p = curve.PointAt(domain.ParameterAt(static_cast<double>(i) / kSegments));
        length += previous.DistanceTo(p);
        if (length > tolerance)
            return false;
        previous = p;
    }
    return true;
}

bool IsShortCurve(const ON_Curve& curve, double tolerance)
{
    return IsShortCurve(curve, curve.Domain(), tolerance);
}

bool IsSingularSide(const ON_Surface& surface, int side)
{
    const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(&surface);
    if (!nurbs || side < 0 || side > 3 || nurbs->m_cv_count[0] < 1 || nurbs->m_cv_count[1] < 1)
        return false;
    // South and north run in u at the first and last v row; east and west in
    // v at the last and first u column.
    const bool alongU = side == 0 || side == 2;
    const int fixed = side == 0 ? 0 : side == 1 ? nurbs->m_cv_count[0] - 1 : side == 2 ? nurbs->m_cv_count[1] - 1 : 0;
    const int count = alongU ? nurbs->m_cv_count[0] : nurbs->m_cv_count[1];
    ON_3dPoint first;
    if (!(alongU ? nurbs->GetCV(0, fixed, first) : nurbs->GetCV(fixed, 0, first)))
        return false;
    for (int k = 1; k < count; ++k) {
        ON_3dPoint p;
        if (!(alongU ? nurbs->GetCV(k, fixed, p) : nurbs->GetCV(fixed, k, p)) ||
            !SamePoint(first, p))
            return false;
    }
    return true;
}

std::unique_ptr<ON_Curve> BoundaryIsoCurve(const ON_Surface& surface, int dir, double c)
{
    const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(&surface);
    if (!nurbs || (dir != 0 && dir != 1))
        return nullptr;
    const int other = 1 - dir;
    const ON_Interval across = nurbs->Domain(other);
    bool atEnd;
    if (c == across[0])
        atEnd = false;
    else if (c == across[1])
        atEnd = true;
    else
        return nullptr;
    if (!IsClampedAt(*nurbs, other, atEnd))
        return nullptr;
    const int count = nurbs->m_cv_count[dir];
    auto curve = std::make_unique<ON_NurbsCurve>();
    if (!curve->Create(nurbs->m_dim, nurbs->IsRational(), nurbs->m_order[dir], count))
        return nullptr;
    const int fixed = atEnd ? nurbs->m_cv_count[other] - 1 : 0;
    const int size = nurbs->CVSize();
    for (int k = 0; k < count; ++k) {
        const double* from = dir == 0 ? nurbs->CV(k, fixed) : nurbs->CV(fixed, k);
        double* to = curve->CV(k);
        if (!from || !to)
            return nullptr;
        std::copy(from, from + size, to);
    }
    for (int i = 0; i < nurbs->KnotCount(dir); ++i)
        curve->SetKnot(i, nurbs->Knot(dir, i));
    return curve;
}

bool ScaleGeometry(ON_Geometry& geometry, double scale)
{
    if (scale == 1.0)
        return true;
    ON_Xform xform = ON_Xform::IdentityTransformation;
    xform.Scale(scale);
    return geometry.Transform(xform);
}

bool SetCurveStartPoint(ON_Curve& curve, const ON_3dPoint& point)
{
    return SetEndCV(curve, false, point);
}

bool SetCurveEndPoint(ON_Curve& curve, const ON_3dPoint& point)
{
    return SetEndCV(curve, true, point);
}

} // namespace Vy
