/*
 * Turns one pending GL error into an exception that carries location and code both in its message
 * and as fields.
 */
#include "core/render/VyvGLException.h"

#include <GL/glew.h>

#include <cstdio>

namespace Vy {

namespace {
std::string FormatGLError(int glError, const std::string& location)
{
    char code[16];
    // Pads to four digits, so 1282 gives 0x0502.
    std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(glError));
    return "GLError " + location + " " + code;
}
}

VyvGLException::VyvGLException(int glError, const std::string& location)
    : std::runtime_error(FormatGLError(glError, location))
    , m_location(location)
    , m_glError(glError)
{
}

void ThrowOnGLError(const std::string& location)
{
    // Reading clears the flag, so afterwards only the exception holds the code.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        throw VyvGLException(static_cast<int>(error), location);
}

} // namespace Vy
