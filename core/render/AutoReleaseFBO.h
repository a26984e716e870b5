// Frame buffer objects that free themselves on the context that made them.
//
// CreateAutoReleaseFBO makes an object sized to the next powers of two of the
// size on a window-mode rendering context, inside the caller's frame when a
// GL context is current, otherwise inside a frame of its own on a DC of the
// window. The shared pointer's deleter deletes the GL objects again when the
// last owner lets go: directly when the context is current on that thread,
// inside a frame of its own when none is, never on another context. The
// deleter does not throw: a GL error it meets is reported on stderr. The
// object must not outlive its rendering context or window.
//
// Errors: VyvGLException when a GL error is pending before or after making
// the object; std::runtime_error "cannot create FBO" / "cannot create MSAA
// FBO" from CreateFBO, "n is too large in CalcMinPow2()", and when the
// context cannot be made current on the window. A frame opened here is ended
// also when making the object fails.
#pragma once

#include "core/render/VyvRenderingContext.h"

#include <memory>

class CWnd;

namespace Vy {

std::shared_ptr<VyvRenderingContext::FBO> CreateAutoReleaseFBO(VyvRenderingContext* context, CWnd* window,
                                                               char code, bool useTexture, const CSize& size);

} // namespace Vy
