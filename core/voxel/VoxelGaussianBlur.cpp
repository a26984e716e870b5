#include "core/voxel/VoxelGaussianBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/voxel/VoxelErrors.h"

namespace Vy {

namespace {

// Precision of the kernel and the sums, and how a sum is stored.
template <class T>
struct BlurTraits
{
    using Real = double;
    using Sum = double;
    static Sum Widen(T v) { return Sum(v); }
    static T Store(Sum s)
    {
        constexpr double kMax = std::numeric_limits<T>::max();
        return static_cast<T>(std::lround(std::clamp(s, 0.0, kMax)));
    }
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

// One pass along `axis` from `source` into `target`. Every output voxel is
// sum_i k[i] (y[c + i] + y[c - i]) over the taps that stay inside its line,
// divided by the weight of those taps when some are missing. The loops keep
// x innermost so that rows are read and written contiguously.
template <class T>
void BlurPass(const VoxelArrayView<const T>& source, const VoxelArrayView<T>& target, int axis,
              const std::vector<typename BlurTraits<T>::Real>& k)
{
    using Traits = BlurTraits<T>;
    using Real = typename Traits::Real;
    using Sum = typename Traits::Sum;
    const size_t h = k.size();
    const size_t nx = source.extent[0];
    const size_t ny = source.extent[1];
    const size_t nz = source.extent[2];
    const ptrdiff_t sx = source.stride[0];

    if (axis == 0)
    {
#pragma omp parallel for schedule(static)
        for (ptrdiff_t z = 0; z < ptrdiff_t(nz); ++z)
            for (size_t y = 0; y < ny; ++y)
            {
                const T* row = source.Pointer(0, y, size_t(z));
                T* out = target.Pointer(0, y, size_t(z));
                for (size_t c = 0; c < nx; ++c)
                {
                    Sum sum = Traits::Widen(row[ptrdiff_t(c) * sx]) * k[0];
                    Real w = 1;
                    for (size_t i = 1; i < h; ++i)
                    {
                        if (c + i < nx)
                            sum = sum + Traits::Widen(row[ptrdiff_t(c + i) * sx]) * k[i];
                        else
                            w -= k[i];
                        if (c >= i)
                            sum = sum + Traits::Widen(row[ptrdiff_t(c - i) * sx]) * k[i];
                        else
                            w -= k[i];
                    }
                    if (h > 1 && w != Real(1))
                        sum = sum / w;
                    out[ptrdiff_t(c) * target.stride[0]] = Traits::Store(sum);
                }
            }
        return;
    }

    // Along y or z: whole rows at a time, in the same order of operations as
    // above for each voxel.
    const size_t n = source.extent[axis];
    const ptrdiff_t step = source.stride[axis];
    const int outerAxis = axis == 1 ? 2 : 1;
    const size_t outerCount = source.extent[outerAxis];
#pragma omp parallel
    {
        std::vector<Sum> sums(nx);
#pragma omp for schedule(static)
        for (ptrdiff_t o = 0; o < ptrdiff_t(outerCount); ++o)
            for (size_t c = 0; c < n; ++c)
            {
                std::array<size_t, 3> at{0, 0, 0};
                at[outerAxis] = size_t(o);
                at[axis] = c;
                const T* row = source.Pointer(at[0], at[1], at[2]);
                T* out = target.Pointer(at[0], at[1], at[2]);
                for (size_t x = 0; x < nx; ++x)
                    sums[x] = Traits::Widen(row[ptrdiff_t(x) * sx]) * k[0];
                Real w = 1;
                for (size_t i = 1; i < h; ++i)
                {
                    if (c + i < n)
                    {
                        const T* plus = row + ptrdiff_t(i) * step;
                        for (size_t x = 0; x < nx; ++x)
                            sums[x] = sums[x] + Traits::Widen(plus[ptrdiff_t(x) * sx]) * k[i];
                    }
                    else
                    {
                        w -= k[i];
                    }
                    if (c >= i)
                    {
                        const T* minus = row - ptrdiff_t(i) * step;
                        for (size_t x = 0; x < nx; ++x)
                            sums[x] = sums[x] + Traits::Widen(minus[ptrdiff_t(x) * sx]) * k[i];
                    }
                    else
                    {
                        w -= k[i];
                    }
                }
                const bool divide = h > 1 && w != Real(1);
                for (size_t x = 0; x < nx; ++x)
                    out[ptrdiff_t(x) * target.stride[0]] = Traits::Store(divide ? sums[x] / w : sums[x]);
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

    VoxelArray<T> scratchArray = NewVoxelArray<T>(volume.extent);
    const VoxelArrayView<T> scratch = ViewOf(scratchArray);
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
