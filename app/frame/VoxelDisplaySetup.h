#pragma once
// The voxel display set-up of the program: what runs after a voxel volume
// has appeared in a view (a conversion from polygons, an import), and the
// labelling of normal volumes by direction.
//
// UpdateVoxelDisplay works on the first raster image of the view's model
// (nothing happens without one): it installs the quantizer that fits the
// volume's element type in the view's drawer, optionally resets the main
// frame's voxel palette to defaults derived from the volume, and always hands
// the image's value offset to the palette. It does not redraw.
//  - fromPolygonToVoxel: float and double volumes are distance voxels
//    (DistanceVoxelQuantizer, threshold at the index of 0), vector volumes
//    are normal voxels (BinarizeVectorVoxelQuantizer, segments labelled by
//    direction, the 127-hue segment palette).
//  - otherwise float, double and vector volumes get a GeneralVoxelQuantizer
//    and the palette's defaults come from the value range of 8- and 16-bit
//    volumes; the segments of 8- and 16-bit label arrays are listed, named
//    "セグメント%05d".
// Other element types keep the drawer's quantizer.
//
// Errors: std::runtime_error "no main frame" when the palette is needed and
// the program has no main frame; labelling a normal volume whose labels are
// not unsigned 8-bit throws boost::bad_any_cast. User-interface thread only.

#include <cstdint>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"
#include "ui/VoxelDialog.h"

namespace Vy {
class VymRasterImage3D;
class VyvModelDrawer;
class VyvView;
} // namespace Vy

// The normal of an inside voxel that has none (FLT_MIN in each component).
extern const ON_3fVector UnsetVoxelNormal;

void UpdateVoxelDisplay(Vy::VyvView* view, bool fromPolygonToVoxel, bool resetPreset);

// Labels each voxel of a normal volume by the direction of its normal into
// the unsigned 8-bit segment array (resized to the volume's extents when they
// differ): 0 for the zero or unset normal (or one that is not finite),
// otherwise 1 + 126 acos(z / |n|) / pi truncated (+z: 1, -z: 127). The image
// is told before its segments change. std::runtime_error "unsupported voxel
// type" for a volume that is not ON_3fVector or ON_3dVector.
void AssignNormalDirectionSegments(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image);
// The label of one normal (see above).
uint8_t NormalDirectionLabel(const ON_3dVector& normal);

// Replaces the segments of the main frame's voxel palette by ids 1..127 with
// hues 0..240 degrees (full saturation and value) and empty names.
void ResetNormalSegmentPalette();

// Of an unsigned 8- or 16-bit volume: (smallest - 1, largest + 1) of the
// values that are neither 0 nor the type's maximum; (0, max) without any.
// std::runtime_error "unsupported voxel type" for other element types.
std::pair<int, int> CalcVoxelValueRange(const Vy::VymRasterImage3D& image);

// Appends a segment for each label that occurs in an unsigned 8- or 16-bit
// label array, in increasing order, coloured by the drawer's segment colour
// table (other label types add none).
void AddSegmentsForLabels(const Vy::VymRasterImage3D& image, const Vy::VyvModelDrawer& drawer,
                          std::vector<VyUI::VoxelDialog::SegmentData>& segments);

// The main frame's voxel palette; std::runtime_error "no main frame" without one.
VyUI::VoxelDialog& GetMainVoxelPalette();
