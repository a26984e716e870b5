#pragma once
// The program's voxel quantizers: they turn the elements of float, double and
// vector volumes into indices 0..65535 of the model drawer's colour tables.
//
//  - DistanceVoxelQuantizer (float or double distance volumes): the range
//    runs from the largest value on the volume's outer faces to the largest
//    value inside; when the face maximum is positive (the faces lie outside
//    the shape) the lower end becomes inner maximum / -65534, so that 0 maps
//    to index 1. Values are rounded to the nearest index.
//  - GeneralVoxelQuantizer (float, double and vector volumes; vectors by
//    their x component): the range is [smallest, largest] value; values are
//    truncated.
//  - BinarizeVectorVoxelQuantizer: 0 for the zero vector, 255 otherwise;
//    needs no quantised copy of the volume (one byte per voxel suffices).
//
// Every index is clamped into 0..65535; a value that is not finite, or any
// value of a range of zero width (a constant volume), gives 0. The range
// scans skip values that are not finite. Without any finite value the general
// range is [0, 0]; the distance range keeps the scan's start, the most
// negative finite value of the element type, at both ends.
//
// Constructors throw std::runtime_error "unsupported voxel type" for other
// element types. A quantizer is immutable once made: any thread may use it.
// The drawer holds it by std::shared_ptr<const VoxelQuantizer> (make it with
// std::make_shared).

#include <boost/intrusive_ptr.hpp>

#include "core/drawer/VyvModelDrawer.h"
#include "platform/opennurbs/ON_Interval.h"

namespace Vy {
class VymRasterImage3D;
}

using VoxelQuantizer = Vy::VyvModelDrawer::VoxelQuantizer;

// The index t x 65535 of a normalised parameter t, clamped into 0..65535;
// rounded to the nearest index when `round`, else truncated. Not finite: 0.
unsigned short QuantizeNormalized(double t, bool round);

class DistanceVoxelQuantizer : public VoxelQuantizer
{
public:
    explicit DistanceVoxelQuantizer(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image);

    unsigned Quantize(const ON_3dVector&) const override { return 0; }
    unsigned Quantize(const ON_3fVector&) const override { return 0; }
    unsigned Quantize(double value) const override;
    unsigned Quantize(float value) const override { return Quantize(static_cast<double>(value)); }

    // The value of a table index: the range's parameter at index / 65535.
    double ValueAt(unsigned short index) const;
    const ON_Interval& GetRange() const { return m_range; }

private:
    ON_Interval m_range;
};

class GeneralVoxelQuantizer : public VoxelQuantizer
{
public:
    explicit GeneralVoxelQuantizer(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image);

    unsigned Quantize(const ON_3dVector& value) const override;
    unsigned Quantize(const ON_3fVector& value) const override;
    unsigned Quantize(double value) const override;
    unsigned Quantize(float value) const override { return Quantize(static_cast<double>(value)); }

    double ValueAt(unsigned short index) const;
    const ON_Interval& GetRange() const { return m_range; }

private:
    ON_Interval m_range;
};

class BinarizeVectorVoxelQuantizer : public VoxelQuantizer
{
public:
    bool IsSkipQuantizedVolume() const override { return true; }
    unsigned Quantize(const ON_3dVector& value) const override;
    unsigned Quantize(const ON_3fVector& value) const override;
    unsigned Quantize(double) const override { return 0; }
    unsigned Quantize(float) const override { return 0; }
};
