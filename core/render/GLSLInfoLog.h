// The info log of a shader or program object (internal to the GLSL wrappers;
// include after <GL/glew.h>).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace Vy {

// Empty when the object reports no log (length below 1).
inline std::string GetGLSLInfoLog(GLhandleARB handle)
{
    GLint length = 0;
    glGetObjectParameterivARB(handle, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length < 1)
        return std::string();
    std::vector<GLcharARB> log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    glGetInfoLogARB(handle, length, &written, log.data());
    return std::string(log.data(), static_cast<std::size_t>(std::clamp(written, 0, length)));
}

} // namespace Vy
