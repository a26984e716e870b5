/*
 * Registers the reduction's progress, error and title texts in English and Japanese during static
 * initialisation, so no caller has to invoke anything.
 */
#include "volume/simplify/SimplifyStrings.h"

#include "core/base/StringUtil.h"

namespace VyDicom {

namespace {

// The flag exists only to run the lambda at load time; static initialisers in other source files
// cannot rely on these texts being registered yet.
[[maybe_unused]] const bool g_simplifyTextsRegistered = [] {
    const Vy::ResourceStringEntry english[] = {
        {IDS_SIMPLIFY_PREPARING, L"Preparing..."},
        {IDS_SIMPLIFY_EXECUTING, L"Executing..."},
        {IDS_SIMPLIFY_FINALIZING, L"Finalizing..."},
        {IDS_SIMPLIFY_CANNOT, L"Cannot simplify."},
        {IDS_SIMPLIFY_TITLE, L"Polygon Reduction"},
    };
    const Vy::ResourceStringEntry japanese[] = {
        {IDS_SIMPLIFY_PREPARING, L"\u6E96\u5099\u4E2D..."},
        {IDS_SIMPLIFY_EXECUTING, L"\u5B9F\u884C\u4E2D..."},
        {IDS_SIMPLIFY_FINALIZING, L"\u7D42\u4E86\u4E2D..."},
        {IDS_SIMPLIFY_CANNOT, L"\u3053\u308C\u4EE5\u4E0A\u7C21\u7565\u5316\u3067\u304D\u307E\u305B\u3093"},
        {IDS_SIMPLIFY_TITLE, L"\u30DD\u30EA\u30B4\u30F3\u7C21\u7565\u5316"},
    };
    Vy::RegisterStringTable(L"Vyrenne_Dicom", Vy::ResourceModule::Library, Vy::ResourceLanguage::English, english);
    Vy::RegisterStringTable(L"Vyrenne_Dicom", Vy::ResourceModule::Library, Vy::ResourceLanguage::Japanese, japanese);
    return true;
}();

} // namespace

} // namespace VyDicom
