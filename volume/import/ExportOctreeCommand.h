// ExportOctreeCommand: writes the voxel octree of the view's model in its
// stored form: the octree file at the chosen path (the 16-byte parameter
// record as stored, the octant count N as int32, then N int32 octants in
// node order: INT_MIN for a blank node, an inner node's negative child
// reference, a leaf's float value as its four bytes), a label file (".octseg",
// one unsigned 16-bit label per leaf in leaf order, for leaves that carry
// labels) and the display preset (".vop", when a palette is given; written
// first, whatever the shape). All little-endian.
//
// The stored form reads any octant with the sign bit set as a reference or a
// blank, so a leaf value whose sign bit is set (a negative value, -0.0, a
// negative not-a-number) cannot be written: the export refuses it with
// "octree leaf values with the sign bit set cannot be written" before the
// file is created, as it refuses more than 2^31 - 1 octants. An octree
// without nodes writes no octree file. A shape that is no octree gets only
// the preset. Each file is written all or nothing; one that cannot be made
// or fully written raises "cannot write <path>" and keeps what it held
// (files written before stay). The command flow is the raw export's. User-interface thread
// only.
#pragma once

#include "volume/import/IOPathManager.h"

#include <cstdint>
#include <vector>

class CCmdUI;

namespace Vy {
class VyaOctreeVoxel;
}

namespace VyDicom {

class ExportOctreeCommand : public IORawCommand
{
public:
    ExportOctreeCommand(Vy::VyvView* view, VyUI::VoxelDialog* dialog);
    ~ExportOctreeCommand() override;

    static void ExportOctree(const std::wstring& path, boost::intrusive_ptr<const Vy::VymIVoxel> voxel,
                             const IORawCommand::Option& option, VyUI::VoxelDialog* dialog);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* ui) override;
    virtual void OnExportOctree(boost::intrusive_ptr<const Vy::VymIVoxel> voxel);
};

// The octant list of a store (empty for a leaf holder of another type);
// throws for a leaf value whose sign bit is set.
std::vector<int32_t> CollectOctants(const Vy::VyaOctreeVoxel& octree);
void WriteOctreeFile(const Vy::VyaOctreeVoxel& octree, const std::wstring& path);
void WriteOctreeSegmentFile(const Vy::VyaOctreeVoxel& octree, const std::wstring& path);
// The path of a side file (`extension` ".vop" for the preset, ".octseg" for
// the labels) of the octree file `path`: its name with that extension, or,
// where that is the octree file itself (letter case aside, for disks that
// ignore it), the whole name plus the extension ("x.vop" keeps its preset in
// "x.vop.vop"), so neither file is written over by the other.
std::wstring OctreeSideFilePath(const std::wstring& path, const std::wstring& extension);

} // namespace VyDicom
