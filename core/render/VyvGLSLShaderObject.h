// VyvGLSLShaderObject: owner of one GL shader object, compiled from source
// at construction; VyvGLSLVertexShader, VyvGLSLFragmentShader and
// VyvGLSLGeometryShader fix its type.
//
// Not copyable: each object deletes its GL shader once, in its destructor.
// Programs share shaders through std::shared_ptr. All members need a current
// GL context (the ARB shader-object entry points). A constructor that throws
// leaves no GL object behind.
//
// Errors: VyvGLSLException "cannot create shader object", "cannot set shader
// source", "cannot compile shader code: " + the info log; std::runtime_error
// "errors occurred before compiling" when a GL error is already pending at
// Compile.
#pragma once

#include "core/render/GLTypes.h"

#include <string>

namespace Vy {

class VyvGLSLShaderObject {
public:
    VyvGLSLShaderObject(const char* source, GLenum type);
    virtual ~VyvGLSLShaderObject();
    VyvGLSLShaderObject(const VyvGLSLShaderObject&) = delete;
    VyvGLSLShaderObject& operator=(const VyvGLSLShaderObject&) = delete;

    // 0 on success, -1 on failure (a GL error or a failed compile).
    int Compile();
    // The shader's info log; empty when there is none.
    std::string GetInfoLog() const;
    GLuint GetHandle() const { return m_handle; }

private:
    GLuint m_handle = 0;
};

class VyvGLSLVertexShader : public VyvGLSLShaderObject {
public:
    explicit VyvGLSLVertexShader(const char* source);
    ~VyvGLSLVertexShader() override;
};

class VyvGLSLFragmentShader : public VyvGLSLShaderObject {
public:
    explicit VyvGLSLFragmentShader(const char* source);
    ~VyvGLSLFragmentShader() override;
};

class VyvGLSLGeometryShader : public VyvGLSLShaderObject {
public:
    explicit VyvGLSLGeometryShader(const char* source);
    ~VyvGLSLGeometryShader() override;
};

} // namespace Vy
