// The reason a message about a file that was not written gives.
#include "core/base/FileWriteFailure.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A writer that leaves no system reason has its path looked at: a folder at
// its name, a folder missing on the way, else the content could not be made.
// The path is taken byte for byte whatever the process's locale: under the
// "C" locale a name outside ASCII made the look throw its own English text
// ("filesystem error: Cannot convert character sequence") in place of the
// message.
TEST(FileWriteFailure, APathIsLookedAtWhateverItsCharacters)
{
    VyTest::TempFolder folder;
    std::filesystem::create_directory(folder.File("図面.png"));
    const std::wstring base = folder.Path().wstring() + L"/";
    struct Case {
        std::wstring path;
        const wchar_t* reason;
    };
    for (const Case& c : {Case{base + L"図面.png", L"同じ名前のフォルダーがあります"},
                          Case{base + L"無い/足.png", L"ファイルまたはフォルダーがありません"},
                          Case{base + L"足.png", L"書き出す内容を作れませんでした"},
                          Case{L"足.png", L"書き出す内容を作れませんでした"}}) {
        std::wstring reason;
        EXPECT_NO_THROW(reason = Vy::FileWriteFailureReason(0, c.path));
        EXPECT_EQ(reason, c.reason);
        std::wstring text;
        EXPECT_NO_THROW(text = Vy::FileNotWrittenText(L"保存できませんでした", c.path, 0));
        EXPECT_EQ(text, L"保存できませんでした\n" + c.path + L"\n" + c.reason);
    }
}
