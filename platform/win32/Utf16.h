// UTF-16 code units to and from wide text.
//
// Wide text holds one code point per wchar_t (32-bit here); Windows data
// (registry values, version resources) holds UTF-16 code units, stored
// little-endian. WideToUtf16 writes a code point above U+FFFF as a surrogate
// pair, a surrogate as that code unit (a name that is not UTF-8 carries its
// bytes as lone surrogates, CString::FromNativePath) and a value above
// U+10FFFF as U+FFFD. Utf16ToWide joins surrogate pairs and keeps a lone
// surrogate as its own value, so that text read from outside goes back out
// unchanged, and such a name comes back byte for byte.
// Stateless, thread-safe; nothing throws except std::bad_alloc.
#pragma once

#include "platform/win32/WinTypes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view units);

// Whether every surrogate of units belongs to a pair.
bool IsWellFormedUtf16(std::u16string_view units);

// The code units of little-endian bytes; a trailing odd byte is ignored.
std::u16string Utf16FromBytes(const BYTE* bytes, std::size_t byteCount);
// The little-endian bytes of the code units.
std::vector<BYTE> Utf16ToBytes(std::u16string_view units);
