/*
 * Draws a view once into an off-screen frame buffer and then serves that fixed picture, either as
 * an image in memory or stretched over the view's window. The constructor does the drawing; the
 * read and blit methods only copy from the buffer, each inside its own frame on the view's
 * context. The view is held by plain pointer and must outlive the object.
 */
#include "core/view/VyvLockImageFBO.h"

#include "core/base/SystemUtil.h"
#include "core/render/AutoReleaseFBO.h"
#include "core/render/VyvGLException.h"
#include "core/view/VyvView.h"
#include "platform/image/CImage.h"
#include "platform/mfc/CDC.h"

#include <GL/glew.h>

#include <boost/shared_ptr.hpp>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace Vy {

namespace {

VyvRenderingContext* ContextOf(VyvView* view)
{
    VyvRenderingContext* context = view ? view->GetWindowRenderingContext() : nullptr;
    if (!context)
        throw std::invalid_argument("a lock image needs a view with a rendering context");
    return context;
}

// A frame on the view's window that keeps the GL state; End() ends it early
// (with or without a swap), the destructor otherwise.
class ViewFrame
{
public:
    // When the context cannot be made current the constructor throws, so the destructor does not
    // run and no EndDraw is issued for a frame that never began.
    ViewFrame(VyvView* view, VyvRenderingContext* context)
        : m_context(context), m_dc(GetAutoReleaseDC(view))
    {
        if (!m_dc || !m_context->BeginDraw(m_dc.get(), true))
            throw std::runtime_error("cannot make the view's rendering context current");
    }
    ~ViewFrame()
    {
        if (!m_ended)
            m_context->EndDraw(m_dc.get(), false);
    }
    ViewFrame(const ViewFrame&) = delete;
    ViewFrame& operator=(const ViewFrame&) = delete;

    bool End(bool swap)
    {
        // Set before the call, so the destructor cannot end the frame a second time.
        m_ended = true;
        return m_context->EndDraw(m_dc.get(), swap);
    }

private:
    VyvRenderingContext* m_context;
    boost::shared_ptr<CDC> m_dc;
    bool m_ended = false;
};

// A single-sample colour buffer the size of the window, to stretch into
// before a same-size copy into a multisampled window.
class StretchBuffer
{
public:
    // Needs a current context. The renderbuffer binding is restored, but the new frame buffer
    // stays bound for drawing, and the blit that follows relies on that.
    StretchBuffer(int width, int height)
    {
        glGenRenderbuffers(1, &m_color);
        GLint previous = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        glBindRenderbuffer(GL_RENDERBUFFER, m_color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
        glGenFramebuffers(1, &m_frameBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frameBuffer);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
    }
    ~StretchBuffer()
    {
        glDeleteFramebuffers(1, &m_frameBuffer);
        glDeleteRenderbuffers(1, &m_color);
    }
    StretchBuffer(const StretchBuffer&) = delete;
    StretchBuffer& operator=(const StretchBuffer&) = delete;
    GLuint Get() const { return m_frameBuffer; }

private:
    GLuint m_color = 0;
    GLuint m_frameBuffer = 0;
};

} // namespace

VyvLockImageFBO::VyvLockImageFBO(VyvView* view, int samples, const CSize& size, const std::array<vector4, 4>& colors,
                                 bool drawHUD)
    : m_view(view), m_size(size)
{
    VyvRenderingContext* context = ContextOf(view);
    m_fbo = CreateAutoReleaseFBO(context, view, static_cast<char>(samples), false, size);
    const boost::shared_ptr<CDC> dc = GetAutoReleaseDC(view);
    view->DrawFBO(dc.get(), context, CRect(0, 0, size.cx, size.cy), colors, m_fbo.get(), drawHUD);
}

VyvLockImageFBO::~VyvLockImageFBO() = default;

// The code is compared as a signed value, so negative codes count as below 2. Both callers need a
// single-sample source, because OpenGL refuses glReadPixels and stretching blits from a
// multisampled buffer.
GLuint VyvLockImageFBO::PictureFrameBuffer() const
{
    return static_cast<signed char>(m_fbo->code) < 2 ? m_fbo->frameBuffer : m_fbo->resolveFrameBuffer;
}

std::shared_ptr<CImage> VyvLockImageFBO::ReadLockedImage()
{
    const int width = m_size.cx;
    const int height = m_size.cy;
    auto image = std::make_shared<CImage>();
    if (!image->Create(width, height, 32))
        throw std::runtime_error("cannot make an image of the locked picture's size");
    // The factors are widened before multiplying so that a large picture does not overflow int. At
    // four bytes a pixel, rows meet the default pack alignment without padding.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);

    ViewFrame frame(m_view, ContextOf(m_view));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, PictureFrameBuffer());
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The error is fetched while the context is still current, and thrown only after the frame has
    // ended.
    const GLenum error = glGetError();
    frame.End(false);
    if (error != GL_NO_ERROR)
        throw VyvGLException(static_cast<int>(error), VYV_GL_LOCATION);

    // The frame buffer's bottom row becomes the image's bottom row.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // OpenGL delivers the bottom row first: with height 3, buffer row 0 goes to image row 2 and
    // row 2 to image row 0. Asking the image for each row's address keeps the copy independent of
    // its row layout.
    for (int row = 0; row < height; ++row)
        std::memcpy(image->GetPixelAddress(0, height - 1 - row), pixels.data() + static_cast<std::size_t>(row) * rowBytes,
                    rowBytes);
    return image;
}

bool VyvLockImageFBO::BlitLockedImage()
{
    CRect client;
    m_view->GetClientRect(&client);
    ViewFrame frame(m_view, ContextOf(m_view));

    glBindFramebuffer(GL_READ_FRAMEBUFFER, PictureFrameBuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLint windowSamples = 0;
    // GL_SAMPLES describes the frame buffer bound for drawing, so the window must be bound before
    // this query.
    glGetIntegerv(GL_SAMPLES, &windowSamples);
    // A blit into a multisampled buffer requires source and destination rectangles of equal size,
    // so the scaling has to happen in a separate step.
    if (windowSamples > 0) {
        // Stretch into a single-sample buffer, then copy it as it is.
        const StretchBuffer stretched(client.Width(), client.Height());
        glBlitFramebuffer(0, 0, m_size.cx, m_size.cy, 0, 0, client.Width(), client.Height(), GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        // The stretched copy now becomes the source, and the window has to be bound again because
        // StretchBuffer took over the draw binding.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, stretched.Get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, client.Width(), client.Height(), client.left, client.top, client.right, client.bottom,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        glBlitFramebuffer(0, 0, m_size.cx, m_size.cy, client.left, client.top, client.right, client.bottom,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        frame.End(false); // no context is left current behind the exception
        throw VyvGLException(static_cast<int>(error), VYV_GL_LOCATION);
    }
    // The swap is what brings the copied picture to the screen, and its result is the return
    // value.
    return frame.End(true);
}

} // namespace Vy
