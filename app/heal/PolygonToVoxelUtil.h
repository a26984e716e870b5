// Grid helpers shared by the polygon healers and the polygon-to-voxel
// conversion.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymRasterImage3D;
}

// The box grown on each side so that a grid of counts[i] + 2 margins[i]
// voxels over it has its margin voxels fully outside the box: per axis the
// growth is extent[i] margins[i] / counts[i], enlarged by 0.5 %.
// std::invalid_argument for a count that is not positive or a negative margin.
ON_BoundingBox CalcPaddedBox(const ON_BoundingBox& box, const int counts[3], const int margins[3]);

// The iso level of the distance-offset healing: 0.6 voxel diagonals of the
// image. The image must hold a float volume (std::bad_cast otherwise).
double CalcDistanceOffsetLevel(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image);
