/*
 * Each command checks the view for null and then makes its one change there. The perspective
 * command keeps no state of its own: it reads the mode back from the view for both the toggle and
 * the running state.
 */
#include "core/view/VyvViewOperation.h"

namespace Vy {

bool VyvViewOperationChangeViewDirection::OnExecute(VyvView* view)
{
    if (!view)
        return false;
    view->ChangeViewDirection(m_eDirection);
    return true;
}

bool VyvViewOperationFit::OnExecute(VyvView* view)
{
    if (!view)
        return false;
    view->Fit(true, 0.03, boost::none);
    return true;
}

bool VyvViewOperationChangePerseMode::OnExecute(VyvView* view)
{
    if (!view)
        return false;
    view->SetPerspectiveMode(!view->IsPerspectiveMode(), true);
    return true;
}

bool VyvViewOperationChangePerseMode::OnIsRunning(const VyvView* view) const
{
    return view && view->IsPerspectiveMode();
}

} // namespace Vy
