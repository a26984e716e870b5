// The command tables of the program's views: for every menu and toolbar
// identifier a view answers, the command class its handler builds and
// whether an update handler exists. The views dispatch through them; the
// tables themselves name the commands of every room, so the shell defines
// them (app/shell/ViewCommandTables.cpp).
//
// A handler builds the command on the stack with the view (and the entry's
// extra argument), runs DoCommand (DoUpdateCommand with the item in an update
// handler) and destroys it.
#pragma once

#include "platform/win32/WinTypes.h"

#include <memory>
#include <span>

namespace Vy {
class VycCommand;
class VyvView;
} // namespace Vy

class CCmdUI;

struct ViewCommandEntry {
    UINT nID;
    const char* className;   // the command class the handler builds
    int extra;               // its extra constructor argument (mode, self), or -1
    bool hasUpdate;          // an update handler exists
    // Builds the command.
    std::unique_ptr<Vy::VycCommand> (*make)(Vy::VyvView* view, int extra);
};

// The 3-D view's program entries (every view of the program answers them).
std::span<const ViewCommandEntry> GetViewCommandTable();
// The mesh views' own entries (FacetViewBase, CTarnwickView).
std::span<const ViewCommandEntry> GetFacetViewCommandTable();
// The B-rep view's own entries.
std::span<const ViewCommandEntry> GetBrepViewCommandTable();

// The command of an entry, built with the view.
std::unique_ptr<Vy::VycCommand> MakeViewCommand(const ViewCommandEntry& entry, Vy::VyvView* view);

// Runs the entry of nID in the table for nCode (CN_COMMAND: DoCommand;
// CN_UPDATE_COMMAND_UI: DoUpdateCommand with pExtra, only for entries with an
// update handler); a non-null pHandlerInfo only asks. FALSE when the table has
// no such handler.
BOOL DispatchViewCommand(std::span<const ViewCommandEntry> table, Vy::VyvView* view, UINT nID, int nCode,
                         void* pExtra, void* pHandlerInfo);
