/*
 * Forwards running the command and updating its menu item to a wrapped core check built on the
 * same view.
 */
#include "app/shell/CheckBrepTopologyCommand.h"

CheckBrepTopologyCommand::CheckBrepTopologyCommand(Vy::VyvView* view) : m_command(view) {}

CheckBrepTopologyCommand::~CheckBrepTopologyCommand() = default;

void CheckBrepTopologyCommand::OnCommand() { m_command.DoCommand(); }

void CheckBrepTopologyCommand::OnUpdateCommand(CCmdUI* item) { m_command.DoUpdateCommand(item); }
