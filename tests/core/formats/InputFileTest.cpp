// The one way the readers open, load and cut outside files: regular files
// only (with the reason for anything else), a loaded buffer padded in place,
// the three line-end conventions, and tokens between separators.
#include "core/formats/InputFile.h"

#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> lines;
    std::string line;
    while (Vy::ReadTextLine(stream, line))
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(InputFile, LinesEndAtLfCrLfOrALoneCr)
{
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\nc\n", {"a", "b", "c"}},
        {"a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"a\rb\rc\r", {"a", "b", "c"}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n\r", {"", ""}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

// A line beyond the bound keeps its first characters and is read to its end,
// so the next line is read whole.
TEST(InputFile, ALongLineIsKeptToTheBoundAndReadToItsEnd)
{
    std::istringstream stream("abcdef\r\nxy\nlonger\rz");
    std::string line;
    bool tooLong = true;
    const struct {
        const char* line;
        bool tooLong;
    } expected[] = {{"abc", true}, {"xy", false}, {"lon", true}, {"z", false}};
    for (const auto& e : expected) {
        ASSERT_TRUE(Vy::ReadTextLine(stream, line, 3, tooLong));
        EXPECT_EQ(line, e.line);
        EXPECT_EQ(tooLong, e.tooLong);
    }
    EXPECT_FALSE(Vy::ReadTextLine(stream, line, 3, tooLong));
}

TEST(InputFile, TokensAreRunsBetweenSeparators)
{
    using Tokens = std::vector<std::string_view>;
    EXPECT_EQ(Vy::SplitTokens("  1 2   3 ", " "), (Tokens{"1", "2", "3"}));
    EXPECT_EQ(Vy::SplitTokens("1,,2 ,3\t4", ", "), (Tokens{"1", "2", "3\t4"}));
    EXPECT_EQ(Vy::SplitTokens("   ", " "), Tokens{});
    EXPECT_EQ(Vy::SplitTokens("", " "), Tokens{});
}

// The buffer holds the file and the padding, sized once; what is not a
// regular file is refused with its reason, a FIFO without waiting for a
// writer.
TEST(InputFile, LoadingTakesRegularFilesOnlyAndSaysWhy)
{
    VyTest::TempFolder folder;
    VyTest::WriteBytes(folder.File("a.txt"), "abc");
    std::vector<char> bytes;
    std::string why = "untouched";
    ASSERT_TRUE(Vy::LoadInputFile((folder.Path() / "a.txt").wstring().c_str(), bytes, 2, &why));
    EXPECT_EQ(bytes, (std::vector<char>{'a', 'b', 'c', 0, 0}));
    EXPECT_EQ(why, "untouched");
    ASSERT_TRUE(Vy::LoadInputFile((folder.Path() / "a.txt").wstring().c_str(), bytes, 0, &why));
    EXPECT_EQ(bytes.size(), 3u);

    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    const struct {
        std::wstring path;
        const char* reason;
    } refused[] = {
        {(folder.Path() / "missing").wstring(), "cannot open it: No such file or directory"},
        {folder.Path().wstring(), "it is a folder"},
        {(folder.Path() / "fifo").wstring(), "it is not a regular file"},
        {L"/dev/zero", "it is not a regular file"},
        {L"", "cannot open it: No such file or directory"},
    };
    for (const auto& c : refused) {
        why.clear();
        EXPECT_FALSE(Vy::LoadInputFile(c.path.c_str(), bytes, 1, &why));
        EXPECT_EQ(why, c.reason);
        std::ifstream stream;
        why.clear();
        EXPECT_FALSE(Vy::OpenInputFile(c.path, stream, &why));
        EXPECT_EQ(why, c.reason);
    }
    EXPECT_FALSE(Vy::LoadInputFile(nullptr, bytes, 1));
}

TEST(InputFile, InPlaceLinesKeepTheFirstAndSkipRunsOfLineEnds)
{
    std::string text = "4\r\n\n5\r6\n";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    std::vector<char*> lines;
    Vy::SplitLinesInPlace(buffer.data(), buffer.data() + text.size(), lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_STREQ(lines[0], "4");
    EXPECT_STREQ(lines[1], "5");
    EXPECT_STREQ(lines[2], "6");

    std::string leading = "\n4";
    std::vector<char> second(leading.begin(), leading.end());
    second.push_back(0);
    lines.clear();
    Vy::SplitLinesInPlace(second.data(), second.data() + leading.size(), lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0], "") << "a text that starts with a line end has an empty first line";
}
