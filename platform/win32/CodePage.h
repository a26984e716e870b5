// Text in a Windows code page to wide text, as MultiByteToWideChar with
// MB_ERR_INVALID_CHARS decodes it: the whole text or nothing.
//
// Code pages: CP_UTF8 (65001), kJapaneseCodePage (932, Shift_JIS with
// Microsoft's extensions, the code page of a Japanese Windows) and
// kEucJapaneseCodePage (20932, EUC-JP with JIS X 0212 behind 0x8F). Other
// code pages decode nothing. Stateless, thread-safe; nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/win32/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr UINT CP_UTF8 = 65001;
inline constexpr UINT kJapaneseCodePage = 932;
inline constexpr UINT kEucJapaneseCodePage = 20932;

// The text, or nothing when a byte sequence is not valid in the code page
// (an empty text decodes to an empty text).
std::optional<std::wstring> DecodeCodePage(UINT codePage, std::string_view bytes);
