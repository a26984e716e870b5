#pragma once
// SeparatePointSetBySegmentCommand: splits every point set of the view's
// model that carries one segment value per point into one set per value
// (see SeparatePointSetsBySegment). No menu item: the point-set drag and the
// segment editing commands run it first. It neither repaints nor refreshes
// the palettes (its callers do); a change marks the view's document
// modified. User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
} // namespace Vy

class SeparatePointSetBySegmentCommand : public TarnwickUninterruptCommand
{
public:
    explicit SeparatePointSetBySegmentCommand(Vy::VyvView* view);
    ~SeparatePointSetBySegmentCommand() override;

protected:
    void OnCommand() override;
    // Enabled when the view's model holds a point set.
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
