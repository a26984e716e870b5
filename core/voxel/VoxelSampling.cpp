#include "core/voxel/VoxelSampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/voxel/OneAxisVoxelInterpolator.h"
#include "core/voxel/VoxelErrors.h"

namespace Vy {

namespace {

using Coordinates = std::array<float, 3>;

bool IsFinite(const Coordinates& c)
{
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
}

// The voxel that holds p, limited to [0, n - 1].
size_t NearestIndex(float p, size_t n)
{
    if (!(p >= 0.5f))
        return 0;
    return size_t(std::min(double(p), double(n) - 0.5));
}

// First voxel of the window of `width` voxels (2 linear, 4 spline, fewer on a
// short axis) around p: the window is centred on the voxels whose centres
// enclose p and kept inside [0, n).
size_t WindowStart(float p, size_t n, size_t width)
{
    // Only the clamped result matters, so far-away positions are pulled in
    // first to keep the integer conversion defined.
    const double q = std::clamp(double(p), -2.0, double(n) + 2.0);
    const double f = std::floor(q);
    const double r = std::round(q);
    const long long g = (long long)(f == r ? f - 1.0 : f); // centre at or below p
    const long long start = g - (long long)(width / 2) + 1;
    return size_t(std::clamp<long long>(start, 0, (long long)(n - width)));
}

template <class T>
T SampleVoxelNearest(const VoxelArrayView<const T>& v, const Coordinates& c)
{
    return v(NearestIndex(c[0], v.extent[0]), NearestIndex(c[1], v.extent[1]), NearestIndex(c[2], v.extent[2]));
}

// Linear (N = 1) or spline (N = 2): along x over the whole line, then along y
// and z over a small window of the x results, each pass converted to T.
template <class T, int N>
T SampleVoxelSeparable(const VoxelArrayView<const T>& v, const Coordinates& c)
{
    using Interpolator = detail::OneAxisVoxelInterpolator<T, N>;
    constexpr size_t kWindow = N == 1 ? 2 : 4;
    std::array<size_t, 3> start{};
    std::array<size_t, 3> width{};
    std::array<float, 3> local{};
    for (int axis = 1; axis < 3; ++axis)
    {
        width[axis] = std::min(kWindow, v.extent[axis]);
        start[axis] = WindowStart(c[axis], v.extent[axis], width[axis]);
        local[axis] = c[axis] - float(start[axis]);
    }

    T alongX[4][4]; // [z][y]
    for (size_t j = 0; j < width[2]; ++j)
        for (size_t k = 0; k < width[1]; ++k)
        {
            const Interpolator line(v.Pointer(0, start[1] + k, start[2] + j), v.extent[0], v.stride[0]);
            alongX[j][k] = detail::StoreVoxel<T>(line.Interpolate(c[0]));
        }
    T alongY[4];
    for (size_t j = 0; j < width[2]; ++j)
    {
        const Interpolator line(alongX[j], width[1], 1);
        alongY[j] = detail::StoreVoxel<T>(line.Interpolate(local[1]));
    }
    const Interpolator line(alongY, width[2], 1);
    return detail::StoreVoxel<T>(line.Interpolate(local[2]));
}

template <class T>
T SampleVoxel(const VoxelArrayView<const T>& v, const Coordinates& c, InterpolationType type)
{
    switch (type)
    {
    case InterpolationType::Nearest:
        return SampleVoxelNearest(v, c);
    case InterpolationType::Linear:
        return SampleVoxelSeparable<T, 1>(v, c);
    case InterpolationType::CubicSpline:
        return SampleVoxelSeparable<T, 2>(v, c);
    }
    throw std::runtime_error(VoxelErrors::kInvalidInterpolationType);
}

double SampleAsDouble(unsigned char v) { return v; }
double SampleAsDouble(unsigned short v) { return v; }
double SampleAsDouble(float v) { return v; }
double SampleAsDouble(double v) { return v; }
double SampleAsDouble(const ON_3fVector& v) { return double(float(v.Length())); }
double SampleAsDouble(const ON_3dVector& v) { return v.Length(); }

// Voxel coordinates of a world point: the projection on each per-voxel axis.
Coordinates ToVoxelCoordinates(const VymRasterImage3D& raster, const ON_3dPoint& point)
{
    const std::array<size_t, 3> n = raster.VoxelShape();
    const ON_3dVector axes[3] = {raster.GetVectorX(), raster.GetVectorY(), raster.GetVectorZ()};
    const ON_3dVector d = point - raster.GetOrigin();
    Coordinates c{};
    for (int i = 0; i < 3; ++i)
    {
        const ON_3dVector a = axes[i] / double(n[i]);
        const ON_3dVector w = a / a.LengthSquared();
        c[i] = float(d * w);
    }
    return c;
}

} // namespace

void CheckVoxelValue(boost::intrusive_ptr<const VymRasterImage3D> raster, const ON_3dPoint& point,
                     bool inVoxelCoordinates, InterpolationType type, boost::optional<double&> value,
                     boost::optional<unsigned short&> segment)
{
    const Coordinates c = inVoxelCoordinates ? Coordinates{float(point.x), float(point.y), float(point.z)}
                                             : ToVoxelCoordinates(*raster, point);
    // An empty array leaves its output alone; otherwise the coordinates must
    // be numbers.
    const auto sampleWith = [&](const auto& view, auto&& write) {
        if (view.Empty())
            return;
        if (!IsFinite(c))
            throw std::runtime_error(VoxelErrors::kVoxelCoordinatesNotFinite);
        write(view);
    };
    const auto require = [](bool found) {
        if (!found)
            throw std::runtime_error(VoxelErrors::kUnsupportedVolumeType);
    };
    if (value)
        require(VisitVolumeType(*raster, [&](auto tag) {
            sampleWith(ViewOf(GetVolumeArray<typename decltype(tag)::type>(*raster)),
                       [&](const auto& view) { *value = SampleAsDouble(SampleVoxel(view, c, type)); });
        }));
    if (segment)
    {
        *segment = 0;
        require(VisitSegmentType(*raster, [&](auto tag) {
            sampleWith(ViewOf(GetSegmentArray<typename decltype(tag)::type>(*raster)),
                       [&](const auto& view) { *segment = SampleVoxelNearest(view, c); });
        }));
    }
}

} // namespace Vy
