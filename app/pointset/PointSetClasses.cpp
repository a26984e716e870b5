#include "app/pointset/PointSetClasses.h"

#include "app/pointset/ElementMarkerSymbol.h"
#include "app/pointset/PlaneSymbol.h"

namespace Vy {

bool RegisterPointSetClasses()
{
    bool ok = true;
    for (CRuntimeClass* runtimeClass : {RUNTIME_CLASS(PlaneSymbol), RUNTIME_CLASS(ElementMarkerSymbol)})
        // Naming the class links its object file, whose registrar has
        // registered it by the time this runs.
        ok = ok && CRuntimeClass::FromName(runtimeClass->m_lpszClassName) == runtimeClass;
    return ok;
}

} // namespace Vy
