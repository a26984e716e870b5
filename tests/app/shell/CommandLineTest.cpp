/*
 * Runs ParseCommandLine over tables of argument lists: accepted lines are compared with the path,
 * resolution and flags they must give, and malformed ones must throw std::invalid_argument.
 */
#include "app/shell/CommandLine.h"

#include "platform/mfc/CString.h"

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
    // An empty resolution means that the option was not given. After "--" the word "--resolution"
    // is taken as the path and no longer as an option.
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
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
    EXPECT_FALSE(ParseCommandLine({"m.stl"}).version);
    // The byte E9 alone is not UTF-8, so the path carries it as 0xDC00 + 0xE9 = 0xDCE9;
    // ToNativePath must turn that back into the same single byte, or the named file could not be
    // found.
    EXPECT_EQ(CString(ParseCommandLine({"caf\xE9.stl"}).path).ToNativePath(), "caf\xE9.stl");
}

TEST(ParseCommandLine, MalformedLinesAreRefused)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--resolution"}, {"--resolution", "300"}, {"--resolution=abc"}, {"--resolution", "-50"}, {"--bogus"},
             {}, {""}, {"--resolution", "50"}, {"first.stl", "second.stl"}, {"a.stl", "--", "b.stl"},
             // --version answers alone: a file or a resolution beside it would be ignored
             {"--version", "m.stl"}, {"m.stl", "--version"}, {"--version", "--resolution", "100"}})
        EXPECT_THROW(ParseCommandLine(arguments), std::invalid_argument) << testing::PrintToString(arguments);
}

} // namespace
