// The clipboard's text: one process-wide text that copy and cut put and
// paste takes (what the edit controls exchange). Any thread; nothing throws
// except std::bad_alloc.
#pragma once

#include <optional>
#include <string>

void SetClipboardText(const std::wstring& text);
// Nothing when no text was put.
std::optional<std::wstring> GetClipboardText();
void EmptyClipboard();
