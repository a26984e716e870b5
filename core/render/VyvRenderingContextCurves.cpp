// Curves of the rendering context: a curve as a line strip refined to a
// distance tolerance, and a surface as a net of its iso-curves.
#include "core/render/VyvRenderingContext.h"

#include "core/nurbs/VyaNurbsCurve.h"
#include "core/render/VboUtils.h"
#include "core/render/VyvVboManager.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Surface.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

namespace Vy {

namespace {

// The sides of a surface's parameter rectangle, as IsSingular numbers them.
enum Side { kSouth = 0, kEast = 1, kNorth = 2, kWest = 3 };

} // namespace

bool VyvRenderingContext::DrawCurve(const ON_Curve* curve, double tolerance,
                                    boost::optional<VyvVboHolder&> vertexCache) const
{
    if (vertexCache && vertexCache->HoldsBuffer()) {
        const TransformScope atOrigin(*this, vertexCache->second.origin);
        VboUtils::Draw(GetVboMan(), GL_LINE_STRIP, *vertexCache, VboUtils::Range());
        return true;
    }
    if (!curve)
        return false;
    std::unique_ptr<VyaNurbsCurve> nurbs;
    try {
        nurbs = std::make_unique<VyaNurbsCurve>(tolerance, *curve, 1.0);
    } catch (const std::domain_error&) {
        return false; // the curve cannot be refined into a polyline
    }
    DrawPolyline(nurbs->GetPolyline(), vertexCache);
    return true;
}

bool VyvRenderingContext::DrawIsoSurface(const ON_Surface* surface, double tolerance, int count,
                                         boost::optional<std::vector<VyvVboHolder>&> caches) const
{
    if (caches && !caches->empty()) {
        VyvVboManager* manager = GetVboMan();
        for (const VyvVboHolder& holder : *caches) {
            const TransformScope atOrigin(*this, holder.second.origin);
            VboUtils::Draw(manager, GL_LINE_STRIP, holder, VboUtils::Range());
        }
        return true;
    }
    if (!surface || count < 2)
        return false;

    const bool singular[4] = {surface->IsSingular(kSouth), surface->IsSingular(kEast), surface->IsSingular(kNorth),
                              surface->IsSingular(kWest)};
    bool drawn = false;
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 runs along the first parameter at fixed values of the
        // second, whose domain is that of an iso-curve along the second.
        const std::unique_ptr<ON_Curve> domainCurve(surface->IsoCurve(1 - pass, 0.5));
        if (!domainCurve)
            continue;
        const ON_Interval domain = domainCurve->Domain();
        const double t0 = domain[0];
        const double t1 = domain[1];
        const bool skipFirst = singular[pass == 0 ? kSouth : kWest];
        const bool skipLast = singular[pass == 0 ? kNorth : kEast];
        for (int i = skipFirst ? 1 : 0; i < (skipLast ? count - 1 : count); ++i) {
            const double value = t0 + i * (t1 - t0) / (count - 1);
            const std::unique_ptr<ON_Curve> iso(surface->IsoCurve(pass, value));
            if (!caches) {
                drawn = DrawCurve(iso.get(), tolerance, boost::none) || drawn;
                continue;
            }
            VyvVboHolder holder;
            drawn = DrawCurve(iso.get(), tolerance, holder) || drawn;
            if (holder.HoldsBuffer())
                caches->push_back(holder);
        }
    }
    return drawn;
}

} // namespace Vy
