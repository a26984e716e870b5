#include "core/nurbs/VyaNurbsCurve.h"

#include <stdexcept>

namespace Vy {

VyaNurbsCurve::VyaNurbsCurve(double /*distTole*/, const ON_Curve& /*curve*/, double /*secondTole*/)
{
    throw std::logic_error("NURBS curve tree is not built yet");
}

VyaNurbsCurve::~VyaNurbsCurve() = default;

} // namespace Vy
