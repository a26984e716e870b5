// Curves of the rendering context: a curve as a line strip refined to a
// distance tolerance, and a surface as a net of its iso-curves.
#include "core/render/VyvRenderingContext.h"

#include "core/nurbs/VyaNurbsCurve.h"
#include "core/render/VboUtils.h"
#include "core/render/VyvVboManager.h"
#include "platform/opennurbs/ON_Curve.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

namespace Vy {

bool VyvRenderingContext::DrawCurve(const ON_Curve* curve, double tolerance,
                                    boost::optional<VyvVboHolder&> vertexCache) const
{
    if (vertexCache && vertexCache->HoldsBuffer()) {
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

bool VyvRenderingContext::DrawIsoSurface(const ON_Surface*, double, int,
                                         boost::optional<std::vector<VyvVboHolder>&>) const
{
    throw std::logic_error("DrawIsoSurface: the iso-curves and singular sides of surfaces are not built yet");
}

} // namespace Vy
