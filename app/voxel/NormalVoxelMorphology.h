#pragma once
// DilateVoxel and ErodeVoxel for normal volumes (ON_3fVector): the zero
// vector is outside, UnsetVoxelNormal inside without a normal, any other
// vector a surface voxel with its normal.
//
// Dilation pass: every surface voxel that touches an inside voxel by a face
// becomes inside, and each outside face neighbour of such a voxel takes the
// unitised sum of the normals of all such neighbours (an exact zero sum
// leaves it outside). The outermost layer grows too (a voxel there has
// fewer neighbours, nothing lies beyond the border), so a solid touching
// the border and a volume one voxel thick grow as well.
// Erosion pass (within a box that shrinks by one voxel per pass, as the
// integer erosion): every surface voxel touching an outside voxel becomes
// outside, and each inside face neighbour of it takes the unitised sum of
// their normals; then the box faces become outside. It ends early once the
// box is empty. A voxel changed in a pass is never changed again by the
// neighbour rule.
//
// Two temporaries of the volume's extents (a vector sum and a byte mark) are
// made once per call. Sums are gathered in a fixed order, so the result does
// not depend on the number of threads. A volume with an extent 0 or no
// passes is left as it is.
//
// Progress (optional): total steps = passes x nz x 2; "準備中..." while the
// temporaries are made, "膨張[p/passes]実行中..." / "収縮[p/passes]実行中..."
// per pass, one step per slice of each sweep, "終了中..." at the end. The
// stop request is not consulted.
//
// Threads: OpenMP loops of the calling thread over z slices. Throws
// std::bad_alloc when the temporaries cannot be had (passes already run
// stay applied).

#include <cstddef>

#include <boost/multi_array.hpp>

#include "platform/opennurbs/ON_Point.h"

namespace VyUI {
class ProgressStatusBase;
}

void DilateVoxel(boost::multi_array<ON_3fVector, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress);
void ErodeVoxel(boost::multi_array<ON_3fVector, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress);
