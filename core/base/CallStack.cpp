#include "core/base/CallStack.h"

#include "platform/win32/CrashHandler.h"

#include <ostream>

namespace Vy {

__attribute__((noinline)) void WriteCallStack(std::ostream& out, const CONTEXT* context)
{
    CONTEXT own;
    if (!context)
    {
        RtlCaptureContext(&own);
        if (!own.frames.empty())
            own.frames.erase(own.frames.begin());   // this function's own frame
        context = &own;
    }
    for (const CONTEXT::Frame& frame : context->frames)
    {
        if (frame.address == 0)
            continue;
        SYMBOL_AND_LINE symbol;
        // A return address may lie just past its call (even in the next
        // function): look up the byte before it.
        if (frame.local && SymFromAddress(frame.address - 1, symbol))
        {
            if (!symbol.file.empty())
                out << symbol.file << '(' << std::dec << symbol.line << "): " << symbol.name << "()\n";
            else
                out << "??? (---): " << symbol.name << "()\n";
        }
        else
        {
            out << "Failed to retrieve symbol information: 0x" << std::hex << frame.address << std::dec << '\n';
        }
        out.flush();
    }
}

} // namespace Vy
