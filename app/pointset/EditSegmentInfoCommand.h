#pragma once
// EditSegmentInfoCommand: the segment editing of the point-set menu (33123),
// together with the segment palette. Two modes, switched with M:
//  - edit: pick whole point sets or plane symbols; Enter opens the palette's
//    editing of their segments (one segment, or several at once);
//  - new segment: pick points (click, rectangle, Ctrl to add); Enter makes a
//    new palette entry and moves the points into a new point set of it
//    (MoveToNewSegment), or removes them when the palette's dialog chose
//    delete.
// Esc ends the command; the view's previous tool comes back on every way
// out. Per-point labelled sets are split by segment first. Edits mark the
// document modified. Enabled while the view's model holds a point set.
// User-interface thread only.

#include <cstdint>
#include <vector>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "core/drawer/VyvSelectionInfo.h"

namespace Vy {
class VyvView;
} // namespace Vy

class EditSegmentInfoCommand : public TarnwickUninterruptCommand
{
public:
    explicit EditSegmentInfoCommand(Vy::VyvView* view);
    ~EditSegmentInfoCommand() override;

    // The segments of picked plane symbols and single-segment point sets,
    // ascending, each once.
    static std::vector<std::uint16_t> CollectSegmentNumbers(const std::vector<Vy::VyvSelectionInfo>& selection);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    void EditSegments(const std::vector<Vy::VyvSelectionInfo>& selection);
    void MakeNewSegment(const std::vector<Vy::VyvSelectionInfo>& selection);

    Vy::VyvView* m_pView;
};
