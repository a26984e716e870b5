/*
 * Passes construction, destruction and execution of a command straight to the framework base.
 */
#include "app/frame/TarnwickUninterruptCommand.h"

TarnwickUninterruptCommand::TarnwickUninterruptCommand() = default;

TarnwickUninterruptCommand::~TarnwickUninterruptCommand() = default;

void TarnwickUninterruptCommand::DoCommand()
{
    Vy::VycUninterruptCommand::DoCommand();
}
