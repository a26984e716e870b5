// CheckBrepTopologyCommand: the B-rep view's topology check (menu 32896 in
// the B-rep view). It runs the core check on the view through its own
// command run, so the check's failures are reported like any command's.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"
#include "core/framework/VyxCheckBrepTopologyCommand.h"

class CheckBrepTopologyCommand : public TarnwickUninterruptCommand
{
public:
    explicit CheckBrepTopologyCommand(Vy::VyvView* view);
    ~CheckBrepTopologyCommand() override;

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyxCheckBrepTopologyCommand m_command;
};
