/*
 * Turns the program's arguments into a CommandLine in one pass from left to right, then checks the
 * combination as a whole. A malformed argument throws at once, so a later --help does not rescue
 * an earlier mistake. The checks after the loop cover what only the full line can show, such as a
 * missing file or something beside --version. The usage and version texts are returned as strings
 * for the caller to print.
 */
#include "app/shell/CommandLine.h"

#include "platform/mfc/CString.h"
#include "ui/AboutDlg.h"

namespace {

constexpr int kAllowedResolutions[] = {50, 100, 200, 500, 1000};

int ParseResolution(const std::string& text)
{
    // The text must equal the number's plain decimal form, so "0100" or "+100" is refused and no
    // conversion can overflow.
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
        } else if (!optionsEnded && argument == "--version") {
            line.version = true;
        } else if (!optionsEnded && argument == "--resolution") {
            if (i + 1 == arguments.size())
                throw std::invalid_argument("--resolution の値がありません");
            // The increment consumes the value, so the loop does not take it for the file. A
            // repeated option overwrites the earlier value.
            line.resolution = ParseResolution(arguments[++i]);
        } else if (!optionsEnded && argument.starts_with("--resolution=")) {
            // 13 is the length of "--resolution=": "--resolution=200" leaves "200", and an empty
            // rest is refused by ParseResolution.
            line.resolution = ParseResolution(argument.substr(13));
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is too short to match and is taken as the file name, as is "-a.stl" after
            // "--".
            throw std::invalid_argument("不明なオプションです: \"" + argument + "\"");
        } else if (pathGiven) {
            throw std::invalid_argument("STLファイルは一つだけ指定してください（\"" + argument + "\" が余分です）");
        } else {
            // The bytes of the name as they are, also when they are not UTF-8.
            line.path = CString::FromNativePath(argument).GetString();
            // Kept apart from the path's text, so that an empty argument still counts as a file
            // and gets its own message below.
            pathGiven = true;
        }
    }
    // The version is a question of its own: a file or a resolution beside it
    // would be passed over without a word.
    if (line.version && !line.help && (pathGiven || line.resolution))
        throw std::invalid_argument(pathGiven ? "--version にはファイルを指定できません（\"" +
                                                    CString(line.path.c_str()).ToNativePath() + "\" は使われません）"
                                              : "--version には --resolution を指定できません");
    if (!line.help && !line.version && line.path.empty())
        throw std::invalid_argument(pathGiven ? "STLファイル名が空です" : "STLファイルが指定されていません");
    return line;
}

std::string CommandLineUsage()
{
    return "使い方: Orvath [--resolution 50|100|200|500|1000] FILE.stl\n"
           "       Orvath --version\n"
           "FILE.stl のメッシュをボクセルを介してヒーリングし、隣に FILE_heal_<ボクセル数>.stl として書き出します。\n";
}

std::string VersionText()
{
    // The program's about box: its Japanese version texts.
    Vy::LANGANDCODEPAGE language{1041, Vy::kCodePageToLookUp};
    const std::optional<VyUI::AboutBoxTexts> texts = VyUI::GetAboutBoxTexts(language);
    if (!texts)
        return {};
    std::string text =
        CString(texts->caption.c_str()).ToUtf8() + "\n" + CString(texts->version.c_str()).ToUtf8() + "\n";
    if (!texts->copyright.empty())
        text += CString(texts->copyright.c_str()).ToUtf8() + "\n";
    return text;
}
