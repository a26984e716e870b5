#pragma once
// WalkThroughTool: walking through a point-set model from a plane. The eye
// starts at the plane's origin looking along its y axis with its normal up,
// in a perspective view of 60 degrees.
//   arrows, Home, End   move by the step (forward, back, left, right, up,
//                       down along the camera)
//   Insert, Delete      step x 2^(1/5), x 2^(-1/5)
//   Page Up, Page Down  view angle +5, -5 degrees (10 to 90)
//   left or right drag  turn the view (the point under the cursor follows
//                       it), keeping the plane's normal up on the screen
//   wheel               point size x 2^(delta/600), normals five times it
//   Esc                 ends the modal pick
// Held keys and drags draw screened (reduced) pictures; the first press of a
// key draws in full. The guide line shows where the eye stands over the
// plane, where it looks, the step, the view angle and the point size. While
// the tool runs the main frame's accelerators are off; at its end the view
// goes back to a parallel projection fitted to the model, and a drag or a
// held key in progress ends (screening off, capture released).
//
// The tool never picks. User-interface thread only.

#include "core/framework/VycPickTool.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

class WalkThroughTool : public VycPickTool
{
public:
    explicit WalkThroughTool(const ON_Plane& plane);
    ~WalkThroughTool() override;

    void OnBeginTool() override;
    void OnEndTool() override;
    bool OnMouseMove(UINT flags, CPoint point) override;
    bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
    bool OnLButtonDown(UINT flags, CPoint point) override;
    bool OnLButtonUp(UINT flags, CPoint point) override;
    bool OnRButtonDown(UINT flags, CPoint point) override;
    bool OnRButtonUp(UINT flags, CPoint point) override;
    bool OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    bool OnKeyUp(UINT key, UINT repeat, UINT flags) override;

    double GetStep() const { return m_dStep; }
    bool IsDragging() const { return m_bDragging; }

    void BeginDrag(CPoint point);
    void EndDrag();
    void RotateView(CPoint from, CPoint to);
    void UpdateGuideMessage();

private:
    void Move(const ON_3dVector& cameraDirection);
    void SetScreening(bool on);

    ON_Plane m_basePlane;
    CPoint m_lastPoint{0, 0};
    bool m_bDragging = false;
    bool m_bKeyRepeat = false;
    double m_dStep = 0.01;
};

} // namespace Vy
