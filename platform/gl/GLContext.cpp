/*
 * Gives windows and bitmaps OpenGL contexts on EGL without surfaces, so each context draws into a
 * frame buffer object of its own, its target. MakeCurrent ties a context to a device context and
 * makes or resizes the target, and Finish copies a bitmap context's pixels into its bitmap. Code
 * that binds frame buffer 0 through GLEW is led to the target of t_current. That thread-local
 * pointer therefore has to agree with EGL's current context: temporary switches clear it, and
 * CurrentBinding puts both back.
 */
#include "platform/gl/GLContext.h"

#include "platform/win32/AtlTypes.h"
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CWnd.h"

#include <GL/glew.h>

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// The context of ours current on this thread.
thread_local GLContext* t_current = nullptr;

// eglGetError reports the last EGL call on this thread and resets the error, so this must run
// before any other EGL call, clean-up included.
std::string EglErrorText(const char* what)
{
    char text[160];
    std::snprintf(text, sizeof(text), "%s (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
    return text;
}

// The one EGL display of the process: Mesa's surfaceless platform.
EGLDisplay Display()
{
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    // A failure returns normally instead of throwing, so the once-flag counts as done: the display
    // is not tried again, and every later call throws the same stored text.
    std::call_once(once, [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            failure = "EGL lacks eglGetPlatformDisplayEXT";
            return;
        }
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) {
            failure = EglErrorText("cannot open Mesa's surfaceless EGL display");
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) {
            failure = EglErrorText("cannot initialise Mesa's surfaceless EGL display");
            return;
        }
        display = d;
    });
    if (display == EGL_NO_DISPLAY)
        throw std::runtime_error(failure);
    return display;
}

// What was current on this thread, to be put back after a temporary switch.
struct CurrentBinding {
    // The initialisers take the snapshot at construction, so an instance has to be made before the
    // switch it is meant to undo.
    EGLContext context = eglGetCurrentContext();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);
    EGLDisplay display = eglGetCurrentDisplay();
    GLContext* ours = t_current;

    void Restore() const
    {
        // With nothing current before, the saved display is EGL_NO_DISPLAY, so the release goes
        // through the display that is current now.
        if (context == EGL_NO_CONTEXT) {
            EGLDisplay d = eglGetCurrentDisplay();
            if (d != EGL_NO_DISPLAY)
                eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        } else {
            eglMakeCurrent(display, draw, read, context);
        }
        t_current = ours;
    }
};

// Frame buffer 0 is the current context's target (see the header).
PFNGLBINDFRAMEBUFFERPROC s_bindFramebuffer = nullptr;
PFNGLBINDFRAMEBUFFEREXTPROC s_bindFramebufferEXT = nullptr;

// Zero becomes the current context's target, other names pass unchanged. With t_current null, as
// during a temporary switch, zero stays zero.
GLuint MapDefaultFrameBuffer(GLuint frameBuffer)
{
    return frameBuffer == 0 && t_current ? t_current->GetTargetFrameBuffer() : frameBuffer;
}

void GLAPIENTRY BindFramebufferToTarget(GLenum target, GLuint frameBuffer)
{
    s_bindFramebuffer(target, MapDefaultFrameBuffer(frameBuffer));
}

void GLAPIENTRY BindFramebufferEXTToTarget(GLenum target, GLuint frameBuffer)
{
    s_bindFramebufferEXT(target, MapDefaultFrameBuffer(frameBuffer));
}

} // namespace

// Needs a current context, because glewInit queries it. An exception leaves the once-flag unset,
// so unlike Display a failed attempt is repeated on the next call.
bool GLContext::LoadEntryPoints()
{
    static std::once_flag once;
    try {
        std::call_once(once, [] {
            const GLenum result = glewInit();
            // A GLEW built for GLX reports the missing X display here, which is expected with a
            // surfaceless EGL context.
            if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
                throw std::runtime_error("glewInit failed");
            if (!__glewBindFramebuffer || !__glewBindFramebufferEXT)
                throw std::runtime_error("no frame buffer objects");
            // The real functions must be saved before the pointers are replaced, or the wrappers
            // would call themselves. GLEW's glBindFramebuffer is a macro for this pointer, which
            // is how callers reach the wrapper.
            s_bindFramebuffer = __glewBindFramebuffer;
            s_bindFramebufferEXT = __glewBindFramebufferEXT;
            __glewBindFramebuffer = &BindFramebufferToTarget;
            __glewBindFramebufferEXT = &BindFramebufferEXTToTarget;
        });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

namespace {

// A desktop OpenGL 4.5 compatibility-profile context in share's group (none
// for EGL_NO_CONTEXT); EGL_NO_CONTEXT when EGL refuses.
EGLContext CreateEglContext(EGLDisplay display, EGLContext share)
{
    // The bound API is per-thread EGL state that eglCreateContext depends on, so it is set before
    // each creation.
    if (!eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    return eglCreateContext(display, EGL_NO_CONFIG_KHR, share, attributes);
}

} // namespace

// Makes the context and switches to it briefly to load the entry points and limit the sample
// count; the target waits for the first MakeCurrent. A window asking for 16 samples where the
// driver allows 8 gets 8, and a bitmap context has 0. The destructor does not run for a
// constructor that throws, so each failure after creation destroys the EGL context itself.
GLContext::GLContext(Kind kind, int samples, const GLContext* share)
    : m_kind(kind)
    , m_samples(kind == Kind::Window ? std::max(samples, 0) : 0)
{
    EGLDisplay display = Display();
    EGLContext context =
        CreateEglContext(display, share ? static_cast<EGLContext>(share->m_context) : EGL_NO_CONTEXT);
    if (context == EGL_NO_CONTEXT)
        throw std::runtime_error(EglErrorText("cannot create an OpenGL 4.5 compatibility-profile context"));

    const CurrentBinding previous;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // The text is taken first, since destroying the context would overwrite the EGL error.
        const std::string text = EglErrorText("cannot make a new OpenGL context current");
        eglDestroyContext(display, context);
        previous.Restore();
        throw std::runtime_error(text);
    }
    t_current = nullptr;
    const bool loaded = LoadEntryPoints();
    if (loaded && m_samples > 0) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        m_samples = std::min(m_samples, std::max(maxSamples, 0));
    }
    // Restored before any destruction: EGL only marks a context that is still current and frees it
    // later.
    previous.Restore();
    if (!loaded) {
        eglDestroyContext(display, context);
        throw std::runtime_error("cannot load the OpenGL entry points");
    }
    m_context = context;
}

GLContext::~GLContext()
{
    // A constructed context implies an open display, so this cannot throw.
    EGLDisplay display = EGL_NO_DISPLAY;
    try {
        display = Display();
    } catch (const std::exception&) {
        return;
    }
    // Render buffers belong to the share group and would outlive this context while another member
    // lives, so the target is deleted explicitly first.
    DropTarget(display);
    eglDestroyContext(display, static_cast<EGLContext>(m_context));
}

// GL names can be deleted only with a suitable context current. If this context is current it is
// released afterwards, leaving none current; otherwise it is made current just for the deletion
// and the previous binding returns. Without a target nothing is switched.
void GLContext::DropTarget(void* display)
{
    if (t_current == this) {
        DeleteTarget();
        ReleaseCurrent();
    } else if (m_frameBuffer != 0) {
        const CurrentBinding previous;
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_context))) {
            t_current = nullptr;
            DeleteTarget();
        }
        previous.Restore();
    }
}

// Accepts a device context with a window for Kind::Window, or one with a bitmap and no window for
// Kind::Bitmap. A mismatch returns false before EGL is touched, so the previous context stays
// current.
bool GLContext::MakeCurrent(HDC hdc)
{
    if (!hdc)
        return false;
    int width = 0;
    int height = 0;
    if (m_kind == Kind::Bitmap) {
        BITMAP bm{};
        if (hdc->window || !hdc->bitmap || !hdc->bitmap->GetBitmap(&bm))
            return false;
        width = bm.bmWidth;
        height = bm.bmHeight;
    } else {
        if (!hdc->window)
            return false;
        CRect client;
        hdc->window->GetClientRect(&client);
        // A window shrunk to nothing still has a context to draw with.
        width = std::max(client.Width(), 1);
        height = std::max(client.Height(), 1);
    }
    if (!eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_context)))
        return false;
    t_current = this;
    m_hdc = hdc;
    // An unchanged size keeps the target with its contents and the caller's frame buffer binding.
    // Going from 800x600 to 1024x768 builds a new one, whose contents are undefined until drawn
    // and which is left bound.
    if (m_frameBuffer == 0 || width != m_width || height != m_height) {
        const bool first = m_frameBuffer == 0;
        DeleteTarget();
        MakeTarget(width, height);
        // MakeTarget signals failure by leaving m_frameBuffer at 0; the context is then released,
        // so this false leaves none current.
        if (m_frameBuffer == 0) {
            ReleaseCurrent();
            return false;
        }
        // GL would normally take the initial viewport and scissor box from the surface, and here
        // there is none. Later resizes leave both to the caller.
        if (first) {
            glViewport(0, 0, width, height);
            glScissor(0, 0, width, height);
        }
    }
    return true;
}

// EGL fixes the share group at creation, so joining master's group means replacing this context by
// a fresh one. Apart from the two pixel-store alignments, its GL state and any objects not shared
// with another context are lost, so call this before setting up either. If creation fails, the old
// context stays as it was.
bool GLContext::ShareLists(const GLContext& master)
{
    if (&master == this)
        return false;
    EGLDisplay display = EGL_NO_DISPLAY;
    try {
        display = Display();
    } catch (const std::exception&) {
        return false;
    }
    EGLContext fresh = CreateEglContext(display, static_cast<EGLContext>(master.m_context));
    if (fresh == EGL_NO_CONTEXT)
        return false;
    // WGL keeps the context's own state when it joins a share group; the
    // pixel-store alignments its user set right after creation are carried
    // over to the new EGL context.
    {
        const CurrentBinding previous;
        // 4 is GL's initial value for both, used when the old context cannot be made current.
        GLint packAlignment = 4, unpackAlignment = 4;
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_context))) {
            t_current = nullptr;
            glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        }
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, fresh)) {
            t_current = nullptr;
            glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
            glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
        }
        previous.Restore();
    }
    // Both are read before DropTarget, which releases the context if it is current.
    const bool wasCurrent = t_current == this;
    const HDC hdc = m_hdc;
    // The target belongs to the old context and goes with it.
    DropTarget(display);
    eglDestroyContext(display, static_cast<EGLContext>(m_context));
    m_context = fresh;
    // The target was dropped, so this builds a new one in the fresh context and sets its viewport
    // again.
    if (wasCurrent)
        MakeCurrent(hdc);
    return true;
}

// Returns the sample counts above 1 that both target formats support, ascending: colour 8, 4, 2
// with depth 8, 4 gives 4, 8. The probe runs once per process; if it fails, the list is empty and
// stays so.
const std::vector<int>& GLContext::SupportedSampleCounts()
{
    static std::once_flag once;
    static std::vector<int> counts;
    std::call_once(once, [] {
        try {
            const GLContext probe(Kind::Window, 0);
            const CurrentBinding previous;
            if (eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(probe.m_context))) {
                t_current = nullptr;
                // Asks for the number of counts first, to size the buffer the second query fills.
                auto query = [](GLenum internalFormat) {
                    GLint n = 0;
                    glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &n);
                    std::vector<GLint> values(static_cast<std::size_t>(std::max(n, 0)));
                    if (!values.empty())
                        glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES,
                                              static_cast<GLsizei>(values.size()), values.data());
                    return values;
                };
                // These must stay the formats MakeTarget allocates, or the list would not describe
                // real targets.
                const std::vector<GLint> color = query(GL_RGBA8);
                const std::vector<GLint> depth = query(GL_DEPTH_COMPONENT24);
                for (GLint s : color)
                    if (s > 1 && std::find(depth.begin(), depth.end(), s) != depth.end())
                        counts.push_back(s);
                std::sort(counts.begin(), counts.end());
                counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
                while (glGetError() != GL_NO_ERROR) {
                }
            }
            previous.Restore();
        } catch (const std::exception&) {
            counts.clear();
        }
    });
    return counts;
}

// Releases whichever context is current on this thread, including one not made by this class;
// having none counts as success.
bool GLContext::ReleaseCurrent()
{
    t_current = nullptr;
    EGLDisplay display = eglGetCurrentDisplay();
    if (display == EGL_NO_DISPLAY)
        return true; // nothing is current
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

// Asks EGL, so foreign contexts count too, whereas GetCurrent knows only this class's own and
// gives null during a temporary switch.
bool GLContext::IsAnyCurrent()
{
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}

GLContext* GLContext::GetCurrent()
{
    return t_current;
}

// Expects this context to be current and the old target deleted, as the names are overwritten. The
// caller's render buffer binding is put back, but the new frame buffer stays bound. On an
// incomplete frame buffer all names and sizes return to 0.
void GLContext::MakeTarget(int width, int height)
{
    GLint previousRenderBuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderBuffer);
    glGenRenderbuffers(1, &m_colorBuffer);
    glGenRenderbuffers(1, &m_depthBuffer);
    glGenFramebuffers(1, &m_frameBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    // Zero samples gives ordinary storage. Colour and depth must use the same count, or the frame
    // buffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderBuffer));
    s_bindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    m_width = width;
    m_height = height;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        DeleteTarget();
        // Whatever the attempt raised belongs to it, not to the caller's GL work.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}

// Needs this context current. Deleting a bound frame buffer makes GL fall back to binding 0, and
// zeroing the fields makes the next MakeCurrent build a new target.
void GLContext::DeleteTarget()
{
    if (m_frameBuffer)
        glDeleteFramebuffers(1, &m_frameBuffer);
    if (m_colorBuffer)
        glDeleteRenderbuffers(1, &m_colorBuffer);
    if (m_depthBuffer)
        glDeleteRenderbuffers(1, &m_depthBuffer);
    m_frameBuffer = m_colorBuffer = m_depthBuffer = 0;
    m_width = m_height = 0;
}

// Waits until drawing is complete; for a bitmap context the result also tells whether the pixels
// reached the bitmap.
bool GLContext::Finish()
{
    if (t_current != this)
        return false;
    glFinish();
    if (m_kind == Kind::Bitmap)
        return CopyTargetToBitmap();
    return true;
}

// Nothing is exchanged, as the target has a single colour buffer; pending commands are only
// flushed.
bool GLContext::SwapBuffers()
{
    if (t_current != this)
        return false;
    glFlush();
    return true;
}

// Finish calls this for bitmap contexts, whose sample count is 0; glReadPixels cannot read a
// multisampled frame buffer.
bool GLContext::CopyTargetToBitmap()
{
    BITMAP bm{};
    if (!m_hdc || !m_hdc->bitmap || !m_hdc->bitmap->GetBitmap(&bm) || m_frameBuffer == 0)
        return false;
    // The device context may hold another bitmap than at MakeCurrent, so only the common area is
    // copied: a 100x80 target and a 64x90 bitmap give 64x80.
    const int width = std::min<int>(bm.bmWidth, m_width);
    const int height = std::min<int>(bm.bmHeight, m_height);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);

    // Read with a neutral pack state, then put back what the caller had.
    GLint readFrameBuffer = 0, packBuffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFrameBuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    s_bindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBuffer);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Four-byte pixels meet this alignment at any width, so with the other values at 0, row y
    // starts at y * width * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // BGRA is the byte order of a DIB, so 32-bit rows can be copied whole.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    s_bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFrameBuffer));

    // GL rows run bottom-up, as a bottom-up DIB's do.
    const bool topDown = m_hdc->bitmap->IsTopDown();
    const int bytesPerPixel = bm.bmBitsPixel / 8;
    auto* bits = static_cast<unsigned char*>(bm.bmBits);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = pixels.data() + static_cast<std::size_t>(y) * width * 4;
        // In a top-down bitmap 80 rows high, GL row 0 goes to row 79 and GL row 79 to row 0.
        const int row = topDown ? bm.bmHeight - 1 - y : y;
        // Rows are bmWidthBytes apart, which includes padding: five 24-bit pixels take 15 bytes in
        // a 16-byte DIB row.
        unsigned char* dst = bits + static_cast<std::size_t>(row) * bm.bmWidthBytes;
        if (bytesPerPixel == 4) {
            std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
        } else {
            for (int x = 0; x < width; ++x) {
                // Blue, green and red are kept and alpha is dropped.
                dst[3 * x] = src[4 * x];
                dst[3 * x + 1] = src[4 * x + 1];
                dst[3 * x + 2] = src[4 * x + 2];
            }
        }
    }
    return true;
}
