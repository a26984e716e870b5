// ExportRhinoCommand (menu id 32905, bound to no menu item: the export
// dispatcher calls Export itself): writes the view's model as a 3dm file.
//
// Export(path, version) writes the model's visible instance tree with the
// 3dm exporter (versions 2 to 4 are written; anything else fails). A file
// that could not be written shows "Exportに失敗しました"; an exception of the
// standard family thrown by the export ends it with false and no message.
// A file written without the point sets of the bodies written (the format
// holds none here) is followed by a notice naming the file and their count.
//
// The command's own body asks the file ("Rhinoエクスポート", the folder
// remembered in "ExportRhinoCommand" / "OldFolder") and then the version
// ("Rhino V4.0" or "Rhino V3.0"); Cancel in either writes nothing.
// User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

namespace Vy {
class VyvView;
} // namespace Vy

class ExportRhinoCommand : public TarnwickUninterruptCommand
{
public:
    explicit ExportRhinoCommand(Vy::VyvView* view);
    ~ExportRhinoCommand() override;

    bool Export(const std::wstring& path, int version);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
