/*
 * Moves and turns the camera of a view by rewriting its model-view matrix from key, mouse and
 * wheel input, and reports the result in the guide line. The matrix held by the view is the only
 * record of the camera: a motion reads it, composes a change and writes it back. OnBeginTool sets
 * up the perspective view and OnEndTool leaves it. Drags and repeated keys switch screening on,
 * and their end must switch it off and redraw in full.
 */
#include "app/pointset/WalkThroughTool.h"

#include "app/pointset/ViewRays.h"
#include "app/frame/CMainFrame.h"
#include "core/base/LibraryEntry.h"
#include "core/drawer/VycPickFilter.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/win32/WinUser.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vy {

namespace {

// These are the Windows virtual-key codes. kEnd to kDown are consecutive, which the range test in
// OnKeyUp relies on.
constexpr UINT kPageUp = 0x21;
constexpr UINT kPageDown = 0x22;
constexpr UINT kEnd = 0x23;
constexpr UINT kHome = 0x24;
constexpr UINT kLeft = 0x25;
constexpr UINT kUp = 0x26;
constexpr UINT kRight = 0x27;
constexpr UINT kDown = 0x28;
constexpr UINT kInsert = 0x2D;
constexpr UINT kDelete = 0x2E;
// The cursor the view shows while it turns.
constexpr UINT kRotateCursor = 7021;

// Keeps rounding noise out of the guide line: -0.0000001 would otherwise be printed as -0.00.
double ShownAsZeroBelowAThousandth(double value)
{
    return std::fabs(value) < 0.001 ? 0.0 : value;
}

} // namespace

WalkThroughTool::WalkThroughTool(const ON_Plane& plane) : m_basePlane(plane)
{
    GetPickFilter()->SetAll(false);
}

WalkThroughTool::~WalkThroughTool() = default;

void WalkThroughTool::OnBeginTool()
{
    VycPickTool::OnBeginTool();
    // Accelerators are translated before a key message reaches the window, so a shortcut on a
    // walking key would keep that key from OnKeyDown.
    if (CMainFrame* frame = GetMainFrame())
        frame->EnableAccelerators(false);
    VyvView* view = GetView();
    if (!view)
        return;
    view->SetPerspectiveMode(true, true);
    view->SetViewAngle(60);
    ON_Xform camera;
    // A camera looks along its negative z axis. Giving it -y of the plane as z makes it look along
    // +y, with the plane's normal as its up axis; the three axes stay right-handed.
    camera.WorldToCamera(m_basePlane.origin, m_basePlane.xaxis, m_basePlane.zaxis, -m_basePlane.yaxis);
    view->SetModelViewMatrix(camera);
    UpdateGuideMessage();
    view->Invalidate(TRUE);
}

void WalkThroughTool::OnEndTool()
{
    // Esc while a button or a key is held: the motion ends with the tool.
    if (m_bDragging)
        EndDrag();
    // The key-up that normally clears this state may come only after the tool has ended, so it is
    // cleared here.
    if (m_bKeyRepeat)
    {
        m_bKeyRepeat = false;
        SetScreening(false);
    }
    if (CMainFrame* frame = GetMainFrame())
        frame->EnableAccelerators(true);
    if (VyvView* view = GetView())
        view->SetPerspectiveMode(false, true);
    VycPickTool::OnEndTool();
}

void WalkThroughTool::SetScreening(bool on)
{
    if (VyvView* view = GetView())
        if (VyvModelDrawer* drawer = view->GetModelDrawer())
            drawer->SetScreening(on);
}

bool WalkThroughTool::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    VyvView* view = GetView();
    if (!view)
        return VycPickTool::OnKeyDown(key, repeat, flags);
    switch (key)
    {
    case kPageUp:
    case kPageDown:
        // The limits cut a step short: from 88 degrees Page Up gives 90, and Page Down then gives
        // 85.
        view->SetViewAngle(std::clamp(view->GetViewAngle() + (key == kPageUp ? 5.0 : -5.0), 10.0, 90.0));
        break;
    case kInsert:
    case kDelete: {
        // A step that would overflow, or sink below the normal numbers where
        // Insert no longer grows it, stays as it is: the other key always
        // takes a press back.
        const double step = m_dStep * std::pow(2.0, key == kInsert ? 0.2 : -0.2);
        if (std::isnormal(step))
            m_dStep = step;
        break;
    }
    case kEnd:
        // The vectors say how the model shifts along the camera axes, which is opposite to the
        // eye: End lowers the eye by moving the model up, and the Up key walks forward by bringing
        // the model towards the camera (+z). These cases return at once because Move updates the
        // guide line and redraws by itself.
        Move(ON_3dVector(0, 1, 0));
        return true;
    case kHome:
        Move(ON_3dVector(0, -1, 0));
        return true;
    case kLeft:
        Move(ON_3dVector(1, 0, 0));
        return true;
    case kUp:
        Move(ON_3dVector(0, 0, 1));
        return true;
    case kRight:
        Move(ON_3dVector(-1, 0, 0));
        return true;
    case kDown:
        Move(ON_3dVector(0, 0, -1));
        return true;
    default:
        return VycPickTool::OnKeyDown(key, repeat, flags);
    }
    UpdateGuideMessage();
    view->Invalidate(TRUE);
    return true;
}

// Shifts the model by one step along a direction given in camera axes. The direction is carried
// into the world and made unit length, so the step is a length in model units even if the matrix
// scales. The view must not be null here; OnKeyDown, the caller, has checked it.
void WalkThroughTool::Move(const ON_3dVector& cameraDirection)
{
    VyvView* view = GetView();
    const ON_Xform modelView = view->GetModelViewMatrix();
    ON_3dVector w = modelView.Inverse() * cameraDirection;
    if (!w.Unitize())
        return;
    ON_Xform step;
    step.Translation(w * m_dStep);
    const ON_Xform moved = modelView * step;
    // A step that would carry the eye out of the numbers leaves it where it is.
    if (!moved.IsValid() || !(moved.Inverse() * ON_3dPoint(0, 0, 0)).IsValid())
        return;
    view->SetModelViewMatrix(moved);
    UpdateGuideMessage();
    // A held key repeats: from the second press on the picture is screened.
    if (m_bKeyRepeat)
        SetScreening(true);
    else
        m_bKeyRepeat = true;
    view->Invalidate(TRUE);
}

bool WalkThroughTool::OnKeyUp(UINT key, UINT, UINT)
{
    // Only End, Home and the arrows go through Move, so only they can have set m_bKeyRepeat.
    // Releasing one of them clears it even while another is held, and the next press then draws in
    // full again.
    if (key < kEnd || key > kDown)
        return false;
    m_bKeyRepeat = false;
    VyvView* view = GetView();
    VyvModelDrawer* drawer = view ? view->GetModelDrawer() : nullptr;
    // After a single press screening was never on, so the picture is already complete and needs no
    // second drawing.
    if (drawer && drawer->IsScreening())
    {
        drawer->SetScreening(false);
        view->Invalidate(TRUE);
    }
    return false;
}

bool WalkThroughTool::OnLButtonDown(UINT, CPoint point)
{
    BeginDrag(point);
    return true;
}

bool WalkThroughTool::OnRButtonDown(UINT, CPoint point)
{
    BeginDrag(point);
    return true;
}

bool WalkThroughTool::OnLButtonUp(UINT, CPoint)
{
    EndDrag();
    return true;
}

bool WalkThroughTool::OnRButtonUp(UINT, CPoint)
{
    EndDrag();
    return true;
}

// Shared by both mouse buttons. The capture keeps move and button-up messages coming when the
// cursor leaves the window, so the drag can still end there.
void WalkThroughTool::BeginDrag(CPoint point)
{
    m_bDragging = true;
    m_lastPoint = point;
    if (VyvView* view = GetView())
        view->SetCapture();
    SetScreening(true);
    ::SetCursor(::LoadCursor(GetVyrenneCoreInstanceHandle(), kRotateCursor));
}

// Ends the drag for either button, so with both held the first release stops the turning.
// OnEndTool calls it too. The redraw replaces the last screened picture with a full one.
void WalkThroughTool::EndDrag()
{
    m_bDragging = false;
    SetScreening(false);
    ::ReleaseCapture();
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    if (VyvView* view = GetView())
        view->Invalidate(TRUE);
}

bool WalkThroughTool::OnMouseMove(UINT, CPoint point)
{
    // Windows also sends mouse moves without a change of position; they would cost a redraw for no
    // turn.
    if (!m_bDragging || point == m_lastPoint)
        return true;
    RotateView(m_lastPoint, point);
    m_lastPoint = point;
    return true;
}

bool WalkThroughTool::OnMouseWheel(UINT, short delta, CPoint)
{
    VyvView* view = GetView();
    VyvModelDrawer* drawer = view ? view->GetModelDrawer() : nullptr;
    if (!drawer)
        return true;
    // One notch of a standard wheel is a delta of 120, a factor of 2^0.2 or about 1.15, so five
    // notches double the size.
    const double size = drawer->GetPointSetSize() * std::pow(2.0f, static_cast<float>(delta) / 600.0f);
    // As with the step: a size that would overflow, or sink below the normal
    // numbers where no turn of the wheel grows it again, stays as it is.
    if (std::isnormal(size) && std::isnormal(5.0 * size))
    {
        drawer->SetPointSetSize(size);
        drawer->SetPointSetNormalSize(5.0 * size);
    }
    UpdateGuideMessage();
    view->Invalidate(TRUE);
    return true;
}

// Turns the model about the eye so that the direction seen under `from` comes to lie under `to`.
// With the eye as the centre of rotation the position does not change, only the line of sight. The
// view is left as it is when no rays can be had or a ray has no length.
void WalkThroughTool::RotateView(CPoint from, CPoint to)
{
    VyvView* view = GetView();
    std::vector<ON_Line> rays;
    if (!view || !CalcViewScreenRays(*view, {from, to}, rays))
        return;
    ON_3dVector t1 = rays[0].Direction();
    ON_3dVector t2 = rays[1].Direction();
    if (!t1.Unitize() || !t2.Unitize())
        return;
    const ON_Xform modelView = view->GetModelViewMatrix();
    const ON_3dPoint eye = modelView.Inverse() * ON_3dPoint(0, 0, 0);
    ON_Xform turn;
    turn.Rotation(t1, t2, eye);
    ON_Xform x = modelView * turn;
    // Level the horizon: the plane's normal points up the screen.
    ON_3dVector n = x * m_basePlane.zaxis;
    // Only the part of the normal lying in the screen plane matters. When the normal runs along
    // the line of sight nothing is left, no roll can be derived, and the levelling is skipped.
    n.z = 0.0;
    if (n.Unitize())
    {
        ON_Xform level;
        // The roll is about the camera's own z axis, hence applied after the camera matrix. A
        // normal pointing right, n = (1, 0), gives atan2(1, 0) = 90 degrees, which turns it to (0,
        // 1), straight up.
        level.Rotation(std::atan2(n.x, n.y), ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
        x = level * x;
    }
    view->SetModelViewMatrix(x);
    UpdateGuideMessage();
    view->Invalidate(TRUE);
}

void WalkThroughTool::UpdateGuideMessage()
{
    VyvView* view = GetView();
    if (!view)
        return;
    const ON_Xform inverse = view->GetModelViewMatrix().Inverse();
    // The eye is the origin of the camera frame, carried back into the world.
    const ON_3dPoint eye = inverse * ON_3dPoint(0, 0, 0);
    double s = 0.0;
    double t = 0.0;
    m_basePlane.ClosestPointTo(eye, &s, &t);
    const ON_3dVector& normal = m_basePlane.zaxis;
    // Signed: positive on the side the plane's normal points to.
    const double height = (eye - m_basePlane.origin) * normal;
    // The camera's z axis points behind the viewer, so this is the reverse of the line of sight;
    // the signs below account for that.
    ON_3dVector back = inverse * ON_3dVector(0, 0, 1);
    back.Unitize();
    // Rounding can push the product slightly past 1, where acos would not give a number.
    const double c = std::clamp(back * normal, -1.0, 1.0);
    ON_3dVector flat = back - c * normal;
    double heading = 0.0;
    // Zero along the plane's y axis and 90 along its x axis: looking along +x makes flat equal to
    // -x, hence atan2(1, 0). Looking straight up or down leaves no flat part, and the heading
    // stays 0.
    if (flat.Unitize())
        heading = std::atan2(-(flat * m_basePlane.xaxis), -(flat * m_basePlane.yaxis)) * 180.0 / ON_PI;
    // A level view has c = 0 and gives 0 degrees; looking straight up, against `back`, has c = -1
    // and gives 180 - 90 = 90.
    const double elevation = std::acos(c) * 180.0 / ON_PI - 90.0;
    const VyvModelDrawer* drawer = view->GetModelDrawer();
    // Formatted to its full length: far from the plane the numbers are long.
    CString text;
    text.Format(L"[↑↓←→Home,End]前後左右上下視点移動(%.2f,%.2f,%.2f), [Drag]視線方向変更(%.0f,%.0f)\n"
                L"[Ins,Del]移動ステップ変更(%.4f), [PUp,PDown]視野角変更(%d), [Wheel]点サイズ変更(%.2f), [Esc]終了",
                ShownAsZeroBelowAThousandth(s), ShownAsZeroBelowAThousandth(t), ShownAsZeroBelowAThousandth(height),
                ShownAsZeroBelowAThousandth(heading), ShownAsZeroBelowAThousandth(elevation), m_dStep,
                static_cast<int>(std::lround(view->GetViewAngle())), drawer ? drawer->GetPointSetSize() : 0.0);
    SetGuideMessage(text.GetString());
}

} // namespace Vy
