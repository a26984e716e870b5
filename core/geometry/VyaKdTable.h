#pragma once
// VyaKdTable<T, Dim, IndexContainer>: a uniform grid of buckets over the
// bounding box of a copy of an array of points (ON_3dPoint with Dim 3,
// ON_2dPoint with Dim 2) that answers axis-aligned box queries.
//
// The cell counts are fixed at construction. Cell (x, y, z) is bucket
// x + counts[0] * (y + counts[1] * z), x varying fastest. A coordinate at or
// below the box minimum falls into cell 0, at or above the maximum into the
// last cell; an axis on which all points agree has scale 0 and one used cell.
// A query box reaching beyond the table is clamped to the border cells, and
// every reported point passes the exact inside test. The 2-D table compares
// x and y only: the z range of a query box plays no part.
//
// IndexContainer is std::vector<size_t> or Vy::SmallIndexVector (32 indices
// in place); the table only appends to a bucket and walks it.
//
// Lifecycle: Build replaces the content (a second Build starts from empty
// buckets); BoxSearch before Build, or after a Build from no points, finds
// nothing. Threads: Build changes the table; BoxSearch only reads it.
// Errors: cell counts whose product is 0 raise std::runtime_error "empty
// table size"; a product beyond the addressable size raises std::length_error;
// allocation failures pass through.

#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/core/noncopyable.hpp>

#include "core/geometry/PointIndexCommon.h"

namespace Vy {

// The system's small vector of point indices: 32 indices inside the object
// before it allocates.
using SmallIndexVector = boost::container::small_vector<size_t, 32>;

template <class T, int Dim, class IndexContainer>
class VyaKdTable : private boost::noncopyable
{
public:
    static_assert(Dim == 2 || Dim == 3, "a table has two or three axes");

    explicit VyaKdTable(const std::array<size_t, Dim>& counts);
    virtual ~VyaKdTable() = default;

    // Fills the table with a copy of `points`.
    void Build(const std::vector<T>& points);
    // Appends to `out` (not emptied) a copy of every point inside `box`,
    // boundary included, in bucket order.
    void BoxSearch(std::vector<T>& out, const ON_BoundingBox& box) const;

    const T& GetMin() const { return m_min; }
    const T& GetMax() const { return m_max; }
    const T& GetScale() const { return m_scale; }
    const std::array<size_t, Dim>& GetCounts() const { return m_counts; }
    const std::vector<IndexContainer>& GetBuckets() const { return m_buckets; }

private:
    size_t CellOf(double c, int axis) const;

    T m_min;
    T m_max;
    T m_scale;
    std::array<size_t, Dim> m_counts;
    std::vector<IndexContainer> m_buckets;
    std::vector<T> m_points;
};

// ---------------------------------------------------------------------------

template <class T, int Dim, class IndexContainer>
VyaKdTable<T, Dim, IndexContainer>::VyaKdTable(const std::array<size_t, Dim>& counts) : m_counts(counts)
{
    size_t product = 1;
    for (size_t c : counts)
    {
        if (c == 0)
            throw std::runtime_error("empty table size");
        if (product > std::numeric_limits<size_t>::max() / c)
            throw std::length_error("table size too large");
        product *= c;
    }
    m_buckets.resize(product);
}

template <class T, int Dim, class IndexContainer>
size_t VyaKdTable<T, Dim, IndexContainer>::CellOf(double c, int axis) const
{
    if (c <= m_min[axis])
        return 0;
    if (c >= m_max[axis])
        return m_counts[axis] - 1;
    const double scaled = m_scale[axis] * (c - m_min[axis]);
    // Compared in double: a cast of a value beyond the integer range is undefined.
    if (!(scaled < double(m_counts[axis] - 1)))
        return m_counts[axis] - 1;
    return scaled > 0.0 ? size_t(scaled) : 0;
}

template <class T, int Dim, class IndexContainer>
void VyaKdTable<T, Dim, IndexContainer>::Build(const std::vector<T>& points)
{
    // Start from empty buckets, so that indices always name the new points.
    for (IndexContainer& bucket : m_buckets)
        bucket.clear();
    m_points.clear();
    if (points.empty())
        return;
    m_points = points;
    m_min = m_max = m_points.front();
    for (size_t i = 1; i < m_points.size(); ++i)
        for (int k = 0; k < Dim; ++k)
        {
            const double c = m_points[i][k];
            if (c < m_min[k])
                m_min[k] = c;
            else if (c > m_max[k])
                m_max[k] = c;
        }
    for (int k = 0; k < Dim; ++k)
        m_scale[k] = m_max[k] != m_min[k] ? double(m_counts[k]) / (m_max[k] - m_min[k]) : 0.0;

    for (size_t i = 0; i < m_points.size(); ++i)
    {
        size_t bucket = 0;
        for (int k = Dim - 1; k >= 0; --k)
            bucket = bucket * m_counts[k] + CellOf(m_points[i][k], k);
        m_buckets[bucket].push_back(i);
    }
}

template <class T, int Dim, class IndexContainer>
void VyaKdTable<T, Dim, IndexContainer>::BoxSearch(std::vector<T>& out, const ON_BoundingBox& box) const
{
    if (m_points.empty())
        return;
    std::array<size_t, 3> lo{0, 0, 0}, hi{0, 0, 0};
    for (int k = 0; k < Dim; ++k)
    {
        lo[k] = CellOf(box.m_min[k], k);
        hi[k] = CellOf(box.m_max[k], k);
    }
    const size_t nx = m_counts[0];
    const size_t ny = m_counts[1];
    for (size_t z = lo[2]; z <= hi[2]; ++z)
        for (size_t y = lo[1]; y <= hi[1]; ++y)
            for (size_t x = lo[0]; x <= hi[0]; ++x)
                for (size_t i : m_buckets[x + nx * (y + ny * z)])
                {
                    const T& p = m_points[i];
                    bool inside = true;
                    for (int k = Dim - 1; k >= 0 && inside; --k)
                        inside = p[k] >= box.m_min[k] && p[k] <= box.m_max[k];
                    if (inside)
                        out.push_back(p);
                }
}

} // namespace Vy
