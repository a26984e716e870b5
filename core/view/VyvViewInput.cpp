// The view's input: routing to the capture widget, the widget holder and the
// tool; camera drags, wheel zoom, cursors and the deferred repaint.
#include "core/view/VyvView.h"

#include "core/base/LibraryEntry.h"
#include "core/view/VycTool.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/geometry/TransformBuilders.h"
#include "core/view/VyvViewCamera.h"
#include "core/view/VyvWidgetHolder.h"
#include "platform/mfc/AfxModuleState.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/win32/WinUser.h"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {

constexpr UINT_PTR kRepaintTimer = 1;

// Track modes of camera drags.
enum TrackMode : int {
    TRACK_NONE = 0,
    TRACK_PAN = 1,
    TRACK_ZOOM = 2,
    TRACK_ROTATE = 4,
    TRACK_ROLL_X = 5,
    TRACK_ROLL_Y = 6,
    TRACK_ROLL_Z = 7,
    TRACK_VIEW_ANGLE = 8,
};

// Cursor resources of the core library, by track mode (0: none).
UINT CursorOfTrackMode(int mode)
{
    switch (mode) {
    case TRACK_PAN: return 7020;
    case TRACK_ZOOM: return 7022;
    case TRACK_ROTATE: return 7021;
    case TRACK_ROLL_X: return 7001;
    case TRACK_ROLL_Y: return 7002;
    case TRACK_ROLL_Z: return 7003;
    case TRACK_VIEW_ANGLE: return 7004;
    default: return 0;
    }
}

bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

} // namespace

// ---- Routing ---------------------------------------------------------------------

// The chain of every button, wheel, key and cursor message: a live capture
// widget takes it whatever it answers; else the root holder, then the tool.
// True when one of them handled it.
#define VY_ROUTE_INPUT(Call)                                                                                      \
    do {                                                                                                          \
        if (std::shared_ptr<VyvWidget> capture = m_captureWidget.lock()) {                                        \
            capture->Call;                                                                                        \
            return true;                                                                                          \
        }                                                                                                         \
        if (std::shared_ptr<VyvWidgetHolder> holder = m_widgetHolder; holder && holder->Call)                    \
            return true;                                                                                          \
        if (std::shared_ptr<VycTool> tool = m_currentTool; tool && tool->Call)                                   \
            return true;                                                                                          \
        return false;                                                                                             \
    } while (false)

BOOL VyvView::OnEraseBkgnd(CDC*) { return TRUE; }

void VyvView::OnLButtonDown(UINT flags, CPoint point)
{
    [&] { VY_ROUTE_INPUT(OnLButtonDown(flags, point)); }();
}

void VyvView::OnLButtonUp(UINT flags, CPoint point)
{
    const bool handled = [&] { VY_ROUTE_INPUT(OnLButtonUp(flags, point)); }();
    if (!handled) {
        CView::OnLButtonUp(flags, point);
        InvalidateRect(nullptr, TRUE);
    }
}

void VyvView::OnLButtonDblClk(UINT flags, CPoint point)
{
    [&] { VY_ROUTE_INPUT(OnLButtonDblClk(flags, point)); }();
}

void VyvView::OnRButtonDown(UINT flags, CPoint point)
{
    const bool handled = [&] { VY_ROUTE_INPUT(OnRButtonDown(flags, point)); }();
    if (handled || !m_bViewTrackingEnabled)
        return;
    m_bTracking = true;
    m_lastMousePoint = point;
    SetCapture();
    OnChangeCursor();
}

void VyvView::OnRButtonUp(UINT flags, CPoint point)
{
    const bool handled = [&] { VY_ROUTE_INPUT(OnRButtonUp(flags, point)); }();
    if (handled || !m_bViewTrackingEnabled)
        return;
    m_bTracking = false;
    m_bViewTracked = false;
    ::ReleaseCapture();
    OnChangeCursor();
}

void VyvView::OnRButtonDblClk(UINT flags, CPoint point)
{
    [&] { VY_ROUTE_INPUT(OnRButtonDblClk(flags, point)); }();
}

void VyvView::OnMButtonDown(UINT, CPoint point)
{
    if (!m_bViewTrackingEnabled)
        return;
    m_nTrackMode = TRACK_PAN;
    m_bTracking = true;
    m_lastMousePoint = point;
    SetCapture();
    OnChangeCursor();
}

void VyvView::OnMButtonUp(UINT, CPoint)
{
    if (!m_bViewTrackingEnabled)
        return;
    m_bTracking = false;
    m_bViewTracked = false;
    ::ReleaseCapture();
    OnChangeCursor();
}

BOOL VyvView::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    if ([&] { VY_ROUTE_INPUT(OnMouseWheel(flags, delta, point)); }())
        return TRUE;
    OnZoomByMouseWheel(delta);
    CView::OnMouseWheel(flags, delta, point);
    return TRUE;
}

void VyvView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if ([&] { VY_ROUTE_INPUT(OnKeyDown(key, repeat, flags)); }())
        return;
    OnKeyEvent();
    CView::OnKeyDown(key, repeat, flags);
}

void VyvView::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    if ([&] { VY_ROUTE_INPUT(OnKeyUp(key, repeat, flags)); }())
        return;
    OnKeyEvent();
    CView::OnKeyUp(key, repeat, flags);
}

BOOL VyvView::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (![&] { VY_ROUTE_INPUT(OnSetCursor(window, hitTest, message)); }())
        OnChangeCursor();
    return TRUE;
}

#undef VY_ROUTE_INPUT

void VyvView::OnMouseMove(UINT flags, CPoint point)
{
    if (point == m_lastMousePoint)
        return;
    if (std::shared_ptr<VyvWidget> capture = m_captureWidget.lock()) {
        capture->OnMouseMove(flags, point);
        return;
    }
    OnChangeTrackMode(point);
    if (m_bTracking) {
        OnChangeCursor();
        const CPoint last = m_lastMousePoint;
        switch (m_nTrackMode) {
        case TRACK_PAN: OnPan(last, point); break;
        case TRACK_ZOOM: OnZoomByMouseMove(last, point); break;
        case TRACK_ROTATE: OnRotate3D(last, point); break;
        case TRACK_ROLL_X: OnRollX(last, point); break;
        case TRACK_ROLL_Y: OnRollY(last, point); break;
        case TRACK_ROLL_Z: OnRollZ(last, point); break;
        case TRACK_VIEW_ANGLE: OnChangeViewAngleByMouseMove(last, point); break;
        default: break;
        }
        m_bViewTracked = true;
        m_lastMousePoint = point;
        return;
    }
    if (m_widgetHolder && m_widgetHolder->OnMouseMove(flags, point))
        return;
    if (m_currentTool)
        m_currentTool->OnMouseMove(flags, point);
}

void VyvView::OnTimer(UINT_PTR id)
{
    if (id == kRepaintTimer && m_bInvalidatePending) {
        InvalidateRect(nullptr, TRUE);
        m_bInvalidatePending = false;
    }
    CView::OnTimer(id);
}

void VyvView::EnableViewTracking(bool enable)
{
    m_bViewTrackingEnabled = enable;
    if (!enable && m_bTracking) {
        m_bTracking = false;
        m_bViewTracked = false;
        ::ReleaseCapture();
        OnChangeCursor();
    }
}

// ---- Track mode and cursor ----------------------------------------------------------

void VyvView::OnChangeTrackMode(const CPoint& point)
{
    if (KeyDown(VK_SHIFT) || KeyDown(VK_MBUTTON)) {
        m_nTrackMode = TRACK_PAN;
        return;
    }
    if (KeyDown(VK_CONTROL)) {
        m_nTrackMode = TRACK_ZOOM;
        return;
    }
    if (m_bTracking && m_nTrackMode >= 3)
        return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    const int column = point.x < w / 3 ? 0 : (point.x > w * 2 / 3 ? 2 : 1);
    const int row = point.y < h / 3 ? 0 : (point.y > h * 2 / 3 ? 2 : 1);
    static constexpr int kGrid[3][3] = {{TRACK_ROLL_Z, TRACK_ROLL_X, TRACK_ROLL_Z},
                                        {TRACK_ROLL_Y, TRACK_ROTATE, TRACK_ROLL_Y},
                                        {TRACK_ROLL_Z, TRACK_ROLL_X, TRACK_ROLL_Z}};
    m_nTrackMode = kGrid[row][column];
}

void VyvView::OnKeyEvent()
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CRect window;
    GetWindowRect(&window);
    const bool inside = window.PtInRect(cursor);
    ScreenToClient(&cursor);
    OnChangeTrackMode(cursor);
    if (inside)
        OnChangeCursor();
}

void VyvView::OnChangeCursor()
{
    const UINT resource = m_bTracking ? CursorOfTrackMode(m_nTrackMode) : 0;
    HCURSOR cursor = nullptr;
    if (resource) {
        ResourceHandleSwapper swap(GetVyrenneCoreInstanceHandle());
        cursor = ::LoadCursor(AfxGetResourceHandle(), resource);
    } else {
        cursor = ::LoadCursor(nullptr, IDC_ARROW);
    }
    ::SetCursor(cursor);
    InvalidateRect(nullptr, TRUE);
}

// ---- Camera drags -------------------------------------------------------------------

bool VyvView::OnPan(const CPoint& last, const CPoint& current)
{
    CRect viewport;
    if (!OnCalcViewport(viewport, nullptr) || viewport.Width() == 0 || viewport.Height() == 0)
        return false;
    const double width = viewport.Width();
    const double height = viewport.Height();
    ON_3dVector t;
    quaternion q;
    DecomposeMatrixTranslateAfterRotate(m_camera, t, q);
    const double dx = current.x - last.x;
    const double dy = current.y - last.y;
    const double aspect = width / height;
    // The visible height of the plane being moved: in perspective the plane
    // through the pivot (the model origin may lie behind the eye).
    double visibleHeight = 2.0 / m_dScale;
    if (m_bPerspectiveMode) {
        const double depth = (m_camera * GetPivot()).z;
        visibleHeight = std::tan(m_dViewAngle * ON_PI / 180.0 * 0.5) * depth * -2.0;
    }
    t.x += visibleHeight * aspect * dx / width;
    t.y -= visibleHeight * dy / height;
    const ON_Xform old = m_camera;
    ComposeMatrixTranslateAfterRotate(t, q, m_camera);
    OnCameraChanged(&old, nullptr, nullptr);
    InvalidateRect(nullptr, TRUE);
    return true;
}

bool VyvView::OnZoom(double factor)
{
    // A factor or a scale that a double cannot hold would leave a camera
    // that no later zoom gives back.
    if (!std::isfinite(factor) || std::fabs(factor) < 1e-12 || !std::isfinite(m_dScale * factor))
        return false;
    double lowest = 0.1;
    ON_BoundingBox box;
    if (OnCalcModelBoundingBox(box)) {
        const double diagonal = (box.m_max - box.m_min).Length();
        if (diagonal != 0.0)
            lowest = 0.1 / diagonal;
    }
    const double oldScale = m_dScale;
    m_dScale *= factor;
    if (!(m_dScale > lowest))
        m_dScale = lowest;
    const ON_3dPoint eye = m_camera.Inverse() * ON_3dPoint(0, 0, 0);
    const ON_3dPoint pivot = GetPivot();
    const ON_3dPoint newEye = pivot + (eye - pivot) / factor;
    ON_Xform move;
    move.Translation(eye - newEye);
    const ON_Xform old = m_camera;
    m_camera = m_camera * move;
    // The screen Z is the eye depth of the model's centre: the eye came
    // nearer to everything by the same amount. Left as it was, the next
    // zoom's pivot would lie beyond the model (the eye passing through it
    // after a few notches), a pan would move another plane than the model's
    // with the mouse, and the opposite notches would not give the camera back.
    m_dScreenZ += (m_camera * pivot).z - (old * pivot).z;
    OnCameraChanged(&old, &oldScale, nullptr);
    InvalidateRect(nullptr, TRUE);
    return true;
}

bool VyvView::OnZoomByMouseWheel(short delta)
{
    const bool zoomed = OnZoom(std::pow(2.0, delta / 600.0));
    m_bShowFocusPointOnce = true;
    return zoomed;
}

bool VyvView::OnZoomByMouseMove(const CPoint& last, const CPoint& current)
{
    CRect client;
    GetClientRect(&client);
    if (client.Width() == 0 || client.Height() == 0)
        return false;
    // A millionfold at most per step: in a view a few pixels high one drag
    // asks for more than a double holds, or for a factor below the 1e-12
    // that OnZoom takes, and the opposite drag must give the step back (the
    // eye then returns to within about 1e-10 of its distance).
    const double decades = std::clamp(-static_cast<double>(current.y - last.y) / client.Height(), -6.0, 6.0);
    return OnZoom(std::pow(10.0, decades));
}

bool VyvView::OnRotate3D(const CPoint& last, const CPoint& current)
{
    CRect viewport;
    if (!OnCalcViewport(viewport, nullptr) || viewport.Width() == 0 || viewport.Height() == 0)
        return false;
    const ON_Xform inverse = m_camera.Inverse();
    const ON_3dPoint pivot = GetPivot();
    const double dx = current.x - last.x;
    const double dy = current.y - last.y;
    const double m = std::sin(dx * 2.0 * ON_PI / viewport.Width());
    const double o = std::sin(dy * -2.0 * ON_PI / viewport.Height());
    const double n = std::sqrt(std::max(0.0, 1.0 - m * m - o * o));
    ON_3dVector v(m, o, n);
    v.Unitize();
    const ON_Xform rotation = RotationBetween(inverse * ON_3dVector(0, 0, 1), inverse * v, pivot);
    const ON_Xform old = m_camera;
    m_camera = m_camera * rotation;
    OnCameraChanged(&old, nullptr, nullptr);
    InvalidateRect(nullptr, TRUE);
    return true;
}

bool VyvView::OnRollX(const CPoint& last, const CPoint& current)
{
    return OnRotate3D(last, CPoint(last.x, current.y));
}

bool VyvView::OnRollY(const CPoint& last, const CPoint& current)
{
    return OnRotate3D(last, CPoint(current.x, last.y));
}

bool VyvView::OnRollZ(const CPoint& last, const CPoint& current)
{
    CRect viewport;
    if (!OnCalcViewport(viewport, nullptr) || viewport.Width() == 0 || viewport.Height() == 0)
        return false;
    const ON_Xform inverse = m_camera.Inverse();
    const ON_3dPoint pivot = GetPivot();
    const CPoint c((viewport.left + viewport.right) / 2, (viewport.top + viewport.bottom) / 2);
    ON_3dVector a(last.x - c.x, last.y - c.y, 0.0);
    ON_3dVector b(current.x - c.x, current.y - c.y, 0.0);
    if (!a.Unitize() || !b.Unitize())
        return false;
    // The signed angle from b to a about the line of sight (screen y points
    // down, so this turns the model the way the cursor went round the centre).
    const double angle = std::atan2(b.x * a.y - b.y * a.x, b.x * a.x + b.y * a.y);
    ON_Xform rotation;
    rotation.Rotation(angle, inverse * ON_3dVector(0, 0, 1), pivot);
    const ON_Xform old = m_camera;
    m_camera = m_camera * rotation;
    OnCameraChanged(&old, nullptr, nullptr);
    InvalidateRect(nullptr, TRUE);
    return true;
}

bool VyvView::OnChangeViewAngleByMouseMove(const CPoint& last, const CPoint& current)
{
    CRect client;
    GetClientRect(&client);
    if (!m_bPerspectiveMode || client.Width() == 0 || client.Height() == 0)
        return false;
    const double oldAngle = m_dViewAngle;
    const double newAngle =
        std::clamp(m_dViewAngle + (current.y - last.y) * 90.0 / client.Height(), 0.01, 90.0);
    const double w = std::tan(oldAngle * 0.5 * ON_PI / 180.0);
    const double g = std::tan(newAngle * 0.5 * ON_PI / 180.0);
    ON_3dVector t;
    quaternion q;
    DecomposeMatrixTranslateAfterRotate(m_camera, t, q);
    t.z += w * m_dScreenZ / g - m_dScreenZ;
    m_dScreenZ = w * m_dScreenZ / g;
    m_dViewAngle = newAngle;
    const ON_Xform old = m_camera;
    ComposeMatrixTranslateAfterRotate(t, q, m_camera);
    OnCameraChanged(&old, nullptr, &oldAngle);
    InvalidateRect(nullptr, TRUE);
    return true;
}

} // namespace Vy
