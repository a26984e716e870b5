/*
 * Finds the table entry for a command identifier, has the entry's factory build the command for
 * the view, and runs it for the notification at hand.
 */
#include "app/frame/ViewCommandTable.h"

#include "core/framework/VycCommand.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CCmdUI.h"

std::unique_ptr<Vy::VycCommand> MakeViewCommand(const ViewCommandEntry& entry, Vy::VyvView* view)
{
    return entry.make(view, entry.extra);
}

BOOL DispatchViewCommand(std::span<const ViewCommandEntry> table, Vy::VyvView* view, UINT nID, int nCode,
                         void* pExtra, void* pHandlerInfo)
{
    for (const ViewCommandEntry& entry : table) {
        if (entry.nID != nID)
            continue;
        if (nCode == CN_COMMAND) {
            // The temporary command lives until the end of this statement, so it is destroyed
            // before the dispatch returns.
            if (!pHandlerInfo)
                MakeViewCommand(entry, view)->DoCommand();
            return TRUE;
        }
        if (nCode == CN_UPDATE_COMMAND_UI && entry.hasUpdate && pExtra) {
            if (!pHandlerInfo)
                MakeViewCommand(entry, view)->DoUpdateCommand(static_cast<CCmdUI*>(pExtra));
            return TRUE;
        }
        // The first entry with the identifier decides; later duplicates are not reached.
        return FALSE;
    }
    return FALSE;
}
