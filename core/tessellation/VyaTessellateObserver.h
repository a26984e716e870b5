#pragma once
// VyaTessellateObserver: the progress and abort interface of the B-rep
// tessellator. The tessellator only calls it; the user interface implements
// it to show progress and to offer a Stop button, which sets m_bAbort. The
// flag is read once after each face kept; it may be set from any thread.

#include <atomic>
#include <string>

namespace Vy {

class VymBody;
class VymFace;

class VyaTessellateObserver
{
public:
    VyaTessellateObserver() = default;
    VyaTessellateObserver(const VyaTessellateObserver&) = delete;
    VyaTessellateObserver& operator=(const VyaTessellateObserver&) = delete;
    virtual ~VyaTessellateObserver() = default;

    // Once at the end of a successful tessellation; the result is ignored.
    virtual bool OnFinish(double distanceTolerance, VymBody* body) = 0;
    // After each face whose mesh was kept: its position among the body's
    // faces and their number; the result is ignored.
    virtual bool OnFaceTessellated(VymFace* face, unsigned index, size_t count) = 0;
    // Once for each face whose tessellation failed.
    virtual void OnFailed(const std::wstring& text) { (void)text; }

    // Written by the user-interface thread, read by the tessellating one.
    std::atomic<bool> m_bAbort{false};
};

} // namespace Vy
