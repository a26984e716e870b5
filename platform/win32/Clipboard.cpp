/*
 * Keeps one optional wide string in a store created on first use, and replaces, copies out or
 * clears it under the store's mutex for each call.
 */
#include "platform/win32/Clipboard.h"

#include <mutex>

namespace {

struct ClipboardStore {
    std::mutex mutex;
    std::optional<std::wstring> text;
};

ClipboardStore& Store()
{
    static ClipboardStore store;
    return store;
}

} // namespace

void SetClipboardText(const std::wstring& text)
{
    std::lock_guard lock(Store().mutex);
    Store().text = text;
}

std::optional<std::wstring> GetClipboardText()
{
    std::lock_guard lock(Store().mutex);
    return Store().text;
}

void EmptyClipboard()
{
    std::lock_guard lock(Store().mutex);
    Store().text.reset();
}
