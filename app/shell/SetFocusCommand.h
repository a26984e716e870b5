// SetFocusCommand: the view's "フォーカス設定(&O)" command (33096). With a focus
// point set it clears it; otherwise the user picks a mesh triangle (the
// focus is its centroid) or one point of a point set (the focus is that
// point). Any other pick leaves the view without a focus point. The item is
// checked while the view has one. User-interface thread only.
#pragma once

#include "core/framework/VycSetFocusCommand.h"

namespace Vy {
class VyvSelectionInfo;
}

class SetFocusCommand : public Vy::VycSetFocusCommand
{
public:
    explicit SetFocusCommand(Vy::VyvView* view);
    ~SetFocusCommand() override;

protected:
    std::shared_ptr<Vy::VycPickTool> OnCreatePickTool() const override;
    bool OnGetPickedFocusPoint(std::shared_ptr<const Vy::VycPickTool> tool, ON_3dPoint& point) const override;
};

// The focus point of a picked element: the centroid of the first triangle of
// a mesh triangle portion, or the first point of a point-set portion, placed
// by the transforms of the element's instance path (where the view draws
// it); false for anything else.
bool FocusPointOfSelection(const Vy::VyvSelectionInfo& selected, ON_3dPoint& point);
