// ImportVoxelCommand (menu 33124): brings a voxel volume into the view's
// model, a VG Studio description (".vgi", any case) through
// VyDicom::ImportVGCommand and anything else as a raw volume set through
// VyDicom::ImportRawCommand with the main frame's voxel palette, then sets up
// the voxel display (UpdateVoxelDisplay) and fits the view. The volume takes
// the place of the whole model: once the file is chosen, unsaved work in the
// document is asked about first (MayReplaceViewModel; Cancel ends here).
//
// The dialog ("ImportVoxelCommand" / "OldFolder") hides its radio buttons;
// its check box "PolygonToVoxelの生成結果" (clear at first) says the volume is
// a distance volume of a polygon-to-voxel conversion. The palette is reset to
// the volume's defaults unless a raw import loaded a preset with the volume.
// Reading errors are reported by the volume commands themselves; the command
// then sets up whatever volume the model holds. An import that changed the
// model marks the document modified. User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/mfc/CString.h"

namespace Vy {
class VyvView;
}

class ImportVoxelCommand : public TarnwickUninterruptCommand
{
public:
    explicit ImportVoxelCommand(Vy::VyvView* view);
    ~ImportVoxelCommand() override;

    // The open dialog: the chosen path (empty when cancelled) and whether
    // the check box was ticked.
    void ChooseVoxelFile(CString& path, bool& polygonToVoxelResult);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
