/*
 * Defines the drawer's construction and destruction out of line, and a label method that throws
 * std::logic_error for every element.
 */
#include "core/render/VyvModelDrawer.h"

#include <stdexcept>

namespace Vy {

VyvModelDrawer::VyvModelDrawer() = default;

VyvModelDrawer::~VyvModelDrawer() = default;

std::wstring VyvModelDrawer::CreateHighligtedElementText(const VyvSelectionInfo&, bool) const
{
    throw std::logic_error("VyvModelDrawer::CreateHighligtedElementText: the model drawer is not built yet");
}

} // namespace Vy
