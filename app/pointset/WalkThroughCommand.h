#pragma once
// WalkThroughCommand: the walk-through of the point-set menu (33130). The
// user indicates a viewpoint on a plane symbol (IndicateOnPlaneTool), then
// walks from there (WalkThroughTool) until Esc. The plane symbols of the
// "PlaneSymbol" group are hidden meanwhile; the group's visibility as it was
// and the view's previous tool come back on every way out. Enabled while the view's model holds a point
// set and a plane symbol. User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
} // namespace Vy

class WalkThroughCommand : public TarnwickUninterruptCommand
{
public:
    explicit WalkThroughCommand(Vy::VyvView* view);
    ~WalkThroughCommand() override;

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
