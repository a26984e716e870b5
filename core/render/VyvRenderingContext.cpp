// Creation, frames and life cycle of the rendering context.
#include "core/render/VyvRenderingContext.h"

#include "core/render/GLDriverInfo.h"
#include "core/render/VyvFontManager.h"
#include "core/render/VyvVboManager.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWnd.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/WGL.h"

#include <GL/glew.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vy {

namespace {

// Set once the GL entry points are loaded; GLContext::LoadEntryPoints loads
// them under std::call_once (and tries again after a failure).
std::atomic<bool> s_glewReady{false};

// The extended pixel-format entry point, looked up once per process by the
// probe of OnSetPixelFormat; null when the probe failed.
std::once_flag s_probeOnce;
PFNWGLCHOOSEPIXELFORMATARBPROC s_choosePixelFormatARB = nullptr;

HDC HandleOf(CDC* dc)
{
    return dc ? dc->GetSafeHdc() : nullptr;
}

// Returns a fresh copy, so a caller may edit its request. Bitmap mode leaves out PFD_DOUBLEBUFFER
// because a bitmap has no front buffer to swap to.
PIXELFORMATDESCRIPTOR LegacyDescriptor(bool bitmapMode)
{
    PIXELFORMATDESCRIPTOR pfd;
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = bitmapMode ? (PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL)
                             : (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Looks the extended entry point up through a context made on a throw-away
// window; failures leave it null.
void ProbeChoosePixelFormatARB()
{
    // Windows lets a window's pixel format be set once, so probing on the view's own window would
    // use up that chance before the extended choice is made.
    CWnd window;
    if (!window.Create(L"STATIC", L"STATIC", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(0, 0, 1, 1), nullptr,
                       0))
        return;
    CDC* dc = window.GetDC();
    try {
        const HDC hdc = dc->GetSafeHdc();
        PIXELFORMATDESCRIPTOR pfd = LegacyDescriptor(false);
        int format = ChoosePixelFormat(hdc, &pfd);
        if (format == 0)
            format = 1;
        if (!DescribePixelFormat(hdc, format, sizeof(pfd), &pfd))
            throw std::runtime_error("error in DescribePixelFormat");
        if (!SetPixelFormat(hdc, format, &pfd))
            throw std::runtime_error("error in SetPixelFormat");
        const HGLRC probe = wglCreateContext(hdc);
        if (!probe)
            throw std::runtime_error("error in wglCreateContext");
        if (!wglMakeCurrent(hdc, probe)) {
            wglDeleteContext(probe);
            throw std::runtime_error("error in wglMakeCurrent");
        }
        // wglGetProcAddress needs a current context. The pointer is stored before the clean-up, so
        // a failure to delete the probe below still leaves the entry point usable.
        s_choosePixelFormatARB =
            reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
        wglMakeCurrent(nullptr, nullptr);
        if (!wglDeleteContext(probe))
            throw std::runtime_error("error in wglDeleteContext");
    } catch (const std::exception&) {
        // A failed probe only means that the legacy choice is used.
    }
    window.ReleaseDC(dc);
    window.DestroyWindow();
}

// The text a window-mode context composes when GL is older than 2.1.
std::string OldGLDiagnostic() { return "Display driver doesn't support OpenGL 2.1.\n" + DescribeGLDriver(); }

} // namespace

VyvRenderingContext::VyvRenderingContext(bool bitmapMode, int samples, ViewHooks view)
    : m_bitmapMode(bitmapMode)
    , m_view(std::move(view))
    , m_samples(samples)
    , m_defaultLightDir(-1.0, 1.0, 5.0)
{
    // (-1, 1, 5) has length sqrt(27), about 5.196, so the stored direction is about (-0.192,
    // 0.192, 0.962).
    m_defaultLightDir.Unitize();
    m_lightNo.fill(-1);
}

VyvRenderingContext::~VyvRenderingContext()
{
    // Font managers delete their glyph textures only while this context is
    // current; otherwise the textures go with the GL context.
    m_fontManagers.clear();
    // A context that was never terminated is not left behind.
    if (m_hrc)
        wglDeleteContext(m_hrc);
}

bool VyvRenderingContext::OnSetPixelFormat(HDC hdc, bool bitmapMode, int samples)
{
    // The probe swallows its std::exception failures, so call_once counts a failed run as done and
    // later contexts go straight to the legacy choice.
    std::call_once(s_probeOnce, ProbeChoosePixelFormatARB);
    if (!s_choosePixelFormatARB)
        return false;

    std::vector<int> attributes;
    if (bitmapMode)
        attributes = {WGL_DRAW_TO_WINDOW_ARB, 0, WGL_DRAW_TO_BITMAP_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 0};
    else
        attributes = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1};
    attributes.insert(attributes.end(),
                      {WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB, WGL_SUPPORT_OPENGL_ARB, 1, WGL_COLOR_BITS_ARB,
                       24, WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 0});
    if (samples > 0)
        attributes.insert(attributes.end(), {WGL_SAMPLE_BUFFERS_ARB, 1});
    attributes.insert(attributes.end(), {WGL_SAMPLES_ARB, samples});
    // Index of the sample count's value, taken before the terminator is added; unlike a pointer it
    // survives the vector's reallocation. In window mode with 8 samples there are 4 + 12 + 2 + 2 =
    // 20 entries, so it is 19.
    const std::size_t samplesValue = attributes.size() - 1;
    attributes.insert(attributes.end(), {0, 0});
    const FLOAT floatAttributes[2] = {0.0f, 0.0f};

    int format = 0;
    bool found = false;
    // Each refusal halves the sample count: 8 gives requests for 8, 4, 2 and 1, and the next
    // halving to 0 ends the loop with nothing found. With 0 samples one request is made.
    for (;;) {
        UINT count = 0;
        // The call can succeed without a match, so the count is tested as well.
        if (s_choosePixelFormatARB(hdc, attributes.data(), floatAttributes, 1, &format, &count) && count >= 1) {
            found = true;
            break;
        }
        attributes[samplesValue] /= 2;
        if (attributes[samplesValue] <= 0)
            break;
    }
    PIXELFORMATDESCRIPTOR pfd = LegacyDescriptor(bitmapMode);
    if (!found) {
        format = ChoosePixelFormat(hdc, &pfd);
        if (format == 0)
            return false;
    }
    PIXELFORMATDESCRIPTOR described;
    DescribePixelFormat(hdc, format, sizeof(described), &described);
    return SetPixelFormat(hdc, format, &pfd) != FALSE;
}

bool VyvRenderingContext::OnSetPixelFormat_legacy(HDC hdc, bool bitmapMode)
{
    PIXELFORMATDESCRIPTOR pfd = LegacyDescriptor(bitmapMode);
    int format = ChoosePixelFormat(hdc, &pfd);
    if (format == 0)
        throw std::runtime_error("Failed to find acceptable pixel format. Error = " + std::to_string(GetLastError()));
    // Overwrites the request with what the chosen format really offers, so that the double-buffer
    // flag can be tested; the retry therefore rebuilds the descriptor first.
    DescribePixelFormat(hdc, format, sizeof(pfd), &pfd);
    if (!bitmapMode && !(pfd.dwFlags & PFD_DOUBLEBUFFER)) {
        pfd = LegacyDescriptor(bitmapMode);
        pfd.cDepthBits = 16;
        format = ChoosePixelFormat(hdc, &pfd);
        if (format == 0)
            throw std::runtime_error("Failed to find acceptable pixel format. Error = " +
                                     std::to_string(GetLastError()));
    }
    if (!SetPixelFormat(hdc, format, &pfd))
        throw std::runtime_error("Failed to set acceptable pixel format. Error = " + std::to_string(GetLastError()));
    return true;
}

HPALETTE VyvRenderingContext::SetupGLPalette(HDC hdc)
{
    PIXELFORMATDESCRIPTOR pfd;
    // A DC without a pixel format gives format 0, which cannot be described, and so also ends with
    // null.
    if (!DescribePixelFormat(hdc, GetPixelFormat(hdc), sizeof(pfd), &pfd))
        return nullptr;
    if (!(pfd.dwFlags & PFD_NEED_PALETTE) && pfd.iPixelType != PFD_TYPE_COLORINDEX)
        return nullptr;
    throw std::logic_error("VyvRenderingContext::SetupGLPalette: palettes are not supported");
}

bool VyvRenderingContext::Initialize(CDC* dc)
{
    const HDC hdc = HandleOf(dc);
    // The legacy choice runs when the extended one returns false. As defined here it returns true
    // or throws, so the false return below is reached through an override.
    if (!OnSetPixelFormat(hdc, m_bitmapMode, m_samples) && !OnSetPixelFormat_legacy(hdc, m_bitmapMode))
        return false;
    // A context that cannot be made is an error, never a null context used
    // later.
    const HGLRC context = wglCreateContext(hdc);
    // Checked before m_hrc is touched, so a failed creation leaves a previous context in place.
    if (!context)
        throw std::runtime_error("cannot create the OpenGL rendering context: " + wglGetLastCreateError());
    if (m_hrc)
        wglDeleteContext(m_hrc);
    m_hrc = context;
    // Stays false until the last step: after a failure on the way the next BeginDraw runs
    // Initialize again, which replaces and deletes the context now held in m_hrc.
    m_initialized = false;
    if (!wglMakeCurrent(hdc, m_hrc))
        return false;
    // Rows are taken as tightly packed: 5 pixels of 3 bytes make a row of 15 bytes, which GL's
    // default alignment of 4 would step over as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!s_glewReady) {
        s_glewReady = GLContext::LoadEntryPoints();
        // Views need GL 2.1; bitmap contexts are not asked.
        if (!m_bitmapMode && !IsAvailableGLVersion())
            std::cerr << OldGLDiagnostic();
    }
    if (!wglMakeCurrent(nullptr, nullptr))
        return false;
    // Made anew on each run, so a manager taken through ShareResource is let go here and sharing
    // has to be set up again.
    m_vboManager = std::make_shared<VyvVboManager>();
    m_initialized = true;
    return true;
}

bool VyvRenderingContext::BeginDraw(CDC* dc, bool keepState)
{
    if (!m_initialized && !Initialize(dc))
        return false;
    if (!wglMakeCurrent(HandleOf(dc), m_hrc))
        return false;
    if (keepState)
        return true;
    try {
        // Has to come before glClear, which clears to the colour set in it.
        InitGLStatus();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DeleteQueuedTextures();
        m_vboManager->OnBeginDraw(this);
    } catch (...) {
        wglMakeCurrent(nullptr, nullptr);
        throw;
    }
    return true;
}

bool VyvRenderingContext::EndDraw(CDC* dc, bool swapBuffers)
{
    if (!m_hrc)
        return false;
    // Another context may have been made current on this thread since
    // BeginDraw; the frame's end belongs to this one.
    if (wglGetCurrentContext() != m_hrc && !wglMakeCurrent(HandleOf(dc), m_hrc))
        return false;
    try {
        m_vboManager->OnEndDraw(this);
    } catch (...) {
        // The frame is over either way: no context stays current.
        wglMakeCurrent(nullptr, nullptr);
        throw;
    }
    m_hrc->Finish();
    if (swapBuffers)
        SwapBuffers(HandleOf(dc));
    return wglMakeCurrent(nullptr, nullptr) != FALSE;
}

bool VyvRenderingContext::Terminate(CDC* dc)
{
    // A second call finds m_hrc null and leaves the context as it is. With m_initialized false, a
    // later BeginDraw makes a new one.
    if (m_hrc) {
        wglMakeCurrent(HandleOf(dc), m_hrc);
        m_fontManagers.clear(); // current: they delete their glyph textures
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(m_hrc);
        m_hrc = nullptr;
    }
    m_initialized = false;
    return true;
}

void VyvRenderingContext::ShareResource(VyvRenderingContext* master)
{
    // The second context gains access to the first one's objects, so the argument order matters.
    // On success this context lets go of its own manager, and the shared one lives until its last
    // holder is gone.
    if (master && wglShareLists(master->m_hrc, m_hrc)) {
        m_vboManager = master->m_vboManager;
        return;
    }
    glGetError();
}

bool VyvRenderingContext::IsDrawing()
{
    return GLContext::IsAnyCurrent();
}

bool VyvRenderingContext::CanUseGLEW()
{
    return s_glewReady;
}

bool VyvRenderingContext::IsAvailableGLVersion()
{
    return VyvVboManager::IsAvailableGLVersion();
}

bool VyvRenderingContext::IsExtensionSupported(const char* name)
{
    // An empty name would match everywhere, and one with a blank could match across two
    // neighbouring entries.
    if (!name || *name == '\0' || std::strchr(name, ' '))
        return false;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions)
        return false;
    const std::size_t length = std::strlen(name);
    const char* start = extensions;
    // A hit followed by anything but a blank or the end of the text is passed over. Looking for
    // GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture", the first hit is followed by 3, so the
    // search goes on behind it; the second ends the text and counts.
    for (;;) {
        const char* where = std::strstr(start, name);
        if (!where)
            return false;
        const char* end = where + length;
        if ((where == start || where[-1] == ' ') && (*end == ' ' || *end == '\0'))
            return true;
        start = end;
    }
}

bool VyvRenderingContext::CheckError()
{
    return glGetError() == GL_NO_ERROR;
}

bool VyvRenderingContext::InitGLStatus()
{
    // The cache is filled from GL first, so the calls below that go through it start from GL's
    // real state even when other code has changed it.
    GetCurrentGLStatus(m_status);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    EnableDepthTest();
    glDepthFunc(GL_LESS);
    EnableBlending();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    DisableColorMaterial();
    glAlphaFunc(GL_GREATER, 0.01f);
    // These flags do not outlive the frame: what a caller sets through EnableTransparencyTest,
    // SetTransparencyTestMode or EnableMipmap before a BeginDraw that resets the state is lost, so
    // it must be set afterwards.
    m_transparencyTest = false;
    m_transparencyTestMode = false;
    m_skipDrawing = false;
    m_mipmap = false;
    m_clipPlaneCount = 0;
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Positive values push filled polygons away from the viewer, so that lines drawn at the same
    // depth can pass the GL_LESS test. Unlike the flags above, an offset set by a caller carries
    // over to later frames.
    glPolygonOffset(m_defaultPolygonOffset[0], m_defaultPolygonOffset[1]);
    glEnable(GL_POLYGON_OFFSET_FILL);
    DisableTexture2D();
    BindTexture2D(0);
    DisableAlphaTest();
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    return true;
}

void VyvRenderingContext::DeleteQueuedTextures()
{
    if (m_unusedTextures.empty())
        return;
    // Deleting a bound texture makes GL fall back to texture 0 without going through the context's
    // cache, and GL may hand the name out again later, so each name passes through ForgetTexture
    // first.
    for (GLuint name : m_unusedTextures)
        ForgetTexture(name);
    glDeleteTextures(static_cast<GLsizei>(m_unusedTextures.size()), m_unusedTextures.data());
    m_unusedTextures.clear();
}

} // namespace Vy
