// The progress-dialog side of the user-interface back ends: the snake of work
// of unknown length, logs, a Stop button that is disabled, and Stop pressed
// at a chosen step.
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/TerminalUiBackEnd.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

namespace {

// std::getline drops the newline and adds no empty entry after a final one, so "a\nb\n" gives two
// lines and the size checks count printed lines exactly.
std::vector<std::string> Lines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TerminalProgress, UnknownLengthShowsAMovingSnake)
{
    std::istringstream in;
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, false);
    {
        // The inner scope destroys the display before the output is read, so the compared text
        // includes whatever closing it prints.
        auto progress = terminal.OpenProgress(L"Heal", false);
        progress->Update(L"shell", -1.0, 0.0);
        progress->Update(L"outer shell", -1.0, 1.2);
    }
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 2u);
    // A percentage of -1.0 selects the snake. Both bars are 20 cells wide: at 0.0 s the front is
    // in cell 1, at 1.2 s it is 12 cells further on, in cell 13, with a body of ten cells behind
    // it.
    EXPECT_EQ(lines[0], "Heal: shell [=-------------------] 0.0 s");
    EXPECT_EQ(lines[1], "Heal: outer shell [---==========-------] 1.2 s");
}

TEST(TerminalProgress, ALogPrintsEachNewLineOnceAboveTheBar)
{
    std::istringstream in;
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, false);
    {
        auto progress = terminal.OpenProgress(L"Import", false);
        progress->Update(L"reading", 0.0, 0.0);
        progress->Update(L"reading\nfile 1", 10.0, 0.1);
        progress->Update(L"reading\nfile 1\nfile 2", 20.0, 0.2);
        progress->Update(L"reading\nfile 1\nfile 2", 20.0, 0.3);
    }
    const auto lines = Lines(out.str());
    // The last line of the text labels the bar, and a line is printed by itself once another
    // follows it. 10 percent of 20 cells fills two. The fourth update differs from the third in
    // elapsed time alone and prints nothing.
    const std::vector<std::string> expected = {
        "Import: reading [--------------------]   0% 0.0 s",
        "reading",
        "Import: file 1 [##------------------]  10% 0.1 s",
        "file 1",
        "Import: file 2 [####----------------]  20% 0.2 s",
    };
    EXPECT_EQ(lines, expected);
}

TEST(TerminalProgress, ADisabledStopGivesCtrlCBack)
{
    std::istringstream in;
    std::ostringstream out;
    TerminalUiBackEnd terminal(in, out, false);
    struct sigaction before = {};
    // With a null new action sigaction reports the current handler and changes nothing.
    sigaction(SIGINT, nullptr, &before);
    auto progress = terminal.OpenProgress(L"Polygonize", true);
    struct sigaction during = {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    progress->DisableStop();
    struct sigaction after = {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_FALSE(progress->IsStopRequested());
    progress->DisableStop();   // twice is harmless
    // Destroying the display after Stop was disabled must leave the handler as it was restored the
    // first time.
    progress.reset();
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "released once only";
}

TEST(ScriptedProgress, StopIsPressedAtTheChosenUpdateUntilTheButtonIsDisabled)
{
    ScriptedUiBackEnd backEnd;
    backEnd.RequestStopAtUpdate(3);
    auto progress = backEnd.OpenProgress(L"Load", true);
    auto silent = backEnd.OpenProgress(L"Analyse", false);
    progress->Update(L"a", 1, 0);
    progress->Update(L"b", 2, 0);
    EXPECT_FALSE(progress->IsStopRequested());
    progress->Update(L"c", 3, 0);
    EXPECT_TRUE(progress->IsStopRequested());
    // Five updates pass the chosen third one here too, but this display was opened without a Stop
    // button and reports no stop.
    for (int i = 0; i < 5; ++i)
        silent->Update(L"x", i, 0);
    EXPECT_FALSE(silent->IsStopRequested()) << "no Stop button";
    progress->DisableStop();
    EXPECT_FALSE(progress->IsStopRequested());
    EXPECT_TRUE(backEnd.GetProgressDisplays()[0].stopDisabled);
}

} // namespace
