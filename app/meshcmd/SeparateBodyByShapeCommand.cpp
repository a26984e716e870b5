#include "app/meshcmd/SeparateBodyByShapeCommand.h"

#include <stdexcept>

SeparateBodyByShapeCommand::SeparateBodyByShapeCommand(Vy::VyvView* view) : m_pView(view)
{
}

SeparateBodyByShapeCommand::~SeparateBodyByShapeCommand() = default;

void SeparateBodyByShapeCommand::SetCallback(boost::shared_ptr<SetInstanceNameCallback> callback)
{
    m_callback = std::move(callback);
}

void SeparateBodyByShapeCommand::OnCommand()
{
    throw std::logic_error("SeparateBodyByShapeCommand is not built yet");
}
