#include "app/shell/CommandLine.h"

#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>

namespace {

constexpr int kAllowedResolutions[] = {50, 100, 200, 500, 1000};

int ParseResolution(const std::string& text)
{
    for (int resolution : kAllowedResolutions)
        if (text == std::to_string(resolution))
            return resolution;
    throw std::invalid_argument("--resolution には 50, 100, 200, 500, 1000 のいずれかを指定してください（\"" + text +
                                "\" は指定できません）");
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool pathGiven = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            line.help = true;
        } else if (!optionsEnded && argument == "--resolution") {
            if (i + 1 == arguments.size())
                throw std::invalid_argument("--resolution の値がありません");
            line.resolution = ParseResolution(arguments[++i]);
        } else if (!optionsEnded && argument.starts_with("--resolution=")) {
            line.resolution = ParseResolution(argument.substr(13));
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            throw std::invalid_argument("不明なオプションです: \"" + argument + "\"");
        } else if (pathGiven) {
            throw std::invalid_argument("STLファイルは一つだけ指定してください（\"" + argument + "\" が余分です）");
        } else {
            // The bytes of the name as they are, also when they are not UTF-8.
            line.path = CString::FromNativePath(argument).GetString();
            pathGiven = true;
        }
    }
    if (!line.help && line.path.empty())
        throw std::invalid_argument(pathGiven ? "STLファイル名が空です" : "STLファイルが指定されていません");
    return line;
}

std::string CommandLineUsage()
{
    return "使い方: Orvath [--resolution 50|100|200|500|1000] FILE.stl\n"
           "FILE.stl のメッシュをボクセルを介してヒーリングし、隣に FILE_heal_<ボクセル数>.stl として書き出します。\n";
}

PresetDialogAnswers::PresetDialogAnswers(std::shared_ptr<UiBackEnd> next, std::map<int, std::wstring> values)
    : m_next(std::move(next)), m_values(std::move(values))
{
}

int PresetDialogAnswers::MessageBox(const std::wstring& text, const std::wstring& caption, UINT type)
{
    return m_next->MessageBox(text, caption, type);
}

INT_PTR PresetDialogAnswers::RunModalDialog(UiDialogRequest& request)
{
    auto field = [&request](int id) {
        return std::find_if(request.fields.begin(), request.fields.end(),
                            [id](const UiDialogField& f) { return f.id == id; });
    };
    const bool answers = !m_values.empty() && std::all_of(m_values.begin(), m_values.end(), [&](const auto& entry) {
        return field(entry.first) != request.fields.end();
    });
    // A dialog that refused the preset values cannot be answered with them
    // again: the user decides.
    if (!answers || request.attempt > 0)
        return m_next->RunModalDialog(request);
    for (const auto& [id, value] : m_values) {
        field(id)->value = value;
        if (request.onChange)
            request.onChange(request, id);
    }
    return IDOK;
}

std::unique_ptr<UiProgressDisplay> PresetDialogAnswers::OpenProgress(const std::wstring& title, bool hasStopButton)
{
    return m_next->OpenProgress(title, hasStopButton);
}
