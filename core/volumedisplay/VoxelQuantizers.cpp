/*
 * Scans a volume once for its value range, then maps single values to colour table indices and
 * back. The two range quantizers fill m_range in the constructor from a scan chosen by the
 * volume's element type. Quantize then passes a value through Normalized to a parameter t and
 * through QuantizeNormalized to an index, while ValueAt goes the other way through ValueOfIndex.
 * NaN is the agreed sign between the two steps for "no usable position" and ends as index 0. The
 * binarizing quantizer has no range and tests the vector alone.
 */
#include "core/volumedisplay/VoxelQuantizers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/model/ModelErrors.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "core/model/VymRasterImage3D.h"

using Vy::VymRasterImage3D;

namespace {

[[noreturn]] void ThrowUnsupported() { throw std::runtime_error(Vy::ModelErrors::kUnsupportedVoxelType); }

// The cast is to a reference, so the volume is not copied; boost::any_cast throws when T is not
// the stored type, so callers test IsVolumeType<T> first.
template <class T>
const boost::multi_array<T, 3>& VolumeOf(const VymRasterImage3D& image)
{
    return boost::any_cast<const boost::multi_array<T, 3>&>(image.GetAnyVolumes());
}

// T0: the largest finite value on the outer faces, T1: inside; both start at
// the most negative finite value of T.
template <class T>
ON_Interval DistanceRange(const VymRasterImage3D& image)
{
    const auto& volume = VolumeOf<T>(image);
    const VolumeView<const T> view(volume);
    double faceMax = std::numeric_limits<T>::lowest();
    double innerMax = std::numeric_limits<T>::lowest();
    const size_t nx = view.nx(), ny = view.ny(), nz = view.nz();
    for (size_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < ny; ++y)
            for (size_t x = 0; x < nx; ++x) {
                const T value = view(x, y, z);
                if (!std::isfinite(value))
                    continue;
                // Comparing x + 1 with nx avoids an unsigned nx - 1. Along an axis with one voxel
                // both tests hold, so that voxel counts as a face.
                const bool face = x == 0 || x + 1 == nx || y == 0 || y + 1 == ny || z == 0 || z + 1 == nz;
                double& max = face ? faceMax : innerMax;
                if (value > max)
                    max = value;
            }
    // With an inner maximum of 65534 the range is [-1, 65534], its width 65535, and the value 0
    // gets t = 1 / 65535, which is index 1. Index 0 is left to values below the shape's zero
    // level.
    if (faceMax > 0.0)
        return ON_Interval(innerMax / -65534.0, innerMax);
    return ON_Interval(faceMax, innerMax);
}

// [smallest, largest] finite value of the elements as read by `get`.
template <class T, class Get>
ON_Interval ValueRange(const VymRasterImage3D& image, Get get)
{
    const auto& volume = VolumeOf<T>(image);
    // Starting from the infinities crosses the ends, so lo > hi after the loop means that no
    // finite value was met.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    // Walks the storage block directly; the order of the elements does not matter for a minimum
    // and a maximum.
    const T* data = volume.data();
    for (size_t i = 0, n = volume.num_elements(); i < n; ++i) {
        const double value = get(data[i]);
        if (!std::isfinite(value))
            continue;
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
    if (lo > hi)
        return ON_Interval(0.0, 0.0);
    return ON_Interval(lo, hi);
}

// t of x in the range; NaN when the range has no width or x is not finite.
// Ends of opposite signs near the type's limits are farther apart than the
// largest double: such a range is measured in halves.
double Normalized(const ON_Interval& range, double x)
{
    const double lo = range.m_t[0];
    const double hi = range.m_t[1];
    if (!std::isfinite(x) || !std::isfinite(lo) || !std::isfinite(hi) || hi == lo)
        return std::numeric_limits<double>::quiet_NaN();
    const double width = hi - lo;
    if (std::isfinite(width))
        return (x - lo) / width;
    // For lo = -1.5e308 and hi = 1.5e308 the width overflows to infinity; the halves give 0.75e308
    // / 1.5e308 = 0.5 for x = 0.
    return (0.5 * x - 0.5 * lo) / (0.5 * hi - 0.5 * lo);
}

// Undoes Normalized and the scaling by 65535: index 0 gives the lower end, 65535 the upper end.
// After truncation this is the lower edge of the index's step, after rounding its middle.
double ValueOfIndex(const ON_Interval& range, unsigned short index)
{
    return range.ParameterAt(index / 65535.0);
}

} // namespace

unsigned short QuantizeNormalized(double t, bool round)
{
    if (!std::isfinite(t))
        return 0;
    // Clamped before the cast, because converting a double outside the target type's range is
    // undefined.
    const double i = std::clamp(t * 65535.0, 0.0, 65535.0);
    // t = 0.5 gives 32767.5, which truncates to 32767 and rounds to 32768. At the top 65535 + 0.5
    // still truncates to 65535, so rounding cannot overflow the type.
    return static_cast<unsigned short>(round ? i + 0.5 : i);
}

DistanceVoxelQuantizer::DistanceVoxelQuantizer(const boost::intrusive_ptr<VymRasterImage3D>& image)
{
    if (!image)
        ThrowUnsupported();
    if (image->IsVolumeType<float>())
        m_range = DistanceRange<float>(*image);
    else if (image->IsVolumeType<double>())
        m_range = DistanceRange<double>(*image);
    else
        ThrowUnsupported();
}

unsigned DistanceVoxelQuantizer::Quantize(double value) const
{
    return QuantizeNormalized(Normalized(m_range, value), true);
}

double DistanceVoxelQuantizer::ValueAt(unsigned short index) const { return ValueOfIndex(m_range, index); }

GeneralVoxelQuantizer::GeneralVoxelQuantizer(const boost::intrusive_ptr<VymRasterImage3D>& image)
{
    if (!image)
        ThrowUnsupported();
    // These readers let one ValueRange template serve scalar and vector elements; xOf has to agree
    // with the vector overloads of Quantize, which also use x.
    const auto plain = [](auto v) { return static_cast<double>(v); };
    const auto xOf = [](const auto& v) { return static_cast<double>(v.x); };
    if (image->IsVolumeType<float>())
        m_range = ValueRange<float>(*image, plain);
    else if (image->IsVolumeType<double>())
        m_range = ValueRange<double>(*image, plain);
    else if (image->IsVolumeType<ON_3fVector>())
        m_range = ValueRange<ON_3fVector>(*image, xOf);
    else if (image->IsVolumeType<ON_3dVector>())
        m_range = ValueRange<ON_3dVector>(*image, xOf);
    else
        ThrowUnsupported();
}

unsigned GeneralVoxelQuantizer::Quantize(const ON_3dVector& value) const { return Quantize(value.x); }

unsigned GeneralVoxelQuantizer::Quantize(const ON_3fVector& value) const
{
    return Quantize(static_cast<double>(value.x));
}

unsigned GeneralVoxelQuantizer::Quantize(double value) const
{
    return QuantizeNormalized(Normalized(m_range, value), false);
}

double GeneralVoxelQuantizer::ValueAt(unsigned short index) const { return ValueOfIndex(m_range, index); }

unsigned BinarizeVectorVoxelQuantizer::Quantize(const ON_3dVector& value) const { return value.IsZero() ? 0 : 255; }

unsigned BinarizeVectorVoxelQuantizer::Quantize(const ON_3fVector& value) const { return value.IsZero() ? 0 : 255; }
