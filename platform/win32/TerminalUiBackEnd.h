// TerminalUiBackEnd: the user interface on a terminal.
//
// Message boxes print their caption and text. A question (a box with more
// than one button) is asked when the back end is interactive: the buttons are
// listed with numbers, and the answer is a number, a button's name (any
// letter case) or an empty line for the default button; at the end of the
// input the default button answers. An answer that is none of these (here
// and in the dialogs below) is told as such, with what is taken, and the
// question is asked again. Without interaction the default button
// answers at once and the answer is printed.
//
// A modal dialog prints its title and asks each field in turn, showing the
// current value as the default (an empty line keeps it; fields with choices
// list them and take a number or a choice's text; a read-only field without
// a label is a text the dialog shows), then asks OK, Cancel or one of the
// dialog's other buttons (numbered from 3, or its caption), whose press is
// the answer; the end of the input cancels. A dialog without a Cancel button
// offers OK alone. Asked again after one of its push buttons (the press left
// it open), the dialog shows its values and asks the buttons only, as a
// screen's dialog keeps the focus on the button. Without interaction the values are kept and
// the dialog is answered OK; if the dialog refuses the kept values (a second
// attempt) there is nobody to correct them, and the answer is Cancel (also
// when OK is disabled). A list field is printed as a numbered table (selected
// rows marked '*'); the answer selects rows by number ("1,3-5") or, when the
// list sorts, "s2" sorts by the second column and shows the table again.
//
// The folder browser and the file dialog ask for a path (an empty line
// cancels); a popup menu lists its enabled commands with their submenu path
// and takes a number. Without interaction they cancel (the menu chooses
// nothing).
//
// A progress display is a line on the output: title, status, a bar, the
// percentage and the elapsed seconds, redrawn in place when interactive and
// printed at every tenth of the way (or new status) otherwise, and again
// after 5 seconds without either (a bar of unknown length, or a long tenth),
// so that a log shows the work going on. A display with
// a Stop button takes Ctrl-C (SIGINT) as the Stop request while it is open;
// the previous SIGINT handling is restored when the last such display closes.
//
// The default constructor uses stdin and stderr and is interactive when both
// are terminals. Text is written as UTF-8. Calls are serialised by a lock, so
// any thread may use the back end; I/O errors of the streams are ignored.
#pragma once

#include "platform/win32/UiBackEnd.h"

#include <iosfwd>
#include <mutex>

class TerminalUiBackEnd : public UiBackEnd {
public:
    TerminalUiBackEnd();
    TerminalUiBackEnd(std::istream& in, std::ostream& out, bool interactive);

    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type) override;
    INT_PTR RunModalDialog(UiDialogRequest& request) override;
    std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) override;
    INT_PTR BrowseForFolder(UiFolderRequest& request) override;
    INT_PTR ChooseFile(UiFileRequest& request) override;
    UINT TrackPopupMenu(const std::vector<UiMenuItem>& items) override;

    bool IsInteractive() const override { return m_interactive; }

private:
    class Progress;

    // A line of input without its end; false at the end of the input.
    bool ReadLine(std::string& line);
    void Write(const std::wstring& text);
    void WriteList(const UiDialogField& field);
    // Every field's value as it stands, one a line ("  label = value").
    void WriteValues(const UiDialogRequest& request);
    // Asks for the selection of list field `index`; false at the end of input.
    bool AskList(UiDialogRequest& request, size_t index);

    // Taken again by its own thread when a dialog's change handler shows a box.
    std::recursive_mutex m_mutex;
    std::istream& m_in;
    std::ostream& m_out;
    bool m_interactive;
};
