// The screen text and overlay members of the rendering context: they need
// the screen text and overlay layer (fonts), which is not built yet.
#include "core/render/VyvRenderingContext.h"

#include <stdexcept>
#include <string>

namespace Vy {

namespace {
[[noreturn]] void ScreenLayerNotBuilt(const char* member)
{
    throw std::logic_error(std::string("VyvRenderingContext::") + member + ": screen text and overlays are not built yet");
}
} // namespace

void VyvRenderingContext::DrawScreenText(const wchar_t*, int, int, float, float, float, float, bool, CRect*)
{
    ScreenLayerNotBuilt("DrawScreenText");
}

void VyvRenderingContext::DrawScreenTextInRect(const wchar_t*, const CRect&, float, float, float, float, DWORD, bool,
                                               CRect*)
{
    ScreenLayerNotBuilt("DrawScreenTextInRect");
}

void VyvRenderingContext::FillScreenRect(const CRect&, const vector4&) { ScreenLayerNotBuilt("FillScreenRect"); }

} // namespace Vy
