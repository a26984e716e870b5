// VycUninterruptCommand: the base of commands that must not overlap.
//
// DoCommand runs only when the calling thread's main window is the system's
// main frame (VywMDIFrameWnd or derived): otherwise it does nothing and shows
// nothing. While the command runs the frame counts it (dropped files are
// refused, all command items are disabled); the count goes down again after
// the command, whatever it threw (the base reports every exception). Counts
// nest, so a command that runs another, or waits in a modal pick, keeps the
// frame marked until the outermost command returns.
//
// DoUpdateCommand, while any command runs, disables the item, after letting
// OnUpdateCommand keep the check mark right when HasCheckStatus is true;
// otherwise it lets OnUpdateCommand decide. Without a main frame the item is
// not touched. Not copyable; user-interface thread only.
#pragma once

#include "core/framework/VycCommand.h"

namespace Vy {

class VycUninterruptCommand : public VycCommand
{
public:
    VycUninterruptCommand();
    ~VycUninterruptCommand() override;

    void DoCommand() override;
    void DoUpdateCommand(CCmdUI* item) override;

    // Whether the item's check mark is kept up to date while another command
    // runs; true here.
    virtual bool HasCheckStatus() const;
};

} // namespace Vy
