/*
 * Keeps one shared list of views and locks a snapshot of it for a locker's lifetime. The mutex is
 * held only while the list is read or changed; LockScreen and UnlockScreen run outside it, so a
 * view may use the registry from within them without deadlock.
 */
#include "core/render/VyvAllViewLocker.h"

#include <algorithm>
#include <exception>
#include <mutex>

namespace Vy {

namespace {

struct ViewRegistry
{
    std::mutex mutex;
    std::vector<VyvLockableScreen*> views;
};

ViewRegistry& Registry()
{
    static ViewRegistry registry;
    return registry;
}

} // namespace

void RegisterViewScreen(VyvLockableScreen* view)
{
    if (!view)
        return;
    ViewRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (std::find(registry.views.begin(), registry.views.end(), view) == registry.views.end())
        registry.views.push_back(view);
}

void UnregisterViewScreen(VyvLockableScreen* view)
{
    ViewRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.views.erase(std::remove(registry.views.begin(), registry.views.end(), view), registry.views.end());
}

std::vector<VyvLockableScreen*> GetRegisteredViewScreens()
{
    ViewRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.views;
}

VyvAllViewLocker::VyvAllViewLocker()
{
    const std::vector<VyvLockableScreen*> views = GetRegisteredViewScreens();
    // Reserved first so that push_back cannot throw after a successful LockScreen and lose track
    // of a locked view.
    m_locked.reserve(views.size());
    try {
        for (VyvLockableScreen* view : views) {
            view->LockScreen();
            m_locked.push_back(view);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the views locked
        // so far are released here.
        try {
            UnlockAll();
        } catch (...) {
            // The lock's exception is the one that reaches the caller.
        }
        throw;
    }
}

VyvAllViewLocker::~VyvAllViewLocker()
{
    try {
        UnlockAll();
    } catch (...) {
        // A destructor must not throw; every view was tried.
    }
}

void VyvAllViewLocker::UnlockAll()
{
    std::vector<VyvLockableScreen*> locked;
    // Emptied before the first unlock, so that the destructor does not unlock the same views again
    // after an exception.
    locked.swap(m_locked);
    std::exception_ptr first;
    for (VyvLockableScreen* view : locked) {
        try {
            view->UnlockScreen();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace Vy
