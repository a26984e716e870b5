// The view's fitting, preset directions and camera animation.
#include "core/view/VyvView.h"

#include "core/geometry/CylinderCoordinate.h"
#include "core/geometry/Line3D.h"
#include "core/geometry/TransformBuilders.h"
#include "core/view/VyvViewCamera.h"
#include "core/view/VyvViewClock.h"
#include "core/view/VyvViewMargin.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/win32/WinUser.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Vy {

namespace {

// The box grown on both sides of each axis by margin times its extent.
ON_BoundingBox GrowBox(ON_BoundingBox box, double margin)
{
    const ON_3dVector d = (box.m_max - box.m_min) * margin;
    box.m_min = box.m_min - d;
    box.m_max = box.m_max + d;
    return box;
}

// Adds the same length d on both sides of each axis, where GrowBox adds a share of each extent. A
// flat box therefore gains thickness when d is positive, which keeps the divisions by width and
// height in CalcFitParam away from zero.
ON_BoundingBox Grown(ON_BoundingBox box, double d)
{
    box.m_min = box.m_min - ON_3dVector(d, d, d);
    box.m_max = box.m_max + ON_3dVector(d, d, d);
    return box;
}

double LargestExtent(const ON_BoundingBox& box)
{
    const ON_3dVector d = box.m_max - box.m_min;
    return std::max({d.x, d.y, d.z});
}

// Maps p to q * (p + t), so t is minus the eye position in model space. Animate relies on this
// when it turns an interpolated eye point back into a translation.
ON_Xform ComposeRotateAfterTranslate(const ON_3dVector& t, const quaternion& q)
{
    ON_Xform m;
    ComposeMatrixRotateAfterTranslate(t, q, m);
    return m;
}

// Maps p to q * p + t, so t is measured along the eye's axes and a change of t.z moves the model
// along the line of sight.
ON_Xform ComposeTranslateAfterRotate(const ON_3dVector& t, const quaternion& q)
{
    ON_Xform m;
    ComposeMatrixTranslateAfterRotate(t, q, m);
    return m;
}

// The eye's line of sight of a camera in model space.
Line3D LineOfSight(const ON_Xform& camera)
{
    // In eye space the eye sits at the origin and looks down negative z; the inverse camera
    // carries both back into model space.
    const ON_Xform inverse = camera.Inverse();
    return Line3D(inverse * ON_3dPoint(0, 0, 0), inverse * ON_3dVector(0, 0, -1));
}

} // namespace

// Takes only the rotation from camera and finds the translation and scale that show the whole box.
// Perspective fits by distance and hands back the current scale; parallel projection fits by
// scale. On an empty viewport it returns false before writing either result, even when an aspect
// is given.
bool VyvView::CalcFitParam(const ON_BoundingBox& box, const ON_Xform& camera, ON_Xform& newCamera, double& newScale,
                           const boost::optional<double>& aspectArgument) const
{
    CRect viewport;
    if (!OnCalcViewport(viewport, nullptr) || viewport.Width() == 0 || viewport.Height() == 0)
        return false;
    const double aspect =
        aspectArgument ? *aspectArgument : static_cast<double>(viewport.Width()) / viewport.Height();
    ON_3dVector unused;
    quaternion q;
    DecomposeMatrixRotateAfterTranslate(camera, unused, q);
    if (m_bPerspectiveMode) {
        newScale = m_dScale;
        ON_BoundingBox eyeBox = box;
        eyeBox.Transform(ComposeTranslateAfterRotate(ON_3dVector(0, 0, 0), q));
        eyeBox = Grown(eyeBox, FitMarginForExtent(0.001, LargestExtent(eyeBox)));
        const ON_3dPoint centre = 0.5 * (eyeBox.m_min + eyeBox.m_max);
        // Centres the box across the line of sight and puts its front face at eye z 0; the
        // distance is taken off below.
        ON_3dVector t(-centre.x, -centre.y, -eyeBox.m_max.z);
        // The distance at which the box's front face fills the opening angle
        // in its tighter direction. Horizontally the half width is tan(half
        // angle) times the aspect (the opening angle is vertical).
        const double tanHalf = std::tan(m_dViewAngle * ON_PI / 180.0 * 0.5);
        const double gx = (eyeBox.m_max.x - eyeBox.m_min.x) * 0.5 / (aspect * tanHalf);
        const double gy = (eyeBox.m_max.y - eyeBox.m_min.y) * 0.5 / tanHalf;
        // The larger distance wins, so both directions fit. A front face 4 wide and 2 high, with
        // aspect 1 and a 90 degree angle (tanHalf 1), gives gx 2 and gy 1, and lands at z -2.
        t.z -= gx >= gy ? gx : gy;
        newCamera = ComposeTranslateAfterRotate(t, q);
        return true;
    }
    const ON_3dPoint centre = 0.5 * (box.m_min + box.m_max);
    // Moving the centre to the origin before rotating keeps it on the line of sight whatever the
    // rotation is.
    newCamera = ComposeRotateAfterTranslate(ON_3dVector(-centre.x, -centre.y, -centre.z), q);
    ON_BoundingBox eyeBox = box;
    eyeBox.Transform(newCamera);
    // The frame goes with the extent the view shows, across the line of
    // sight: a model deep along it is no wider on the screen.
    const ON_3dVector shown = eyeBox.m_max - eyeBox.m_min;
    eyeBox = Grown(eyeBox, FitMarginForExtent(0.05, std::max(shown.x, shown.y)));
    const double sy = 2.0 / (eyeBox.m_max.y - eyeBox.m_min.y);
    const double sx = aspect * 2.0 / (eyeBox.m_max.x - eyeBox.m_min.x);
    // The smaller scale shows the whole box. For 4 by 2 at aspect 1 the margin is 0.1 a side,
    // giving 4.2 by 2.2, sx 0.476 and sy 0.909; scale 0.476 shows a height of 2 / 0.476 = 4.2.
    newScale = sx <= sy ? sx : sy;
    return true;
}

// margin is a share of each extent per side: 0.03 turns an extent of 10 into 10.6. When no fit can
// be calculated, the camera and scale stay as they were.
bool VyvView::Fit(bool animate, double margin, const boost::optional<double>& aspect)
{
    const ON_BoundingBox box = GrowBox(GetModelBoxOrDefault(), margin);
    ON_Xform newCamera;
    double newScale = 1.0;
    if (!CalcFitParam(box, m_camera, newCamera, newScale, aspect))
        return false;
    if (animate) {
        Animate(m_camera, m_dScale, m_dViewAngle, newCamera, newScale, m_dViewAngle);
        ReCalcScreenZ();
    } else {
        m_camera = newCamera;
        m_dScale = newScale;
        InvalidateRect(nullptr, TRUE);
    }
    return true;
}

bool VyvView::ChangeViewDirection(const ON_3dVector& a, const ON_3dVector& b)
{
    const ON_BoundingBox box = GrowBox(GetModelBoxOrDefault(), 0.03);
    // a and b must be perpendicular unit vectors; their cross product then completes a
    // right-handed frame, and the matrix is a pure rotation.
    const ON_Xform rotation = OrthoNormalMatrix(a, b, ON_CrossProduct(a, b));
    ON_Xform newCamera;
    double newScale = 1.0;
    if (!CalcFitParam(box, rotation, newCamera, newScale, boost::none))
        return false;
    Animate(m_camera, m_dScale, m_dViewAngle, newCamera, newScale, m_dViewAngle);
    // Has to follow Animate, which returns only once m_camera holds the target.
    ReCalcScreenZ();
    return true;
}

bool VyvView::ChangeViewDirection(EViewDirection direction)
{
    const double r2 = std::sqrt(2.0);
    const double r3 = std::sqrt(3.0);
    const double r6 = std::sqrt(6.0);
    switch (direction) {
    case VIEW_XY: return ChangeViewDirection(ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
    case VIEW_XY_BACK: return ChangeViewDirection(ON_3dVector(0, 1, 0), ON_3dVector(1, 0, 0));
    case VIEW_YZ: return ChangeViewDirection(ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 0));
    case VIEW_YZ_BACK: return ChangeViewDirection(ON_3dVector(0, 0, -1), ON_3dVector(0, 1, 0));
    case VIEW_ZX: return ChangeViewDirection(ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
    case VIEW_ZX_BACK: return ChangeViewDirection(ON_3dVector(1, 0, 0), ON_3dVector(0, 0, -1));
    case VIEW_XYZ:
        // Dividing by r6 gives unit length, since 3 + 1 + 2 = 6, and the two vectors are
        // perpendicular, since -3 + 1 + 2 = 0.
        return ChangeViewDirection(ON_3dVector(-r3, -1, r2) / r6, ON_3dVector(r3, -1, r2) / r6);
    case VIEW_XYZ_BACK:
        return ChangeViewDirection(ON_3dVector(r3, -1, -r2) / r6, ON_3dVector(-r3, -1, -r2) / r6);
    default: return false;
    }
}

// Goes to the given camera, scale and angle as they are, without fitting the model.
bool VyvView::ChangeViewDirection(const ON_Xform& camera, double scale, double viewAngle)
{
    Animate(m_camera, m_dScale, m_dViewAngle, camera, scale, viewAngle);
    ReCalcScreenZ();
    return true;
}

void VyvView::Animate(const ON_Xform& fromCamera, double fromScale, double fromViewAngle, const ON_Xform& toCamera,
                      double toScale, double toViewAngle)
{
    // Copies: callers pass the view's own camera.
    const ON_Xform from = fromCamera;
    const ON_Xform to = toCamera;
    // A locked view jumps straight to the target and reports one change against the starting
    // values, with no intermediate steps and no redraw here. Parts that did not change are
    // reported as null.
    if (m_nLockCount > 0) {
        m_camera = to;
        m_dScale = toScale;
        m_dViewAngle = toViewAngle;
        const bool cameraChanged = !SameXform(to, from);
        const bool scaleChanged = toScale != fromScale;
        const bool angleChanged = toViewAngle != fromViewAngle;
        if (cameraChanged || scaleChanged || angleChanged)
            OnCameraChanged(cameraChanged ? &from : nullptr, scaleChanged ? &fromScale : nullptr,
                            angleChanged ? &fromViewAngle : nullptr);
        return;
    }
    const DWORD t0 = GetViewTime();
    ON_3dVector tFrom, tTo;
    quaternion qFrom, qTo;
    DecomposeMatrixRotateAfterTranslate(from, tFrom, qFrom);
    DecomposeMatrixRotateAfterTranslate(to, tTo, qTo);
    Line3D lineFrom = LineOfSight(from);
    Line3D lineTo = LineOfSight(to);
    // Parallel lines have no unique common perpendicular, so a turn to the opposite side would
    // have no axis. Directions taken 0.1% inside each end of the turn supply one, while the
    // origins stay put. Without any turn the lines remain parallel and the eye moves straight.
    if (lineFrom.IsParallel(lineTo)) {
        // Lines of sight a little way into the turn.
        quaternion qa, qb;
        Interpol(0.001, qFrom, qTo, qa);
        Interpol(0.999, qFrom, qTo, qb);
        lineFrom = Line3D(lineFrom.Origin(), LineOfSight(ComposeRotateAfterTranslate(tFrom, qa)).Direction());
        lineTo = Line3D(lineTo.Origin(), LineOfSight(ComposeRotateAfterTranslate(tTo, qb)).Direction());
    }
    std::optional<CylinderCoordinate> cylinder;
    CylinderCoordinate::Coord cFrom, cTo;
    Line3D axis;
    // The common perpendicular serves as the axis of a cylinder on which the eye travels, so it
    // swings round the model instead of cutting through it on a straight line.
    if (!lineFrom.IsParallel(lineTo) && lineFrom.CreateBothPrpLine(lineTo, axis)) {
        cylinder.emplace(axis, -lineFrom.Direction());
        cylinder->Convert(lineFrom.Origin(), cFrom);
        cylinder->Convert(lineTo.Origin(), cTo);
    }
    const double duration = static_cast<double>(m_nAnimateTime);
    for (;;) {
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 gives 32.
        const DWORD elapsed = static_cast<DWORD>(GetViewTime() - t0);
        const ON_Xform oldCamera = m_camera;
        const double oldScale = m_dScale;
        const double oldAngle = m_dViewAngle;
        // The last pass assigns the target itself, free of interpolation rounding. An animation
        // time of zero comes here on the first pass, so duration is never a divisor then.
        if (elapsed >= m_nAnimateTime) {
            m_camera = to;
            m_dScale = toScale;
            m_dViewAngle = toViewAngle;
        } else {
            const double u = elapsed / duration;
            const double v = 1.0 - u;
            quaternion q;
            Interpol(u, qFrom, qTo, q);
            // Interpolates the reciprocal, so the visible height 2 / scale changes evenly. Halfway
            // from scale 1 to 4 this gives 1.6, a height of 1.25 between 2 and 0.5. Neither end
            // scale may be zero.
            m_dScale = 1.0 / (v / fromScale + u / toScale);
            m_dViewAngle = v * fromViewAngle + u * toViewAngle;
            ON_3dVector t;
            if (cylinder) {
                CylinderCoordinate::Coord c;
                c.param = u * cTo.param + v * cFrom.param;
                c.radius = u * cTo.radius + v * cFrom.radius;
                c.angle = u * cTo.angle + v * cFrom.angle;
                ON_3dPoint eye;
                cylinder->Convert(c, eye);
                t = ON_3dVector(-eye.x, -eye.y, -eye.z);
            } else {
                t = u * tTo + v * tFrom;
            }
            m_camera = ComposeRotateAfterTranslate(t, q);
        }
        if (m_dViewAngle != oldAngle && elapsed < m_nAnimateTime) {
            // Keep objects at the screen Z at their size (the last step
            // lands exactly on the target).
            const double w = std::tan(oldAngle * 0.5 * ON_PI / 180.0);
            const double a = std::tan(m_dViewAngle * 0.5 * ON_PI / 180.0);
            ON_3dVector t;
            quaternion q;
            DecomposeMatrixTranslateAfterRotate(m_camera, t, q);
            // Size on screen follows 1 / (depth * tan(half angle)). With screen Z -10, w 1 and a
            // 0.5, the depth becomes -20 and t.z drops by 10: 10 * 1 equals 20 * 0.5.
            t.z += w * m_dScreenZ / a - m_dScreenZ;
            m_dScreenZ = w * m_dScreenZ / a;
            ComposeMatrixTranslateAfterRotate(t, q, m_camera);
        }
        // Compared with the previous step, not with the start, so each notification carries the
        // values that were current just before it.
        const bool cameraChanged = !SameXform(m_camera, oldCamera);
        const bool scaleChanged = m_dScale != oldScale;
        const bool angleChanged = m_dViewAngle != oldAngle;
        if (cameraChanged || scaleChanged || angleChanged)
            OnCameraChanged(cameraChanged ? &oldCamera : nullptr, scaleChanged ? &oldScale : nullptr,
                            angleChanged ? &oldAngle : nullptr);
        // RDW_UPDATENOW paints before the call returns; this loop does not go back to the message
        // queue between steps, so a plain invalidate would not show them.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_UPDATENOW);
        // Tests the time sampled at the top of the pass, so the loop cannot end before a pass has
        // set the exact target.
        if (elapsed >= m_nAnimateTime)
            break;
    }
}

} // namespace Vy
