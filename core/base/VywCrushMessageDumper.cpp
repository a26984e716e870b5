/*
 * Formats the failing thread's call stack as text, widens it and shows it in a message box.
 */
#include "core/base/VywCrushMessageDumper.h"

#include "core/base/StringUtil.h"
#include "platform/win32/CrashHandler.h"
#include "platform/win32/MessageBox.h"

#include <sstream>

namespace Vy {

void VywCrushMessageDumper::OnDump(const EXCEPTION_POINTERS* pointers)
{
    std::ostringstream stack;
    // Null pointers is passed on as a null context, not dereferenced.
    VywCrushDumper::OnDumpStream(pointers ? pointers->ContextRecord : nullptr, stack);
    const std::wstring text = CreateUnicodeString(stack.str());
    MessageBox(nullptr, text.c_str(), nullptr, MB_OK);
}

} // namespace Vy
