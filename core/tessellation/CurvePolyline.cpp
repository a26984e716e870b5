#include "core/tessellation/CurvePolyline.h"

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
    if (!curve)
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
    if (tolerance > cached->GetDistTole())
    {
        // The cache is finer than asked: hand out only the points that keep
        // the polyline within the tolerance.
        std::vector<std::size_t> kept;
        ApproximatePolyline(tolerance, polyline, kept, 1.0, 1.0);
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
