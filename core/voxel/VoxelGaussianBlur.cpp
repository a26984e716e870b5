#include "core/voxel/VoxelGaussianBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelNumeric.h"

namespace Vy {

namespace {

// Precision of the kernel and the sums, and how a sum is stored.
template <class T>
struct BlurTraits
{
    using Real = double;
    using Sum = double;
    static Sum Widen(T v) { return Sum(v); }
    static T Store(Sum s) { return detail::RoundToUnsigned<T>(s); }
};
// Floating and vector volumes are summed in their own type.
template <class T, class Real_>
struct OwnTypeBlurTraits
{
    using Real = Real_;
    using Sum = T;
    static Sum Widen(const T& v) { return v; }
    static T Store(const Sum& s) { return s; }
};
template <>
struct BlurTraits<float> : OwnTypeBlurTraits<float, float>
{
};
template <>
struct BlurTraits<double> : OwnTypeBlurTraits<double, double>
{
};
template <>
struct BlurTraits<ON_3fVector> : OwnTypeBlurTraits<ON_3fVector, float>
{
};
template <>
struct BlurTraits<ON_3dVector> : OwnTypeBlurTraits<ON_3dVector, double>
{
};

// Number of half-kernel taps, checked; at most the longest extent (further
// taps never reach a voxel).
size_t HalfWidth(double v, size_t size, const std::array<size_t, 3>& extents)
{
    if (!(v > 0.0) || !std::isfinite(v))
        throw std::runtime_error(VoxelErrors::kInvalidBlurVariance);
    double h = 0.0;
    if (size == 0)
    {
        const double width = std::trunc((v * 20.0 - 16.0) / 3.0 + 2.0);
        if (width < 1.0)
            throw std::runtime_error(VoxelErrors::kBlurWidthBelowOne);
        h = std::ceil(width / 2.0);
    }
    else
    {
        h = double(size / 2 + size % 2);
    }
    const size_t longest = std::max<size_t>({extents[0], extents[1], extents[2], 1});
    return h >= double(longest) ? longest : size_t(h);
}

template <class Real>
void MakeHalfKernel(size_t h, double v, Real* taps)
{
    for (size_t i = 0; i < h; ++i)
    {
        const float fi = float(i);
        taps[i] = Real(std::exp(double(-0.5f * fi * fi) / v));
    }
    Real rest = 0;
    for (size_t i = 1; i < h; ++i)
        rest += taps[i];
    const Real norm = taps[0] + Real(2) * rest;
    for (size_t i = 0; i < h; ++i)
        taps[i] /= norm;
}

// Row operations: sums[j] = (or +=) widen(from[j step]) weight for j < count;
// unit steps are written so that they vectorise.
template <class Traits, class T>
void RowStart(typename Traits::Sum* sums, const T* from, ptrdiff_t step, size_t count, typename Traits::Real weight)
{
    if (step == 1)
    {
#pragma omp simd
        for (size_t j = 0; j < count; ++j)
            sums[j] = Traits::Widen(from[j]) * weight;
        return;
    }
    for (size_t j = 0; j < count; ++j)
        sums[j] = Traits::Widen(from[ptrdiff_t(j) * step]) * weight;
}

template <class Traits, class T>
void RowAdd(typename Traits::Sum* sums, const T* from, ptrdiff_t step, size_t count, typename Traits::Real weight)
{
    if (step == 1)
    {
#pragma omp simd
        for (size_t j = 0; j < count; ++j)
            sums[j] = sums[j] + Traits::Widen(from[j]) * weight;
        return;
    }
    for (size_t j = 0; j < count; ++j)
        sums[j] = sums[j] + Traits::Widen(from[ptrdiff_t(j) * step]) * weight;
}

template <class Traits>
void RowDivide(typename Traits::Sum* sums, size_t count, typename Traits::Real w)
{
#pragma omp simd
    for (size_t j = 0; j < count; ++j)
        sums[j] = sums[j] / w;
}

// to[j step] = the stored sums[j] for j < count.
template <class Traits, class T>
void StoreRow(T* to, ptrdiff_t step, const typename Traits::Sum* sums, size_t count)
{
    if (step == 1)
    {
#pragma omp simd
        for (size_t j = 0; j < count; ++j)
            to[j] = Traits::Store(sums[j]);
        return;
    }
    for (size_t j = 0; j < count; ++j)
        to[ptrdiff_t(j) * step] = Traits::Store(sums[j]);
}

// One output value at position c of a line of n voxels (from[i step]): the
// sum of the taps inside the line, divided by their weight when some are
// missing.
template <class Traits, class T>
typename Traits::Sum BlurOneVoxel(const T* from, ptrdiff_t step, size_t n, size_t c,
                                  const std::vector<typename Traits::Real>& k)
{
    using Real = typename Traits::Real;
    const size_t h = k.size();
    typename Traits::Sum sum = Traits::Widen(from[ptrdiff_t(c) * step]) * k[0];
    Real w = 1;
    for (size_t i = 1; i < h; ++i)
    {
        if (c + i < n)
            sum = sum + Traits::Widen(from[ptrdiff_t(c + i) * step]) * k[i];
        else
            w -= k[i];
        if (c >= i)
            sum = sum + Traits::Widen(from[ptrdiff_t(c - i) * step]) * k[i];
        else
            w -= k[i];
    }
    if (h > 1 && w != Real(1))
        sum = sum / w;
    return sum;
}

// One pass along `axis` from `source` into `target`: every output voxel is
// BlurOneVoxel of its line. Voxels are computed a row (along x) at a time,
// tap by tap, which gives each voxel the same operations in the same order
// and keeps rows contiguous.
template <class T>
void BlurPass(const VoxelArrayView<const T>& source, const VoxelArrayView<T>& target, int axis,
              const std::vector<typename BlurTraits<T>::Real>& k)
{
    using Traits = BlurTraits<T>;
    using Real = typename Traits::Real;
    using Sum = typename Traits::Sum;
    const size_t h = k.size();
    const size_t nx = source.extent[0];
    const ptrdiff_t sx = source.stride[0];
    const ptrdiff_t tx = target.stride[0];
    const size_t n = source.extent[axis];
    const ptrdiff_t step = source.stride[axis];
    // The row loop runs over the two axes other than x; the parallel one is
    // z, or y for the pass along z.
    const int outerAxis = axis == 2 ? 1 : 2;
    const int innerAxis = 3 - outerAxis;
    const size_t outerCount = source.extent[outerAxis];
    const size_t innerCount = source.extent[innerAxis];
#pragma omp parallel
    {
        std::vector<Sum> sums(nx);
#pragma omp for schedule(static)
        for (ptrdiff_t o = 0; o < ptrdiff_t(outerCount); ++o)
            for (size_t r = 0; r < innerCount; ++r)
            {
                std::array<size_t, 3> at{0, 0, 0};
                at[outerAxis] = size_t(o);
                at[innerAxis] = r;
                const T* row = source.Pointer(at[0], at[1], at[2]);
                T* out = target.Pointer(at[0], at[1], at[2]);
                if (axis == 0)
                {
                    // Voxels whose taps all lie inside the row keep the weight
                    // 1 and are done tap by tap; the few others one by one.
                    const size_t begin = std::min(h - 1, nx);
                    const size_t end = nx >= h ? std::max(nx - h + 1, begin) : begin;
                    const size_t inner = end - begin;
                    if (inner > 0)
                    {
                        const T* first = row + ptrdiff_t(begin) * sx;
                        RowStart<Traits>(sums.data(), first, sx, inner, k[0]);
                        for (size_t i = 1; i < h; ++i)
                        {
                            RowAdd<Traits>(sums.data(), first + ptrdiff_t(i) * sx, sx, inner, k[i]);
                            RowAdd<Traits>(sums.data(), first - ptrdiff_t(i) * sx, sx, inner, k[i]);
                        }
                        StoreRow<Traits>(out + ptrdiff_t(begin) * tx, tx, sums.data(), inner);
                    }
                    for (size_t c = 0; c < nx; ++c)
                        if (c < begin || c >= end)
                            out[ptrdiff_t(c) * tx] = Traits::Store(BlurOneVoxel<Traits>(row, sx, nx, c, k));
                    continue;
                }
                // Along y or z: position c of every line through this row.
                const size_t c = at[axis];
                RowStart<Traits>(sums.data(), row, sx, nx, k[0]);
                Real w = 1;
                for (size_t i = 1; i < h; ++i)
                {
                    if (c + i < n)
                        RowAdd<Traits>(sums.data(), row + ptrdiff_t(i) * step, sx, nx, k[i]);
                    else
                        w -= k[i];
                    if (c >= i)
                        RowAdd<Traits>(sums.data(), row - ptrdiff_t(i) * step, sx, nx, k[i]);
                    else
                        w -= k[i];
                }
                if (h > 1 && w != Real(1))
                    RowDivide<Traits>(sums.data(), nx, w);
                StoreRow<Traits>(out, tx, sums.data(), nx);
            }
    }
}

} // namespace

void MakeGaussianHalfKernel(size_t h, double v, double* taps)
{
    MakeHalfKernel(h, v, taps);
}

void MakeGaussianHalfKernel(size_t h, double v, float* taps)
{
    MakeHalfKernel(h, v, taps);
}

template <class T>
void GaussianBlurArray(VoxelArray<T>& array, double v, size_t size)
{
    const VoxelArrayView<T> volume = ViewOf(array);
    const size_t h = HalfWidth(v, size, volume.extent);
    std::vector<typename BlurTraits<T>::Real> k(h);
    MakeGaussianHalfKernel(h, v, k.data());

    // The scratch volume is written whole by the first pass before it is read,
    // so it needs no zero fill; it is stored with x fastest.
    const size_t count = VymIVoxel::VoxelCount(volume.extent);
    VymIVoxel::VoxelByteSize(volume.extent, sizeof(T));
    const std::unique_ptr<T[]> scratchStorage(new T[count]);
    const VoxelArrayView<T> scratch{scratchStorage.get(), volume.extent,
                                    {1, ptrdiff_t(volume.extent[0]), ptrdiff_t(volume.extent[0] * volume.extent[1])}};
    const VoxelArrayView<const T> volumeIn{volume.first, volume.extent, volume.stride};
    const VoxelArrayView<const T> scratchIn{scratch.first, scratch.extent, scratch.stride};
    BlurPass(volumeIn, scratch, 0, k);
    BlurPass(scratchIn, volume, 1, k);
    BlurPass(volumeIn, scratch, 2, k);
    const ptrdiff_t nz = ptrdiff_t(volume.extent[2]);
#pragma omp parallel for schedule(static)
    for (ptrdiff_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < volume.extent[1]; ++y)
            for (size_t x = 0; x < volume.extent[0]; ++x)
                volume(x, y, size_t(z)) = scratch(x, y, size_t(z));
}

template void GaussianBlurArray<unsigned char>(VoxelArray<unsigned char>&, double, size_t);
template void GaussianBlurArray<unsigned short>(VoxelArray<unsigned short>&, double, size_t);
template void GaussianBlurArray<float>(VoxelArray<float>&, double, size_t);
template void GaussianBlurArray<double>(VoxelArray<double>&, double, size_t);
template void GaussianBlurArray<ON_3fVector>(VoxelArray<ON_3fVector>&, double, size_t);
template void GaussianBlurArray<ON_3dVector>(VoxelArray<ON_3dVector>&, double, size_t);

void GaussianBlurVoxel(boost::intrusive_ptr<VymRasterImage3D> volume, double v, size_t size)
{
    const bool found = VisitVolumeType(*volume, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // Parameters are checked before the volume is told of a change.
        const VoxelArray<T>& current = GetVolumeArray<T>(*volume);
        HalfWidth(v, size, {current.shape()[0], current.shape()[1], current.shape()[2]});
        GaussianBlurArray(GetModifiableVolumeArray<T>(*volume), v, size);
    });
    if (!found)
        throw std::runtime_error(VoxelErrors::kUnsupportedVoxelType);
}

} // namespace Vy
