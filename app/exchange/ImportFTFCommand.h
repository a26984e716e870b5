#pragma once
// ImportFTFCommand (menu 33000): asks for an FTF file and its unit, reads
// it, replaces the view's model by one new body holding the pieces (scaled
// to millimetres), tessellates the model for display and fits the view.
// Before the model is replaced, a document holding unsaved work is asked
// about (MayReplaceViewModel; Cancel ends the import). A file that cannot
// be opened or read leaves the model untouched and is reported in a message
// box with the file's name and the reader's reason. Pieces the builder
// cannot make a shape of (a prism along a free axis other than a polygon
// prism, an unknown type, a polygon without a normal; also a hole of a body
// that was built, and the holes of a polygon set) are named after the
// import (kNotBuiltText, the file's name, one piece name a line, at most
// kNamedPieces of them). The folder and the unit are remembered in the
// section "ImportFTFCommand". User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

namespace Vy {
class VyvView;
} // namespace Vy

class ImportFTFCommand : public TarnwickUninterruptCommand
{
public:
    static const wchar_t* const kNotFtfText;
    static const wchar_t* const kNotBuiltText;
    static constexpr size_t kNamedPieces = 20;

    explicit ImportFTFCommand(Vy::VyvView* view) : m_pView(view) {}

    // Unit, read, build and refresh for one file; every std::exception is
    // shown in a message box.
    void Import(const std::wstring& path);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
