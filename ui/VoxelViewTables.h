#pragma once
// What a view update of the voxel palettes renews in the views' drawers: the
// volume colour table, the segment colours, the segment borders. Named at the
// call, so that a reader sees which: UpdateView({.volume = true}).

namespace VyUI {

struct VoxelViewTables {
    bool volume = false;
    bool segment = false;
    bool border = false;
};

} // namespace VyUI
