// VyvView: the OpenGL 3-D view behind every 3-D window of the system.
//
// It shows its document's model and a symbol model of its own through a
// window rendering context (an FBO of the client size here), keeps a camera,
// routes input to its widgets and tool, and picks model elements.
//
// Camera: an ON_Xform from model to eye coordinates (always rigid); the eye
// looks along -z, x right, y up. Perspective by a full vertical view angle in
// degrees (30 by default), orthographic by a scale (eye-space heights from
// -1/scale to +1/scale; 1 by default). The pivot of rotations, rolls and
// zoom is the focus point when one is set, else the model point on the line
// of sight at the screen Z (eye depth of the model box's centre). Every change
// the view makes itself ends in OnCameraChanged with the values that changed;
// fitting without animation does not call it. Nothing here repaints by
// itself except where a member says so.
//
// Input: every button, wheel, key and cursor message goes to the capture
// widget when one lives, else to the root widget holder, else to the current
// tool; what nobody handles moves the camera (right-button drags rotate, roll,
// pan with Shift or zoom with Ctrl; the middle button pans; the wheel zooms by
// 2^(delta/600)). Repaints asked with InvalidateEX are done by a 10 ms timer.
//
// Life cycle: constructed (no GL) -> OnInitialUpdate (timer, widget holder,
// context, drawers, symbol model) -> painting, picking, locking ->
// DestroyWindow (tool ended, GL resources freed) -> destructor.
//
// User-interface thread only. Failures: projection and fitting members return
// false for a zero-size viewport; PickElements never throws (false);
// OnInitialUpdate throws std::runtime_error "error in wglMakeCurrent()." when
// the new context cannot be made current; OnDraw shows drawing failures as
// "failed to draw. " + message in the window.
#pragma once

#include "core/geometry/VectorTypes.h"
#include "core/model/VymIntrusivePtr.h"
#include "core/render/VyvAllViewLocker.h"
#include "core/render/VyvRenderingContext.h"
#include "platform/mfc/CView.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/win32/AtlTypes.h"

#include <boost/optional.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CBitmap;
class CImage;
class ON_BoundingBox;
class ON_Color;

namespace Vy {

class VycPickFilter;
class VycTool;
class VyvLockImageFBO;
class VyvModelDrawer;
class VyvModelDrawerStatus;
class VyvPickOperation;
class VyvSelectionInfo;
class VyvWidget;
class VyvWidgetHolder;
class VywDocument;

// The eight preset directions of the view (see ChangeViewDirection).
enum EViewDirection : int {
    VIEW_XY = 0,        // x right, y up, looking down -z
    VIEW_XY_BACK = 1,   // y right, x up
    VIEW_YZ = 2,        // y right, z up
    VIEW_YZ_BACK = 3,   // z right, y up
    VIEW_ZX = 4,        // z right, x up
    VIEW_ZX_BACK = 5,   // x right, z up
    VIEW_XYZ = 6,       // towards the viewer (1, 1, 1)
    VIEW_XYZ_BACK = 7,  // towards the viewer (-1, -1, -1)
};

class VyvView : public CView, public VyvLockableScreen
{
    DECLARE_DYNAMIC(VyvView)

public:
    // Frame buffer objects: 1 (the initial policy) uses them from GL 3.0 on;
    // any other value never.
    enum FBOUsePolicy : int { FBO_USE_IF_AVAILABLE = 1, FBO_NEVER = 0 };

    // The cached picture of the model layer, valid while its key holds.
    class FBOCache
    {
    public:
        FBOCache();
        void Validate(const VymModel* model, const ON_Xform& camera, const ON_Xform& projection, const CRect& viewport,
                      const std::array<vector4, 4>& colors, std::shared_ptr<const VyvModelDrawerStatus> status);
        // Valid, the same model object with the same change count, equal
        // matrices, rectangle, colours and drawer status.
        bool IsValid(const VymModel* model, const ON_Xform& camera, const ON_Xform& projection,
                     const CRect& viewport, const std::array<vector4, 4>& colors,
                     std::shared_ptr<const VyvModelDrawerStatus> status) const;
        void Invalidate() { m_bValid = false; }
        VyvRenderingContext::FBO& GetFBO() { return m_fbo; }

    private:
        bool m_bValid = false;
        ON_Xform m_camera;
        ON_Xform m_projection;
        CRect m_viewport;
        std::shared_ptr<const VyvModelDrawerStatus> m_status;
        std::int64_t m_nModelChangedCount = 0;
        const VymModel* m_pModel = nullptr;
        VyvRenderingContext::FBO m_fbo;
        std::array<vector4, 4> m_colors{};
    };

    ~VyvView() override;

    // ---- Tool and widgets ---------------------------------------------------
    std::shared_ptr<VycTool> GetCurrentTool() const { return m_currentTool; }
    // OnEndTool of the old tool (when there is one), then the new tool (may be
    // empty) is stored, given this view and told OnBeginTool; the whole view
    // is invalidated with erasing.
    void SetCurrentTool(std::shared_ptr<VycTool> tool);
    // To and from the root widget holder (virtual for test views).
    virtual void AddWidget(std::shared_ptr<VyvWidget> widget);
    virtual void RemoveWidget(std::shared_ptr<VyvWidget> widget);
    std::shared_ptr<VyvWidgetHolder> GetWidgetHolder() const { return m_widgetHolder; }
    // All input goes to the widget (weakly held) and the mouse is captured.
    void SetCaptureWidget(std::shared_ptr<VyvWidget> widget);
    void ReleaseCaptureWidget();
    // Whether right and middle drags move the camera; disabling ends a drag.
    void EnableViewTracking(bool enable);
    bool IsEnableViewTracking() const { return m_bViewTrackingEnabled; }
    // The camera moved during the current drag (tools tell clicks from drags).
    bool IsViewTracked() const { return m_bViewTracked; }
    bool IsTracking() const { return m_bTracking; }
    int GetTrackMode() const { return m_nTrackMode; }
    // Marks a repaint as pending; the view's 10 ms timer performs it.
    void InvalidateEX() { m_bInvalidatePending = true; }
    bool IsInvalidatePending() const { return m_bInvalidatePending; }

    // ---- Camera state (none of these repaints) ----------------------------------
    const ON_Xform& GetModelViewMatrix() const { return m_camera; }
    void SetModelViewMatrix(const ON_Xform& camera);
    double GetScale() const { return m_dScale; }
    void SetScale(double scale);
    double GetViewAngle() const { return m_dViewAngle; }
    void SetViewAngle(double angle);
    bool IsPerspectiveMode() const { return m_bPerspectiveMode; }
    // A changed mode is stored; with fit the view fits at once, unanimated.
    void SetPerspectiveMode(bool perspective, bool fit);
    std::uint64_t GetAnimateTime() const { return m_nAnimateTime; }
    void SetAnimateTime(std::uint64_t milliseconds) { m_nAnimateTime = milliseconds; }
    void SetFocusPoint(const ON_3dPoint& point);
    void ClearFocusPoint();
    // Whether a focus point is set; copies it out when point is not null.
    bool IsSetFocusPoint(ON_3dPoint* point = nullptr) const;
    double GetScreenZ() const { return m_dScreenZ; }
    // Screen Z = eye depth of the centre of the model box (with the symbol
    // model's screen-Z boxes).
    void ReCalcScreenZ();

    // ---- Model and parts ----------------------------------------------------------
    boost::intrusive_ptr<VymModel> GetModel() const { return OnGetModel(); }
    // The view's document when it is a VywDocument, else null.
    VywDocument* GetVywDocument() const;
    boost::intrusive_ptr<VymModel> GetSymbolModel() const { return m_symbolModel; }
    // Virtual for test views.
    virtual VyvModelDrawer* GetModelDrawer();
    VyvModelDrawer* GetSymbolModelDrawer() const { return m_symbolModelDrawer.get(); }
    VyvRenderingContext* GetWindowRenderingContext() const { return m_pWindowRenderingContext; }
    bool IsDrawTarget(VymModel* model) const { return OnIsDrawTarget(model); }
    bool IsSymbolDrawTarget(VymModel* model) const { return OnIsSymbolDrawTarget(model); }
    std::array<vector4, 4> GetBGColor() const { return m_bgColors; }
    void SetBGColor(const std::array<vector4, 4>& colors) { m_bgColors = colors; }
    void SetVisibleXYZAxis(bool show) { m_bShowAxis = show; }
    bool IsVisibleXYZAxis() const { return m_bShowAxis; }
    void SetDebugText(const std::wstring& text) const { m_debugText = text; }
    const std::wstring& GetErrorText() const { return m_errorText; }
    // Multisample count asked of the window context (set before the first
    // update).
    void SetSamples(int samples) { m_nSamples = samples; }

    // ---- Camera operations ------------------------------------------------------
    // The camera and projection a draw uses (orthographic: the eye moved back
    // so that near is 0.001 when near would be negative). False for a
    // zero-size viewport.
    virtual bool GetProjector(ON_Xform& modelView, ON_Xform& projection, double& zNear, double& zFar,
                              const CRect* viewport = nullptr) const;
    // Shows the whole model (box grown by margin times its extent).
    bool Fit(bool animate, double margin, const boost::optional<double>& aspect);
    virtual bool CalcFitParam(const ON_BoundingBox& box, const ON_Xform& camera, ON_Xform& newCamera,
                              double& newScale, const boost::optional<double>& aspect) const;
    // A preset; false outside 0 to 7.
    virtual bool ChangeViewDirection(EViewDirection direction);
    // Model x and y along the eye-space directions a and b.
    bool ChangeViewDirection(const ON_3dVector& a, const ON_3dVector& b);
    // Animates to the given camera, scale and view angle; true.
    bool ChangeViewDirection(const ON_Xform& camera, double scale, double viewAngle);

    // ---- Drawing and picking ----------------------------------------------------
    // The elements drawn in the rectangle (client pixels) that the filter
    // admits, in drawing order; out's old contents are discarded. Never throws.
    virtual bool PickElements(const CRect& rect, VycPickFilter* filter, std::vector<VyvSelectionInfo>& out,
                              bool onlyFront, bool forceGLSelect);
    virtual void DrawSelectedElement(const VyvSelectionInfo& info, const ON_Color& color,
                                     VyvRenderingContext* context, bool wholeBody, bool depthTest) const;
    // One picture into the target (the window without one); throws what
    // DrawImpl throws.
    bool DrawFBO(CDC* dc, VyvRenderingContext* context, const CRect& viewport, const std::array<vector4, 4>& colors,
                 const VyvRenderingContext::FBO* target, bool drawHUD) const;
    bool IsDrawing() const { return m_bDrawing; }

    // ---- GL life cycle, locks and pictures --------------------------------------
    void OnInitialUpdate() override;
    BOOL DestroyWindow() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnDraw(CDC* dc) override;
    // Only before OnInitialUpdate: share the master's GL resources and drawer.
    void ShareGLResource(VyvView* master);
    static void SetFBOUsePolicy(FBOUsePolicy policy) { s_nFBOUsePolicy = policy; }
    static bool IsFBOUsed() { return s_bFBOUsed; }
    // Locks nest; the first freezes the picture (true), the last unlock
    // (true) repaints; a view not updated yet freezes nothing. An unlock
    // without a lock does nothing (false). Every view is in the registry of
    // VyvAllViewLocker from its construction to its destruction, so an
    // all-view lock reaches it.
    bool LockScreen() override;
    bool UnlockScreen() override;
    bool IsScreenLocked() const { return m_nLockCount > 0; }
    // A picture of the view at any size (empty without frame buffer objects).
    std::shared_ptr<CImage> DrawBitmap(const CSize& size, char samples, const std::array<vector4, 4>& colors,
                                       bool drawHUD);
    // A picture of what the window shows (32-bit, upright).
    std::shared_ptr<CImage> ExportBitmap();

    // ---- Messages (public handlers, as the message map calls them) -----------
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDblClk(UINT flags, CPoint point) override;
    void OnMButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
    void OnTimer(UINT_PTR id) override;

protected:
    VyvView();

    virtual bool OnCalcModelBoundingBox(ON_BoundingBox& box) const;
    virtual bool OnCalcViewVolumeBoundingBox(ON_BoundingBox& box) const;
    virtual bool OnCalcViewport(CRect& rect, CBitmap* bitmap) const;
    virtual void OnAdjustNearFar(double& zNear, double& zFar) const;
    virtual bool OnCalcProjectionParams(const ON_Xform& camera, double& left, double& right, double& bottom,
                                        double& top, double& zNear, double& zFar, const CRect& viewport) const;
    virtual bool OnCalcProjectionMatrix(const ON_Xform& camera, ON_Xform& projection, const CRect& viewport) const;
    virtual bool OnRotate3D(const CPoint& from, const CPoint& to);
    virtual bool OnRollX(const CPoint& from, const CPoint& to);
    virtual bool OnRollY(const CPoint& from, const CPoint& to);
    virtual bool OnRollZ(const CPoint& from, const CPoint& to);
    virtual bool OnPan(const CPoint& from, const CPoint& to);
    virtual bool OnZoomByMouseMove(const CPoint& from, const CPoint& to);
    virtual bool OnZoomByMouseWheel(short delta);
    virtual bool OnZoom(double factor);
    virtual bool OnChangeViewAngleByMouseMove(const CPoint& from, const CPoint& to);
    virtual bool OnDrawTool(VyvRenderingContext* context) const;
    virtual bool OnDrawWidget(VyvRenderingContext* context) const;
    virtual bool OnDrawFocusPoint(VyvRenderingContext* context, const ON_3dPoint& point) const;
    virtual bool OnDrawAxis(VyvRenderingContext* context) const;
    virtual bool OnDrawHUD(VyvRenderingContext* context) const;
    virtual void OnCameraChanged(const ON_Xform* oldCamera, const double* oldScale, const double* oldViewAngle);
    virtual VyvModelDrawer* OnCreateModelDrawer();
    virtual boost::intrusive_ptr<VymModel> OnGetModel() const;
    virtual void OnChangeTrackMode(const CPoint& point);
    virtual void OnChangeCursor();
    virtual void OnPreDrawModel(VyvRenderingContext* context, VyvPickOperation* pick) const;
    virtual void OnDrawModel(VyvRenderingContext* context, VyvPickOperation* pick) const;
    virtual void OnPostDrawModel(VyvRenderingContext* context, VyvPickOperation* pick) const;
    virtual void OnDrawSymbolModel(VyvRenderingContext* context, VyvPickOperation* pick) const;
    virtual boost::intrusive_ptr<VymModel> OnCreateSymbolModel() const;
    virtual VyvModelDrawer* OnCreateSymbolModelDrawer();
    virtual VyvRenderingContext* OnCreateRenderingContext(bool bitmapMode, int samples);
    virtual VyvWidgetHolder* OnCreateWidgetHolder();
    // The drawing pipeline: one complete picture into the target or window.
    virtual bool DrawImpl(CDC* dc, VyvRenderingContext* context, const CRect& viewport,
                          const std::array<vector4, 4>& colors, const VyvRenderingContext::FBO* target,
                          bool drawHUD) const;
    virtual bool OnIsDrawTarget(VymModel* model) const;
    virtual bool OnIsSymbolDrawTarget(VymModel* model) const;

    // The pivot of rotations and zoom in model space.
    ON_3dPoint GetPivot() const;
    // The model box, or the box from (-1, -1, -1) to (1, 1, 1).
    ON_BoundingBox GetModelBoxOrDefault() const;
    // ... grown by the screen-Z boxes of the symbol model's visible shapes.
    ON_BoundingBox GrowByScreenZBoxes(ON_BoundingBox box) const;

    VyvRenderingContext* m_pWindowRenderingContext = nullptr;
    std::shared_ptr<VyvModelDrawer> m_modelDrawer;
    std::optional<ON_3dPoint> m_focusPoint;
    double m_dViewAngle = 30.0;
    double m_dScale = 1.0;
    bool m_bPerspectiveMode = false;
    double m_dScreenZ = 0.0;
    boost::intrusive_ptr<VymModel> m_symbolModel;
    std::shared_ptr<VyvModelDrawer> m_symbolModelDrawer;
    std::shared_ptr<VycTool> m_currentTool;
    std::uint64_t m_nAnimateTime = 500;
    bool m_bInvalidatePending = false;
    mutable bool m_bShowFocusPointOnce = false;
    mutable bool m_bDrawing = false;
    int m_nLockCount = 0;
    VyvLockImageFBO* m_pLockImage = nullptr;
    CPoint m_lastMousePoint;
    bool m_bViewTrackingEnabled = true;
    bool m_bTracking = false;
    bool m_bViewTracked = false;
    int m_nTrackMode = 0;
    std::shared_ptr<VyvWidgetHolder> m_widgetHolder;
    std::weak_ptr<VyvWidget> m_captureWidget;
    std::array<vector4, 4> m_bgColors;
    int m_nSamples = 0;
    ON_Xform m_camera;
    VyvView* m_pMaster;
    std::array<std::shared_ptr<VyvPickOperation>, 4> m_pickOperations;
    mutable std::shared_ptr<FBOCache> m_modelLayerCache;
    std::shared_ptr<CImage> m_lockPicture;
    mutable std::wstring m_debugText;
    mutable std::wstring m_errorText;
    bool m_bShowAxis = true;

    static FBOUsePolicy s_nFBOUsePolicy;
    static bool s_bFBOUsed;

private:
    // Deletes the model layer cache's frame buffer (making the context
    // current for it unless it is) and drops the cache.
    void DropModelLayerCache(VyvRenderingContext* context, bool contextCurrent) const;
    void DrawLockPicture(CDC* dc) const;
    void OnKeyEvent();
    void Animate(const ON_Xform& from, double fromScale, double fromViewAngle, const ON_Xform& to, double toScale,
                 double toViewAngle);
};

} // namespace Vy
