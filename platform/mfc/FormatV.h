// AfxFormatV: a wide printf format and its arguments as a va_list, formatted
// as CString::Format formats them (Windows-style: %s and %c take wide
// arguments, %S and %C narrow UTF-8 ones; numbers in the C locale), for
// functions of the program that take a format and "..." themselves.
//
// Throws std::runtime_error for a format or argument that cannot be
// formatted and std::invalid_argument for a null format. `args` is not
// consumed (it is copied for each attempt). Any thread.
#pragma once

#include <cstdarg>
#include <string>

std::wstring AfxFormatV(const wchar_t* format, va_list args);
