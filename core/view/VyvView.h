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
// The view's picking, camera and drawing belong to the view and rendering
// layers, which are not built yet: PickElements, GetProjector,
// DrawSelectedElement, GetModelDrawer, GetWindowRenderingContext and OnDraw
// throw std::logic_error
// naming the member until they are. They are virtual so that the layer that
// builds them (and test views) can provide them. The view forwards no input
// to its tool yet. User-interface thread only.
#pragma once

#include "core/model/VymIntrusivePtr.h"
#include "platform/win32/AtlTypes.h"
#include "platform/mfc/CView.h"
#include "platform/opennurbs/ON_Point.h"

#include <memory>
#include <optional>
#include <vector>

class ON_Color;
class ON_Xform;

namespace Vy {

class VycPickFilter;
class VycTool;
class VyvModelDrawer;
class VyvRenderingContext;
class VyvSelectionInfo;
class VywDocument;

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
    // The context that draws into the view's window.
    virtual VyvRenderingContext* GetWindowRenderingContext() const;

    void OnDraw(CDC* pDC) override;

protected:
    VyvView();

    virtual boost::intrusive_ptr<VymModel> OnGetModel() const;

private:
    std::shared_ptr<VycTool> m_currentTool;
    std::optional<ON_3dPoint> m_focusPoint;
};

} // namespace Vy
