// Canvas<T>: one rendered cross-section on its way into the volume: the
// pixels read back from OpenGL and the slice of the volume they belong to.
//
// T is the volume's element type: unsigned char or unsigned short (one byte
// per pixel, the red channel) or ON_3fVector (four floats per pixel: red,
// green, blue, alpha). Pixel rows follow one another without gaps, row 0
// first (the bottom row of the picture); row i, column j is the voxel
// view[i][j] of the slice. The view keeps the volume's strides.
//
// A canvas is made by a drawing worker, filled by the read-back, written or
// merged into its slice by the same worker and freed after it. The volume
// must outlive it.
#pragma once

#include <cstddef>
#include <vector>

#include <boost/multi_array.hpp>

#include "platform/opennurbs/ON_Point.h"

template <class T>
struct CanvasPixelFormat
{
    using Channel = unsigned char;
    static constexpr std::size_t kChannels = 1;
};

template <>
struct CanvasPixelFormat<ON_3fVector>
{
    using Channel = float;
    static constexpr std::size_t kChannels = 4;
};

template <class T>
class Canvas
{
public:
    using Channel = typename CanvasPixelFormat<T>::Channel;
    static constexpr std::size_t kChannels = CanvasPixelFormat<T>::kChannels;
    using SliceView = typename boost::multi_array<T, 3>::template array_view<2>::type;

    explicit Canvas(const SliceView& view)
        : m_view(view), m_pixels(view.shape()[0] * view.shape()[1] * kChannels, Channel(0))
    {
    }

    std::size_t GetRows() const { return m_view.shape()[0]; }
    std::size_t GetColumns() const { return m_view.shape()[1]; }
    // The first channel of row i (i x columns x channels elements in).
    const Channel* GetRow(std::size_t i) const { return m_pixels.data() + i * GetColumns() * kChannels; }
    Channel* GetPixels() { return m_pixels.data(); }
    SliceView& GetView() { return m_view; }

private:
    SliceView m_view;
    std::vector<Channel> m_pixels;
};
