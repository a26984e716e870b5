#pragma once
// VywSerializeObserver: how a document load reports progress and is stopped.
//
// The archive asks the observer at the start of every object record it reads:
// OnIsExistStopRequest() true ends the load (the archive raises the silent
// CUserException); otherwise OnProgress(current, total) receives the file
// position and the file length in bytes. All calls come from the loading
// thread.

#include <cstddef>

namespace Vy {

class VywSerializeObserver
{
public:
    VywSerializeObserver() = default;
    VywSerializeObserver& operator=(const VywSerializeObserver&) = default;
    virtual bool OnIsExistStopRequest() = 0;
    virtual void OnProgress(size_t current, size_t total) = 0;

protected:
    VywSerializeObserver(const VywSerializeObserver&) = default;
    ~VywSerializeObserver() = default;
};

} // namespace Vy
