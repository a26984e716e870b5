/*
 * Checks how exceptions give their text to a caller's wide buffer: converted from the UTF-8 of
 * what(), cut to the size passed, and refused without a buffer or a message. The Japanese wording
 * is compared in full.
 */
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

TEST(CExceptionMessage, TheMessageIsWhatAsWideTextCutToTheBuffer)
{
    const CArchiveException archive(CArchiveException::badSchema, L"/tmp/\u30E2.q7t");
    wchar_t buffer[256];
    // Starts at 99 so that the 0 expected below must have been written by the call.
    UINT help = 99;
    EXPECT_TRUE(archive.GetErrorMessage(buffer, 256, &help));
    EXPECT_EQ(help, 0u);
    EXPECT_EQ(std::wstring(buffer), CString::FromUtf8(archive.what()).GetString());
    EXPECT_NE(std::wstring(buffer).find(L"\u30E2"), std::wstring::npos);

    const CFileException longName(CFileException::fileNotFound, -1, CString(L'x', 400));
    // A size of 255 leaves 254 characters and the terminator; the 400-character name makes sure
    // the text is too long.
    EXPECT_TRUE(longName.GetErrorMessage(buffer, 255));
    EXPECT_EQ(std::wstring(buffer).size(), 254u) << "at most size - 1 characters";

    EXPECT_FALSE(archive.GetErrorMessage(nullptr, 10));
}

TEST(CExceptionMessage, TheUserExceptionHasNoMessage)
{
    const CUserException cancelled;
    // Filled beforehand to show that the buffer is emptied even when the call returns FALSE.
    wchar_t buffer[8] = L"junk";
    EXPECT_FALSE(cancelled.GetErrorMessage(buffer, 8));
    EXPECT_EQ(buffer[0], L'\0');
}

// The messages are in the program's language: the cause, the system's
// reason and the file.
TEST(CExceptionMessage, CauseReasonAndFileAreInTheProgramsLanguage)
{
    const CFileException full(CFileException::diskFull, ENOSPC, L"a.qmv");
    EXPECT_EQ(CString::FromUtf8(full.what()).GetString(),
              std::wstring(L"ファイル: ディスクがいっぱいです（ディスクの空きが足りません）（a.qmv）"));
    const CArchiveException cut(CArchiveException::endOfFile);
    EXPECT_EQ(CString::FromUtf8(cut.what()).GetString(), std::wstring(L"アーカイブ: 値の途中でデータが終わっています"));
}
