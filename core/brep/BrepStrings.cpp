/*
 * Registers the English and Japanese texts of the B-rep checks as a side effect of initialising a
 * constant, so no function has to be called for it. Both tables use the same identifiers and go
 * under the same module name, differing only in language.
 */
#include "core/brep/BrepStrings.h"

#include "core/base/StringUtil.h"

namespace Vy {

namespace {

// Nothing reads this constant; it exists so that its initialiser runs, hence the maybe_unused.
[[maybe_unused]] const bool g_brepTextsRegistered = [] {
    // Both arrays end with the lambda, while the literals they point to last as long as the
    // program.
    const ResourceStringEntry english[] = {
        {IDS_NO_FREE_OR_MULTIPLE_EDGES, L"No free edges and multipled edges found."},
        {IDS_FREE_EDGES_FOUND, L"%d Free edges found. Press \nEnter to continue. Press ESC to exit."},
        {IDS_SAME_DIRECTION_EDGES_FOUND,
         L"%d  edges found which used to twice toward same direction. Press \nEnter to continue. Press ESC to exit."},
        {IDS_MULTIPLE_EDGES_FOUND, L"%d multiple edges found.Press \nEnter to continue. Press ESC to exit."},
    };
    const ResourceStringEntry japanese[] = {
        {IDS_NO_FREE_OR_MULTIPLE_EDGES, L"\u30D5\u30EA\u30FC\u30A8\u30C3\u30B8\u304A\u3088\u3073\u591A\u91CD\u30A8\u30C3\u30B8\u306F\u5B58\u5728\u3057\u307E\u305B\u3093\u3067\u3057\u305F"},
        {IDS_FREE_EDGES_FOUND, L"%d\u500B\u306E\u30D5\u30EA\u30FC\u30A8\u30C3\u30B8\u304C\u898B\u3064\u304B\u308A\u307E\u3057\u305F\u3002\nEnter\u3067\u6B21\u3078\u9032\u307F\u307E\u3059\u3002\u7D42\u4E86\u3059\u308B\u306B\u306FESC\u3092\u62BC\u3057\u307E\u3059\u3002"},
        {IDS_SAME_DIRECTION_EDGES_FOUND,
         L"%d\u500B\u306E\u540C\u3058\u65B9\u5411\u30672\u5EA6\u4F7F\u308F\u308C\u3066\u3044\u308B\u30A8\u30C3\u30B8\u304C\u898B\u3064\u304B\u308A\u307E\u3057\u305F\u3002\nEnter\u3067\u6B21\u3078\u9032\u307F\u307E\u3059\u3002\u7D42\u4E86\u3059\u308B\u306B\u306FESC\u3092\u62BC\u3057\u307E\u3059\u3002"},
        {IDS_MULTIPLE_EDGES_FOUND, L"%d\u500B\u306E\u591A\u91CD\u30A8\u30C3\u30B8\u304C\u898B\u3064\u304B\u308A\u307E\u3057\u305F\u3002\nEnter\u3067\u6B21\u3078\u9032\u307F\u307E\u3059\u3002\u7D42\u4E86\u3059\u308B\u306B\u306FESC\u3092\u62BC\u3057\u307E\u3059\u3002"},
    };
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::English, english);
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::Japanese, japanese);
    return true;
}();

} // namespace

} // namespace Vy
