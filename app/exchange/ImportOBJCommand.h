// ImportOBJCommand: reads a Wavefront OBJ file (with its material library)
// into the view's model through Vy::VyxObjImporter.
//
// It has no menu entry: the general mesh import and the mesh resize batch
// build it and call Import. Import appends, at the back of the root
// assembly, one instance named after the file (extension included) holding
// a new assembly, and below it one unnamed instance per mesh read, each with
// a body whose only shape is that mesh. With initializeModel the model is
// reset first, but only once the file was read, so a file that fails leaves
// the model's tree as it was. A model without a root assembly (and no reset
// asked) is refused before reading.
//
// OnCommand asks for the file (folder remembered in "ImportOBJCommand" /
// "OldFolder") and imports it into a reset model: it marks, fits and
// refreshes what the import gave, or, when nothing was read, shows the
// file's name with the reason and leaves the document unmodified.
// User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/mfc/CString.h"

#include <string>
#include <vector>

namespace Vy {
class VyvView;
}

class ImportOBJCommand : public TarnwickUninterruptCommand
{
public:
    explicit ImportOBJCommand(Vy::VyvView* view);
    ~ImportOBJCommand() override;

    // True when the importer read the file and the tree was built; false when
    // the view has no model, the model has no root assembly to append to, or
    // the importer failed (an unreadable file, an unknown keyword): the
    // model's tree is then unchanged and the reason goes to `why` when given.
    // Exceptions of the reader pass through. Faces the importer dropped are
    // told in a message (ReportSkippedFaces), and so are material libraries
    // it could not open (MissingLibrariesText).
    bool Import(const wchar_t* path, bool initializeModel, std::string* why = nullptr);

    // After a file read without some of its material libraries: the file's
    // name, kMissingLibrariesText and the libraries' names in brackets.
    static const wchar_t* const kMissingLibrariesText;
    static std::wstring MissingLibrariesText(const std::wstring& path, const std::vector<std::wstring>& libraries);

    // The open dialog with the remembered folder; true and the chosen path
    // when the user confirmed (the folder is remembered then).
    bool ChooseObjFile(CString& path, const std::wstring& title);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
