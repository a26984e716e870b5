/*
 * Reads the active view's camera once into local values, then writes them to every other collected
 * 3-D view and marks each of those for repainting.
 */
#include "app/shell/SyncCameraCommand.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/Tarnwick_3DViewBase.h"

SyncCameraCommand::SyncCameraCommand() = default;
SyncCameraCommand::~SyncCameraCommand() = default;

void SyncCameraCommand::OnCommand()
{
    Vy::VyvView* active = GetActiveView3D();
    if (!active)
        return;
    const ON_Xform camera = active->GetModelViewMatrix();
    const bool perspective = active->IsPerspectiveMode();
    const double scale = active->GetScale();
    const double angle = active->GetViewAngle();
    std::vector<Tarnwick_3DViewBase*> views;
    CollectViews(views);
    for (Tarnwick_3DViewBase* view : views) {
        if (view == active)
            continue;
        // The mode first: a view whose mode changes fits itself, which
        // would replace a camera copied before.
        view->SetPerspectiveMode(perspective, true);
        view->SetModelViewMatrix(camera);
        view->SetScale(scale);
        view->SetViewAngle(angle);
        // TRUE asks for the background to be erased as well. The call only marks the window;
        // painting follows later, so the loop does not wait for a redraw per view.
        view->Invalidate(TRUE);
    }
}
