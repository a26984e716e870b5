// ImportRhinoCommand (menu 32906; the main frame runs Import for a dropped
// 3dm file): replaces the view's model by a 3dm file's contents and
// tessellates its B-rep bodies with tolerances the user confirms first
// (dialog 137, kept in the application settings: m_dDistTol, m_dCreaseAngle
// in radians, m_dCircleDivTol, m_bReCreateUV).
//
// Import first asks about unsaved work in the document (MayReplaceViewModel;
// Cancel gives false and changes nothing), reads the file, then resets the
// model and converts what it read:
// a file that cannot be read leaves the user's model as it was and is named
// with the reader's reason (ReportFailedImport); a conversion that fails leaves what it converted in the reset
// model; a tessellation the user stops resets the whole document. The folder of the chosen file is remembered in
// "ImportRhinoCommand" / "OldFolder". User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/mfc/CString.h"

#include <string>

namespace Vy {
class VyvView;
}

class ImportRhinoCommand : public TarnwickUninterruptCommand
{
public:
    explicit ImportRhinoCommand(Vy::VyvView* view);
    ~ImportRhinoCommand() override;

    // The open dialog with the remembered folder; true and the chosen path
    // when the user confirmed (the folder is remembered then).
    bool ChooseFile(CString& path, const std::wstring& title);
    // True when the file was read and tessellated. Shows its own messages;
    // marks the document modified, refreshes the palettes and fits the view
    // on success.
    bool Import(const wchar_t* path);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
