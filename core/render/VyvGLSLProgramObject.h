// VyvGLSLProgramObject: owner of one GL program object and of the shaders
// attached to it.
//
// The program keeps every attached shader alive (shared pointers) until it is
// destroyed. Not copyable: the GL program is deleted once, in the destructor.
// Use() (or Enable()) switches the program on, Disable() switches any program
// off; Use() refuses while any program, this one included, is in use; the
// destructor switches the program off when it is in use. Uniform
// setters look the location up by name on every call; attribute setters take
// a location. All members need a current GL context (ARB shader-object entry
// points). A constructor that throws leaves no GL object behind.
//
// Errors: VyvGLSLException "cannot create program object", "cannot attach
// shader object", "cannot link shader object: " + the info log, "cannot use
// program object"; std::runtime_error "cannot use program object: other
// program object is working".
#pragma once

#include "core/render/GLTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Vy {

class VyvGLSLShaderObject;

class VyvGLSLProgramObject {
public:
    VyvGLSLProgramObject();
    virtual ~VyvGLSLProgramObject();
    VyvGLSLProgramObject(const VyvGLSLProgramObject&) = delete;
    VyvGLSLProgramObject& operator=(const VyvGLSLProgramObject&) = delete;

    // Keeps the shader (also when attaching fails) and attaches it.
    virtual void Attach(std::shared_ptr<VyvGLSLShaderObject> shader);
    // 0 when linked; -1 without linking when a GL error is already pending.
    virtual int Link();
    virtual void Use();
    void Enable() { Use(); }
    void Disable();

    std::string GetInfoLog() const;
    GLuint GetHandle() const { return m_handle; }

    int GetAttribLocation(const char* name);
    int GetUniformLocation(const char* name);

    void SetUniform1f(const char* name, float v0);
    void SetUniform2f(const char* name, float v0, float v1);
    void SetUniform3f(const char* name, float v0, float v1, float v2);
    void SetUniform4f(const char* name, float v0, float v1, float v2, float v3);
    void SetUniform1i(const char* name, int v0);
    void SetUniform2i(const char* name, int v0, int v1);
    void SetUniform3i(const char* name, int v0, int v1, int v2);
    void SetUniform4i(const char* name, int v0, int v1, int v2, int v3);
    void SetUniform1fv(const char* name, unsigned count, const float* values);
    void SetUniform2fv(const char* name, unsigned count, const float* values);
    void SetUniform3fv(const char* name, unsigned count, const float* values);
    void SetUniform4fv(const char* name, unsigned count, const float* values);
    void SetUniform1iv(const char* name, unsigned count, const int* values);
    void SetUniform2iv(const char* name, unsigned count, const int* values);
    void SetUniform3iv(const char* name, unsigned count, const int* values);
    void SetUniform4iv(const char* name, unsigned count, const int* values);
    void SetMatrix2fv(const char* name, unsigned count, bool transpose, const float* values);
    void SetMatrix3fv(const char* name, unsigned count, bool transpose, const float* values);
    void SetMatrix4fv(const char* name, unsigned count, bool transpose, const float* values);

    void SetAttrib1f(int location, float v0);
    void SetAttrib2f(int location, float v0, float v1);
    void SetAttrib3f(int location, float v0, float v1, float v2);
    void SetAttrib4f(int location, float v0, float v1, float v2, float v3);
    void SetAttrib1fv(int location, const float* values);
    void SetAttrib2fv(int location, const float* values);
    void SetAttrib3fv(int location, const float* values);
    void SetAttrib4fv(int location, const float* values);

private:
    GLuint m_handle = 0;
    std::vector<std::shared_ptr<VyvGLSLShaderObject>> m_shaders;
};

} // namespace Vy
