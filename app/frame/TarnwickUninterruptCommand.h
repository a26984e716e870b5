// TarnwickUninterruptCommand: the base of every command of the program.
//
// A handler builds the command on the stack (as a rule with the view it works
// on), calls DoCommand once, or DoUpdateCommand from an update handler, and
// destroys it. The framework base does the rest: the command runs only while
// the main frame exists, the frame counts it as running, and every exception
// of OnCommand is reported in a message box. Not copyable; user-interface
// thread only.
#pragma once

#include "core/framework/VycUninterruptCommand.h"

class TarnwickUninterruptCommand : public Vy::VycUninterruptCommand
{
public:
    TarnwickUninterruptCommand();
    ~TarnwickUninterruptCommand() override;

    void DoCommand() override;
};
