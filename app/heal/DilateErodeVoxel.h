#pragma once
// DilateVoxel and ErodeVoxel: the morphological kernels for unsigned 8-bit
// and 16-bit volumes in which the top value (255, 65535) is set and 0 empty.
// Each pass grows (dilation) or
// shrinks (erosion) the set voxels by one voxel across the six face
// neighbours.
//
// Within a pass the changing voxels are first marked one below the top (254,
// 65534) and only turned into the top (dilation) or 0 (erosion) after all
// slices were marked; the mark is neither set nor empty for the neighbour
// tests, so a pass does not depend on the order of the slices. Other values
// are neither set nor empty and are never changed (but on the faces the
// erosion clears): a 254 or 65534 the volume held before the call is a
// value of the data, which stays as it is.
//
// Dilation grows into the outermost layer of the volume as well (a voxel
// there has fewer neighbours, nothing lies beyond the border), so a solid
// touching the border and a volume one voxel thick grow too. Erosion treats
// voxels beyond the border as empty: after k passes the outer k layers are 0;
// it stops early once its shrinking box is empty.
//
// The array is addressed as volume[i][j][k], extents (nx, ny, nz), in
// whatever storage order it has. The caller announces the modification of
// the raster image that holds it.
//
// Progress (optional): total steps = passes x nz; the status text
// "膨張[p/passes]実行中..." or "収縮[p/passes]実行中..." and the current step
// p x nz at the start of pass p, then one step per marked slice (every slice
// for the dilation; the erosion skips the faces of its box). The stop
// request is not consulted: a started call runs all its passes.
//
// Threads: OpenMP loops over slices and elements of the calling thread; the
// volume must not be used by others meanwhile. Nothing is thrown but what the
// progress record throws.

#include <cstddef>

#include <boost/multi_array.hpp>

namespace VyUI {
class ProgressStatusBase;
}

void DilateVoxel(boost::multi_array<unsigned char, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress);
void ErodeVoxel(boost::multi_array<unsigned char, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress);
void DilateVoxel(boost::multi_array<unsigned short, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress);
void ErodeVoxel(boost::multi_array<unsigned short, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress);
