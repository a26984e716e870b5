#pragma once
// VoxelDialogEventListner: keeps the models of the program's 3-D views in
// step with the segment palette. The main frame registers it with its
// segment palette when the frame is made.
//
// After the palette deleted segments, their points, point sets and plane
// symbols leave every view's model (and the palettes are refreshed); after
// it merged segments (target first), they are relabelled and single-segment
// sets of one body are joined. A changed model's document is marked
// modified and its views repaint. User-interface thread only; the palette
// calls it from its own handlers.

#include <cstdint>
#include <vector>

#include "ui/SegmentDataDialog.h"

namespace Vy {

class VoxelDialogEventListner : public VyUI::SegmentDataDialog::EventListener
{
public:
    ~VoxelDialogEventListner() override;

    void OnDeleteSegments(const std::vector<std::uint16_t>& ids) override;
    void OnMergeSegments(const std::vector<std::uint16_t>& ids) override;
};

} // namespace Vy
