// VyvPickOperationColorFbo: front-most picking through a frame buffer object
// with a 32-bit float RGBA colour buffer. Every fragment stores its shape
// number (its low 24 bits in red, the rest above the id's upper half in
// green, so that every number reads back exact), its primitive id (plus the
// batch's offset) in two 16-bit halves, and its depth; the fragment under the cursor (the rectangle's centre pixel)
// wins, or, with nothing there, the pixel with the smallest depth. At most one hit, one
// shape with one id. Needs GL 3.0 and GLSL 1.50; the FBO grows with the
// largest rectangle picked and is reused.
#pragma once

#include "core/render/VyvRenderingContext.h"
#include "core/drawer/VyvPickOperation.h"

#include <memory>

namespace Vy {

class VyvGLSLProgramObject;

class VyvPickOperationColorFbo : public VyvPickOperation
{
public:
    VyvPickOperationColorFbo();
    ~VyvPickOperationColorFbo() override;

    static bool IsAvailableGLVersion();
    void SyncClipSetting() override {}
    bool IsOnlyFront() const override { return true; }
    // The frame buffer in use (null before the first pick).
    const VyvRenderingContext::FBO* GetFBO() const { return m_pFbo.get(); }

protected:
    bool IsGLSelect() const override { return false; }
    void OnInitializeShader() override;
    void OnInitializeBuffer() override;
    bool OnRetrieveFromBuffer() override;
    bool OnChangePrimitive() override;

private:
    std::shared_ptr<VyvGLSLProgramObject> m_pProgram;
    std::shared_ptr<VyvRenderingContext::FBO> m_pFbo;
};

} // namespace Vy
