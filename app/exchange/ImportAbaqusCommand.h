#pragma once
// ImportAbaqusCommand (menu 32980): asks for an Abaqus input deck, its unit
// and the triangulation options, reads the deck into a new body of one
// edge-marked mesh per placed instance and hangs the body under a new
// unnamed instance at the back of the model's root assembly. The unit, both
// options and the folder are remembered in the section "ImportAbaqusCommand".
// A deck the reader rejects says so (kNotInpText, then the file's name and
// the reader's reason); a file that cannot be read or is no deck raises from
// Import, and the menu command names the file with the reason. Either leaves
// the model as it was (no reset, no instance, the document not marked
// modified). A deck read with content the reader does not take (element
// types such as shells) names it after the import (kNotReadText, the file's
// name, the types and their counts). User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
} // namespace Vy

class ImportAbaqusCommand : public TarnwickUninterruptCommand
{
public:
    // Shown when the reader rejects a deck.
    static const wchar_t* const kNotInpText;
    // Shown before what a deck that was read holds and the reader did not read.
    static const wchar_t* const kNotReadText;

    explicit ImportAbaqusCommand(Vy::VyvView* view) : m_pView(view) {}

    // The import of one file; initModel resets the view's model once the
    // deck was read. True when it was read and placed; false when the reader
    // rejected it; reader exceptions pass to the caller.
    bool Import(const wchar_t* path, bool initModel);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
