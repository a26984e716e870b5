// CChildFrame: the child frame of the document template; every view of the
// program sits in one.
//
// Whenever it becomes the active child it points the main frame's assembly
// palette at its view's model: the frame keeps one assembly tree target for
// that model (made at the first activation, made anew when the document has
// replaced its model, as a load does), renews the target's tessellation
// tolerances from the settings (distance tolerance, crease angle,
// circle-division tolerance) and hands it to the palette's tree. Without a
// view, nothing is bound. User-interface thread only.
#pragma once

#include "core/framework/VywMDIChildWnd.h"

#include <memory>

namespace VyUI {
class AssemblyTreeTarget;
} // namespace VyUI

class CChildFrame : public Vy::VywMDIChildWnd
{
    DECLARE_DYNCREATE(CChildFrame)

public:
    CChildFrame();
    ~CChildFrame() override;

    void OnChildActivate() override;
    // Binds the assembly palette to this frame's target (see above).
    void BindAssemblyPalette();
    std::shared_ptr<VyUI::AssemblyTreeTarget> GetTreeTarget() const { return m_treeTarget; }

private:
    std::shared_ptr<VyUI::AssemblyTreeTarget> m_treeTarget;
};
