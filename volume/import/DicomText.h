// The text of DICOM attributes as the import shows it, for the two forms
// that neither the converters' DICOM library nor a plain UTF-8 reading
// decodes:
//
// - DecodeUndeclaredText: text of a file that declares no character set
//   (no Specific Character Set). Valid UTF-8 (plain ASCII included) is read
//   as UTF-8; other bytes as the program's Japanese code page (932), which is
//   what Japanese equipment writes there; bytes valid in neither are kept
//   (ConvertToUnicode, so that they survive a way back).
// - DecodeIso2022Japanese: text under DICOM's ISO 2022 code extensions for
//   Japanese, the defined terms "ISO 2022 IR 6" (or none), "ISO 2022 IR 13",
//   "ISO 2022 IR 87" and "ISO 2022 IR 159" (the Specific Character Set's
//   values in `terms`): ASCII or JIS X 0201 in G0 at the start of the value
//   and again after each '^', '=' and control character, switched to JIS X
//   0208 (ESC $ B) or JIS X 0212 (ESC $ ( D) by escape sequences, half-width
//   katakana in G1 with "ISO 2022 IR 13". Nothing when a term is none of
//   these or the bytes do not follow them.
//
// Stateless, thread-safe; nothing throws except std::bad_alloc.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace VyDicom {

std::wstring DecodeUndeclaredText(const std::string& bytes);
std::optional<std::wstring> DecodeIso2022Japanese(const std::string& bytes, const std::vector<std::string>& terms);

} // namespace VyDicom
