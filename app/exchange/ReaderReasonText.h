// The reasons the readers give for a file they could not read (short
// English texts, kept so by the readers, their tests and their logs) in the
// program's language, as the user sees them. Line numbers, counts, tokens,
// keywords and file names stay as they are; a reason with nothing known in
// it is shown as it is.
//
// Any thread.
#pragma once

#include <string>

std::wstring ReaderReasonText(const std::string& why);
