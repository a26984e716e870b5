#pragma once
// VyaTessellateObserver: the progress and abort interface of the B-rep
// tessellator. The tessellator itself is not built yet; until it is, the
// interface declares nothing, and bodies only pass an observer (or null)
// through to it. Observers are not deleted through this base.

namespace Vy {

class VyaTessellateObserver
{
protected:
    VyaTessellateObserver() = default;
    VyaTessellateObserver(const VyaTessellateObserver&) = default;
    VyaTessellateObserver& operator=(const VyaTessellateObserver&) = default;
    ~VyaTessellateObserver() = default;
};

} // namespace Vy
