/*
 * Keeps the process-wide crash handler in an atomic shared pointer and connects it to the
 * platform's unhandled-exception filter, which hands a failure to the handler installed at that
 * moment.
 */
#include "core/base/VywCrushDumper.h"

#include "core/base/CallStack.h"
#include "platform/win32/CrashHandler.h"

#include <atomic>

namespace Vy {

namespace {

std::atomic<std::shared_ptr<VywCrushDumper>> g_handler;

LONG CrushDumpFilter(EXCEPTION_POINTERS* pointers)
{
    // The local shared_ptr keeps the handler alive until OnDump returns, even if another thread
    // replaces it meanwhile.
    if (const std::shared_ptr<VywCrushDumper> handler = g_handler.load())
        handler->OnDump(pointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

VywCrushDumper::~VywCrushDumper() = default;

void VywCrushDumper::SetCrushDumpHandler(std::shared_ptr<VywCrushDumper> handler)
{
    // Taken before the move below empties handler.
    VywCrushDumper* installed = handler.get();
    SetCrashJournal(L"");   // the previous handler's, if it kept one
    const std::shared_ptr<VywCrushDumper> previous = g_handler.exchange(std::move(handler));
    // Runs after the journal is closed: VywCrushFileDumper deletes an empty journal there.
    if (previous)
        previous->OnUninstall();
    SetUnhandledExceptionFilter(installed ? CrushDumpFilter : nullptr);
    if (installed)
        installed->OnInstall();
}

std::shared_ptr<VywCrushDumper> VywCrushDumper::GetCrushDumpHandler() { return g_handler.load(); }

void VywCrushDumper::OnDumpStream(const CONTEXT* context, std::ostream& out) { WriteCallStack(out, context); }

void VywCrushDumper::OnInstall() {}

void VywCrushDumper::OnUninstall() {}

} // namespace Vy
