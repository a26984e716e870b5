// VyvGLException: an OpenGL error found after a block of GL work.
//
// Thrown by code that must not go on with a GL error pending. The message is
// "GLError <location> 0x<code>" (the code in lower-case hexadecimal, at least
// four digits); the location tag names the source file and line of the check,
// made with VYV_GL_LOCATION. Copies carry the message, the tag and the code.
#pragma once

#include <stdexcept>
#include <string>

namespace Vy {

class VyvGLException : public std::runtime_error {
public:
    VyvGLException(int glError, const std::string& location);

    const std::string& GetLocation() const { return m_location; }
    int GetGLError() const { return m_glError; }

private:
    std::string m_location;
    int m_glError;
};

// Throws VyvGLException for the GL error glGetError returns, tagged with
// `location`; returns when none is pending. Needs a current GL context.
void ThrowOnGLError(const std::string& location);

} // namespace Vy

#define VYV_GL_STRINGIFY2(x) #x
#define VYV_GL_STRINGIFY(x) VYV_GL_STRINGIFY2(x)
// The call site's tag: the source file's name and the line in parentheses.
#define VYV_GL_LOCATION (std::string(__FILE_NAME__) + "(" VYV_GL_STRINGIFY(__LINE__) ")")
