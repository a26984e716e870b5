// ExportVRMLCommand (menu id 32880, bound to no menu item: the export
// dispatcher calls WriteVrml itself): asks the tessellation settings (only in
// the first B-rep view), then a VRML file (default extension "cad", the
// folder remembered in "ExportVRMLCommand" / "OldFolder"), tessellates the
// visible B-rep bodies for those settings, writes the model with WriteVrml
// and drops the tessellations that do not match the application's settings.
// Cancel in either dialog or a stopped tessellation writes nothing; a failed
// plain file is silent. User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
} // namespace Vy

class ExportVRMLCommand : public TarnwickUninterruptCommand
{
public:
    explicit ExportVRMLCommand(Vy::VyvView* view);
    ~ExportVRMLCommand() override;

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
