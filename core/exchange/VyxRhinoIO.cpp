#include "core/exchange/VyxRhinoIO.h"

#include <stdexcept>

namespace Vy {

VyxRhinoIO::VyxRhinoIO(double tolerance, bool flag) : m_dTolerance(tolerance), m_bFlag(flag) {}

VyxRhinoIO::~VyxRhinoIO() = default;

void VyxRhinoIO::Import(const wchar_t*, boost::intrusive_ptr<VymModel>, std::map<VymBody*, ExtraInfo>*)
{
    throw std::logic_error("VyxRhinoIO::Import: reading 3dm files is not built yet");
}

} // namespace Vy
