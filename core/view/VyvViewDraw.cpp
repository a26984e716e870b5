// The view's drawing pipeline (model layer with its frame-buffer cache,
// symbol model, tool, focus cross, widgets, axis triad), its GL life cycle,
// screen locks and pictures.
#include "core/view/VyvView.h"

#include "core/base/StringUtil.h"
#include "core/base/SystemUtil.h"
#include "core/view/VycTool.h"
#include "core/model/VymModel.h"
#include "core/model/VymShape.h"
#include "core/render/VyvGLException.h"
#include "core/render/VyvTextureManager.h"
#include "core/view/VyvLockImageFBO.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvModelDrawerStatus.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/view/VyvViewCamera.h"
#include "core/view/VyvWidgetHolder.h"
#include "core/geometry/TransformBuilders.h"
#include "platform/image/CImage.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/opennurbs/ON_Color.h"

#include <GL/glew.h>
#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Vy {

namespace {

// Whether a model point projects onto the screen as it lies: in perspective a
// point at or behind the eye would be projected mirrored through the eye.
bool HasPlaceOnScreen(const ON_Xform& camera, bool perspective, const ON_3dPoint& point)
{
    // Eye space looks down negative z: z = -5 is in front of the eye, z = 0 or z = 2 is not.
    // Without perspective nothing is mirrored, so the depth does not matter.
    return !perspective || (camera * point).z < 0.0;
}

bool SameColors(const std::array<vector4, 4>& a, const std::array<vector4, 4>& b)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].w != b[i].w)
            return false;
    return true;
}

// Whether the drawer's last pass drew everything it shows: a pass over its
// texture loading budget postpones textures to a pass it asks for.
bool DrewEverything(const VyvModelDrawer& drawer)
{
    const VyvTextureManager* textures = drawer.GetTextureManager();
    return !textures || textures->GetSkippedCount() == 0;
}

// The code is compared as a signed value, so 2 and 4 count as multisampled while 0, 1 and a byte
// such as 0xFF, which reads as -1, do not.
bool IsMultisampled(const VyvRenderingContext::FBO& fbo) { return static_cast<signed char>(fbo.code) >= 2; }

// Copies the viewport-sized picture (colour and depth) of one frame buffer
// into another.
void Blit(GLuint from, GLuint to, int width, int height)
{
    // Both bindings stay changed afterwards, so a caller that draws or reads next has to bind what
    // it wants. GL_NEAREST is required because depth is copied along with colour, and the equal
    // rectangles let the same call resolve a multisampled source.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
}

} // namespace

// ---- Model layer cache ----------------------------------------------------------

VyvView::FBOCache::FBOCache() = default;

// Records everything the cached picture depends on. Call it after the model was drawn with exactly
// these values; IsValid later compares the next paint against them.
void VyvView::FBOCache::Validate(const VymModel* model, const ON_Xform& camera, const ON_Xform& projection,
                                 const CRect& viewport, const std::array<vector4, 4>& colors,
                                 std::shared_ptr<const VyvModelDrawerStatus> status)
{
    m_pModel = model;
    m_nModelChangedCount = model ? model->GetChangedCount() : 0;
    m_camera = camera;
    m_projection = projection;
    m_viewport = viewport;
    m_colors = colors;
    m_status = std::move(status);
    m_bValid = true;
}

// The matrices and colours must match exactly, so the slightest camera move redraws the model. The
// change count catches edits to the same model object, and a missing status on either side counts
// as a mismatch.
bool VyvView::FBOCache::IsValid(const VymModel* model, const ON_Xform& camera, const ON_Xform& projection,
                                const CRect& viewport, const std::array<vector4, 4>& colors,
                                std::shared_ptr<const VyvModelDrawerStatus> status) const
{
    return m_bValid && model == m_pModel && (!model || model->GetChangedCount() == m_nModelChangedCount) &&
           SameXform(camera, m_camera) && SameXform(projection, m_projection) && viewport == m_viewport &&
           SameColors(colors, m_colors) && status && m_status && status->IsEqual(m_status);
}

// ---- Window paint and pipeline ----------------------------------------------------

void VyvView::OnDraw(CDC* dc)
{
    // Drawing errors end here and become text in the window's corner, because an exception must
    // not leave the paint handler. The text survives later paints until DrawImpl draws the model
    // again and clears it.
    try {
        // While locked, the frozen picture is shown and the pipeline does not run. A lock that
        // captured neither an image nor a picture paints nothing.
        if (m_nLockCount > 0) {
            if (m_pLockImage) {
                m_pLockImage->BlitLockedImage();
            } else if (m_lockPicture) {
                DrawLockPicture(dc);
            }
        } else {
            CRect viewport;
            if (OnCalcViewport(viewport, nullptr)) {
                VyvModelDrawer* drawer = m_modelDrawer.get();
                const bool screening = drawer && drawer->IsScreening();
                // Screening is forced on while the user drags and put back to its earlier value on
                // both the normal and the throwing path, since the drawer may be shared with other
                // views.
                if (drawer && m_bTracking)
                    drawer->SetScreening(true);
                try {
                    DrawImpl(dc, m_pWindowRenderingContext, viewport, m_bgColors, nullptr, true);
                } catch (...) {
                    if (drawer)
                        drawer->SetScreening(screening);
                    throw;
                }
                if (drawer)
                    drawer->SetScreening(screening);
            }
        }
    } catch (const std::exception& e) {
        std::wstring message;
        ConvertMBS2Unicode(e.what(), message);
        m_errorText = L"failed to draw. " + message;
    }
    const std::wstring& text = !m_errorText.empty() ? m_errorText : m_debugText;
    if (!text.empty())
        dc->TextOut(0, 0, text.c_str(), static_cast<int>(text.size()));
}

bool VyvView::DrawFBO(CDC* dc, VyvRenderingContext* context, const CRect& viewport,
                      const std::array<vector4, 4>& colors, const VyvRenderingContext::FBO* target, bool drawHUD) const
{
    return DrawImpl(dc, context, viewport, colors, target, drawHUD);
}

// Draws one frame in layers: the model, from the cache or afresh, then symbols, tool, focus cross,
// widgets and HUD on top. A null target means the window. It returns false when no projection can
// be had and throws on context or GL errors.
bool VyvView::DrawImpl(CDC* dc, VyvRenderingContext* rc, const CRect& viewport, const std::array<vector4, 4>& colors,
                       const VyvRenderingContext::FBO* target, bool drawHUD) const
{
    if (!rc)
        throw std::runtime_error("the view has no rendering context");
    // Being declared before the end steps, this object is destroyed after them, so m_bDrawing is
    // still set while they resolve the target and end the draw.
    struct DrawingFlag {
        bool& flag;
        explicit DrawingFlag(bool& f) : flag(f) { flag = true; }
        ~DrawingFlag() { flag = false; }
    } drawingFlag(m_bDrawing);

    // A cache smaller than the target in either direction goes first: 1024 x 512 is too low for a
    // target of 800 x 600. It has to happen before BeginDraw below, because with false the drop
    // makes the context current and ends that draw itself.
    if (target && m_modelLayerCache &&
        (m_modelLayerCache->GetFBO().width < target->width || m_modelLayerCache->GetFBO().height < target->height))
        DropModelLayerCache(rc, false);
    const bool bitmap = rc->IsBitMapMode();

    if (!rc->BeginDraw(dc, false))
        throw std::runtime_error("cannot make the view's rendering context current");
    // The end steps run however the pipeline ends.
    struct EndSteps {
        const VyvView& view;
        CDC* dc;
        VyvRenderingContext* rc;
        const VyvRenderingContext::FBO* target;
        CRect viewport;
        ~EndSteps()
        {
            // A destructor that throws while another exception unwinds would end the program, so
            // failures of these steps are swallowed and EndDraw still runs.
            try {
                if (target) {
                    // A multisampled target cannot be read back directly, so its samples are
                    // resolved into the plain buffer before the context is released.
                    if (IsMultisampled(*target))
                        Blit(target->frameBuffer, target->resolveFrameBuffer, viewport.Width(), viewport.Height());
                    glBindFramebuffer(GL_FRAMEBUFFER, 0);
                    // The cache does not outlive an off-screen draw; the next window paint builds
                    // its own. The context is still current here, so its GL objects can be deleted
                    // directly.
                    view.DropModelLayerCache(rc, true);
                }
            } catch (...) {
            }
            rc->EndDraw(dc, target == nullptr);
        }
    } endSteps{*this, dc, rc, target, viewport};

    ON_Xform projection;
    if (!OnCalcProjectionMatrix(m_camera, projection, viewport))
        return false;
    rc->SetupMatrix(m_camera, projection, viewport, nullptr);

    VyvModelDrawer* drawer = m_modelDrawer.get();
    bool drawModel = true;
    // The cache needs frame buffer objects, a context that is not in bitmap mode, and a drawer
    // whose status can be compared. Otherwise the model is drawn straight into the buffer that is
    // bound.
    if (s_bFBOUsed && !bitmap && drawer) {
        const boost::intrusive_ptr<VymModel> model = GetModel();
        if (m_modelLayerCache &&
            m_modelLayerCache->IsValid(model.get(), m_camera, projection, viewport, colors, drawer->GetStatus())) {
            const VyvRenderingContext::FBO& fbo = m_modelLayerCache->GetFBO();
            // On a hit the cached picture is merely bound for reading; the copy further down takes
            // its source from that binding. A multisampled cache is read through its resolved
            // buffer.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, IsMultisampled(fbo) ? fbo.resolveFrameBuffer : fbo.frameBuffer);
            drawModel = false;
        } else {
            // The buffer is kept as long as the viewport fits, so small resizes cost no
            // reallocation: one of 1024 x 1024 serves 900 x 700 and then 1000 x 600, but is
            // dropped at a width of 1100.
            if (m_modelLayerCache && (viewport.Width() > m_modelLayerCache->GetFBO().width ||
                                      viewport.Height() > m_modelLayerCache->GetFBO().height))
                DropModelLayerCache(rc, true);
            if (!m_modelLayerCache)
                m_modelLayerCache = std::make_shared<FBOCache>();
            VyvRenderingContext::FBO& fbo = m_modelLayerCache->GetFBO();
            if (fbo.frameBuffer == 0)
                rc->CreateFBO(CalcMinPow2(viewport.Width()), CalcMinPow2(viewport.Height()), 1, false, fbo);
            // Invalidated before the first GL call that changes the picture: if drawing throws
            // halfway, the next paint must not take the partial picture for a finished one.
            m_modelLayerCache->Invalidate();
            glBindFramebuffer(GL_FRAMEBUFFER, fbo.frameBuffer);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
    }
    if (drawModel) {
        if (drawer)
            drawer->DrawBackGroundColor(rc, colors);
        else
            rc->DrawBackGroundColor(colors);
        OnPreDrawModel(rc, nullptr);
        OnDrawModel(rc, nullptr);
        OnPostDrawModel(rc, nullptr);
        m_errorText.clear();
        if (m_modelLayerCache) {
            // Valid only now that the model was drawn into it, and only when
            // the drawer drew all of it: the textures it postponed come with
            // the paint it asked for, which would copy a valid cache instead.
            if (DrewEverything(*drawer))
                m_modelLayerCache->Validate(GetModel().get(), m_camera, projection, viewport, colors,
                                            drawer->CloneStatus());
            const VyvRenderingContext::FBO& fbo = m_modelLayerCache->GetFBO();
            if (IsMultisampled(fbo))
                Blit(fbo.frameBuffer, fbo.resolveFrameBuffer, viewport.Width(), viewport.Height());
            glBindFramebuffer(GL_READ_FRAMEBUFFER, IsMultisampled(fbo) ? fbo.resolveFrameBuffer : fbo.frameBuffer);
        }
    }
    // Hit and miss meet here. The picture is copied from whatever buffer was left bound for
    // reading, and its depth comes along, so the layers drawn next can still be hidden by the
    // model.
    if (m_modelLayerCache) {
        const GLuint to = target ? target->frameBuffer : 0;
        GLint from = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &from);
        Blit(static_cast<GLuint>(from), to, viewport.Width(), viewport.Height());
        // Blit has already bound the destination for drawing. Binding it for reading too keeps
        // later read-backs in this frame off the cache.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, to);
        // glGetError returns an error recorded since the last query, so what is thrown here may
        // stem from an earlier call than the copy.
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            throw VyvGLException(static_cast<int>(error), VYV_GL_LOCATION);
    }
    // From here on nothing goes into the cache. Symbols, tool and widgets can change with each
    // paint without being part of the cache's key and without a redraw of the model.
    OnDrawSymbolModel(rc, nullptr);
    rc->EnableLighting();
    rc->EnableBlending();
    OnDrawTool(rc);
    if (m_focusPoint)
        OnDrawFocusPoint(rc, *m_focusPoint);
    OnDrawWidget(rc);
    if (drawHUD)
        OnDrawHUD(rc);
    return true;
}

void VyvView::DrawLockPicture(CDC* dc) const
{
    // The window's picture is the context's target here: the frozen picture
    // is stretched over it through GL.
    const CImage& picture = *m_lockPicture;
    CRect client;
    GetClientRect(&client);
    // The row copy below takes four bytes per pixel, so other depths are refused. The empty-client
    // test also covers a minimized window.
    if (!m_pWindowRenderingContext || picture.IsNull() || picture.GetBPP() != 32 || client.IsRectEmpty())
        return;
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    std::vector<unsigned char> rows(static_cast<std::size_t>(w) * h * 4);
    // glDrawPixels expects the bottom row first, while GetPixelAddress counts from the top. With h
    // = 3, y = 0 copies picture row 2 and y = 2 copies row 0. Going row by row also keeps the
    // picture's own row order and padding out of the buffer.
    for (int y = 0; y < h; ++y)
        std::memcpy(&rows[static_cast<std::size_t>(y) * w * 4], picture.GetPixelAddress(0, h - 1 - y),
                    static_cast<std::size_t>(w) * 4);
    if (!m_pWindowRenderingContext->BeginDraw(dc, true))
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The picture replaces what the window holds, whatever state the last
    // draw left: a depth test against a resized window's new depth buffer
    // would hide it all.
    glPushAttrib(GL_ENABLE_BIT);
    for (GLenum test : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_BLEND})
        glDisable(test);
    // glWindowPos takes window coordinates and bypasses the matrices, so the picture starts at the
    // lower left corner whatever camera was set last.
    glWindowPos2i(0, 0);
    // The zoom fits the picture taken at lock time to the present client area: 800 pixels across a
    // width of 1200 gives 1.5. It is not covered by GL_ENABLE_BIT, so glPopAttrib would not
    // restore it and it is set back to 1 by hand.
    glPixelZoom(static_cast<float>(client.Width()) / w, static_cast<float>(client.Height()) / h);
    glDrawPixels(w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    glPixelZoom(1.0f, 1.0f);
    glPopAttrib();
    m_pWindowRenderingContext->EndDraw(dc, true);
}

// Frees the cache's GL objects and forgets the cache. Pass true for contextCurrent only between
// BeginDraw and EndDraw; with false the method opens and closes a draw of its own, which must not
// be nested in a running one.
void VyvView::DropModelLayerCache(VyvRenderingContext* rc, bool contextCurrent) const
{
    if (!m_modelLayerCache)
        return;
    if (m_modelLayerCache->GetFBO().frameBuffer != 0 && rc) {
        if (contextCurrent) {
            rc->DeleteFBO(m_modelLayerCache->GetFBO());
        } else {
            boost::shared_ptr<CDC> dc = GetAutoReleaseDC(const_cast<VyvView*>(this));
            if (rc->BeginDraw(dc.get(), true)) {
                rc->DeleteFBO(m_modelLayerCache->GetFBO());
                rc->EndDraw(dc.get(), false);
            }
        }
    }
    m_modelLayerCache.reset();
}

// ---- Draw hooks -----------------------------------------------------------------------

void VyvView::OnPreDrawModel(VyvRenderingContext*, VyvPickOperation*) const {}
void VyvView::OnPostDrawModel(VyvRenderingContext*, VyvPickOperation*) const {}

// Light and material are set up anew because earlier drawing may have changed them. DrawImpl
// passes no pick operation; one given by another caller is handed on to the drawer. Without a
// drawer or model the background alone remains.
void VyvView::OnDrawModel(VyvRenderingContext* rc, VyvPickOperation* pick) const
{
    const boost::intrusive_ptr<VymModel> model = GetModel();
    if (!m_modelDrawer || !model)
        return;
    rc->SetupDefaultLight();
    rc->SetupDefaultMaterial();
    rc->EnableLighting();
    m_modelDrawer->Draw(model, rc, pick);
}

void VyvView::OnDrawSymbolModel(VyvRenderingContext* rc, VyvPickOperation* pick) const
{
    if (!m_symbolModelDrawer || !m_symbolModel)
        return;
    rc->SetupDefaultLight();
    rc->SetupDefaultMaterial();
    rc->EnableLighting();
    m_symbolModelDrawer->Draw(m_symbolModel, rc, pick);
}

bool VyvView::OnDrawTool(VyvRenderingContext* rc) const
{
    if (m_currentTool)
        m_currentTool->OnDraw(rc);
    return true;
}

bool VyvView::OnDrawWidget(VyvRenderingContext* rc) const
{
    if (m_widgetHolder)
        m_widgetHolder->OnDraw(rc);
    return true;
}

bool VyvView::OnDrawFocusPoint(VyvRenderingContext* rc, const ON_3dPoint& point) const
{
    // The cross shows during a drag in track mode 2 or 4 to 7, so not in mode 3, or a single time
    // when m_bShowFocusPointOnce was set.
    const bool dragShows = m_bTracking && (m_nTrackMode == 2 || (m_nTrackMode >= 4 && m_nTrackMode <= 7));
    if (!m_bShowFocusPointOnce && !dragShows)
        return true;
    // The request is used up even if the point turns out to lie behind the eye and no cross is
    // drawn.
    m_bShowFocusPointOnce = false;
    if (!HasPlaceOnScreen(m_camera, m_bPerspectiveMode, point))
        return true;
    rc->DisableLighting();
    // Without the depth test the cross stays visible through the model. Depth test, lighting and
    // line width are set again below because the widgets are drawn next with the same context.
    rc->DisableDepthTest();
    rc->SetLineWidth(5.0f);
    std::vector<CPoint> screen;
    rc->CalcWorldToScreen({point}, screen);
    rc->SetColor(ON_Color(255, 255, 0, 255));
    rc->DrawScreenCrossPoint(screen[0], 20);
    rc->SetLineWidth(1.0f);
    rc->EnableDepthTest();
    rc->EnableLighting();
    return true;
}

bool VyvView::OnDrawHUD(VyvRenderingContext* rc) const { return OnDrawAxis(rc); }

bool VyvView::OnDrawAxis(VyvRenderingContext* rc) const
{
    if (!m_bShowAxis)
        return true;
    // The axis length is in model units, so it shrinks as the scale grows: a scale of 0.5 gives
    // 0.4 and a scale of 2 gives 0.1.
    double length = 0.1 * 2.0 / m_dScale;
    if (m_bPerspectiveMode) {
        ON_3dVector t;
        quaternion q;
        DecomposeMatrixTranslateAfterRotate(m_camera, t, q);
        // A model far from the origin seen from its far side has the origin
        // behind the eye (t is the origin's eye-space place).
        if (!HasPlaceOnScreen(m_camera, m_bPerspectiveMode, ON_3dPoint(0, 0, 0)))
            return true;
        // A tenth of what the view angle spans at the origin's depth. With 90 degrees and t.z =
        // -10 the span is 2 * tan(45) * 10 = 20, so the axes are 2 long and keep their apparent
        // size as the eye moves away.
        length = 0.1 * std::tan(m_dViewAngle * ON_PI / 180.0 * 0.5) * std::fabs(t.z) * 2.0;
    }
    std::vector<CPoint> p;
    // The order of the points matters below: p[0] is the origin and p[1] to p[3] are the tips of
    // X, Y and Z, which the labels, lines and point colours index in that order.
    rc->CalcWorldToScreen({ON_3dPoint(0, 0, 0), ON_3dPoint(length, 0, 0), ON_3dPoint(0, length, 0),
                           ON_3dPoint(0, 0, length)},
                          p);
    const float label[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    const wchar_t* names[3] = {L"X", L"Y", L"Z"};
    for (int i = 0; i < 3; ++i)
        rc->DrawScreenText(names[i], p[i + 1].x, p[i + 1].y, label, false, nullptr);
    rc->DisableTexture2D();
    rc->SetLineWidth(1.0f);
    rc->DrawScreenLines({{p[0], p[1]}, {p[0], p[2]}, {p[0], p[3]}},
                        {vector4(1, 0, 0, 0.5f), vector4(0, 1, 0, 0.5f), vector4(0, 0, 1, 0.5f)}, nullptr);
    rc->SetPointSize(3.0f);
    rc->DrawScreenPoints(p, {vector4(1, 1, 1, 1), vector4(1, 0, 0, 1), vector4(0, 1, 0, 1), vector4(0, 0, 1, 1)});
    return true;
}

// The model that owns the shape decides which drawer highlights it, with the main model asked
// before the symbol model. A shape of neither, like an empty selection, draws nothing.
void VyvView::DrawSelectedElement(const VyvSelectionInfo& info, const ON_Color& color, VyvRenderingContext* rc,
                                  bool wholeBody, bool depthTest) const
{
    if (!info.m_shape)
        return;
    VymModel* model = info.m_shape->GetModel();
    VyvModelDrawer* drawer = nullptr;
    if (OnIsDrawTarget(model))
        drawer = m_modelDrawer.get();
    else if (OnIsSymbolDrawTarget(model))
        drawer = m_symbolModelDrawer.get();
    if (drawer)
        drawer->DrawSelectedElement(info, color, rc, wholeBody, depthTest);
}

// ---- Life cycle -------------------------------------------------------------------------

VyvView::~VyvView()
{
    // Whatever may hold GL objects is released before the rendering context is deleted. After
    // DestroyWindow the raw pointers are null and these deletes do nothing.
    UnregisterViewScreen(this);
    delete m_pLockImage;
    m_pickOperations = {};
    m_modelLayerCache.reset();
    delete m_pWindowRenderingContext;
}

// Sets the view up in a fixed order: the context is created and initialized first, then GL is
// queried, then resources are shared and drawers made. A view that shares must have had
// ShareGLResource called before this, or it would act as its own master.
void VyvView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    SetTimer(1, 10, nullptr);
    m_widgetHolder.reset(OnCreateWidgetHolder());
    m_widgetHolder->SetView(this);
    delete m_pWindowRenderingContext;
    // Cleared before the hook runs: if creation throws, the destructor must not delete the old
    // context a second time.
    m_pWindowRenderingContext = nullptr;
    m_pWindowRenderingContext = OnCreateRenderingContext(false, m_nSamples);
    boost::shared_ptr<CDC> dc = GetAutoReleaseDC(this);
    m_pWindowRenderingContext->Initialize(dc.get());
    if (s_nFBOUsePolicy == FBO_USE_IF_AVAILABLE) {
        // glGetString answers only with a current context, hence the short draw around it.
        if (!m_pWindowRenderingContext->BeginDraw(dc.get(), true))
            throw std::runtime_error("error in wglMakeCurrent().");
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // atof reads the leading number of the version string, so "4.6.0" gives 4.6 and turns
        // frame buffers on, while "2.1" or no string leaves them off. The flag is static, so the
        // view updated last decides for the others too.
        s_bFBOUsed = version && std::atof(version) >= 3.0;
        m_pWindowRenderingContext->EndDraw(dc.get(), false);
    } else {
        s_bFBOUsed = false;
    }
    // A master creates the model drawer. Any other view already holds the master's drawer and
    // needs its context to share GL objects with the master's, since the drawer's objects live
    // there.
    if (m_pMaster == this) {
        m_modelDrawer.reset(OnCreateModelDrawer());
        m_modelDrawer->Initialize();
    } else if (m_pMaster->m_pWindowRenderingContext) {
        m_pWindowRenderingContext->ShareResource(m_pMaster->m_pWindowRenderingContext);
    }
    m_symbolModel = OnCreateSymbolModel();
    m_symbolModelDrawer.reset(OnCreateSymbolModelDrawer());
    m_symbolModelDrawer->Initialize();
}

// GL objects can be deleted only while the window and its context exist, so this cleanup comes
// before the base class destroys the window. The tool and the widgets let go of the view first.
BOOL VyvView::DestroyWindow()
{
    SetCurrentTool(nullptr);
    if (m_widgetHolder)
        m_widgetHolder->SetView(nullptr);
    delete m_pLockImage;
    m_pLockImage = nullptr;
    if (m_pWindowRenderingContext && m_pWindowRenderingContext->IsInitialized() && GetSafeHwnd()) {
        boost::shared_ptr<CDC> dc = GetAutoReleaseDC(this);
        if (m_pWindowRenderingContext->BeginDraw(dc.get(), true)) {
            try {
                DropModelLayerCache(m_pWindowRenderingContext, true);
                m_pickOperations = {};
                // The model drawer may be shared, so only the master terminates it; another view
                // that closes must leave it working. The symbol drawer is the view's own.
                if (m_pMaster == this && m_modelDrawer)
                    m_modelDrawer->Terminate(m_pWindowRenderingContext);
                if (m_symbolModelDrawer)
                    m_symbolModelDrawer->Terminate(m_pWindowRenderingContext);
            } catch (...) {
                // Teardown goes on: the context and its objects go below.
            }
            m_pWindowRenderingContext->EndDraw(dc.get(), false);
        }
        if (m_pMaster == this)
            m_pWindowRenderingContext->Terminate(dc.get());
    }
    // Repeated for the paths on which the block above was skipped, could not make the context
    // current or threw midway.
    m_pickOperations = {};
    m_modelLayerCache.reset();
    delete m_pWindowRenderingContext;
    m_pWindowRenderingContext = nullptr;
    return CView::DestroyWindow();
}

void VyvView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject)
{
    if (hint == 1 && m_currentTool)
        m_currentTool->OnInitializedDocument();
    CView::OnUpdate(sender, hint, hintObject);
}

// Copies the master's drawer pointer as it is now, so the master must have created its drawer
// already; one it makes later would not reach this view.
void VyvView::ShareGLResource(VyvView* master)
{
    m_pMaster = master;
    m_modelDrawer = master->m_modelDrawer;
}

VyvRenderingContext* VyvView::OnCreateRenderingContext(bool bitmapMode, int samples)
{
    // The callbacks capture this view, so the context must not outlive it; DestroyWindow and the
    // destructor both delete it.
    return new VyvRenderingContext(bitmapMode, samples,
                                   {[this] { return IsPerspectiveMode(); }, [this] { InvalidateEX(); }});
}

VyvModelDrawer* VyvView::OnCreateModelDrawer() { return new VyvModelDrawer(); }

VyvModelDrawer* VyvView::OnCreateSymbolModelDrawer() { return new VyvModelDrawer(); }

VyvWidgetHolder* VyvView::OnCreateWidgetHolder() { return new VyvWidgetHolder(CRect(0, 0, 0, 0)); }

// The model is named after the frame's title: "Part1" becomes "Part1 Symbol Model". Without a
// parent frame the title part is empty.
boost::intrusive_ptr<VymModel> VyvView::OnCreateSymbolModel() const
{
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    CString title;
    if (CFrameWnd* frame = GetParentFrame())
        frame->GetWindowText(title);
    model->SetName(std::wstring(title.GetString()) + L" Symbol Model");
    return model;
}

// ---- Locks and pictures -------------------------------------------------------------------

bool VyvView::LockScreen()
{
    // Locks nest, and only the first captures a picture. It returns true for that first lock,
    // false for the inner ones.
    const bool first = m_nLockCount == 0;
    if (first) {
        CRect client;
        GetClientRect(&client);
        // A view before its first update has no rendering context and has
        // shown nothing yet: the lock only counts. (Frame buffer objects are
        // known to be there once any view was updated, and a document opened
        // through the template locks its new view before updating it.)
        if (s_bFBOUsed && m_pWindowRenderingContext) {
            // The image is built before the old one is deleted and before the count goes up, so if
            // building it throws, the members are unchanged and the view is not left locked.
            auto* image = new VyvLockImageFBO(this, 1, client.Size(), m_bgColors, true);
            delete m_pLockImage;
            m_pLockImage = image;
        } else {
            // May yield null, for instance before the context exists or with an empty client area;
            // the lock then still counts and OnDraw paints nothing.
            m_lockPicture = ExportBitmap();
        }
    }
    ++m_nLockCount;
    return first;
}

// Returns true only when the last lock goes: after two locks the first call returns false and the
// second true. A call without a lock changes nothing and returns false.
bool VyvView::UnlockScreen()
{
    if (m_nLockCount <= 0)
        return false;
    const bool last = m_nLockCount == 1;
    if (last) {
        if (m_pLockImage) {
            delete m_pLockImage;
            m_pLockImage = nullptr;
        } else {
            m_lockPicture.reset();
        }
        // This only marks the window for painting. The paint arrives as a later message, when the
        // count is already zero and the pipeline runs again.
        InvalidateRect(nullptr, TRUE);
    }
    --m_nLockCount;
    return last;
}

std::shared_ptr<CImage> VyvView::DrawBitmap(const CSize& size, char samples, const std::array<vector4, 4>& colors,
                                            bool drawHUD)
{
    if (!s_bFBOUsed)
        return nullptr;
    // The temporary image renders the view off screen at the requested size and frees its buffers
    // on return; the window's content is not used.
    VyvLockImageFBO picture(this, samples, size, colors, drawHUD);
    return picture.ReadLockedImage();
}

// Reads back what the window's context holds now and does not redraw. It returns null without a
// context or client area, and throws if the context cannot be made current or the picture cannot
// be created.
std::shared_ptr<CImage> VyvView::ExportBitmap()
{
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    if (!m_pWindowRenderingContext || w <= 0 || h <= 0)
        return nullptr;
    boost::shared_ptr<CDC> dc = GetAutoReleaseDC(this);
    if (!m_pWindowRenderingContext->BeginDraw(dc.get(), true))
        throw std::runtime_error("cannot make the view's rendering context current");
    std::vector<ON_Color> pixels;
    try {
        // Reads resolve a multisampled window first.
        m_pWindowRenderingContext->GetPixelColors(CRect(0, 0, w, h), pixels);
    } catch (...) {
        // The draw must be ended on the failing path too, or the context would stay in use after
        // the exception.
        m_pWindowRenderingContext->EndDraw(dc.get(), false);
        throw;
    }
    m_pWindowRenderingContext->EndDraw(dc.get(), false);
    auto image = std::make_shared<CImage>();
    if (!image->Create(w, h, 32))
        throw std::runtime_error("cannot create the view's picture");
    // GL's bottom row becomes the picture's bottom row; bytes blue, green,
    // red, alpha as a 32-bit DIB holds them.
    for (int y = 0; y < h; ++y) {
        // The address is asked for anew in each row because a DIB may be stored bottom up, with
        // rows following each other at a negative step.
        auto* row = static_cast<unsigned char*>(image->GetPixelAddress(0, h - 1 - y));
        for (int x = 0; x < w; ++x) {
            const ON_Color& c = pixels[static_cast<std::size_t>(y) * w + x];
            row[x * 4 + 0] = static_cast<unsigned char>(c.Blue());
            row[x * 4 + 1] = static_cast<unsigned char>(c.Green());
            row[x * 4 + 2] = static_cast<unsigned char>(c.Red());
            row[x * 4 + 3] = static_cast<unsigned char>(c.Alpha());
        }
    }
    return image;
}

} // namespace Vy
