/*
 * Sorts copies of the input values together with their positions, so that equal values lie side by
 * side, then numbers the groups in one pass and rewrites the triangle corners through the
 * resulting table. ValueLess decides both the sort order and, through ValueEqual, where a group
 * ends, so the two cannot disagree. The corners are checked first, since the table is later
 * indexed without a test.
 */
#include "core/formats/SameValueMerger.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <tbb/parallel_sort.h>

namespace Vy {

namespace {

constexpr size_t kSequentialSortLimit = 2048;

// A total order on one coordinate: numbers as usual (-0 == +0), every NaN
// after every number and equal to every other NaN.
template <class Real>
bool RealLess(Real a, Real b)
{
    // Two NaNs give false both ways and so count as equal; a plain < would make NaN equal to every
    // number and leave the sort without a valid order.
    if (std::isnan(b))
        return !std::isnan(a);
    return !std::isnan(a) && a < b;
}

template <class T>
bool ValueLess(const T& a, const T& b)
{
    if (RealLess(a.x, b.x))
        return true;
    if (RealLess(b.x, a.x))
        return false;
    if (RealLess(a.y, b.y))
        return true;
    if (RealLess(b.y, a.y))
        return false;
    return RealLess(a.z, b.z);
}

template <>
bool ValueLess(const ON_Color& a, const ON_Color& b)
{
    return static_cast<unsigned int>(a) < static_cast<unsigned int>(b);
}

template <class T>
bool ValueEqual(const T& a, const T& b)
{
    return !ValueLess(a, b) && !ValueLess(b, a);
}

template <class T>
struct Record
{
    uint64_t position;
    T value;
};

} // namespace

// A null source stands for no triangles; the caller's array is copied, never changed.
template <class T>
SameValueMerger<T>::SameValueMerger(const std::vector<T>& input, boost::shared_ptr<const TriangleArray> source)
    : triangles(new TriangleArray(source ? *source : TriangleArray()))
{
    const auto n = static_cast<int64_t>(input.size());
    TriangleArray& out = *triangles;
    for (const VyaMeshPrimitive::TriangleIndex& triangle : out)
        if (triangle[0] >= input.size() || triangle[1] >= input.size() || triangle[2] >= input.size())
            throw std::invalid_argument("triangle corner out of range");

    std::vector<Record<T>> records(input.size());
#pragma omp parallel for schedule(static) if (n >= kParallelLoopMinItems)
    for (int64_t i = 0; i < n; ++i)
        records[static_cast<size_t>(i)] = Record<T>{static_cast<uint64_t>(i), input[static_cast<size_t>(i)]};

    // The position breaks ties, so the first of equal values leads its group.
    const auto byValueThenPosition = [](const Record<T>& a, const Record<T>& b) {
        if (ValueLess(a.value, b.value))
            return true;
        if (ValueLess(b.value, a.value))
            return false;
        return a.position < b.position;
    };
    if (records.size() > kSequentialSortLimit)
        tbb::parallel_sort(records.begin(), records.end(), byValueThenPosition);
    else
        std::sort(records.begin(), records.end(), byValueThenPosition);

    // One pass gives the distinct values and every input position's number.
    std::vector<uint64_t> renumber(input.size());
    for (size_t k = 0; k < records.size(); ++k) {
        // Input 5, 2, 5 sorts to 2, 5, 5, so values becomes {2, 5}, renumber {1, 0, 1}, and a
        // triangle (0, 1, 2) turns into (1, 0, 1): corners may coincide, the triangle stays.
        if (k == 0 || !ValueEqual(records[k - 1].value, records[k].value))
            values.push_back(records[k].value);
        renumber[records[k].position] = values.size() - 1;
    }
    values.shrink_to_fit();
    std::vector<Record<T>>().swap(records);

    const auto m = static_cast<int64_t>(out.size());
#pragma omp parallel for schedule(static) if (m >= kParallelLoopMinItems)
    for (int64_t t = 0; t < m; ++t)
        for (size_t corner = 0; corner < 3; ++corner)
            out[static_cast<size_t>(t)][corner] = renumber[out[static_cast<size_t>(t)][corner]];
}

// The constructor is defined here and not in the header, so a further element type needs its own
// line here to link.
template class SameValueMerger<ON_3dPoint>;
template class SameValueMerger<ON_3dVector>;
template class SameValueMerger<ON_3fPoint>;
template class SameValueMerger<ON_3fVector>;
template class SameValueMerger<ON_Color>;

} // namespace Vy
