#include "app/shell/CommandLine.h"

#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseCommandLine, PathAndResolution)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::wstring path;
        std::optional<int> resolution;
    };
    const Case cases[] = {
        {{"model.stl"}, L"model.stl", std::nullopt},
        {{"--resolution", "200", "m.stl"}, L"m.stl", 200},
        {{"m.stl", "--resolution=1000"}, L"m.stl", 1000},
        {{"--", "--resolution"}, L"--resolution", std::nullopt},
        {{"形状 1.stl"}, L"形状 1.stl", std::nullopt},
        {{"caf\xE9.stl"}, std::wstring(L"caf") + wchar_t(0xDCE9) + L".stl", std::nullopt},   // not UTF-8
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.path, c.path);
        EXPECT_EQ(line.resolution, c.resolution);
        EXPECT_FALSE(line.help);
    }
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_EQ(CString(ParseCommandLine({"caf\xE9.stl"}).path).ToNativePath(), "caf\xE9.stl");
}

TEST(ParseCommandLine, MalformedLinesAreRefused)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--resolution"}, {"--resolution", "300"}, {"--resolution=abc"}, {"--resolution", "-50"}, {"--bogus"},
             {}, {""}, {"--resolution", "50"}, {"first.stl", "second.stl"}, {"a.stl", "--", "b.stl"}})
        EXPECT_THROW(ParseCommandLine(arguments), std::invalid_argument) << testing::PrintToString(arguments);
}

TEST(PresetDialogAnswers, AnswersOnlyDialogsThatHaveThePresetFields)
{
    auto user = std::make_shared<ScriptedUiBackEnd>();
    PresetDialogAnswers answers(user, {{7, L"200"}});

    UiDialogRequest resolution;
    resolution.fields = {UiDialogField{7, L"res", L"50", {L"50", L"200"}}, UiDialogField{8, L"precision", L"", {}}};
    std::vector<int> changed;
    resolution.onChange = [&changed](UiDialogRequest& request, int id) {
        changed.push_back(id);
        request.fields[1].value = L"for " + request.fields[0].value;
    };
    EXPECT_EQ(answers.RunModalDialog(resolution), IDOK);
    EXPECT_EQ(resolution.fields[0].value, L"200");
    EXPECT_EQ(resolution.fields[1].value, L"for 200");
    EXPECT_EQ(changed, std::vector<int>{7});
    EXPECT_TRUE(user->GetDialogs().empty());   // the user was not asked

    UiDialogRequest other;
    other.fields = {UiDialogField{9, L"name", L"x", {}}};
    user->QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(answers.RunModalDialog(other), IDCANCEL);
    EXPECT_EQ(user->GetDialogs().size(), 1u);

    // A dialog that refused the preset is left to the user.
    resolution.attempt = 1;
    EXPECT_EQ(answers.RunModalDialog(resolution), IDCANCEL);
    EXPECT_EQ(user->GetDialogs().size(), 2u);
}

} // namespace
