// ExportRawCommand: writes the voxel shape of the view's model (a raster or
// an octree) as a raw volume file set: the ".tsv" header (when the volume or
// the labels are written), the element block at the chosen name with ".raw"
// (where the header's readers find it), the labels (".seg", 1 or 2 bytes
// each) and the display preset (".vop", when a palette is given). Blocks are written in file order (the first index fastest),
// whatever the array's own storage order. The header, block and label files
// are written beside their targets and put in place together once all were
// written whole. Failures raise: "unsupported voxel type" (nothing written),
// Vy::FileNotWrittenError (kCannotWriteVolumeFile, the path, why) for a file
// that cannot be made or fully written: the whole set then keeps what it
// held.
//
// HasVolumeOfType / HasSegmentOfType: whether a raster holds a non-empty
// array of T (volume: the six volume types; labels: unsigned 8 or 16 bits), or
// an octree a float volume (labels: its label type) with at least one leaf;
// "unsupported voxel type." for other shapes. WriteRawArray writes one array
// to its file, all or nothing (replacing what stood there).
//
// OnCommand: the only voxel shape of the view's model unless m_pVoxel is
// set (nothing happens for none or several), the save dialog unless
// m_strPath is set; errors are shown in a message box. The item is enabled
// when the model holds exactly one voxel shape with an exportable volume.
// User-interface thread only.
#pragma once

#include "volume/import/IOPathManager.h"

#include <boost/multi_array.hpp>

class CCmdUI;

namespace VyDicom {

class ExportRawCommand : public IORawCommand
{
public:
    ExportRawCommand(Vy::VyvView* view, VyUI::VoxelDialog* dialog);
    ~ExportRawCommand() override;

    static void ExportRaw(const std::wstring& path, boost::intrusive_ptr<const Vy::VymIVoxel> voxel,
                          const IORawCommand::Option& option, VyUI::VoxelDialog* dialog);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* ui) override;
    virtual void OnExportVoxel(boost::intrusive_ptr<const Vy::VymIVoxel> voxel);
};

template <class T>
bool HasVolumeOfType(const Vy::VymIVoxel& voxel);
template <class T>
bool HasSegmentOfType(const Vy::VymIVoxel& voxel);
template <class T>
void WriteRawArray(const boost::multi_array<T, 3>& array, const std::wstring& path);

// Whether the shape's volume is of one of the six exportable types (probed
// in export order, HasVolumeOfType).
bool HasExportableVolume(const Vy::VymIVoxel& voxel);

// The only voxel shape of the view's model, or null (no view, no model,
// none, or more than one).
boost::intrusive_ptr<const Vy::VymIVoxel> FindOnlyVoxel(Vy::VyvView* view);

} // namespace VyDicom
