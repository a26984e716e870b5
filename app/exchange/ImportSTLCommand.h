// ImportSTLCommand: reads one STL file (binary or text) into the view's
// model through Vy::VyxStlImporter.
//
// It has no menu entry: the facet import and the distance-picture batch
// build it and call Import. Import appends, at the back of the root
// assembly, one instance per mesh the reader gives (a text file may hold
// several solids), each named after the file (extension included) and
// holding a body whose only shape is that mesh. With initModel the model is
// reset first, but only once the file was read. A file the reader refuses
// changes nothing and shows nothing: the reader's reason goes to `why` when
// given (DescribeStlReadProblem), for the caller to show with the file's
// name; a standard exception on the way (also
// "the model has no root assembly to import into" when the model lost it)
// is shown in a message box, and what was added before it stays. Import
// says whether the file was read and placed. Callers refresh the view
// themselves.
//
// OnCommand asks for one file (folder remembered in "ImportSTLCommand" /
// "OldFolder"), imports it into a reset model and, when it was read,
// finishes the view; a file not read is named with the reason. User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

namespace Vy {
class VyvView;
}

class ImportSTLCommand : public TarnwickUninterruptCommand
{
public:
    explicit ImportSTLCommand(Vy::VyvView* view);
    ~ImportSTLCommand() override;

    bool Import(const wchar_t* path, bool initModel, std::string* why = nullptr);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
