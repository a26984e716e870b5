#include "app/heal/SliceStacking.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Accumulated alpha values are multiples of 0.1 (one per contour segment) or
// 1.0 (the fill); half a step tells them apart whatever the float rounding.
constexpr float kAlphaTolerance = 0.05f;
// A contour segment contributes a tenth of its unit normal. Contributions
// that cancel to less than a tenth of one (the two sides of a wall thinner
// than a voxel, met in one pixel) leave rounding noise, not a direction.
constexpr float kShortestNormalSum = 0.01f;

// A voxel the surface passes through whose contours' normals cancel is
// inside without a normal: the marker, neither empty nor a noise vector.
ON_3fVector KeepDirectionOrMark(const ON_3fVector& sum)
{
    return sum.Length() < kShortestNormalSum ? NormalInsideMarker() : sum;
}

// Empty value, inside marker and pixel decoding of one element type.
template <class T>
struct VoxelTraits;

template <>
struct VoxelTraits<unsigned char>
{
    static unsigned char Empty() { return 0; }
    static unsigned char Marker() { return 255; }
    static unsigned char Decode(const unsigned char* pixel) { return *pixel != 0 ? Marker() : Empty(); }
};

template <>
struct VoxelTraits<unsigned short>
{
    static unsigned short Empty() { return 0; }
    static unsigned short Marker() { return 65535; }
    static unsigned short Decode(const unsigned char* pixel) { return *pixel != 0 ? Marker() : Empty(); }
};

template <>
struct VoxelTraits<ON_3fVector>
{
    static ON_3fVector Empty() { return ON_3fVector(0.0f, 0.0f, 0.0f); }
    static ON_3fVector Marker() { return NormalInsideMarker(); }
    static ON_3fVector Decode(const float* pixel) { return DecodeNormalPixel(pixel[0], pixel[1], pixel[2], pixel[3]); }
};

template <class T>
void Merge(T& voxel, const T& d)
{
    using Traits = VoxelTraits<T>;
    // An empty pixel changes no voxel (below it would write the empty value
    // over itself or contribute nothing); for the plain variants, whose
    // slices are mostly empty, the voxel is then not even read.
    if constexpr (std::is_integral_v<T>) {
        if (d == Traits::Empty())
            return;
    }
    if (voxel == Traits::Empty()) {
        voxel = d;
        return;
    }
    const bool contributes = !(d == Traits::Marker()) && !(d == Traits::Empty());
    if (!contributes)
        return;
    if (voxel == Traits::Marker())
        voxel = d;
    else if constexpr (std::is_same_v<T, ON_3fVector>)
        voxel = KeepDirectionOrMark(voxel + d);
    else
        voxel = static_cast<T>(voxel + d);
}

// Runs `apply(voxel, decoded pixel)` over every pixel of the canvas, once
// each. A slice across the volume's fast axis has both of its axes strided
// (x slices: rows step by nx voxels, columns by nx ny), so a plain row walk
// lands every write on a new cache line and nearly every one on a new page.
// The canvas is therefore walked in square tiles, and inside a tile along
// the axis on which the volume's stride is smaller: the tile's pixel rows
// and its voxel lines both stay in the cache. The rows are written by the
// worker that drew the slice.
template <class T, class Apply>
void StackCanvas(Canvas<T>& canvas, Apply apply)
{
    using Traits = VoxelTraits<T>;
    constexpr std::size_t kTile = 64;
    constexpr std::size_t kChannels = Canvas<T>::kChannels;
    auto& view = canvas.GetView();
    T* const origin = view.origin();
    const std::ptrdiff_t rowStride = view.strides()[0];
    const std::ptrdiff_t columnStride = view.strides()[1];
    const std::size_t rows = canvas.GetRows();
    const std::size_t columns = canvas.GetColumns();
    const bool alongRows = std::abs(rowStride) < std::abs(columnStride);
    for (std::size_t i0 = 0; i0 < rows; i0 += kTile) {
        const std::size_t i1 = std::min(rows, i0 + kTile);
        for (std::size_t j0 = 0; j0 < columns; j0 += kTile) {
            const std::size_t j1 = std::min(columns, j0 + kTile);
            if (alongRows) {
                // Down each column of the tile: the voxels are nearer.
                for (std::size_t j = j0; j < j1; ++j) {
                    const auto* pixel = canvas.GetRow(i0) + j * kChannels;
                    T* voxel = origin + static_cast<std::ptrdiff_t>(i0) * rowStride +
                               static_cast<std::ptrdiff_t>(j) * columnStride;
                    for (std::size_t i = i0; i < i1; ++i) {
                        apply(*voxel, Traits::Decode(pixel));
                        pixel += columns * kChannels;
                        voxel += rowStride;
                    }
                }
            } else {
                for (std::size_t i = i0; i < i1; ++i) {
                    const auto* pixel = canvas.GetRow(i) + j0 * kChannels;
                    T* voxel = origin + static_cast<std::ptrdiff_t>(i) * rowStride +
                               static_cast<std::ptrdiff_t>(j0) * columnStride;
                    for (std::size_t j = j0; j < j1; ++j) {
                        apply(*voxel, Traits::Decode(pixel));
                        pixel += kChannels;
                        voxel += columnStride;
                    }
                }
            }
        }
    }
}

// Runs `apply` over every pixel of canvases of consecutive slices whose
// voxels lie next to one another in memory (slice k + 1 starts one element
// after slice k): the canvases are walked together, so each run of their
// voxels fills one stretch of the volume instead of one cache line per
// canvas.
template <class T, class Apply>
void StackAdjacentCanvases(const std::vector<std::shared_ptr<Canvas<T>>>& canvases, Apply apply)
{
    using Traits = VoxelTraits<T>;
    constexpr std::size_t kTile = 64;
    constexpr std::size_t kChannels = Canvas<T>::kChannels;
    auto& view = canvases.front()->GetView();
    T* const origin = view.origin();
    const std::ptrdiff_t rowStride = view.strides()[0];
    const std::ptrdiff_t columnStride = view.strides()[1];
    const std::size_t rows = canvases.front()->GetRows();
    const std::size_t columns = canvases.front()->GetColumns();
    const std::size_t count = canvases.size();
    std::vector<const typename Canvas<T>::Channel*> pixels(count);
    for (std::size_t b = 0; b < count; ++b)
        pixels[b] = canvases[b]->GetRow(0);
    for (std::size_t i0 = 0; i0 < rows; i0 += kTile) {
        const std::size_t i1 = std::min(rows, i0 + kTile);
        for (std::size_t j0 = 0; j0 < columns; j0 += kTile) {
            const std::size_t j1 = std::min(columns, j0 + kTile);
            for (std::size_t i = i0; i < i1; ++i)
                for (std::size_t j = j0; j < j1; ++j) {
                    T* voxel = origin + static_cast<std::ptrdiff_t>(i) * rowStride +
                               static_cast<std::ptrdiff_t>(j) * columnStride;
                    const std::size_t at = (i * columns + j) * kChannels;
                    for (std::size_t b = 0; b < count; ++b)
                        apply(voxel[b], Traits::Decode(pixels[b] + at));
                }
        }
    }
}

// Whether the canvases are slices k, k + 1, ... of one volume with their
// voxels next to one another (the slices across the fastest axis).
template <class T>
bool AreAdjacentSlices(const std::vector<std::shared_ptr<Canvas<T>>>& canvases)
{
    const auto& first = canvases.front()->GetView();
    for (std::size_t b = 1; b < canvases.size(); ++b) {
        const auto& view = canvases[b]->GetView();
        if (view.origin() != first.origin() + b || view.shape()[0] != first.shape()[0] ||
            view.shape()[1] != first.shape()[1] || view.strides()[0] != first.strides()[0] ||
            view.strides()[1] != first.strides()[1])
            return false;
    }
    // A slice stride of one element cannot also be a row or column stride.
    return std::abs(first.strides()[0]) > static_cast<std::ptrdiff_t>(canvases.size()) - 1 &&
           std::abs(first.strides()[1]) > static_cast<std::ptrdiff_t>(canvases.size()) - 1;
}

template <class T>
void WriteVoxel(T& voxel, const T& d)
{
    voxel = d;
}

} // namespace

template <class T>
void StackCanvases(const std::vector<std::shared_ptr<Canvas<T>>>& canvases, bool merge)
{
    if (canvases.empty())
        return;
    if (canvases.size() > 1 && AreAdjacentSlices(canvases)) {
        if (merge)
            StackAdjacentCanvases(canvases, [](T& voxel, const T& d) { Merge(voxel, d); });
        else
            StackAdjacentCanvases(canvases, [](T& voxel, const T& d) { WriteVoxel(voxel, d); });
        return;
    }
    for (const auto& canvas : canvases) {
        if (merge)
            MergeCanvasIntoVolume<T>(canvas);
        else
            WriteCanvasToVolume<T>(canvas);
    }
}

template void StackCanvases<unsigned char>(const std::vector<std::shared_ptr<Canvas<unsigned char>>>&, bool);
template void StackCanvases<unsigned short>(const std::vector<std::shared_ptr<Canvas<unsigned short>>>&, bool);
template void StackCanvases<ON_3fVector>(const std::vector<std::shared_ptr<Canvas<ON_3fVector>>>&, bool);

ON_3fVector NormalInsideMarker()
{
    return ON_3fVector(FLT_MIN, FLT_MIN, FLT_MIN);
}

template <class T>
void WriteCanvasToVolume(std::shared_ptr<Canvas<T>> canvas)
{
    StackCanvas(*canvas, [](T& voxel, const T& d) { voxel = d; });
}

template <class T>
void MergeCanvasIntoVolume(std::shared_ptr<Canvas<T>> canvas)
{
    if constexpr (std::is_integral_v<T>) {
        // A plain slice is mostly empty pixels, which change nothing: its
        // rows are scanned eight pixels at a time and only the voxels under
        // drawn pixels are visited (Merge of a drawn pixel: an empty voxel
        // becomes the marker, any other stays).
        using Traits = VoxelTraits<T>;
        auto& view = canvas->GetView();
        T* const origin = view.origin();
        const std::ptrdiff_t rowStride = view.strides()[0];
        const std::ptrdiff_t columnStride = view.strides()[1];
        const std::size_t columns = canvas->GetColumns();
        for (std::size_t i = 0; i < canvas->GetRows(); ++i) {
            const unsigned char* pixels = canvas->GetRow(i);
            T* const line = origin + static_cast<std::ptrdiff_t>(i) * rowStride;
            for (std::size_t j = 0; j < columns;) {
                std::uint64_t eight = 0;
                if (j + 8 <= columns && (std::memcpy(&eight, pixels + j, 8), eight == 0)) {
                    j += 8;
                    continue;
                }
                if (pixels[j] != 0) {
                    T& voxel = line[static_cast<std::ptrdiff_t>(j) * columnStride];
                    if (voxel == Traits::Empty())
                        voxel = Traits::Marker();
                }
                ++j;
            }
        }
    } else {
        StackCanvas(*canvas, [](T& voxel, const T& d) { Merge(voxel, d); });
    }
}

template void WriteCanvasToVolume<unsigned char>(std::shared_ptr<Canvas<unsigned char>>);
template void WriteCanvasToVolume<unsigned short>(std::shared_ptr<Canvas<unsigned short>>);
template void WriteCanvasToVolume<ON_3fVector>(std::shared_ptr<Canvas<ON_3fVector>>);
template void MergeCanvasIntoVolume<unsigned char>(std::shared_ptr<Canvas<unsigned char>>);
template void MergeCanvasIntoVolume<unsigned short>(std::shared_ptr<Canvas<unsigned short>>);
template void MergeCanvasIntoVolume<ON_3fVector>(std::shared_ptr<Canvas<ON_3fVector>>);

ON_3fVector DecodeNormalPixel(float r, float g, float b, float a)
{
    if (std::fabs(a) < kAlphaTolerance)
        return ON_3fVector(0.0f, 0.0f, 0.0f);
    if (std::fabs(a - 1.0f) < kAlphaTolerance)
        return NormalInsideMarker();
    return KeepDirectionOrMark(ON_3fVector(r - a, g - a, b - a));
}

void NormalizeVoxelNormals(ON_3fVector* first, ON_3fVector* last)
{
    const ON_3fVector marker = NormalInsideMarker();
    const std::ptrdiff_t count = last - first;
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        ON_3fVector& v = first[i];
        if (!(v == marker) && !v.IsZero())
            v.Unitize();
    }
}

bool IsValidVoxelNormal(const ON_3fVector& v)
{
    return !(v == NormalInsideMarker()) && !(v == ON_3fVector(0.0f, 0.0f, 0.0f));
}
