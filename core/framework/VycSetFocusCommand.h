// VycSetFocusCommand: sets or clears the view's focus point.
//
// When the view has a focus point the command clears it; otherwise the user
// picks an element with a pick tool (guide text "Pick Focus Point", string
// 7036) in a modal pick, and the focus point becomes the centre of the
// element's box: of its shape, or with the filter's body switch on, of the
// box of the shape's body (visible shapes, from proxy meshes). Either way the
// view is invalidated with erasing. The view's previous tool is back in place
// when the pick ends, however it ends. A cancelled or aborted pick, or one
// without an element that has a box, leaves the focus point unset.
//
// The item shows a check mark while the view has a focus point. The program
// derives its own focus command and overrides OnCreatePickTool and
// OnGetPickedFocusPoint. The view is not owned and must outlive the command.
// User-interface thread only.
#pragma once

#include "core/framework/VycUninterruptCommand.h"

#include <memory>

class ON_3dPoint;

namespace Vy {

class VycPickTool;
class VyvView;

class VycSetFocusCommand : public VycUninterruptCommand
{
public:
    explicit VycSetFocusCommand(VyvView* view);
    ~VycSetFocusCommand() override;

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

    virtual std::shared_ptr<VycPickTool> OnCreatePickTool() const;
    virtual bool OnGetPickedFocusPoint(std::shared_ptr<const VycPickTool> tool, ON_3dPoint& point) const;
    virtual bool OnSelectFocusPoint(ON_3dPoint& point) const;

    VyvView* m_pView;
};

} // namespace Vy
