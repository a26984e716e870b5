#pragma once
// Conversion of raster volumes into coloured point sets.
//
// ConvertToPointSet(volume): a new VymPointSet with one point per voxel, in
// the volume's storage order (x fastest), at the voxel centre
// origin + (x + 1/2) X/nx + (y + 1/2) Y/ny + (z + 1/2) Z/nz. Each point is
// coloured by its voxel's scalar s along a hue ramp (ON_Color::SetHSV,
// saturation and value 1, then alpha byte 255): the smallest scalar of the
// volume blue (240 degrees), the largest red (0 degrees), linear in hue
// between. A volume of one value gives white (255, 255, 255, 255). The scalar
// is the value itself for unsigned 8/16-bit, float and double volumes, and
// -acos(z) for vector volumes (z limited to [-1, 1]), which also give their
// vectors as the points' normals (rounded to float, not normalised). Zero
// vectors, and scalars that are not finite numbers, get colour (0, 0, 0, 0)
// and take no part in the value range, so no colour is ever computed from a
// NaN. A volume without voxels gives an empty point set.
//
// ConvertToPointSet(scalar, vector): points and colours of the scalar
// volume (unsigned 8 or 16-bit), normals of the vector volume (ON_3fVector
// or ON_3dVector); the two must have the same extents, else
// std::runtime_error "scalar and vector volumes differ in size" before
// anything is made.
//
// The point set is created in the model of the (scalar) volume and placed in
// no body. A volume that belongs to no model gives a point set that belongs
// to none either. An element type (or pair) without a converter yields an
// empty pointer and creates nothing; a null volume is std::invalid_argument.
// Runs on the caller's thread; reads the volumes without change notices.

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymPointSet.h"
#include "core/model/VymRasterImage3D.h"

namespace Vy {

struct UnitaryVoxelConverter
{
    virtual ~UnitaryVoxelConverter() = default;
    virtual boost::intrusive_ptr<VymPointSet> Convert(boost::intrusive_ptr<const VymRasterImage3D> volume) const = 0;
};

struct BinaryVoxelConverter
{
    virtual ~BinaryVoxelConverter() = default;
    virtual boost::intrusive_ptr<VymPointSet> Convert(boost::intrusive_ptr<const VymRasterImage3D> scalar,
                                                      boost::intrusive_ptr<const VymRasterImage3D> vector) const = 0;
};

// The value that colours a voxel: the element itself.
struct ScalarScalarOperator
{
};
// The value that colours a vector voxel: -acos(z), in the vector's precision.
struct VectorScalarOperator
{
};

// Points and colours; T is unsigned char, unsigned short, float or double with
// ScalarScalarOperator, ON_3fVector or ON_3dVector with VectorScalarOperator.
template <class T, class Operator>
struct ScalarVoxelConverter : UnitaryVoxelConverter
{
    boost::intrusive_ptr<VymPointSet> Convert(boost::intrusive_ptr<const VymRasterImage3D> volume) const override;
};

// Points, colours and normals of one vector volume.
template <class V>
struct VectorVoxelConverter : UnitaryVoxelConverter
{
    boost::intrusive_ptr<VymPointSet> Convert(boost::intrusive_ptr<const VymRasterImage3D> volume) const override;
    // Replaces the normals of `pointSet` by the vectors of `volume` in storage
    // order (one modifying access).
    void CopyVectorVolumeToPointSetNormals(boost::intrusive_ptr<const VymRasterImage3D> volume,
                                           boost::intrusive_ptr<VymPointSet> pointSet) const;
};

// Points and colours of an unsigned 8/16-bit volume, normals of a vector
// volume of the same extents.
template <class T, class V>
struct ScalarVectorVoxelConverter : BinaryVoxelConverter
{
    boost::intrusive_ptr<VymPointSet> Convert(boost::intrusive_ptr<const VymRasterImage3D> scalar,
                                              boost::intrusive_ptr<const VymRasterImage3D> vector) const override;
};

// The converter for the volume's element type; empty when none fits.
std::shared_ptr<UnitaryVoxelConverter> CreateUnitaryVoxelConverter(boost::intrusive_ptr<const VymRasterImage3D> volume);
std::shared_ptr<BinaryVoxelConverter> CreateBinaryVoxelConverter(boost::intrusive_ptr<const VymRasterImage3D> scalar,
                                                                 boost::intrusive_ptr<const VymRasterImage3D> vector);

boost::intrusive_ptr<VymPointSet> ConvertToPointSet(boost::intrusive_ptr<const VymRasterImage3D> volume);
boost::intrusive_ptr<VymPointSet> ConvertToPointSet(boost::intrusive_ptr<const VymRasterImage3D> scalar,
                                                    boost::intrusive_ptr<const VymRasterImage3D> vector);

} // namespace Vy
