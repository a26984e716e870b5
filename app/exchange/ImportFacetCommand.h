// ImportFacetCommand (menu 32996): imports any number of mesh files in one
// go, each by its extension (ASCII case ignored): "stl" through
// ImportSTLCommand, "vrml"/"wrl"/"wrz" through ImportVRMLCommand (millimetres,
// no unit question), "obj" through ImportOBJCommand, "inp" through
// ImportAbaqusCommand, "ply" as a mesh through ImportPLYCommand. Any other
// extension, or none, shows kUnsupportedText and is passed over. An STL, OBJ
// or PLY file that cannot be read is named with the reader's reason
// (ReportFailedImport), and so is a file whose reader throws; the other
// imports report their own failures. Every file is tried, whatever became
// of the ones before.
//
// The dialog (folder remembered in "ImportFacetCommand" / "OldFolder", the
// first file's) offers "新規" (a new model: the first file actually read
// resets it, so a file that is refused or fails leaves the choice to the
// next) and "追加" (append). At the end the view's tool is cleared and, when
// a file was read, the view finished (modified, palettes, fit).
// User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>
#include <vector>

namespace Vy {
class VyvView;
}

class ImportFacetCommand : public TarnwickUninterruptCommand
{
public:
    static const wchar_t* const kUnsupportedText;   // "対応していない拡張子のファイルです"

    explicit ImportFacetCommand(Vy::VyvView* view);
    ~ImportFacetCommand() override;

    // The imports of the files, in order, as the command runs them after its
    // dialog; initModel resets the model with the first file read. True when
    // a file was read.
    bool ImportFiles(const std::vector<std::wstring>& paths, bool initModel);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
