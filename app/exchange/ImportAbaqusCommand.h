#pragma once
// ImportAbaqusCommand (menu 32980): asks for an Abaqus input deck, its unit
// and the triangulation options, adds a new instance with an empty body
// under the model's root assembly and fills the body with one edge-marked
// mesh per instantiated part. The unit, both options and the folder are
// remembered in the section "ImportAbaqusCommand". A deck the reader
// rejects leaves the empty instance and says so; a file that cannot be read
// raises to the command base. User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
} // namespace Vy

class ImportAbaqusCommand : public TarnwickUninterruptCommand
{
public:
    // Shown when the reader rejects a deck.
    static const wchar_t* const kNotInpText;

    explicit ImportAbaqusCommand(Vy::VyvView* view) : m_pView(view) {}

    // The import of one file; initModel resets the view's model first.
    // Always true; reader exceptions pass to the caller.
    bool Import(const wchar_t* path, bool initModel);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
