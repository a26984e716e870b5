/*
 * Registers the framework's texts as a side effect of initializing a namespace-scope constant,
 * whose value serves no other purpose. Static initializers in other files cannot count on these
 * entries, because C++ leaves the order between files unspecified.
 */
#include "core/framework/FrameworkStrings.h"

#include "core/base/StringUtil.h"

namespace Vy {

namespace {

// The framework's entries of the core library's string tables.
[[maybe_unused]] const bool g_frameworkTextsRegistered = [] {
    const ResourceStringEntry english[] = {
        {IDS_PICK_FOCUS_POINT, L"Pick Focus Point"},
        {IDS_CANNOT_CLOSE_COMMAND_RUNNING, L"Cannot close. Command is runnning."},
    };
    const ResourceStringEntry japanese[] = {
        {IDS_PICK_FOCUS_POINT, L"\u7126\u70B9\u3092\u6307\u5B9A"},
        {IDS_CANNOT_CLOSE_COMMAND_RUNNING, L"コマンドの実行中は閉じられません。"},
    };
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::English, english);
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::Japanese, japanese);
    return true;
}();

} // namespace

} // namespace Vy
