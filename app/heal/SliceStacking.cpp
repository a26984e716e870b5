#include "app/heal/SliceStacking.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace {

// Accumulated alpha values are multiples of 0.1 (one per contour segment) or
// 1.0 (the fill); half a step tells them apart whatever the float rounding.
constexpr float kAlphaTolerance = 0.05f;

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
    if (voxel == Traits::Empty()) {
        voxel = d;
        return;
    }
    const bool contributes = !(d == Traits::Marker()) && !(d == Traits::Empty());
    if (!contributes)
        return;
    if (voxel == Traits::Marker())
        voxel = d;
    else
        voxel = static_cast<T>(voxel + d);
}

// Runs `apply(voxel, decoded pixel)` over every pixel of the canvas. The
// rows are written by the stacking thread alone: it overlaps the drawing of
// the next slice, and an OpenMP team started in every new stacking thread
// would cost more than the writes of one slice.
template <class T, class Apply>
void StackCanvas(Canvas<T>& canvas, Apply apply)
{
    using Traits = VoxelTraits<T>;
    auto& view = canvas.GetView();
    T* const origin = view.origin();
    const std::ptrdiff_t rowStride = view.strides()[0];
    const std::ptrdiff_t columnStride = view.strides()[1];
    const std::size_t rows = canvas.GetRows();
    const std::size_t columns = canvas.GetColumns();
    for (std::size_t i = 0; i < rows; ++i) {
        const auto* pixel = canvas.GetRow(i);
        T* voxel = origin + static_cast<std::ptrdiff_t>(i) * rowStride;
        for (std::size_t j = 0; j < columns; ++j) {
            apply(*voxel, Traits::Decode(pixel));
            pixel += Canvas<T>::kChannels;
            voxel += columnStride;
        }
    }
}

} // namespace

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
    StackCanvas(*canvas, [](T& voxel, const T& d) { Merge(voxel, d); });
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
    return ON_3fVector(r - a, g - a, b - a);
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
