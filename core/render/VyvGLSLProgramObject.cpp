/*
 * Builds a GL program out of shared shader objects, switches it on and off, and feeds it uniform
 * and attribute values. The working order is construct, Attach, Link, Use, set values, draw,
 * Disable. Construction, Attach, Link and Use read glGetError, while the setters leave an error
 * pending for whichever check comes next. Uniform setters find the location in this program but
 * write to the program in use, so Use must come before them.
 */
#include "core/render/VyvGLSLProgramObject.h"

#include "core/render/VyvGLSLException.h"
#include "core/render/VyvGLSLShaderObject.h"

#include <GL/glew.h>

#include "core/render/GLSLInfoLog.h"

#include <stdexcept>

namespace Vy {

VyvGLSLProgramObject::VyvGLSLProgramObject()
{
    const GLhandleARB handle = glCreateProgramObjectARB();
    // An error left by earlier GL work also ends up here, possibly with a valid handle; a
    // constructor that throws gets no destructor call, so the handle is deleted on the spot.
    if (glGetError() != GL_NO_ERROR) {
        if (handle)
            glDeleteObjectARB(handle);
        throw VyvGLSLException("cannot create program object");
    }
    m_handle = handle;
}

VyvGLSLProgramObject::~VyvGLSLProgramObject()
{
    // GL keeps a deleted program in use until another one is: the drawing
    // after it would go through a program nobody can switch off any more,
    // and every later Use would be refused.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (m_handle != 0 && static_cast<GLuint>(current) == m_handle)
        glUseProgramObjectARB(0);
    // The program goes first, which detaches its shaders; a shader whose last reference was in
    // m_shaders is then deleted by its own destructor, which still needs the context.
    glDeleteObjectARB(m_handle);
    m_shaders.clear();
}

void VyvGLSLProgramObject::Attach(std::shared_ptr<VyvGLSLShaderObject> shader)
{
    if (!shader)
        throw VyvGLSLException("cannot attach shader object");
    // Stored before the GL call, so a failing push_back throws with nothing attached. Attaching
    // one shader twice is a GL error and throws, though the second reference stays in the list.
    m_shaders.push_back(shader);
    glAttachObjectARB(m_handle, shader->GetHandle());
    if (glGetError() != GL_NO_ERROR)
        throw VyvGLSLException("cannot attach shader object");
}

int VyvGLSLProgramObject::Link()
{
    // Reading the error clears it, so Link can be called again after a -1.
    if (glGetError() != GL_NO_ERROR)
        return -1;
    glLinkProgramARB(m_handle);
    // Stays 0 if the query fails, which then counts as a failed link.
    GLint status = 0;
    glGetObjectParameterivARB(m_handle, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (glGetError() == GL_NO_ERROR && status != 0)
        return 0;
    throw VyvGLSLException("cannot link shader object: " + GetInfoLog());
}

void VyvGLSLProgramObject::Use()
{
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // This refusal is a plain std::runtime_error, so a handler for VyvGLSLException alone misses
    // it.
    if (current != 0)
        throw std::runtime_error("cannot use program object: other program object is working");
    // GL refuses a program that has not been linked successfully, so Link must come first.
    glUseProgramObjectARB(m_handle);
    if (glGetError() != GL_NO_ERROR)
        throw VyvGLSLException("cannot use program object");
}

void VyvGLSLProgramObject::Disable()
{
    glUseProgramObjectARB(0);
}

std::string VyvGLSLProgramObject::GetInfoLog() const
{
    return GetGLSLInfoLog(m_handle);
}

// Needs a linked program; -1 means the name is not an active attribute. The attribute setters cast
// the location to unsigned, so -1 would become 4294967295, which GL rejects with an error.
int VyvGLSLProgramObject::GetAttribLocation(const char* name)
{
    return glGetAttribLocationARB(m_handle, name);
}

// Gives -1 for a name that is not an active uniform; GL ignores values sent to location -1, so
// setting such a uniform does nothing.
int VyvGLSLProgramObject::GetUniformLocation(const char* name)
{
    return glGetUniformLocationARB(m_handle, name);
}

void VyvGLSLProgramObject::SetUniform1f(const char* name, float v0)
{
    glUniform1fARB(GetUniformLocation(name), v0);
}
void VyvGLSLProgramObject::SetUniform2f(const char* name, float v0, float v1)
{
    glUniform2fARB(GetUniformLocation(name), v0, v1);
}
void VyvGLSLProgramObject::SetUniform3f(const char* name, float v0, float v1, float v2)
{
    glUniform3fARB(GetUniformLocation(name), v0, v1, v2);
}
void VyvGLSLProgramObject::SetUniform4f(const char* name, float v0, float v1, float v2, float v3)
{
    glUniform4fARB(GetUniformLocation(name), v0, v1, v2, v3);
}
void VyvGLSLProgramObject::SetUniform1i(const char* name, int v0)
{
    glUniform1iARB(GetUniformLocation(name), v0);
}
void VyvGLSLProgramObject::SetUniform2i(const char* name, int v0, int v1)
{
    glUniform2iARB(GetUniformLocation(name), v0, v1);
}
void VyvGLSLProgramObject::SetUniform3i(const char* name, int v0, int v1, int v2)
{
    glUniform3iARB(GetUniformLocation(name), v0, v1, v2);
}
void VyvGLSLProgramObject::SetUniform4i(const char* name, int v0, int v1, int v2, int v3)
{
    glUniform4iARB(GetUniformLocation(name), v0, v1, v2, v3);
}
// In the array setters count is the number of array elements, not of single values: SetUniform3fv
// with count 2 reads 6 floats.
void VyvGLSLProgramObject::SetUniform1fv(const char* name, unsigned count, const float* values)
{
    glUniform1fvARB(GetUniformLocation(name), static_cast<GLsizei>(count), values);
}
void VyvGLSLProgramObject::SetUniform2fv(const char* name, unsigned count, const float* values)
{
    glUniform2fvARB(GetUniformLocation(name), static_cast<GLsizei>(count), values);
}
void VyvGLSLProgramObject::SetUniform3fv(const char* name, unsigned count, const float* values)
{
    glUniform3fvARB(GetUniformLocation(name), static_cast<GLsizei>(count), values);
}
void VyvGLSLProgramObject::SetUniform4fv(const char* name, unsigned count, const float* values)
{
    glUniform4fvARB(GetUniformLocation(name), static_cast<GLsizei>(count), values);
}
void VyvGLSLProgramObject::SetUniform1iv(const char* name, unsigned count, const int* values)
{
    glUniform1ivARB(GetUniformLocation(name), static_cast<GLsizei>(count), values);
}
void VyvGLSLProgramObject::SetUniform2iv(const char* name, unsigned count, const int* values)
{
    glUniform2ivARB(GetUniformLocation(name), static_cast<GLsizei>(count), values);
}
void VyvGLSLProgramObject::SetUniform3iv(const char* name, unsigned count, const int* values)
{
    glUniform3ivARB(GetUniformLocation(name), static_cast<GLsizei>(count), values);
}
void VyvGLSLProgramObject::SetUniform4iv(const char* name, unsigned count, const int* values)
{
    glUniform4ivARB(GetUniformLocation(name), static_cast<GLsizei>(count), values);
}
// Here count is the number of matrices: SetMatrix4fv with count 2 reads 32 floats. With transpose
// false they are taken column by column.
void VyvGLSLProgramObject::SetMatrix2fv(const char* name, unsigned count, bool transpose, const float* values)
{
    glUniformMatrix2fvARB(GetUniformLocation(name), static_cast<GLsizei>(count), transpose ? GL_TRUE : GL_FALSE,
                          values);
}
void VyvGLSLProgramObject::SetMatrix3fv(const char* name, unsigned count, bool transpose, const float* values)
{
    glUniformMatrix3fvARB(GetUniformLocation(name), static_cast<GLsizei>(count), transpose ? GL_TRUE : GL_FALSE,
                          values);
}
void VyvGLSLProgramObject::SetMatrix4fv(const char* name, unsigned count, bool transpose, const float* values)
{
    glUniformMatrix4fvARB(GetUniformLocation(name), static_cast<GLsizei>(count), transpose ? GL_TRUE : GL_FALSE,
                          values);
}

// Sets the value used for vertices when no array is enabled at that location; it belongs to the
// context, not to this program. Components left out become y = 0, z = 0, w = 1: SetAttrib2f with 3
// and 4 gives (3, 4, 0, 1).
void VyvGLSLProgramObject::SetAttrib1f(int location, float v0)
{
    glVertexAttrib1fARB(static_cast<GLuint>(location), v0);
}
void VyvGLSLProgramObject::SetAttrib2f(int location, float v0, float v1)
{
    glVertexAttrib2fARB(static_cast<GLuint>(location), v0, v1);
}
void VyvGLSLProgramObject::SetAttrib3f(int location, float v0, float v1, float v2)
{
    glVertexAttrib3fARB(static_cast<GLuint>(location), v0, v1, v2);
}
void VyvGLSLProgramObject::SetAttrib4f(int location, float v0, float v1, float v2, float v3)
{
    glVertexAttrib4fARB(static_cast<GLuint>(location), v0, v1, v2, v3);
}
// The pointer forms read a single attribute value: one float here, four in SetAttrib4fv.
void VyvGLSLProgramObject::SetAttrib1fv(int location, const float* values)
{
    glVertexAttrib1fvARB(static_cast<GLuint>(location), values);
}
void VyvGLSLProgramObject::SetAttrib2fv(int location, const float* values)
{
    glVertexAttrib2fvARB(static_cast<GLuint>(location), values);
}
void VyvGLSLProgramObject::SetAttrib3fv(int location, const float* values)
{
    glVertexAttrib3fvARB(static_cast<GLuint>(location), values);
}
void VyvGLSLProgramObject::SetAttrib4fv(int location, const float* values)
{
    glVertexAttrib4fvARB(static_cast<GLuint>(location), values);
}

} // namespace Vy
