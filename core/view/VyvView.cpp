// The view as a class: construction, camera state, bounding boxes and the
// projection. Input is in VyvViewInput.cpp, fitting and animation in
// VyvViewFit.cpp, drawing and the GL life cycle in VyvViewDraw.cpp, picking
// in VyvViewPick.cpp.
#include "core/view/VyvView.h"

#include "core/view/VycTool.h"
#include "core/document/VywDocument.h"
#include "core/geometry/Box3D.h"
#include "core/geometry/TransformBuilders.h"
#include "core/model/VyaVisitor.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymShape.h"
#include "core/view/VyvViewCamera.h"
#include "core/view/VyvViewMargin.h"
#include "core/view/VyvWidgetHolder.h"
#include "platform/mfc/CBitmap.h"
#include "platform/opennurbs/ON_BoundingBox.h"

#include <algorithm>
#include <cmath>

namespace Vy {

IMPLEMENT_DYNAMIC(VyvView, CView)

VyvView::FBOUsePolicy VyvView::s_nFBOUsePolicy = VyvView::FBO_USE_IF_AVAILABLE;
bool VyvView::s_bFBOUsed = false;

namespace {

// Grows a box by the screen-Z boxes of the visible shapes under visible
// instances of a model.
class BoundingBoxCalculatorForScreenZ : public VyaVisitor
{
public:
    // The box is held by reference and grown in place, so it must outlive the traversal; what it
    // holds at the start stays part of the result.
    BoundingBoxCalculatorForScreenZ(const VyvView* view, ON_BoundingBox& box) : m_pView(view), m_box(box) {}

    // The result says whether to go on below the object: a hidden instance cuts off everything
    // under it, while an object that is neither instance nor shape is passed through.
    bool Visit(boost::intrusive_ptr<VymObject> object) override
    {
        if (auto* instance = dynamic_cast<VymInstance*>(object.get()))
            return instance->IsVisible();
        if (auto* shape = dynamic_cast<VymShape*>(object.get())) {
            ON_BoundingBox box;
            if (shape->IsVisible() && shape->CalcBoundingBoxForCalcScreenZ(box, m_pView))
                m_box.Union(box);
            return false;
        }
        return true;
    }
    void PostVisit(boost::intrusive_ptr<VymObject>) override {}

private:
    const VyvView* m_pView;
    ON_BoundingBox& m_box;
};

const ON_BoundingBox kDefaultBox(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));

} // namespace

VyvView::VyvView()
    : m_bgColors{vector4(0.9f, 0.9f, 0.9f, 1.0f), vector4(0.7f, 0.7f, 0.7f, 1.0f), vector4(0.7f, 0.7f, 0.7f, 1.0f),
                 vector4(0.5f, 0.5f, 0.5f, 1.0f)},
      m_camera(ON_Xform::IdentityTransformation), m_pMaster(this)
{
    RegisterViewScreen(this);
}

// The old tool ends while it is still the current one, and the new tool has its view before
// OnBeginTool, so both calls can rely on the view.
void VyvView::SetCurrentTool(std::shared_ptr<VycTool> tool)
{
    if (m_currentTool)
        m_currentTool->OnEndTool();
    m_currentTool = std::move(tool);
    if (m_currentTool) {
        m_currentTool->SetView(this);
        m_currentTool->OnBeginTool();
    }
    InvalidateRect(nullptr, TRUE);
}

void VyvView::AddWidget(std::shared_ptr<VyvWidget> widget)
{
    if (m_widgetHolder)
        m_widgetHolder->AddWidget(std::move(widget));
}

void VyvView::RemoveWidget(std::shared_ptr<VyvWidget> widget)
{
    if (m_widgetHolder)
        m_widgetHolder->RemoveWidget(std::move(widget));
}

void VyvView::SetCaptureWidget(std::shared_ptr<VyvWidget> widget)
{
    m_captureWidget = widget;
    SetCapture();
}

void VyvView::ReleaseCaptureWidget()
{
    // The widget is forgotten first because ReleaseCapture can send a message at once, which must
    // no longer find it.
    m_captureWidget.reset();
    ::ReleaseCapture();
}

void VyvView::SetModelViewMatrix(const ON_Xform& camera)
{
    // The old value is copied before it is overwritten. OnCameraChanged gets a pointer to this
    // local, valid only during the call, and null for the two values that did not change; SetScale
    // and SetViewAngle work the same way.
    const ON_Xform old = m_camera;
    m_camera = camera;
    OnCameraChanged(&old, nullptr, nullptr);
}

void VyvView::SetScale(double scale)
{
    const double old = m_dScale;
    m_dScale = scale;
    OnCameraChanged(nullptr, &old, nullptr);
}

void VyvView::SetViewAngle(double angle)
{
    const double old = m_dViewAngle;
    m_dViewAngle = angle;
    OnCameraChanged(nullptr, nullptr, &old);
}

void VyvView::SetPerspectiveMode(bool perspective, bool fit)
{
    if (perspective == m_bPerspectiveMode)
        return;
    m_bPerspectiveMode = perspective;
    if (!fit)
        return;
    // An animate time of 0 makes this fit immediate; the saved time is put back for later
    // animations. The margin of 0.03 grows the box by 3% of its extent.
    const std::uint64_t saved = m_nAnimateTime;
    m_nAnimateTime = 0;
    Fit(true, 0.03, boost::none);
    m_nAnimateTime = saved;
}

void VyvView::SetFocusPoint(const ON_3dPoint& point) { m_focusPoint = point; }

void VyvView::ClearFocusPoint() { m_focusPoint.reset(); }

bool VyvView::IsSetFocusPoint(ON_3dPoint* point) const
{
    if (!m_focusPoint)
        return false;
    if (point)
        *point = *m_focusPoint;
    return true;
}

ON_3dPoint VyvView::GetPivot() const
{
    if (m_focusPoint)
        return *m_focusPoint;
    // Takes the point at screen Z on the eye's axis back to model space. With a camera that only
    // moves the model by -10 in z and a screen Z of -10, this is the model origin.
    return m_camera.Inverse() * ON_3dPoint(0, 0, m_dScreenZ);
}

ON_BoundingBox VyvView::GetModelBoxOrDefault() const
{
    ON_BoundingBox box;
    return OnCalcModelBoundingBox(box) ? box : kDefaultBox;
}

// The box is a by-value copy that the visitor grows through its reference, so the caller's box
// stays unchanged.
ON_BoundingBox VyvView::GrowByScreenZBoxes(ON_BoundingBox box) const
{
    if (m_symbolModel) {
        BoundingBoxCalculatorForScreenZ calculator(this, box);
        m_symbolModel->Traverse(calculator);
    }
    return box;
}

void VyvView::ReCalcScreenZ()
{
    const ON_BoundingBox box = GrowByScreenZBoxes(GetModelBoxOrDefault());
    const Box3D eyeBox = TransformBox(m_camera, Box3D(box));
    // The eye looks along -z, so a model in front has a negative screen Z: eye depths from -12 to
    // -8 give -10.
    m_dScreenZ = 0.5 * (eyeBox.Lower().z + eyeBox.Upper().z);
}

VywDocument* VyvView::GetVywDocument() const
{
    CDocument* document = GetDocument();
    if (!document || !document->IsKindOf(RUNTIME_CLASS(VywDocument)))
        return nullptr;
    return static_cast<VywDocument*>(document);
}

boost::intrusive_ptr<VymModel> VyvView::OnGetModel() const
{
    VywDocument* document = GetVywDocument();
    return document ? document->GetVymModel() : nullptr;
}

VyvModelDrawer* VyvView::GetModelDrawer() { return m_modelDrawer.get(); }

// Null is refused first; otherwise it would match a view that has no model.
bool VyvView::OnIsDrawTarget(VymModel* model) const { return model && model == GetModel().get(); }

bool VyvView::OnIsSymbolDrawTarget(VymModel* model) const { return model && model == m_symbolModel.get(); }

void VyvView::OnCameraChanged(const ON_Xform*, const double*, const double*) {}

// The first part found replaces the caller's contents and later ones are united with it; on false
// the box is untouched. Without a model the result is false even if widgets or the tool have
// boxes. The tool comes last because it is given the box gathered so far.
bool VyvView::OnCalcModelBoundingBox(ON_BoundingBox& box) const
{
    boost::intrusive_ptr<VymModel> model = GetModel();
    if (!model)
        return false;
    bool any = false;
    const auto unite = [&](const ON_BoundingBox& part) {
        if (any)
            box.Union(part);
        else
            box = part;
        any = true;
    };
    ON_BoundingBox part;
    if (model->GetBoundingBox(part, true, true))
        unite(part);
    // The box is reset inside the call so that nothing of the model's own box carries over.
    if (m_symbolModel && m_symbolModel->GetBoundingBox(part = ON_BoundingBox(), true, true))
        unite(part);
    if (m_widgetHolder) {
        ON_BoundingBox widgets;
        if (m_widgetHolder->Get3DBox(widgets))
            unite(widgets);
    }
    if (m_currentTool) {
        ON_BoundingBox toolBox;
        if (m_currentTool->OnCalcBoundingBox(any ? box : ON_BoundingBox(), toolBox))
            unite(toolBox);
    }
    return any;
}

bool VyvView::OnCalcViewVolumeBoundingBox(ON_BoundingBox& box) const { return OnCalcModelBoundingBox(box); }

bool VyvView::OnCalcViewport(CRect& rect, CBitmap* bitmap) const
{
    GetClientRect(&rect);
    if (!bitmap)
        return true;
    BITMAP info{};
    if (!bitmap->GetBitmap(&info))
        return false;
    rect = CRect(0, 0, info.bmWidth, info.bmHeight);
    return true;
}

void VyvView::OnAdjustNearFar(double& zNear, double& zFar) const
{
    // A perspective near plane must lie in front of the eye, but a model around the eye gives a
    // negative zNear. The negated comparisons also replace a NaN, which a plain "less than" would
    // let through.
    const double least = MarginForExtent(0.01, zFar);
    if (!(zNear > least))
        zNear = least;
    if (!(zFar > zNear + least))
        zFar = zNear + least;
}

bool VyvView::OnCalcProjectionParams(const ON_Xform& camera, double& left, double& right, double& bottom,
                                     double& top, double& zNear, double& zFar, const CRect& viewport) const
{
    const int width = viewport.Width();
    const int height = viewport.Height();
    if (width == 0 || height == 0)
        return false;
    ON_BoundingBox volume;
    if (!OnCalcViewVolumeBoundingBox(volume))
        volume = kDefaultBox;
    Box3D box = TransformBox(camera, Box3D(GrowByScreenZBoxes(volume)));
    const ON_3dVector extent = box.Upper() - box.Lower();
    // This margin comes from the largest extent, so a flat model of 100 by 50 by 0 still gets some
    // depth between near and far.
    box.Expand(MarginForExtent(0.001, std::max({extent.x, extent.y, extent.z})));
    box.Expand(0.001 * (box.Upper().x - box.Lower().x), 0.001 * (box.Upper().y - box.Lower().y),
               0.001 * (box.Upper().z - box.Lower().z));
    // Distances along the line of sight are negated eye z, so the upper z gives the near plane: z
    // from -12 to -8 gives near 8 and far 12.
    zNear = -box.Upper().z;
    zFar = -box.Lower().z;
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    if (m_bPerspectiveMode) {
        OnAdjustNearFar(zNear, zFar);
        // Half the vertical angle gives the half height at the near plane: 30 degrees, near 10 and
        // aspect 2 give top 2.68 and right 5.36.
        const double h = std::tan(m_dViewAngle * ON_PI / 180.0 * 0.5);
        left = -h * zNear * aspect;
        right = h * zNear * aspect;
        bottom = -h * zNear;
        top = h * zNear;
    } else {
        // The scale alone sets the height: scale 2 in an 800 by 400 viewport gives -0.5 to 0.5
        // vertically and -1 to 1 horizontally. Here zNear may stay negative.
        left = -aspect / m_dScale;
        right = aspect / m_dScale;
        bottom = -1.0 / m_dScale;
        top = 1.0 / m_dScale;
    }
    // A view angle or scale of 0, NaN or infinity opens no view: its
    // matrices would be infinities and NaNs that draw and pick nothing.
    const bool finite = std::isfinite(left) && std::isfinite(right) && std::isfinite(bottom) &&
                        std::isfinite(top) && std::isfinite(zNear) && std::isfinite(zFar);
    // Equal opposite planes would make the projection matrix divide by zero.
    return finite && left != right && bottom != top && zNear != zFar;
}

bool VyvView::OnCalcProjectionMatrix(const ON_Xform& camera, ON_Xform& projection, const CRect& viewport) const
{
    double l, r, b, t, n, f;
    if (!OnCalcProjectionParams(camera, l, r, b, t, n, f, viewport))
        return false;
    projection = m_bPerspectiveMode ? FrustumMatrix(l, r, b, t, n, f) : OrthoMatrix(l, r, b, t, n, f);
    return true;
}

bool VyvView::GetProjector(ON_Xform& modelView, ON_Xform& projection, double& zNear, double& zFar,
                           const CRect* viewport) const
{
    modelView = m_camera;
    CRect rect;
    if (viewport)
        rect = *viewport;
    else if (!OnCalcViewport(rect, nullptr))
        return false;
    double l, r, b, t;
    if (!OnCalcProjectionParams(m_camera, l, r, b, t, zNear, zFar, rect))
        return false;
    if (m_bPerspectiveMode) {
        projection = FrustumMatrix(l, r, b, t, zNear, zFar);
        return true;
    }
    if (zNear < 0.0) {
        // Move the eye back so that the nearest point lies just in front of it.
        const double shift = 0.001 - zNear;
        // Moving the eye along its axis leaves an orthographic picture unchanged. Near -5 and far
        // 7 give a shift of 5.001, hence near 0.001 and far 12.001. The returned modelView then
        // differs from m_camera and belongs with this projection only.
        modelView[2][3] -= shift;
        zFar += shift;
        zNear = 0.001;
    }
    projection = OrthoMatrix(l, r, b, t, zNear, zFar);
    return true;
}

} // namespace Vy
