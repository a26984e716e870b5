/*
 * Makes frame buffer objects whose release is tied to the last shared pointer to them.
 * CreateAutoReleaseFBO works inside the running frame or opens its own through OwnFrame, and
 * attaches an AutoReleaseFBO as the deleter. That deleter needs the context current again and
 * reports failures on the error stream instead of throwing. It keeps plain pointers, so the
 * context and the window must outlive the shared pointer.
 */
#include "core/render/AutoReleaseFBO.h"

#include "core/render/VyvGLException.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWnd.h"
#include "platform/gl/GLContext.h"

#include <GL/glew.h>

#include <iostream>
#include <stdexcept>

namespace Vy {

namespace {

// A DC of the window's client area, handed back when the frame is over.
class WindowDC {
public:
    explicit WindowDC(CWnd* window) : m_window(window), m_dc(window->GetDC()) {}
    ~WindowDC() { m_window->ReleaseDC(m_dc); }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    CDC* Get() const { return m_dc; }

private:
    CWnd* m_window;
    CDC* m_dc;
};

// A frame on the window that ends however the block is left.
class OwnFrame {
public:
    OwnFrame(VyvRenderingContext* context, CWnd* window) : m_context(context), m_dc(window)
    {
        // A throw here skips ~OwnFrame, so no EndDraw follows a failed BeginDraw, while m_dc is
        // already built and still gives its DC back.
        if (!m_context->BeginDraw(m_dc.Get(), true))
            throw std::runtime_error("cannot make the rendering context current on its window");
    }
    // Runs before m_dc is destroyed, so the DC is still held when the frame ends.
    ~OwnFrame() { m_context->EndDraw(m_dc.Get(), false); }
    OwnFrame(const OwnFrame&) = delete;
    OwnFrame& operator=(const OwnFrame&) = delete;

private:
    VyvRenderingContext* m_context;
    WindowDC m_dc;
};

void ThrowPendingError(const std::string& location)
{
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        throw VyvGLException(static_cast<int>(error), location);
}

void Make(VyvRenderingContext* context, char code, bool useTexture, const CSize& size,
          VyvRenderingContext::FBO& fbo)
{
    // An older error is thrown before anything is created, so it is not taken for one of
    // CreateFBO.
    ThrowPendingError(VYV_GL_LOCATION);
    context->CreateFBO(CalcMinPow2(size.cx), CalcMinPow2(size.cy), code, useTexture, fbo);
    // The error is read before cleaning up, and fbo is reset so that the caller holds no names of
    // deleted objects.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        context->DeleteFBO(fbo);
        fbo = VyvRenderingContext::FBO{};
        throw VyvGLException(static_cast<int>(error), VYV_GL_LOCATION);
    }
}

class AutoReleaseFBO {
public:
    AutoReleaseFBO(VyvRenderingContext* context, CWnd* window) : m_context(context), m_window(window) {}

    void operator()(VyvRenderingContext::FBO* fbo) const noexcept
    {
        try {
            // The second test matters when nothing is current: two null handles would otherwise
            // count as a match.
            if (GLContext::GetCurrent() == m_context->GetHRC() && m_context->GetHRC()) {
                Delete(*fbo);
            } else if (!VyvRenderingContext::IsDrawing()) {
                OwnFrame frame(m_context, m_window);
                Delete(*fbo);
            } else {
                std::cerr << "frame buffer object left to its context: another context is current\n";
            }
        } catch (const std::exception& e) {
            // Deleters run during unwinding too, where throwing would end the
            // program: the failure is reported instead.
            Report(e);
        }
        // The struct is freed in every case, even when the GL objects stay behind.
        delete fbo;
    }

private:
    // An error left pending by earlier GL work is reported, yet the objects
    // are deleted all the same: a pending error must not leak them.
    void Delete(const VyvRenderingContext::FBO& fbo) const
    {
        // Reading the error clears it, so the check after DeleteFBO does not report it again.
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            Report(VyvGLException(static_cast<int>(error), VYV_GL_LOCATION));
        m_context->DeleteFBO(fbo);
        ThrowPendingError(VYV_GL_LOCATION);
    }

    static void Report(const std::exception& e) noexcept
    {
        std::cerr << "cannot release frame buffer object: " << e.what() << '\n';
    }

    VyvRenderingContext* m_context;
    CWnd* m_window;
};

} // namespace

std::shared_ptr<VyvRenderingContext::FBO> CreateAutoReleaseFBO(VyvRenderingContext* context, CWnd* window,
                                                               char code, bool useTexture, const CSize& size)
{
    auto fbo = std::make_unique<VyvRenderingContext::FBO>();
    if (VyvRenderingContext::IsDrawing()) {
        Make(context, code, useTexture, size, *fbo);
    } else {
        OwnFrame frame(context, window);
        Make(context, code, useTexture, size, *fbo);
    }
    // shared_ptr runs the deleter even if its own allocation fails, so nothing is lost after
    // release().
    return std::shared_ptr<VyvRenderingContext::FBO>(fbo.release(), AutoReleaseFBO(context, window));
}

} // namespace Vy
