// VyvView: the 3-D view, as far as commands and tools use it.
//
// What works: the current tool (SetCurrentTool ends the old tool, installs
// the new one and invalidates the view) and the focus point (stored only; the
// view is not redrawn). The view holds its tool by shared pointer.
//
// GetModel gives the model the view shows: OnGetModel, by default the model
// of the view's document when that is a VywDocument (GetVywDocument), null
// otherwise.
//
// The view's picking, camera, widgets and drawing belong to the view layer,
// which is not built yet: PickElements, GetProjector, DrawSelectedElement,
// GetModelDrawer, AddWidget, RemoveWidget, DrawImpl (so DrawFBO) and OnDraw
// throw std::logic_error naming the member until they are. They are virtual
// so that the layer that builds them (and test views) can provide them. The
// window rendering context and the perspective mode are plain members that
// the view's GL life cycle and camera will set (null and false until then).
// The view forwards no input to its tool yet. User-interface thread only.
#pragma once

#include "core/model/VymIntrusivePtr.h"
#include "core/render/VyvRenderingContext.h"
#include "platform/win32/AtlTypes.h"
#include "platform/mfc/CView.h"
#include "platform/opennurbs/ON_Point.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class ON_Color;
class ON_Xform;

namespace Vy {

class VycPickFilter;
class VycTool;
class VyvModelDrawer;
class VyvSelectionInfo;
class VyvWidget;
class VywDocument;
struct vector4;

class VyvView : public CView
{
    DECLARE_DYNAMIC(VyvView)

public:
    ~VyvView() override;

    boost::intrusive_ptr<VymModel> GetModel() const { return OnGetModel(); }
    // The view's document when it is a VywDocument, else null.
    VywDocument* GetVywDocument() const;

    std::shared_ptr<VycTool> GetCurrentTool() const { return m_currentTool; }
    // OnEndTool of the old tool (when there is one), then the new tool (may be
    // empty) is stored, given this view and told OnBeginTool; the whole view
    // is invalidated with erasing.
    void SetCurrentTool(std::shared_ptr<VycTool> tool);

    // Whether a focus point is set; copies it out when point is not null.
    bool IsSetFocusPoint(ON_3dPoint* point = nullptr) const;
    void SetFocusPoint(const ON_3dPoint& point);
    void ClearFocusPoint();

    // The elements drawn in the rectangle (window pixels) that the filter
    // admits (front only: only what is in front).
    virtual bool PickElements(const CRect& rect, VycPickFilter* filter, std::vector<VyvSelectionInfo>& results,
                              bool frontOnly, bool forceGLSelect);
    // The current model-view and projection matrices and clip distances
    // (viewport: null for the view's own).
    virtual void GetProjector(ON_Xform& modelView, ON_Xform& projection, double& zNear, double& zFar,
                              const CRect* viewport = nullptr) const;
    virtual void DrawSelectedElement(const VyvSelectionInfo& element, const ON_Color& color,
                                     VyvRenderingContext* context, bool drawBody, bool depthTest) const;
    virtual VyvModelDrawer* GetModelDrawer();

    // Adds the widget to / removes it from the view's widgets (whose 3-D boxes
    // take part in the view's scene box).
    virtual void AddWidget(std::shared_ptr<VyvWidget> widget);
    virtual void RemoveWidget(std::shared_ptr<VyvWidget> widget);

    // The context that draws into the view's window (not owned by callers);
    // null until the view's GL life cycle makes it.
    VyvRenderingContext* GetWindowRenderingContext() const { return m_pWindowRenderingContext; }
    bool IsPerspectiveMode() const { return m_bPerspectiveMode; }
    // Marks a repaint as pending, so that many requests in a row cost one
    // repaint (the view's repaint timer performs it).
    void InvalidateEX() { m_bInvalidatePending = true; }
    bool IsInvalidatePending() const { return m_bInvalidatePending; }

    // One complete picture of the view into the target frame buffer object
    // (the window without one), through DrawImpl; its exceptions pass on.
    bool DrawFBO(CDC* dc, VyvRenderingContext* context, const CRect& viewport, const std::array<vector4, 4>& colors,
                 const VyvRenderingContext::FBO* target, bool drawHUD) const;

    void OnDraw(CDC* pDC) override;

protected:
    VyvView();

    virtual boost::intrusive_ptr<VymModel> OnGetModel() const;

    // The drawing pipeline: a frame on the context (BeginDraw / EndDraw)
    // that draws the view into the target, or into the window.
    virtual bool DrawImpl(CDC* dc, VyvRenderingContext* context, const CRect& viewport,
                          const std::array<vector4, 4>& colors, const VyvRenderingContext::FBO* target,
                          bool drawHUD) const;

    VyvRenderingContext* m_pWindowRenderingContext = nullptr;
    bool m_bPerspectiveMode = false;
    bool m_bInvalidatePending = false;

private:
    std::shared_ptr<VycTool> m_currentTool;
    std::optional<ON_3dPoint> m_focusPoint;
};

} // namespace Vy
