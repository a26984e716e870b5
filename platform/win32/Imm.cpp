/*
 * Keeps a process-wide table of input contexts and a second one mapping windows to them, both
 * guarded by one mutex. A handle is the address of its context object, but it is looked up in the
 * table before being dereferenced, so an unknown or destroyed handle yields FALSE. The first table
 * owns the objects; the second only refers to them.
 */
#include "platform/win32/Imm.h"

#include <map>
#include <memory>
#include <mutex>

struct HIMC__
{
    BOOL open = FALSE;
};

namespace {

struct ImmState
{
    std::mutex mutex;
    std::map<HIMC, std::unique_ptr<HIMC__>> contexts;
    std::map<HWND, HIMC> windows;
};

ImmState& State()
{
    static ImmState state;
    return state;
}

} // namespace

HIMC ImmCreateContext()
{
    ImmState& s = State();
    // Allocated before the lock is taken, to keep the locked part short.
    auto context = std::make_unique<HIMC__>();
    HIMC handle = context.get();
    std::lock_guard lock(s.mutex);
    s.contexts.emplace(handle, std::move(context));
    return handle;
}

BOOL ImmDestroyContext(HIMC context)
{
    ImmState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.contexts.erase(context) == 0)
        return FALSE;
    // The object is already freed, so the handle is only compared here. Clearing its windows under
    // the same lock keeps ImmGetContext from returning a destroyed context.
    for (auto it = s.windows.begin(); it != s.windows.end();)
        it = it->second == context ? s.windows.erase(it) : std::next(it);
    return TRUE;
}

HIMC ImmAssociateContext(HWND window, HIMC context)
{
    ImmState& s = State();
    std::lock_guard lock(s.mutex);
    HIMC previous = nullptr;
    if (const auto it = s.windows.find(window); it != s.windows.end())
        previous = it->second;
    // An unknown handle acts like null: the window loses its association, and the previous context
    // is still returned.
    if (context && s.contexts.count(context))
        s.windows[window] = context;
    else
        s.windows.erase(window);
    return previous;
}

HIMC ImmGetContext(HWND window)
{
    ImmState& s = State();
    std::lock_guard lock(s.mutex);
    const auto it = s.windows.find(window);
    return it == s.windows.end() ? nullptr : it->second;
}

BOOL ImmReleaseContext(HWND /*window*/, HIMC context)
{
    ImmState& s = State();
    std::lock_guard lock(s.mutex);
    // Only reports whether the context exists; ImmGetContext counts no references, so there is
    // nothing to give back.
    return s.contexts.count(context) ? TRUE : FALSE;
}

BOOL ImmGetOpenStatus(HIMC context)
{
    ImmState& s = State();
    std::lock_guard lock(s.mutex);
    const auto it = s.contexts.find(context);
    return it == s.contexts.end() ? FALSE : it->second->open;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open)
{
    ImmState& s = State();
    std::lock_guard lock(s.mutex);
    const auto it = s.contexts.find(context);
    if (it == s.contexts.end())
        return FALSE;
    it->second->open = open ? TRUE : FALSE;
    return TRUE;
}
