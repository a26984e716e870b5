// Reading the version block of a deliverable: its translation table and its
// strings ("ProductVersion", "FileVersion", "CompanyName" ...).
//
// GetVersionInfoData gives the whole version block of a module file (empty
// when the file has none: only the deliverables loaded in this process carry
// one); GetProgramVersionInfoData that of the running program. EnumVersionLangAndCode gives its translation table, empty when the
// block is empty, damaged, or its table is missing, empty or not a whole
// number of entries. GetVersionInfo gives the text of one string of the table
// for `language` and `codePage`; a code page of 0xFFFF means "the code page of
// the first translation with that language", which is then written back into
// the argument. Empty text when the block is empty or damaged, the language
// has no translation, or the string is missing.
//
// Stateless; any thread. Nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win32/WinTypes.h"

#include <vector>

namespace Vy {

// One entry of a translation table, in the table's order of fields.
struct LANGANDCODEPAGE
{
    WORD wLanguage = 0;
    WORD wCodePage = 0;
};

inline constexpr WORD kCodePageToLookUp = 0xFFFF;

std::vector<BYTE> GetVersionInfoData(const wchar_t* path);
// The version block of the running program's own file (as GetVersionInfoData
// gives it); false, with `data` empty, when the program's file cannot be found.
bool GetProgramVersionInfoData(std::vector<BYTE>& data);
std::vector<LANGANDCODEPAGE> EnumVersionLangAndCode(const std::vector<BYTE>& data);
CString GetVersionInfo(const std::vector<BYTE>& data, const wchar_t* name, LANGANDCODEPAGE& languageAndCodePage);

} // namespace Vy
