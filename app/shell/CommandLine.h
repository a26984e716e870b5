// The command line of the program: `Orvath [--resolution N] [FILE]`.
//
// FILE is the path the healing job works on: exactly one, not empty (unless
// --help is asked), taken byte for byte (a name that is not UTF-8 reaches the
// file system unchanged, CString::FromNativePath). --resolution N answers the
// healing dialog up front with one of its resolutions (50, 100, 200, 500,
// 1000), so that the job asks nothing.
#pragma once

#include "platform/win32/UiBackEnd.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct CommandLine
{
    std::wstring path;
    std::optional<int> resolution;
    bool help = false;
};

// std::invalid_argument with a message for the user on a malformed line: an
// unknown option, a resolution not offered, no file, an empty file name, a
// second file.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text.
std::string CommandLineUsage();

// A back end that answers, without asking, every dialog that has all the
// preset fields: their values are set (the dialog sees each change as the
// user's) and the dialog is confirmed. Everything else goes to the wrapped
// back end.
class PresetDialogAnswers : public UiBackEnd
{
public:
    PresetDialogAnswers(std::shared_ptr<UiBackEnd> next, std::map<int, std::wstring> values);

    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type) override;
    INT_PTR RunModalDialog(UiDialogRequest& request) override;
    std::unique_ptr<UiProgressDisplay> OpenProgress(const std::wstring& title, bool hasStopButton) override;

private:
    std::shared_ptr<UiBackEnd> m_next;
    std::map<int, std::wstring> m_values;
};
