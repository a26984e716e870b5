/*
 * Brackets a command's run and its item update with the main frame's counters.
 */
#include "core/framework/VycUninterruptCommand.h"

#include "core/framework/VywMDIFrameWnd.h"
#include "platform/mfc/CCmdUI.h"

namespace Vy {

VycUninterruptCommand::VycUninterruptCommand() = default;

VycUninterruptCommand::~VycUninterruptCommand() = default;

void VycUninterruptCommand::DoCommand()
{
    VywMDIFrameWnd* frame = FindVywMainFrame();
    if (!frame)
        return;
    frame->SetCommandIsRunning(true);
    VycCommand::DoCommand();
    // Looked up again because the frame may have been destroyed while the command ran; the earlier
    // pointer could then dangle.
    if (VywMDIFrameWnd* after = FindVywMainFrame())
        after->SetCommandIsRunning(false);
}

void VycUninterruptCommand::DoUpdateCommand(CCmdUI* item)
{
    VywMDIFrameWnd* frame = FindVywMainFrame();
    if (!frame)
        return;
    frame->SetCommandIsUpdating(true);
    if (frame->IsCommandRunning())
    {
        if (HasCheckStatus())
            OnUpdateCommand(item);
        // Comes after OnUpdateCommand, which may itself enable the item; the other order could
        // leave it enabled.
        item->Enable(FALSE);
    }
    else
    {
        OnUpdateCommand(item);
    }
    frame->SetCommandIsUpdating(false);
}

bool VycUninterruptCommand::HasCheckStatus() const { return true; }

} // namespace Vy
