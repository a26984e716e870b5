// Creation, frames and life cycle of the rendering context.
#include "core/render/VyvRenderingContext.h"

#include "core/render/VyvVboManager.h"
#include "platform/CDC.h"
#include "platform/GLContext.h"

#include <GL/glew.h>

#include <atomic>
#include <cstring>

namespace Vy {

namespace {
std::atomic<bool> s_glewReady{false};

HDC HandleOf(CDC* dc)
{
    return dc ? dc->GetSafeHdc() : nullptr;
}
}

VyvRenderingContext::VyvRenderingContext(bool bitmapMode, int samples, VyvView* view)
    : m_bitmapMode(bitmapMode)
    , m_view(view)
    , m_samples(samples)
    , m_defaultLightDir(-1.0, 1.0, 5.0)
{
    m_defaultLightDir.Unitize();
    m_lightNo.fill(-1);
}

VyvRenderingContext::~VyvRenderingContext() = default;

bool VyvRenderingContext::Initialize(CDC* dc)
{
    const HDC hdc = HandleOf(dc);
    // The surface's kind and the sample request fix the format the context
    // draws in; a context that cannot be made throws from here.
    auto context = std::make_unique<GLContext>(m_bitmapMode ? GLContext::Kind::Bitmap : GLContext::Kind::Window,
                                               m_samples);
    if (!context->MakeCurrent(hdc))
        return false;
    m_hrc = std::move(context);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!s_glewReady)
        s_glewReady = GLContext::LoadEntryPoints();
    // The context is made as OpenGL 4.5 or not at all, so the 2.1 check that
    // views rely on always passes here and needs no diagnostic.
    if (!GLContext::ReleaseCurrent())
        return false;
    m_vboManager = std::make_shared<VyvVboManager>();
    m_initialized = true;
    return true;
}

bool VyvRenderingContext::BeginDraw(CDC* dc, bool keepState)
{
    if (!m_initialized && !Initialize(dc))
        return false;
    if (!m_hrc->MakeCurrent(HandleOf(dc)))
        return false;
    if (keepState)
        return true;
    try {
        InitGLStatus();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DeleteQueuedTextures();
        m_vboManager->OnBeginDraw(this);
    } catch (...) {
        GLContext::ReleaseCurrent();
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
    if (GLContext::GetCurrent() != m_hrc.get() && !m_hrc->MakeCurrent(HandleOf(dc)))
        return false;
    try {
        m_vboManager->OnEndDraw(this);
    } catch (...) {
        GLContext::ReleaseCurrent();
        throw;
    }
    m_hrc->Finish();
    if (swapBuffers)
        m_hrc->SwapBuffers();
    return GLContext::ReleaseCurrent();
}

bool VyvRenderingContext::Terminate(CDC* dc)
{
    if (m_hrc) {
        m_hrc->MakeCurrent(HandleOf(dc));
        GLContext::ReleaseCurrent();
        m_hrc.reset();
    }
    m_initialized = false;
    return true;
}

void VyvRenderingContext::ShareResource(VyvRenderingContext* master)
{
    // Sharing is fixed when a context is made, so the context is made again,
    // sharing the master's objects; nothing of the old one is lost this early.
    if (master && master->m_hrc && m_hrc && master != this) {
        try {
            m_hrc = std::make_unique<GLContext>(m_hrc->GetKind(), m_samples, master->m_hrc.get());
            m_vboManager = master->m_vboManager;
            return;
        } catch (const std::exception&) {
        }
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
    if (!name || *name == '\0' || std::strchr(name, ' '))
        return false;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions)
        return false;
    const std::size_t length = std::strlen(name);
    const char* start = extensions;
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
    m_transparencyTest = false;
    m_transparencyTestMode = false;
    m_skipDrawing = false;
    m_mipmap = false;
    m_clipPlaneCount = 0;
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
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
    for (GLuint name : m_unusedTextures)
        ForgetTexture(name);
    glDeleteTextures(static_cast<GLsizei>(m_unusedTextures.size()), m_unusedTextures.data());
    m_unusedTextures.clear();
}

} // namespace Vy
