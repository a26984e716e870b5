// ResourceHandleSwapper: a scope guard that makes resource look-ups use a
// given module for as long as it lives. Code that shows a dialog or loads a
// string, bitmap or cursor of a library puts one on the stack with that
// library's instance handle (Vy::GetVyrenneCoreInstanceHandle for the core
// library).
//
// The constructor saves the current resource handle of the module state
// (AfxGetResourceHandle) and sets the given one; the destructor writes the
// saved handle back. Nested guards restore the handles one by one in the
// reverse order of their construction. The handle is a process-wide value,
// not a per-thread one: while a guard lives, look-ups on every thread use the
// swapped handle. Not copyable; never throws.
#pragma once

#include "platform/mfc/AfxModuleState.h"

namespace Vy {

class ResourceHandleSwapper {
public:
    explicit ResourceHandleSwapper(HINSTANCE handle);
    ~ResourceHandleSwapper();
    ResourceHandleSwapper(const ResourceHandleSwapper&) = delete;
    ResourceHandleSwapper& operator=(const ResourceHandleSwapper&) = delete;

private:
    HINSTANCE m_saved;
};

} // namespace Vy
