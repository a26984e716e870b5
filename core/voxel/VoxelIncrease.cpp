/*
 * Enlarges a raster's arrays by a whole factor per axis, one axis per pass. IncreaseArray orders
 * the passes and chains them through two alternating buffers, the last pass writing the target;
 * IncreasePass resamples each line at the centres of the finer voxels. Volumes use the requested
 * interpolation, while segments use Nearest, since blending labels would invent values that name
 * no segment. The placement is copied unchanged, so the finer voxels fill the same space.
 */
#include "core/voxel/VoxelIncrease.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "core/voxel/OneAxisVoxelInterpolator.h"
#include "core/voxel/RasterOperation.h"
#include "core/voxel/VoxelErrors.h"

namespace Vy {

namespace {

using Extents = std::array<size_t, 3>;

// Wrapping would give a small, wrong extent, so an overflowing product throws before IncreaseArray
// allocates anything.
size_t CheckedTimes(size_t a, size_t b)
{
    size_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        throw std::overflow_error("voxel count overflows size_t");
    return product;
}

// Axes in the order of the passes: the smallest resulting extent first, the
// largest last (the lowest-numbered axis among equals); x, y, z when all
// three are equal.
std::array<int, 3> PassOrder(const Extents& r)
{
    int first = 0;
    int last = 0;
    for (int i = 1; i < 3; ++i)
    {
        if (r[i] < r[first])
            first = i;
        if (r[i] > r[last])
            last = i;
    }
    // The smallest and largest extents share an axis only when all three are equal.
    if (first == last)
        return {0, 1, 2};
    // Axis numbers sum to 3, which yields the middle one. Extents {40, 10, 20} give first 1 and
    // last 0, so the order is y, z, x.
    return {first, 3 - first - last, last};
}

void CheckInterpolationType(InterpolationType type)
{
    if (type != InterpolationType::Nearest && type != InterpolationType::Linear &&
        type != InterpolationType::CubicSpline)
        throw std::runtime_error(VoxelErrors::kInvalidInterpolationType);
}

// One pass along `axis`: every line of `source` along it becomes a line of
// `target` `factor` times as long.
template <class T>
void IncreasePass(const VoxelArrayView<const T>& source, const VoxelArrayView<T>& target, int axis, size_t factor,
                  InterpolationType type)
{
    const int lower = axis == 0 ? 1 : 0;     // walked inside an iteration
    const int higher = axis == 2 ? 1 : 2;    // the parallel coordinate
    const size_t e = source.extent[axis];
    const ptrdiff_t from = source.stride[axis];
    const ptrdiff_t to = target.stride[axis];
    const ptrdiff_t outer = ptrdiff_t(source.extent[higher]);
    const size_t inner = source.extent[lower];
    // With nothing to write, this also keeps the interpolators from being built on an empty line.
    if (e == 0 || factor == 0)
        return;
#pragma omp parallel for schedule(static)
    // Each iteration writes lines with its own higher coordinate, so threads never share a target
    // voxel.
    for (ptrdiff_t v = 0; v < outer; ++v)
    {
        for (size_t u = 0; u < inner; ++u)
        {
            std::array<size_t, 3> at{};
            at[higher] = size_t(v);
            at[lower] = u;
            const T* line = source.Pointer(at[0], at[1], at[2]);
            T* out = target.Pointer(at[0], at[1], at[2]);
            const auto fill = [&](auto&& valueAt) {
                for (size_t j = 0; j < e; ++j)
                    for (size_t k = 0; k < factor; ++k)
                    {
                        // Source voxel j spans j to j + 1 and is sampled at the centres of its
                        // parts: factor 2 and j = 3 give t = 3.25 and 3.75, written to positions 6
                        // and 7.
                        const float t = float(j) + (float(k) + 0.5f) / float(factor);
                        out[ptrdiff_t(j * factor + k) * to] = valueAt(j, t);
                    }
            };
            switch (type)
            {
            case InterpolationType::Nearest:
                // Ignores t and repeats source voxel j factor times, so values are copied exactly.
                fill([&](size_t j, float) { return line[ptrdiff_t(j) * from]; });
                break;
            case InterpolationType::Linear:
            {
                const detail::OneAxisVoxelInterpolator<T, 1> interpolator(line, e, from);
                fill([&](size_t, float t) { return detail::StoreVoxel<T>(interpolator.Interpolate(t)); });
                break;
            }
            case InterpolationType::CubicSpline:
            {
                const detail::OneAxisVoxelInterpolator<T, 2> interpolator(line, e, from);
                fill([&](size_t, float t) { return detail::StoreVoxel<T>(interpolator.Interpolate(t)); });
                break;
            }
            }
        }
    }
}

// Fills `target` with `source` enlarged by the factors. Intermediate passes
// write buffers of their own; the last writes `target`, so besides the source
// at most two arrays of a pass's size exist at once.
template <class T>
void IncreaseArray(const VoxelArray<T>& source, VoxelArray<T>& target, InterpolationType type,
                   const boost::array<size_t, 3>& factors)
{
    VoxelArrayView<const T> current = ViewOf(source);
    Extents extents = current.extent;
    Extents result{};
    for (int i = 0; i < 3; ++i)
        result[i] = CheckedTimes(extents[i], factors[i]);
    VymIVoxel::VoxelByteSize(result, sizeof(T));

    std::vector<int> passes;
    // A factor of 1 needs no pass. A factor of 0 does get one, which empties the array along that
    // axis.
    for (int axis : PassOrder(result))
        if (factors[axis] != 1)
            passes.push_back(axis);
    // All factors are 1: a plain copy, made without looking at the interpolation type.
    if (passes.empty())
    {
        ResizeVoxelArray(target, extents);
        const VoxelArrayView<T> out = ViewOf(target);
        for (size_t z = 0; z < extents[2]; ++z)
            for (size_t y = 0; y < extents[1]; ++y)
                for (size_t x = 0; x < extents[0]; ++x)
                    out(x, y, z) = current(x, y, z);
        return;
    }

    VoxelArray<T> buffers[2] = {NewVoxelArray<T>({0, 0, 0}), NewVoxelArray<T>({0, 0, 0})};
    for (size_t p = 0; p < passes.size(); ++p)
    {
        // Must come before the pass, because the switch inside has no default and an exception may
        // not leave an OpenMP loop.
        CheckInterpolationType(type);
        const int axis = passes[p];
        extents[axis] *= factors[axis];
        // Three passes run source to buffers[0] to buffers[1] to target; a single pass goes
        // straight from source to target.
        VoxelArray<T>& out = p + 1 == passes.size() ? target : buffers[p % 2];
        ResizeVoxelArray(out, extents);
        IncreasePass(current, ViewOf(out), axis, factors[axis], type);
        // Pass 0 read the caller's source, so there is no buffer to release. For later passes,
        // current views freed storage until it is reassigned below, so nothing may read it in
        // between.
        if (p > 0)
            buffers[(p - 1) % 2].resize(boost::extents[0][0][0]); // the pass's source is done
        current = ViewOf(static_cast<const VoxelArray<T>&>(out));
    }
}

} // namespace

void IncreaseVoxel(boost::intrusive_ptr<const VymRasterImage3D> source,
                   boost::intrusive_ptr<VymRasterImage3D>& result, InterpolationType type,
                   const boost::array<size_t, 3>& factors)
{
    boost::intrusive_ptr<VymModel> model;
    const boost::intrusive_ptr<VymRasterImage3D> target = detail::CreateResultRaster(model, result);
    detail::CopyPlacement(*source, *target);

    using detail::VoxelMember;
    detail::FillMemberFrom<VoxelMember::Volume>(*source, *target, [&](const auto& in, auto& out) {
        IncreaseArray(in, out, type, factors);
    });
    detail::FillMemberFrom<VoxelMember::Segments>(*source, *target, [&](const auto& in, auto& out) {
        IncreaseArray(in, out, InterpolationType::Nearest, factors);
    });
}

void IncreaseVoxel(boost::intrusive_ptr<VymRasterImage3D> raster, InterpolationType type,
                   const boost::array<size_t, 3>& factors)
{
    boost::intrusive_ptr<VymRasterImage3D> temporary;
    IncreaseVoxel(boost::intrusive_ptr<const VymRasterImage3D>(raster), temporary, type, factors);
    // Only the arrays are exchanged, because enlarging leaves origin, axes and offset as they
    // were. An exception thrown while filling the temporary never reaches this point.
    detail::ExchangeArrays(*temporary, *raster);
}

} // namespace Vy
