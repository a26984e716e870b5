// VyvAllViewLocker: locks the screen of every view for the life of a long
// operation, so that no view redraws while the work changes the model.
//
// The views are found through the view registry below: every view that can
// freeze its picture registers itself there while it exists (none does while
// no view exists, and then the locker locks nothing). The constructor locks
// each registered view in the order of registration and remembers it;
// UnlockAll unlocks the remembered views in the same order and forgets them;
// the destructor does the same for whatever is still locked. When a lock
// throws, the views locked so far are unlocked and the exception passes on.
//
// A view's LockScreen/UnlockScreen nest: the first lock freezes the picture,
// the last unlock releases it. A view must stay registered (and alive) while
// a locker holds it locked. User-interface thread only; the registry itself
// is guarded, so views may register from any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace Vy {

// What the locker needs of a view.
class VyvLockableScreen
{
public:
    virtual ~VyvLockableScreen() = default;
    // true when the call froze the picture (the first lock), false when it
    // only counted.
    virtual bool LockScreen() = 0;
    // true when the call released the picture (the last unlock).
    virtual bool UnlockScreen() = 0;
};

// The registry of the views that exist. Registering twice keeps one entry.
void RegisterViewScreen(VyvLockableScreen* view);
void UnregisterViewScreen(VyvLockableScreen* view);
// The registered views, in the order of registration.
std::vector<VyvLockableScreen*> GetRegisteredViewScreens();

class VyvAllViewLocker
{
public:
    VyvAllViewLocker();
    ~VyvAllViewLocker();
    VyvAllViewLocker(const VyvAllViewLocker&) = delete;
    VyvAllViewLocker& operator=(const VyvAllViewLocker&) = delete;

    // Unlocks every remembered view and forgets them. An exception of an
    // unlock passes on after the other views were unlocked.
    void UnlockAll();
    // The number of views this locker holds locked.
    size_t GetLockedCount() const { return m_locked.size(); }

private:
    std::vector<VyvLockableScreen*> m_locked;
};

} // namespace Vy
