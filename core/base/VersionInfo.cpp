/*
 * Copies a module's version block into a byte vector and answers queries from that copy, so one
 * fetch can serve many lookups. A lookup that fails gives an empty vector or text. GetVersionInfo
 * goes through the translation table itself when the caller leaves the code page open.
 */
#include "core/base/VersionInfo.h"

#include "core/base/StringUtil.h"

#include "platform/win32/Utf16.h"
#include "platform/win32/VersionResource.h"

#include <algorithm>
#include <cstdio>

namespace Vy {

std::vector<BYTE> GetVersionInfoData(const wchar_t* path)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return {};
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path, handle, size, data.data()))
        return {};
    return data;
}

bool GetProgramVersionInfoData(std::vector<BYTE>& data)
{
    data.clear();
    std::wstring folder;
    std::wstring name;
    if (!GetModulePath(folder, name))
        return false;
    data = GetVersionInfoData((folder + name).c_str());   // the folder ends with its separator
    // True says only that the program's path was found; data is still empty when no version block
    // could be read.
    return true;
}

std::vector<LANGANDCODEPAGE> EnumVersionLangAndCode(const std::vector<BYTE>& data)
{
    if (data.empty())
        return {};
    const void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), static_cast<DWORD>(data.size()), L"\\VarFileInfo\\Translation", &value, &length) ||
        length == 0 || length % 4 != 0)
        return {};
    const auto* bytes = static_cast<const BYTE*>(value);
    std::vector<LANGANDCODEPAGE> entries(length / 4);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // Each word is put together low byte first, so the block needs no alignment: bytes 11 04
        // give 0x0411.
        entries[i].wLanguage = static_cast<WORD>(bytes[4 * i] | (bytes[4 * i + 1] << 8));
        entries[i].wCodePage = static_cast<WORD>(bytes[4 * i + 2] | (bytes[4 * i + 3] << 8));
    }
    return entries;
}

CString GetVersionInfo(const std::vector<BYTE>& data, const wchar_t* name, LANGANDCODEPAGE& languageAndCodePage)
{
    if (data.empty() || !name)
        return CString();
    if (languageAndCodePage.wCodePage == kCodePageToLookUp)
    {
        bool found = false;
        for (const LANGANDCODEPAGE& entry : EnumVersionLangAndCode(data))
        {
            if (entry.wLanguage == languageAndCodePage.wLanguage)
            {
                // Written back to the caller, so a further call with the same argument skips this
                // search.
                languageAndCodePage.wCodePage = entry.wCodePage;
                found = true;
                break;
            }
        }
        if (!found)
            return CString();
    }
    // Eight hex digits and the null: language 0x0411 with code page 0x04B0 gives "041104b0".
    wchar_t table[9];
    std::swprintf(table, 9, L"%04x%04x", languageAndCodePage.wLanguage, languageAndCodePage.wCodePage);
    const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
    const void* value = nullptr;
    UINT units = 0;
    if (!VerQueryValueW(data.data(), static_cast<DWORD>(data.size()), query.c_str(), &value, &units))
        return CString();
    std::u16string text = Utf16FromBytes(static_cast<const BYTE*>(value), std::size_t{units} * 2);
    // The text ends at its first null. Without one, find gives npos and min keeps the full length.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return CString(Utf16ToWide(text));
}

} // namespace Vy
