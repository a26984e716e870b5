/*
 * Wraps openNURBS calls so that results come back as owned pointers, with null for failure, or as
 * plain flags. Most functions pass straight through to the curve or surface class. The exception
 * is the edge conversion, which clips, cuts, converts, reverses and finally re-parameterises a
 * curve, in that order.
 */
#include "core/exchange/RhinoGeometry.h"

#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {

// The tolerance grows with the domain's length but never drops below 1e-12: a domain of length
// 1000 allows a difference of 1e-9.
bool SameParameter(double a, double b, const ON_Interval& domain)
{
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(domain.Length()));
}

} // namespace

std::unique_ptr<ON_NurbsCurve> NurbsFormOfCurve(const ON_Curve& curve)
{
    auto nurbs = std::make_unique<ON_NurbsCurve>();
    if (!curve.GetNurbForm(*nurbs))
        return nullptr;
    return nurbs;
}

std::unique_ptr<ON_NurbsCurve> NurbsFormOfEdge(const ON_BrepEdge& edge, const ON_Curve& curve)
{
    const ON_Interval whole = curve.Domain();
    if (!whole.IsIncreasing())
        return nullptr;
    ON_Interval part = whole;
    if (edge.m_proxy_domain.IsValid()) {
        // A damaged file may name a part reaching past the curve: keep what
        // lies on it.
        part.Set(std::max(whole[0], edge.m_proxy_domain.Min()), std::min(whole[1], edge.m_proxy_domain.Max()));
        if (!part.IsIncreasing())
            return nullptr;
    }
    std::unique_ptr<ON_NurbsCurve> nurbs;
    if (SameParameter(part[0], whole[0], whole) && SameParameter(part[1], whole[1], whole)) {
        nurbs = NurbsFormOfCurve(curve);
    } else {
        // Cut the curve itself rather than its NURBS form: the NURBS form of
        // an arc runs with another parameterisation, so the same numbers
        // would name other points on it.
        std::unique_ptr<ON_Curve> piece(curve.DuplicateCurve());
        // The first pass cuts at the start and keeps the right piece, the second cuts at the end
        // and keeps the left. For [2,5] out of [0,10] the piece goes to [2,10] and then to [2,5],
        // which is why the domain is read again each time. An end already in place is skipped, as
        // there is nothing to cut off.
        for (int end = 0; end < 2 && piece; ++end) {
            const ON_Interval d = piece->Domain();
            if (SameParameter(part[end], d[end], whole))
                continue;
            ON_Curve* left = nullptr;
            ON_Curve* right = nullptr;
            const bool split = piece->Split(part[end], left, right);
            std::unique_ptr<ON_Curve> kept(end == 0 ? right : left);
            // Split hands over both halves, so the unwanted one is deleted here; deleting null is
            // harmless if no half was made.
            delete (end == 0 ? left : right);
            piece = split ? std::move(kept) : nullptr;
        }
        if (piece)
            nurbs = NurbsFormOfCurve(*piece);
    }
    if (!nurbs)
        return nullptr;
    const ON_Interval domain = edge.m_domain.IsValid() && edge.m_domain.IsIncreasing() ? edge.m_domain : part;
    if (edge.m_bReversed)
        nurbs->Reverse();
    // Must follow Reverse, which changes the domain as well as the direction; setting it last
    // gives the curve exactly the edge's parameters.
    nurbs->SetDomain(domain[0], domain[1]);
    return nurbs;
}

std::unique_ptr<ON_NurbsSurface> NurbsFormOfSurface(const ON_Surface& surface)
{
    auto nurbs = std::make_unique<ON_NurbsSurface>();
    if (!surface.GetNurbForm(*nurbs))
        return nullptr;
    return nurbs;
}

bool IsShortCurve(const ON_Curve& curve, const ON_Interval& domain, double tolerance)
{
    return curve.IsShort(tolerance, &domain);
}

bool IsShortCurve(const ON_Curve& curve, double tolerance)
{
    return IsShortCurve(curve, curve.Domain(), tolerance);
}

bool IsSingularSide(const ON_Surface& surface, int side)
{
    // The range check comes first, so a side outside 0 to 3 is answered with false and never
    // reaches the surface.
    return side >= 0 && side <= 3 && surface.IsSingular(side);
}

std::unique_ptr<ON_Curve> BoundaryIsoCurve(const ON_Surface& surface, int dir, double c)
{
    if (dir != 0 && dir != 1)
        return nullptr;
    // IsoCurve returns a new curve that the caller owns, or null, and the unique_ptr takes it over
    // either way.
    return std::unique_ptr<ON_Curve>(surface.IsoCurve(dir, c));
}

bool ScaleGeometry(ON_Geometry& geometry, double scale)
{
    // Returning early leaves the stored coordinates untouched and succeeds even for geometry whose
    // class cannot be transformed.
    if (scale == 1.0)
        return true;
    ON_Xform xform = ON_Xform::IdentityTransformation;
    xform.Scale(scale);
    return geometry.Transform(xform);
}

bool SetCurveStartPoint(ON_Curve& curve, const ON_3dPoint& point)
{
    return curve.SetStartPoint(point);
}

bool SetCurveEndPoint(ON_Curve& curve, const ON_3dPoint& point)
{
    return curve.SetEndPoint(point);
}

} // namespace Vy
