// The grid that the polygonisers read: its counts, the layout of its
// elements, and checked size arithmetic (counts, offsets and vertex numbers
// are size_t; a product that does not fit raises std::overflow_error instead
// of wrapping).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace VyDicom {

// Told by a polygoniser after each slab of the grid; false stops the run (its
// result is then null). Called on the thread that runs the polygoniser,
// outside its parallel parts.
class PolygonizeProgressListener
{
public:
    virtual ~PolygonizeProgressListener() = default;
    virtual bool OnProgress(int done, int total) = 0;
};

// Where element (x, y, z) lies: first[x strideX + y strideY + z strideZ].
struct GridLayout
{
    int nx = 0;
    int ny = 0;
    int nz = 0;
    ptrdiff_t strideX = 1;
    ptrdiff_t strideY = 0;
    ptrdiff_t strideZ = 0;

    // The contiguous layout with x varying fastest.
    static GridLayout Contiguous(int nx, int ny, int nz)
    {
        GridLayout layout;
        layout.nx = nx;
        layout.ny = ny;
        layout.nz = nz;
        layout.strideX = 1;
        layout.strideY = nx;
        layout.strideZ = static_cast<ptrdiff_t>(nx) * static_cast<ptrdiff_t>(ny);
        return layout;
    }

    // The element of grid point (x, y, z).
    template <class T>
    const T& At(const T* first, size_t x, size_t y, size_t z) const
    {
        return first[static_cast<ptrdiff_t>(x) * strideX + static_cast<ptrdiff_t>(y) * strideY +
                     static_cast<ptrdiff_t>(z) * strideZ];
    }
};

// Words of 64 grid points in a row of flags.
inline size_t FlagWords(int nx)
{
    return (static_cast<size_t>(nx) + 63) / 64;
}

// A grid that the marching cubes read through these calls instead of one
// array (a block-sparse volume, say): element by element, and slice by slice
// as rows of flags, bit b of word w of a row standing for element 64 w + b
// (FlagWords(nx) words a row, ny rows a slice, the bits from nx on clear).
// Every call may come from several threads at once.
class PolygonizeSliceSource
{
public:
    virtual ~PolygonizeSliceSource() = default;
    // The grid's counts along x, y and z.
    virtual std::array<int, 3> Counts() const = 0;
    // Element (x, y, z), as ReadGridValue gives it.
    virtual double Value(int x, int y, int z) const = 0;
    // The elements of slice z that lie below the iso value as the cells
    // classify them: sign iso > sign value, the sign -1 when flipped, 1
    // otherwise. By default from Value; a source may answer faster.
    virtual void ReadBelowFlags(int z, double iso, bool flipSign, uint64_t* rows) const;
    // Where only part of the surface is wanted: the elements of slice z that
    // lie above the iso value and whose side of the surface is kept (the
    // bits of elements below it do not matter); a cell then gives only the
    // triangles that separate a kept element from those below. False, rows
    // untouched: the whole surface.
    virtual bool ReadKeptFlags(int /*z*/, uint64_t* /*rows*/) const { return false; }
};

// Loops over fewer items (cells, vertices, quads) run on one thread: they
// are not worth the threads' start and barrier. The results are the same
// either way.
inline constexpr ptrdiff_t kMinParallelItems = 16384;

inline size_t CheckedProduct(size_t a, size_t b)
{
    if (a != 0 && b > std::numeric_limits<size_t>::max() / a)
        throw std::overflow_error("grid size does not fit in memory");
    return a * b;
}

// An element as the polygonisers classify it: its value as a double, a NaN
// as the lowest finite double (below every iso value), an infinity as the
// finite extreme of its sign, so that the crossing next to it falls at the
// edge's finite end instead of becoming a NaN vertex.
template <class T>
double ReadGridValue(T element)
{
    const double v = static_cast<double>(element);
    if (std::isnan(v))
        return std::numeric_limits<double>::lowest();
    return std::clamp(v, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
}

} // namespace VyDicom
