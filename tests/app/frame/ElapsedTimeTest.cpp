// The elapsed-time report of the timed commands.
#include "app/frame/ElapsedTime.h"

#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The seconds since a start on the steady clock, shown with six decimals and
// " sec" in one box.
TEST(ElapsedTime, TheSecondsSinceTheStartAreShownAsSeconds)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    const double seconds = SecondsSince(std::chrono::steady_clock::now() - std::chrono::milliseconds(2500));
    EXPECT_GE(seconds, 2.5);
    EXPECT_LT(seconds, 60.0);
    ReportElapsedSeconds(2.5);
    ReportElapsedSeconds(0.0000004);
    ReportElapsedAndRedraw(nullptr, std::chrono::steady_clock::now() - std::chrono::hours(1));
    const std::vector<std::wstring> texts = ui->GetMessageTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], L"2.500000 sec");
    EXPECT_EQ(texts[1], L"0.000000 sec");
    EXPECT_EQ(texts[2].substr(0, 6), L"3600.0") << texts[2];
    EXPECT_EQ(texts[2].substr(texts[2].size() - 4), L" sec") << texts[2];
}
