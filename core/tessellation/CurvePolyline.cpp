#include "core/tessellation/CurvePolyline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>

#include "core/model/VymCurve.h"
#include "core/nurbs/ApproximatePolyline.h"
#include "core/nurbs/VyaNurbsCurve.h"

namespace Vy {

bool GetPolylineAndUpdatePrimitive(double tolerance, double /*secondTolerance*/, boost::intrusive_ptr<VymCurve> curve,
                                   std::vector<ON_3dPoint>* points, std::vector<double>* params)
{
    // A chordal tolerance is a length: NaN, an infinite or a negative one
    // asks for nothing a polyline could hold.
    if (!curve || !std::isfinite(tolerance) || tolerance < 0.0)
        return false;
    const std::shared_ptr<const ON_Curve> primitive = curve->GetPrimitive();
    if (!primitive)
        return false;

    std::shared_ptr<const VyaNurbsCurve> cached = std::dynamic_pointer_cast<const VyaNurbsCurve>(primitive);
    if (cached)
    {
        if (cached->GetDistTole() > tolerance)
        {
            auto modifiable = std::static_pointer_cast<VyaNurbsCurve>(curve->GetModifiablePrimitive());
            modifiable->RefinePolyline(tolerance, 1.0);
            cached = modifiable;
        }
    }
    else
    {
        std::shared_ptr<VyaNurbsCurve> made;
        try
        {
            made = std::make_shared<VyaNurbsCurve>(tolerance, *primitive, 1.0);
        }
        catch (const std::domain_error&)
        {
            return false;
        }
        curve->SetPrimitive(made);
        cached = made;
    }

    const std::vector<ON_3dPoint>& polyline = cached->GetPolyline();
    const double cachedTolerance = cached->GetDistTole();
    if (tolerance > cachedTolerance) {
        // The cache is finer than asked: hand out only the points that keep
        // the polyline within the tolerance of the curve. The cache lies
        // within its own tolerance of the curve, so the thinned polyline may
        // depart from the cache by the rest.
        std::vector<std::size_t> kept;
        ApproximatePolyline(tolerance - std::max(cachedTolerance, 0.0), polyline, kept, 1.0, 1.0);
        if (points)
        {
            points->clear();
            for (std::size_t i : kept)
                points->push_back(polyline[i]);
        }
        if (params)
        {
            std::vector<double> allParams;
            cached->GetPolylineParam(allParams);
            params->clear();
            for (std::size_t i : kept)
            {
                if (i < allParams.size())
                    params->push_back(allParams[i]);
            }
        }
        return true;
    }
    if (points)
        *points = polyline;
    if (params)
        cached->GetPolylineParam(*params);
    return true;
}

} // namespace Vy
