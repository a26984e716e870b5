/*
 * Shrinks voxel arrays by whole block factors, each output voxel being either the first voxel of
 * its block or the block's mean. Control runs from the raster forms down: the in-place ReduceVoxel
 * calls the new-raster form on a temporary, and that form hands the volume and then the segments
 * to ReduceVoxelArray. The array loop is the same for every element type; BlockMean supplies the
 * type to sum in and the way back to the element. A sum that overflows takes a slower second path
 * through ScaledBlockMean.
 */
#include "core/voxel/VoxelReduce.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/voxel/RasterOperation.h"
#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelNumeric.h"

namespace Vy {

namespace {

// Sum type of a block mean and the conversions in and out of it.
template <class T>
struct BlockMean
{
    using Sum = double;
    static Sum Widen(T v) { return Sum(v); }
    // Plain conversion with no rounding to an integer, which suits the floating-point elements
    // that use this primary template; integer elements need a specialisation, or their means would
    // be truncated.
    static T Store(Sum mean) { return T(mean); }
};
template <>
struct BlockMean<unsigned char>
{
    using Sum = double;
    static Sum Widen(unsigned char v) { return v; }
    // Rounds instead of truncating: a block of 1 and 2 has the mean 1.5 and stores 2.
    static unsigned char Store(Sum mean) { return detail::RoundToUnsigned<unsigned char>(mean); }
};
template <>
struct BlockMean<unsigned short>
{
    using Sum = double;
    static Sum Widen(unsigned short v) { return v; }
    static unsigned short Store(Sum mean) { return detail::RoundToUnsigned<unsigned short>(mean); }
};
// The signed 8- and 16-bit elements that only the volume display reduces:
// the mean rounded to the nearest integer, halves away from zero.
template <class T>
struct SignedBlockMean
{
    using Sum = double;
    static Sum Widen(T v) { return v; }
    // RoundToUnsigned would turn negative means into 0, so lround is used: -1 and -2 have the mean
    // -1.5 and store -2. A mean lies between the block's values, so the cast back loses nothing.
    static T Store(Sum mean) { return static_cast<T>(std::lround(mean)); }
};
template <>
struct BlockMean<char> : SignedBlockMean<char>
{
};
template <>
struct BlockMean<short> : SignedBlockMean<short>
{
};
template <>
struct BlockMean<ON_3fVector>
{
    using Sum = ON_3dVector;
    // Components are added in double and narrowed once in Store, so rounding to float does not
    // build up over the block.
    static Sum Widen(const ON_3fVector& v) { return ON_3dVector(v); }
    static ON_3fVector Store(const Sum& mean) { return ON_3fVector(mean); }
};
template <>
struct BlockMean<ON_3dVector>
{
    using Sum = ON_3dVector;
    static Sum Widen(const ON_3dVector& v) { return v; }
    static ON_3dVector Store(const Sum& mean) { return mean; }
};

// Overloaded for scalars and vectors so that the block loop can test either kind of sum with the
// same call.
bool IsFiniteSum(double sum) { return std::isfinite(sum); }
bool IsFiniteSum(const ON_3dVector& sum)
{
    // One component that is not finite is enough to send the whole vector through the scaled
    // summation.
    return std::isfinite(sum.x) && std::isfinite(sum.y) && std::isfinite(sum.z);
}

// A mean of finite values scaled back may round past the largest double.
double WithinFinite(double mean)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    // An infinite mean would also be pulled in to the largest double here, so callers must first
    // make sure that the scaled sum was finite.
    return std::clamp(mean, -kMax, kMax);
}
ON_3dVector WithinFinite(const ON_3dVector& mean)
{
    return ON_3dVector(WithinFinite(mean.x), WithinFinite(mean.y), WithinFinite(mean.z));
}

// The mean of a block whose plain sum of doubles overflowed: the values
// scaled down by a power of two (exact, short of subnormal values, which add
// nothing beside the huge ones) so that no partial sum can overflow, then
// the mean scaled back, which stays within the values (values that are not
// finite keep their infinite or NaN mean).
template <class Mean, class T>
typename Mean::Sum ScaledBlockMean(const T* block, const std::array<ptrdiff_t, 3>& stride,
                                   const boost::array<size_t, 3>& factors, double count)
{
    // Gives 2^shift > count, so count values scaled by 2^-shift add up to less than the largest
    // double. For a 2 x 2 x 2 block count is 8, ilogb gives 3 and shift is 4: eight values of at
    // most 1/16 of the maximum reach at most half of it.
    const int shift = std::ilogb(count) + 1;
    typename Mean::Sum sum{};
    for (size_t bz = 0; bz < factors[2]; ++bz)
        for (size_t by = 0; by < factors[1]; ++by) {
            const T* row = block + ptrdiff_t(bz) * stride[2] + ptrdiff_t(by) * stride[1];
            for (size_t bx = 0; bx < factors[0]; ++bx)
                sum += std::ldexp(1.0, -shift) * Mean::Widen(row[ptrdiff_t(bx) * stride[0]]);
        }
    // The division comes before scaling back; multiplying the sum first could overflow again. Four
    // values of 1.6e308 have shift 3: each becomes 2e307, the sum 8e307, the quotient 2e307, and
    // times 8 the mean is 1.6e308.
    const typename Mean::Sum mean = std::ldexp(1.0, shift) * (sum / count);
    // After scaling, a sum that is still not finite can only come from infinite or NaN input, so
    // that mean is passed on unclamped.
    return IsFiniteSum(sum) ? WithinFinite(mean) : mean;
}

void CheckFactors(const boost::array<size_t, 3>& factors)
{
    // The factors are divisors of the extents, so a zero has to be refused before any division.
    for (size_t f : factors)
        if (f == 0)
            throw std::runtime_error(VoxelErrors::kInvalidReduceFactor);
}

} // namespace

template <class T>
void ReduceVoxelArray(const VoxelArray<T>& source, VoxelArray<T>& destination, bool pick,
                      const boost::array<size_t, 3>& factors)
{
    CheckFactors(factors);
    // Resizing the destination would change the extents and contents of the source while it is
    // still to be read.
    if (&source == &destination)
        throw std::runtime_error(VoxelErrors::kReduceInPlace);
    const VoxelArrayView<const T> in = ViewOf(source);
    // Rounded down to whole blocks: extent 10 with factor 3 gives 3 output voxels, and source
    // voxel 9 is not read. A factor above the extent gives 0, and the loops then do nothing.
    const std::array<size_t, 3> m = {in.extent[0] / factors[0], in.extent[1] / factors[1],
                                     in.extent[2] / factors[2]};
    ResizeVoxelArray(destination, m);
    const VoxelArrayView<T> out = ViewOf(destination);

    using Mean = BlockMean<T>;
    const size_t fx = factors[0];
    const size_t fy = factors[1];
    const size_t fz = factors[2];
    const double count = double(fx * fy * fz);
    // Steps are taken through each view's own strides, so source and destination may differ in
    // storage order.
    const ptrdiff_t blockStep = ptrdiff_t(fx) * in.stride[0];
#pragma omp parallel for schedule(static)
    // Threads share only the read-only source; each writes its own output layers, so no locking is
    // needed.
    for (ptrdiff_t z = 0; z < ptrdiff_t(m[2]); ++z)
    {
        for (size_t y = 0; y < m[1]; ++y)
        {
            const T* block = in.Pointer(0, y * fy, size_t(z) * fz);
            T* target = out.Pointer(0, y, size_t(z));
            for (size_t x = 0; x < m[0]; ++x, block += blockStep, target += out.stride[0])
            {
                if (pick)
                {
                    *target = *block;
                    continue;
                }
                typename Mean::Sum sum{};
                for (size_t bz = 0; bz < fz; ++bz)
                    for (size_t by = 0; by < fy; ++by)
                    {
                        const T* row = block + ptrdiff_t(bz) * in.stride[2] + ptrdiff_t(by) * in.stride[1];
                        for (size_t bx = 0; bx < fx; ++bx)
                            sum += Mean::Widen(row[ptrdiff_t(bx) * in.stride[0]]);
                    }
                // Only doubles near the largest value overflow the sum; the
                // block is then summed again scaled down.
                *target = Mean::Store(IsFiniteSum(sum) ? sum / count
                                                       : ScaledBlockMean<Mean>(block, in.stride, factors, count));
            }
        }
    }
}

// The template body is visible in this file alone, so other files can link only against the
// element types instantiated here. A new type needs a line here and a BlockMean that suits it.
template void ReduceVoxelArray<unsigned char>(const VoxelArray<unsigned char>&, VoxelArray<unsigned char>&, bool,
                                              const boost::array<size_t, 3>&);
template void ReduceVoxelArray<unsigned short>(const VoxelArray<unsigned short>&, VoxelArray<unsigned short>&, bool,
                                               const boost::array<size_t, 3>&);
template void ReduceVoxelArray<char>(const VoxelArray<char>&, VoxelArray<char>&, bool, const boost::array<size_t, 3>&);
template void ReduceVoxelArray<short>(const VoxelArray<short>&, VoxelArray<short>&, bool, const boost::array<size_t, 3>&);
template void ReduceVoxelArray<float>(const VoxelArray<float>&, VoxelArray<float>&, bool,
                                      const boost::array<size_t, 3>&);
template void ReduceVoxelArray<double>(const VoxelArray<double>&, VoxelArray<double>&, bool,
                                       const boost::array<size_t, 3>&);
template void ReduceVoxelArray<ON_3fVector>(const VoxelArray<ON_3fVector>&, VoxelArray<ON_3fVector>&, bool,
                                            const boost::array<size_t, 3>&);
template void ReduceVoxelArray<ON_3dVector>(const VoxelArray<ON_3dVector>&, VoxelArray<ON_3dVector>&, bool,
                                            const boost::array<size_t, 3>&);

void ReduceVoxel(boost::intrusive_ptr<const VymRasterImage3D> source, boost::intrusive_ptr<VymRasterImage3D>& result,
                 bool pick, const boost::array<size_t, 3>& factors)
{
    // ReduceVoxelArray checks the factors too, but by then result would already have been
    // replaced.
    CheckFactors(factors);
    boost::intrusive_ptr<VymModel> model;
    const boost::intrusive_ptr<VymRasterImage3D> target = detail::CreateResultRaster(model, result);
    detail::CopyPlacement(*source, *target);

    using detail::VoxelMember;
    detail::FillMemberFrom<VoxelMember::Volume>(*source, *target, [&](const auto& in, auto& out) {
        ReduceVoxelArray(in, out, pick, factors);
        // Whole blocks only: the axes shrink to what the blocks cover.
        ON_3dVector axes[3] = {source->GetVectorX(), source->GetVectorY(), source->GetVectorZ()};
        bool shortened = false;
        for (int i = 0; i < 3; ++i)
        {
            const size_t n = in.shape()[i];
            // shape() is read from the source array, so n is the extent before the reduction.
            if (n % factors[i] == 0 || n < factors[i])
                continue; // exact, or no block at all (an empty array keeps its span)
            // With n = 10 and factor 3 the blocks cover 9 voxels, so the axis is scaled by 0.9 and
            // each of the 3 output voxels stays exactly 3 source voxels long.
            axes[i] = axes[i] * (double(n / factors[i] * factors[i]) / double(n));
            shortened = true;
        }
        // Axes that fit exactly are never rewritten, so they keep their values bit for bit.
        if (shortened)
            target->SetVectors(axes[0], axes[1], axes[2]);
    });
    // Segment values are labels: averaging 2 and 4 would give 3, a segment that no voxel of the
    // block need belong to. The axes follow the volume's extents alone and are not touched here.
    detail::FillMemberFrom<VoxelMember::Segments>(*source, *target, [&](const auto& in, auto& out) {
        ReduceVoxelArray(in, out, true, factors);
    });
}

void ReduceVoxel(boost::intrusive_ptr<VymRasterImage3D> raster, bool pick, const boost::array<size_t, 3>& factors)
{
    boost::intrusive_ptr<VymRasterImage3D> temporary;
    // All the work that can fail on bad factors, types or memory is done on the temporary, before
    // the raster is modified.
    ReduceVoxel(boost::intrusive_ptr<const VymRasterImage3D>(raster), temporary, pick, factors);
    const bool shortened = temporary->GetVectorX() != raster->GetVectorX() ||
                           temporary->GetVectorY() != raster->GetVectorY() ||
                           temporary->GetVectorZ() != raster->GetVectorZ();
    if (shortened)
        raster->SetVectors(temporary->GetVectorX(), temporary->GetVectorY(), temporary->GetVectorZ());
    // Afterwards the temporary holds the old arrays and lets go of them on return.
    detail::ExchangeArrays(*temporary, *raster);
}

} // namespace Vy
