// ExportShapeCommand (menu id 32993, "エクスポート(&E)"): the File menu's one
// export entry.
//
// A model holding a raster volume is exported as a raw volume (the volume
// export command with the main frame's voxel palette) and nothing else; the
// raw export writes one voxel shape, so a model holding several is told
// kSeveralVolumesText and nothing is written.
// Otherwise one save dialog ("3DM/メッシュ/点群エクスポート", the folder
// remembered in "ExportShapeCommand" / "OldFolder") offers five file types,
// and the type selected at OK decides the writer whatever the name's
// extension: 1 3dm (version 4), 2 and 3 VRML 2.0 (gzip when the name ends in
// "wrz"), 4 STL, 5 PLY. The dialog's extra controls follow the type: the
// check box "バイナリ出力" (on at first) for STL and PLY, the radio buttons
// "メッシュ" / "点群" for PLY ("点群" chosen at first when the model holds a
// point set, disabled when it holds none). The writers take the
// application's tessellation settings; the VRML and PLY files hold only
// visible elements, and the VRML file only B-rep bodies already tessellated
// for these settings. Besides the several volumes, the dispatcher shows no
// message of its own: the writers' own messages are the only ones. The item is enabled when the
// model holds a shape. User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
} // namespace Vy

class ExportShapeCommand : public TarnwickUninterruptCommand
{
public:
    static constexpr const wchar_t* kSeveralVolumesText = L"ボクセルが複数存在するためエクスポートできません";

    explicit ExportShapeCommand(Vy::VyvView* view);
    ~ExportShapeCommand() override;

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    // Runs the raw volume export (or tells that there are several voxel
    // shapes) when the model holds a raster volume.
    bool ExportVolume();

    Vy::VyvView* m_pView;
};
