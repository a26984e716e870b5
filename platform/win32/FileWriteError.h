// The system's reason (an errno value) for the last file that this thread
// failed to write, so that a command whose writer only answers true or false
// can still tell the user why (a full disk, no permission, a folder at the
// name). Writers record it where the failure happens; a caller clears it
// before it starts a writer and reads it when the writer said false.
// Per thread, as the system's own errno.
#pragma once

#include <string>

// 0 when nothing failed since the last clear.
int GetLastFileWriteError();
void SetLastFileWriteError(int error);
inline void ClearLastFileWriteError() { SetLastFileWriteError(0); }

// The system's message for an error number (errno) in the program's
// language, as FormatMessage gives it on a Japanese system
// ("ディスクの空きが足りません", "同じ名前のフォルダーがあります" …); every message
// about a file that could not be read or written takes its reason from here.
std::wstring SystemErrorText(int error);
