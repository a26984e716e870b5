// PolygonToVoxelStrategy: turns one triangle mesh into the voxel volume of a
// raster image whose origin, axis vectors, voxel counts and element type the
// caller has set. PolygonToVoxel_OpenGL is its implementation.
//
// The voxel method says what the image holds afterwards (and which element
// type it must hold on entry):
//   0 Distance              8-bit in; the image is replaced by a new float
//                           image of signed distances (negative outside)
//   1 DistanceOffset        8-bit in; the image is replaced by a new float
//                           image: the unsigned distance to the mesh inside
//                           the shell drawn 7 pixels wide, the box diagonal
//                           elsewhere
//   2 Binary                8-bit; 255 on the shell drawn 1 pixel wide
//   3 FilledZ               8-bit; 255 inside the z cross-sections
//   4 FilledZ16             16-bit; 65535 inside the z cross-sections
//   5 Normal                ON_3fVector; normals on contours, the inside
//                           marker inside, (0, 0, 0) outside
//   6 SignedDistance        float; signed distance at every voxel centre
//   7 SignedDistanceDouble  double; the same in double precision
// A value outside 0..7 leaves the image untouched.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
}

class PolygonToVoxelStrategy
{
public:
    enum VoxelMethod : int32_t
    {
        Distance = 0,
        DistanceOffset = 1,
        Binary = 2,
        FilledZ = 3,
        FilledZ16 = 4,
        Normal = 5,
        SignedDistance = 6,
        SignedDistanceDouble = 7,
    };

    virtual ~PolygonToVoxelStrategy() = default;

    // Fills the image (methods 0 and 1 replace the caller's pointer). Progress
    // may be null: no status, no cancellation. Failures and a stop request are
    // exceptions; see the implementation for the texts.
    virtual void Voxelize(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                          boost::intrusive_ptr<Vy::VymRasterImage3D>& image, const VoxelMethod& method,
                          VyUI::ProgressStatusBase* progress) = 0;
};
