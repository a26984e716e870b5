/*
 * Creates, fills and compiles a GL shader within one constructor, so a constructed object holds
 * compiled code; the three derived classes only choose the type. Each step reads glGetError before
 * the next one starts.
 */
#include "core/render/VyvGLSLShaderObject.h"

#include "core/render/VyvGLSLException.h"

#include <GL/glew.h>

#include "core/render/GLSLInfoLog.h"

#include <cstring>
#include <stdexcept>

namespace Vy {


VyvGLSLShaderObject::VyvGLSLShaderObject(const char* source, GLenum type)
{
    const GLhandleARB handle = glCreateShaderObjectARB(type);
    if (glGetError() != GL_NO_ERROR) {
        if (handle)
            glDeleteObjectARB(handle);
        throw VyvGLSLException("cannot create shader object");
    }
    m_handle = handle;
    // The destructor does not run when a constructor throws, so the catch deletes the shader; the
    // info log is read before that, while the handle is still valid.
    try {
        // A null source is passed on as zero-length text.
        const GLcharARB* text = source ? source : "";
        const GLint length = static_cast<GLint>(std::strlen(text));
        glShaderSourceARB(m_handle, 1, &text, &length);
        if (glGetError() != GL_NO_ERROR)
            throw VyvGLSLException("cannot set shader source");
        if (Compile() != 0)
            throw VyvGLSLException("cannot compile shader code: " + GetInfoLog());
    } catch (...) {
        glDeleteObjectARB(m_handle);
        throw;
    }
}

VyvGLSLShaderObject::~VyvGLSLShaderObject()
{
    // GL postpones the deletion while the shader is still attached to a program.
    glDeleteObjectARB(m_handle);
}

int VyvGLSLShaderObject::Compile()
{
    if (glGetError() != GL_NO_ERROR)
        throw std::runtime_error("errors occurred before compiling");
    glCompileShaderARB(m_handle);
    // Stays 0 if the query fails, so that counts as a failed compile.
    GLint status = 0;
    glGetObjectParameterivARB(m_handle, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    return glGetError() == GL_NO_ERROR && status != 0 ? 0 : -1;
}

std::string VyvGLSLShaderObject::GetInfoLog() const
{
    return GetGLSLInfoLog(m_handle);
}

VyvGLSLVertexShader::VyvGLSLVertexShader(const char* source)
    : VyvGLSLShaderObject(source, GL_VERTEX_SHADER)
{
}
VyvGLSLVertexShader::~VyvGLSLVertexShader() = default;

VyvGLSLFragmentShader::VyvGLSLFragmentShader(const char* source)
    : VyvGLSLShaderObject(source, GL_FRAGMENT_SHADER)
{
}
VyvGLSLFragmentShader::~VyvGLSLFragmentShader() = default;

// Where the context has no geometry shaders, creation fails and the constructor throws.
VyvGLSLGeometryShader::VyvGLSLGeometryShader(const char* source)
    : VyvGLSLShaderObject(source, GL_GEOMETRY_SHADER)
{
}
VyvGLSLGeometryShader::~VyvGLSLGeometryShader() = default;

} // namespace Vy
