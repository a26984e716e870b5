// The lines that describe the current OpenGL driver in diagnostics: 59 minus
// signs, then "Vendor :" + GL_VENDOR, "Renderer : " + GL_RENDERER,
// "OpenGL ver : " + GL_VERSION and "GLSL ver : " +
// GL_SHADING_LANGUAGE_VERSION, each line ended by a line feed (an empty text
// where the driver gives none). Needs a current context on the calling
// thread; nothing throws except std::bad_alloc.
#pragma once

#include <string>

namespace Vy {

std::string DescribeGLDriver();

} // namespace Vy
