/*
 * Gives the library its identity, its texts and its progress dialog layouts. While the module
 * initialises, the English and Japanese strings are registered under one module name; after that
 * the functions here only read constant tables. A template look-up first compares MFC's current
 * resource handle with the address of this module's ELF header and then searches by id, so a
 * caller has to switch the handle before asking.
 */
#include "ui/UILibrary.h"

#include "core/base/StringUtil.h"
#include "ui/UIResource.h"

#include <iterator>

// The link editor defines this symbol at the first byte of the module's own
// ELF header, which is where the loader mapped the module: the same address
// that a Windows module handle holds. Hidden, so that it always names this
// library and never the program or another library.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));

namespace VyUI {

namespace {

constexpr const wchar_t* kModuleName = L"Vyrenne_UI";

// The three places stand in the field order bar, status, stop button, and the Japanese text comes
// before the English one. In the short template the bar ends at x = 7 + 284 = 291, 8 units before
// the button at 299. Static storage keeps the pointers that FindDialogTemplate returns valid after
// the call.
const DialogTemplate kTemplates[] = {
    {IDD_PROGRESS_DIALOG, 349, 55, {7, 35, 284, 14}, {7, 7, 332, 19}, {299, 35, 40, 14}, false,
     L"\u4E2D\u6B62", L"Cancel"},
    {IDD_PROGRESS_LOG_DIALOG, 349, 252, {7, 227, 284, 14}, {8, 9, 330, 204}, {299, 227, 40, 14}, true,
     L"\u4E2D\u6B62", L"Cancel"},
};

// The lambda runs for its side effect; the bool only gives the initialiser something to store.
// Both arrays hold the same ids, so a new text needs an entry in each.
[[maybe_unused]] const bool g_stringTablesRegistered = [] {
    const Vy::ResourceStringEntry english[] = {
        {IDS_NOW_ABORTING, L"Now, aborting..."},
        {IDS_MAKE_FOLDER, L"Do you like to make a folder?"},
        {IDS_MAKE_FOLDER_FAILED, L"Fail to make a folder"},
        {IDS_VERSION_INFORMATION, L"Version Information"},
        {IDS_DATA_WILL_CHANGE, L"The data will be changed. Are you sure you want to continue?"},
        {IDS_GENERATING_MESH, L"Now, generating a mesh..."},
        {IDS_GENERATING_UV_CURVES, L"Now, generating UV curves..."},
    };
    const Vy::ResourceStringEntry japanese[] = {
        {IDS_NOW_ABORTING, L"\u51E6\u7406\u3092\u4E2D\u6B62\u3057\u3066\u3044\u307E\u3059..."},
        {IDS_MAKE_FOLDER, L"\u30D5\u30A9\u30EB\u30C0\u3092\u4F5C\u6210\u3057\u3066\u3088\u308D\u3057\u3044\u3067\u3059\u304B?"},
        {IDS_MAKE_FOLDER_FAILED, L"\u30D5\u30A9\u30EB\u30C0\u306E\u4F5C\u6210\u306B\u5931\u6557\u3057\u307E\u3057\u305F\u3002"},
        {IDS_VERSION_INFORMATION, L"\u30D0\u30FC\u30B8\u30E7\u30F3\u60C5\u5831"},
        {IDS_DATA_WILL_CHANGE, L"\u30C7\u30FC\u30BF\u3092\u5909\u66F4\u3057\u307E\u3059\u3002\u3088\u308D\u3057\u3044\u3067\u3059\u304B\uFF1F"},
        {IDS_GENERATING_MESH, L"\u30E1\u30C3\u30B7\u30E5\u3092\u4F5C\u6210\u3057\u3066\u3044\u307E\u3059..."},
        {IDS_GENERATING_UV_CURVES, L"UV\u30AB\u30FC\u30D6\u3092\u4F5C\u6210\u3057\u3066\u3044\u307E\u3059..."},
    };
    Vy::RegisterStringTable(kModuleName, Vy::ResourceModule::Library, Vy::ResourceLanguage::English, english);
    Vy::RegisterStringTable(kModuleName, Vy::ResourceModule::Library, Vy::ResourceLanguage::Japanese, japanese);
    return true;
}();

} // namespace

HINSTANCE GetVyrenneUIInstanceHandle()
{
    // The cast drops const only because a handle is a non-const pointer type; the address serves
    // as an identity.
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(__ehdr_start));
}

const DialogTemplate* FindDialogTemplate(UINT id)
{
    // Ids are unique only within one module, so under another module's handle even 155 has to give
    // null.
    if (AfxGetResourceHandle() != GetVyrenneUIInstanceHandle())
        return nullptr;
    for (const DialogTemplate& dialogTemplate : kTemplates)
        if (dialogTemplate.id == id)
            return &dialogTemplate;
    return nullptr;
}

std::wstring GetStopButtonText(const DialogTemplate& dialogTemplate)
{
    // Every language other than Japanese gets the English text.
    return Vy::GetResourceLanguage() == Vy::ResourceLanguage::Japanese ? dialogTemplate.stopButtonJapanese
                                                                        : dialogTemplate.stopButtonEnglish;
}

} // namespace VyUI
